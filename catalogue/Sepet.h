#pragma once

// The basket tab `ssepet`: the basket table `sepet` in its grid, the totals of the marked lines, line
// marking and deletion, and the order panel under the grid (delivery, cargo type and firm, message,
// "Gönder", "Excel Kaydet").
//
// Every call of the tab runs in the background, one at a time: while one is out (a load, a mark or a
// mark run of "Hepsini Seç" / "Seçimleri Kaldır", a deletion, the cargo lists, the send) the tab's
// controls are disabled, and a load asked for meanwhile follows its end, so the server sees the marks
// before the basket is read again.

#include "catalogue/SiparisToplami.h"
#include "model/MemTable.h"
#include "screen/ScreenHost.h"
#include "widgets/choice/NumaraliSecenekler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kestrova {

class DataGrid;
struct GridColumn;

// The five values of the totals panel, over the lines whose SEC is 1 (the shared order totals rule).
using SepetToplamlari = SiparisToplami;
SepetToplamlari sepetToplamlari(const MemTable& sepet);

// The basket's columns that the screen reads by name (the declaration uses them too).
namespace SepetKolon {
inline constexpr QStringView SEC = u"SEC";
inline constexpr QStringView SIRANO = u"SIRANO";
inline constexpr QStringView BARKOD = u"BARKOD";
inline constexpr QStringView STOKADI = u"STOKADI";
inline constexpr QStringView STOKNO = u"STOKNO";
inline constexpr QStringView MIKTAR = u"MIKTAR";
inline constexpr QStringView KDV = u"KDV";
} // namespace SepetKolon

// The columns of the delivery, cargo type and cargo firm lists that the screen reads.
namespace SecenekKolon {
inline constexpr QStringView ADI = u"ADI";
inline constexpr QStringView UYARI = u"UYARI";
inline constexpr QStringView SIRANO = u"SIRANO";
} // namespace SecenekKolon

// The basket grid's columns as declared (captions, weights, shown, offered).
const QList<GridColumn>& sepetColumns();

class Sepet final : public QObject
{
    Q_OBJECT
public:
    explicit Sepet(ScreenHost& host);
    ~Sepet() override;

    // Reloads the basket and its totals (deferred to the end of a running mark run).
    void SepetYukle();
    // The basket has lines (as last loaded); announced by ScreenHost::basketChanged.
    bool sepettevar() const { return sepet.rowCount() > 0; }
    void SepetToplamHesapla();
    // Delivery options and cargo types, refilled at each showing of the tab.
    void TeslimKargoYukle();
    // The tab's showing: the basket, the delivery options and the cargo types asked at once.
    void sekmeYukle();

    // Handlers, as the controls call them.
    void SatirDegistir(); // double-click or "Satır Değiştir" on the focused line and column
    void HepsiniSec() { secimleriDegistir(1); }
    void SecimleriKaldir() { secimleriDegistir(0); }
    void SatirSil();
    void HepsiniSil();
    void boxkargoClick();
    void kargocomboChange();
    void Button1Click(); // "Gönder"
    void Button2Click(); // "Excel Kaydet"

    // The confirmation summary: seven lines joined by CR LF.
    static QString siparisOzeti(const QString& kullanici, const QString& cari, const QString& teslim,
                                const QString& kargoTuru, const QString& tutar, const QString& kargo,
                                const QString& aciklama);

    // True while a call of the tab is on its way to the server.
    bool isBusy() const { return m_busy; }

    MemTable sepet;
    MemTable kargo;
    DataGrid* grid = nullptr; // cxGrid2
    QMenu* popup = nullptr;
    QPushButton* hepsiniSecTus = nullptr;
    QPushButton* secimleriKaldirTus = nullptr;
    QPushButton* hizliSiparisTus = nullptr; // "Hızlı Sipariş"
    QGroupBox* teslimbox = nullptr;
    QGroupBox* boxkargo = nullptr;
    QComboBox* kargocombo = nullptr;
    QLabel* uyarikargo = nullptr;
    QPlainTextEdit* aciklamagir = nullptr;
    QLabel* aratoplaml = nullptr;
    QLabel* indiriml = nullptr;
    QLabel* nettutarl = nullptr;
    QLabel* vergil = nullptr;
    QLabel* geneltoplaml = nullptr;
    QPushButton* Button1 = nullptr; // "Gönder"
    QPushButton* Button2 = nullptr; // "Excel Kaydet"

    NumaraliSecenekler& teslimler() { return m_teslim; }
    NumaraliSecenekler& kargoTurleri() { return m_kargoTuru; }

Q_SIGNALS:
    // A call started (true) or has been answered and the tab is usable again (false).
    void busyChanged(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage(QWidget* page);
    QWidget* buildOrderPanel(QWidget* parent);
    void layoutGrid();
    void satirDegistir(int row, const QString& field);
    void secimleriDegistir(int mark);
    void isaretle(int row, int mark);
    // A mark the server refused: said once, then the basket as the server has it.
    void isaretlemeHatasi(const QString& error);
    // Puts back the marks of a run that reached no line of the server.
    void geriAl(const QList<QVariant>& marks);
    void setBusy(bool busy);
    // A step asked for while a call is out runs once after it (in the order asked).
    void later(void (Sepet::*step)());
    void runPending();
    void sepetiGoster(MemTable& loaded);
    void kargoFirmalariniGoster(const MemTable& firms);
    void listeleriGoster(const MemTable& teslim, const MemTable& kargoTurleri);
    // The checks, the confirmation and the send; false when nothing was sent.
    bool siparisGonder();
    // No cargo type chosen, and so no firm list and no warning.
    void kargoTuruBirak();
    void showCallError(const QString& error);

    ScreenHost& m_host;
    QButtonGroup* m_teslimGroup = nullptr;
    QButtonGroup* m_kargoTuruGroup = nullptr;
    NumaraliSecenekler m_teslim{nullptr, nullptr};
    NumaraliSecenekler m_kargoTuru{nullptr, nullptr};
    bool m_busy = false;
    bool m_sending = false;
    QList<void (Sepet::*)()> m_pending;
    QPointer<QWidget> m_focusBefore; // the focus before a call disabled its control
    QPointer<QWidget> m_focusAfter;  // where the disabling moved it
};

// Creates the basket screen on the host (app/Screens.cpp).
void createSepet(ScreenHost& host);

} // namespace kestrova
