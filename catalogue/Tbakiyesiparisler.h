#pragma once

#include "screen/Busy.h"
#include "screen/ScreenHost.h"
#include "model/MemTable.h"
#include "model/Records.h"
#include "remote/RemoteCall.h"

#include <QDialog>
#include <QObject>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPushButton;

namespace kestrova {

class ColumnRules;
class DataGrid;
class DurumAciklamasi;
class ServerConnection;
class SiparisDipPaneli;
struct GridColumn;

// "Bakiye Siparişler": the open balance lines of one account with their totals and the footer of the
// focused line's order; a balance may be deleted or lowered, and (kind 2) a line repriced. Every change
// is one call in the background on a clone of the dialog's connection, opened once without retries,
// and a reload of the list; while a call is out the grid waits (the dialog stays modal and may be
// closed). Opened through openDialog<Tbakiyesiparisler>(owner, host, bagim, bilgi, acan); it only shows
// and changes, so it answers nothing.
class Tbakiyesiparisler final : public QDialog
{
public:
    struct Result
    {
    };

    // `bagim` is the opener's connection; `bilgi` the account whose balances are shown (copied).
    Tbakiyesiparisler(QWidget* owner, ScreenHost& host, ServerConnection& bagim, const TSonucBilgisi& bilgi,
                      BakiyeAcan acan = BakiyeAcan::Liste);
    ~Tbakiyesiparisler() override;

    std::optional<Result> answer() const { return std::nullopt; }
    // The first load and the placement, before it is shown.
    void prepare();

    // Starts loading the balance list; when it came, the totals are recomputed and the footer shown,
    // when not, the list stays as it was and the failure is shown. `sonra` runs after it either way.
    // False when a call of the dialog is out already.
    bool BakiyeAlalim(std::function<void()> sonra = {});
    // True while a call of the dialog is out; whether the last load worked.
    bool yukleniyor() const { return m_busy.isBusy(); }
    bool yuklendi() const { return m_yuklendi; }
    void Goster();

    void BakiyeyiSilClick();
    void BakiyeDegistirClick();
    void FiyatDegistirClick();
    void ExcelKaydetClick();

    // The columns as declared, and the account-kind rules of each opener.
    static const QList<GridColumn>& kolonlar();
    static const ColumnRules& kurallar(BakiyeAcan acan);

    // The account whose balances are shown.
    const TSonucBilgisi& bilgi() const { return m_bilgi; }
    // Footer calls started so far, and whether one is under way.
    int dipCagrilari() const { return m_dipCagrilari; }
    bool dipYolda() const { return m_yoldakiIdno >= 0; }

    MemTable bakiyesepet;
    TSiparisDipAyrinti asagi;
    DataGrid* cxGrid2 = nullptr;
    QMenu* popup = nullptr;
    QAction* BakiyeyiSil1 = nullptr;
    QAction* BakiyeDegistir1 = nullptr;
    QAction* FiyatDegistir1 = nullptr;
    SiparisDipPaneli* dip = nullptr;
    DurumAciklamasi* lejant = nullptr;
    QPushButton* excelkaydet = nullptr;
    QPushButton* kapat = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DipGoster();
    void SatirDegisti(int row);
    void DipAl();
    void GridDuzenle();
    // The focused balance line's keys and figures that the changes send.
    struct Satir
    {
        int stokno = 0;
        int sirano = 0;
        int stokhar = 0;
        double miktar = 0;
        double kalan = 0;
        double birimfiyat = 0;
        double indirim = 0;
        double kdv = 0; // the line's VAT rate
        QString barkod;
    };
    Satir odaktakiSatir() const;
    // After a change: reload, then the success message only when the call reached the server and
    // answered without an error.
    void DegisiklikSonucu(const CallOutcome<qint32>& outcome, const QString& success);
    // Whether a change answered 1; otherwise why not has been shown (`refusal` for a 0).
    static bool DegisiklikKabul(const CallOutcome<qint32>& outcome, const QString& refusal);

    ScreenHost& m_host;
    ServerConnection& m_bagim;
    TSonucBilgisi m_bilgi;
    int m_istenenIdno = -1;    // the order of the focused line
    int m_yoldakiIdno = -1;    // the order whose footer is being fetched
    int m_gosterilenIdno = -1; // the order whose footer is shown
    int m_dipCagrilari = 0;
    bool m_yuklendi = false;
    Busy m_busy;
};

// Opens the balances dialog modally (the host's BakiyeSiparisleriAc); its list loads while it is shown.
void BakiyeSiparisleriAc(ScreenHost& host, QWidget* owner, const TSonucBilgisi& bilgi, BakiyeAcan acan);

// The screen object that provides BakiyeSiparisleriAc to the host.
void createBakiyeSiparisleri(ScreenHost& host);

} // namespace kestrova
