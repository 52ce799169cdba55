#pragma once

#include "model/AccountKind.h"
#include "model/MemTable.h"
#include "model/Records.h"

#include <QDialog>

class QPushButton;

namespace kestrova {

class DataGrid;
class ScreenHost;
class ServerConnection;
class SiparisDipPaneli;
struct GridColumn;

// "Sipariş Ayrıntısı": the lines of one order with their totals, its status, delivery and cargo, and
// the messages exchanged about it.
class Tayrinti_siparis final : public QDialog
{
public:
    explicit Tayrinti_siparis(QWidget* owner);
    ~Tayrinti_siparis() override;

    // Totals over the lines, then the footer, then the placement.
    void SepetHesapla();
    // Each visible column gets its weight times the unit the grid's width allows.
    void KolonGenislikDagit();
    void ExcelKaydetClick();

    // The order line columns (also those of the order movements).
    static const QList<GridColumn>& kolonlar();

    MemTable sepet;
    TSiparisDipAyrinti asagi;
    DataGrid* cxGrid1 = nullptr;
    SiparisDipPaneli* dip = nullptr;
    QPushButton* excelkaydet = nullptr;
    QPushButton* kapat = nullptr;
    QPushButton* tekrarsiparis = nullptr; // "Tekrar Sipariş Ver"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The lines and the footer of order `idno`, on the main connection with the failure message; a failed
// call has been reported when they answer false.
bool SiparisAyrintisiAl(ServerConnection& bagc, int carino, MemTable& hedef, int idno);
// The footer keeps the seller's note for representatives only.
bool SiparisDipAl(ServerConnection& bagc, AccountKind kind, TSiparisDipAyrinti& hedef, int idno);

// Shows order `idno` of the signed-in account modally; false (and nothing shown) when a call failed.
bool SiparisAyrintisiniAc(ScreenHost& host, int idno);

} // namespace kestrova
