#pragma once

#include "model/AccountKind.h"
#include "model/MemTable.h"
#include "model/Records.h"

#include <QDialog>
#include <optional>

class QPushButton;

namespace kestrova {

class DataGrid;
class ScreenHost;
class SiparisDipPaneli;
struct GridColumn;

class TServerMethods1Client;

// One order as its detail shows it: its lines and its footer.
struct SiparisAyrintisi
{
    MemTable satirlar;
    TSiparisDipAyrinti dip;
};

// Reads order `idno` of account `carino` on `c`: the lines (with the number format), then the footer,
// asked for only after the lines came (one failure, one message).
bool SiparisAyrintisiVer(TServerMethods1Client& c, int carino, int idno, SiparisAyrintisi& out);

// "Sipariş Ayrıntısı": the lines of one order with their totals, its status, delivery and cargo, and
// the messages exchanged about it. Opened through openDialog<Tayrinti_siparis>(owner, ayrinti,
// musteriTipi, tekrarSiparis); accepted only by "Tekrar Sipariş Ver", which is offered when
// `tekrarSiparis` is true.
class Tayrinti_siparis final : public QDialog
{
public:
    enum class Result { TekrarSiparis };

    explicit Tayrinti_siparis(QWidget* owner, SiparisAyrintisi ayrinti = {}, AccountKind musteriTipi = {},
                              bool tekrarSiparis = false);
    ~Tayrinti_siparis() override;

    std::optional<Result> answer() const;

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

// Reads order `idno` of the signed-in account in the background, with the order history's tab busy,
// then shows it modally ("Tekrar Sipariş Ver" opens the quick order with it). Nothing is shown when a
// call failed (that has been said once).
void SiparisAyrintisiniAc(ScreenHost& host, int idno);

} // namespace kestrova
