#pragma once

// What the order balances and the order detail show alike: the columns of order lines, the five
// totals, the order footer with the seller's note rule, the status legend and the placement of the
// large dialogs.

#include "catalogue/SiparisToplami.h"
#include "model/AccountKind.h"
#include "model/Records.h"
#include "widgets/grid/GridColumn.h"

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QWidget>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestrova {

class DataGrid;
class MemTable;

// Hidden columns that are bound for the dialogs' logic or the column chooser, captioned by name.
QList<GridColumn> gizliKolonlar(std::initializer_list<const char*> fields);

// The shown columns of order lines, in their order. The balances call the codes "Stok Kod" and "Kod"
// and leave the OEM number out; an order's lines show it.
enum class SatirGorunumu { Bakiye, Siparis };
QList<GridColumn> siparisSatiriKolonlari(SatirGorunumu gorunum);

// Two buttons in a row, one at each end, named `leftName` and `rightName`.
QHBoxLayout* tusSirasi(QWidget* parent, QPushButton*& left, const char* leftName, const QString& leftText,
                       QPushButton*& right, const char* rightName, const QString& rightText);
// The row of the dialogs that change a balance line: "Değiştir" accepts and is the default button
// (Enter), "Vazgeç" rejects (as Escape does).
QHBoxLayout* degistirVazgec(QDialog* dialog, QPushButton*& degistir, QPushButton*& vazgec);

// Footer of the order line grids: the line count under the order date, the sums of the ordered and the
// remaining quantities.
QList<FooterItem> siparisSatiriAltBilgisi();

// The seller's note is for representatives (kinds 1 and 2); the other kinds never see it.
bool saticiNotuGorur(AccountKind kind);
void SaticiNotuKurali(TSiparisDipAyrinti& dip, AccountKind kind);
// The "Siparişi Alanın Notu:" memo: our message, and the seller's note below a rule when it is not blank.
QString alaninNotu(const TSiparisDipAyrinti& dip);

// "Sipariş Bilgileri" (status, delivery, cargo, who sent it), the two message memos and "Tutar" (the five
// totals), side by side under a grid.
class SiparisDipPaneli final : public QWidget
{
public:
    explicit SiparisDipPaneli(QWidget* parent = nullptr);

    // The footer's texts as they are; the seller's note rule is the caller's.
    void DipGoster(const TSiparisDipAyrinti& dip);
    void ToplamGoster(const SiparisToplami& t);

    QLabel* durumu = nullptr;
    QLabel* teslimcinsi = nullptr;
    QLabel* kargocinsi = nullptr;
    QLabel* kargo = nullptr;
    QLabel* veren = nullptr;
    QPlainTextEdit* sizinmesaj = nullptr;
    QPlainTextEdit* bizimmesaj = nullptr;
    QLabel* aratoplaml = nullptr;
    QLabel* indiriml = nullptr;
    QLabel* nettutarl = nullptr;
    QLabel* vergil = nullptr;
    QLabel* geneltoplaml = nullptr;
};

// The strip that explains the stock status pictures.
class DurumAciklamasi final : public QWidget
{
public:
    explicit DurumAciklamasi(QWidget* parent = nullptr);
};

// "Excel Kaydet": asks for a file and writes the grid into it; a failed write is shown as an error.
void ExcelKaydet(DataGrid& grid);

// The large dialogs sit 50 pixels from the screen's left and top edges, 100 narrower and 150 lower
// than the screen.
void DialoguYerlestir(QWidget* dialog);

} // namespace kestrova
