/*
 * Shows one order's lines and footer in a dialog and loads them in the background. The constructor
 * moves the lines into sepet, which the grid is attached to, and the footer into asagi. It builds
 * the footer panel and buttons, then SepetHesapla shows the totals and footer and places the
 * dialog. The grid's resizes reach KolonGenislikDagit through the event filter.
 * SiparisAyrintisiniAc reads lines then footer, opens the dialog, and when "Tekrar Sipariş Ver"
 * accepted it, opens the quick order for the same idno.
 */
#include "account/Tayrinti_siparis.h"

#include "screen/AppSupport.h"
#include "screen/Busy.h"
#include "screen/Dialogs.h"
#include "screen/ScreenHost.h"
#include "catalogue/SiparisOzeti.h"
#include "common/TableHelpers.h"
#include "remote/RemoteCall.h"
#include "widgets/grid/DataGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kLayoutReserve = 30;

// The shared order-line columns come first, so they lead the grid. Hidden extras and the names
// given to gizliKolonlar are appended after them.
QList<GridColumn> orderLineColumns()
{
    QList<GridColumn> c = siparisSatiriKolonlari(SatirGorunumu::Siparis);
    c += {
        GridColumn::number(u"SIPARISNO", u"Sipariş No").hidden(),
        GridColumn::number(u"INDIRIMTUTAR", u"İndirim Tutar").hidden(),
        GridColumn::text(u"TARIH", u"Tarih").hidden(),
        GridColumn::text(u"MARKA", u"Marka").hidden(),
        GridColumn::text(u"MODEL", u"Model").hidden(),
        GridColumn::text(u"ANAGRUP", u"Ana Grup").hidden(),
        GridColumn::text(u"OZELKOD", u"Özel Kod").hidden(),
    };
    c += gizliKolonlar({"SIRANO",   "CARINO", "AKTAR",       "STOKNO",      "INDIRIMORANI2", "INDIRIMORANI3",
                        "KUR",      "KURTL",  "VERENIDNO",   "SAAT",        "TESLIMID",      "KARGOID",
                        "ACIKLAMA", "IDNO",   "VERENSIRANO", "CARIKOD",     "CARIADI",       "OEM1",
                        "OEM2",     "OEM3",   "OEM4",        "STOK_STOKNO", "URETICIKODU",   "DIGERADI",
                        "DPKOD",    "PKOD",   "TESLIM",      "KARGO"});
    return c;
}

} // namespace

const QList<GridColumn>& Tayrinti_siparis::kolonlar()
{
    // Built on the first call and shared by every dialog, including users of kolonlar elsewhere.
    static const QList<GridColumn> columns = orderLineColumns();
    return columns;
}

// `ayrinti` arrives by value, and its two parts are moved into sepet and asagi before the body
// runs.
Tayrinti_siparis::Tayrinti_siparis(QWidget* owner, SiparisAyrintisi ayrinti, AccountKind musteriTipi, bool tekrarSiparis)
    : QDialog(owner), sepet(std::move(ayrinti.satirlar)), asagi(std::move(ayrinti.dip))
{
    setObjectName(QStringLiteral("ayrinti_siparis"));
    setWindowTitle(QStringLiteral("Sipariş Ayrıntısı"));
    auto* layout = new QVBoxLayout(this);
    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setAccessibleName(QStringLiteral("Sipariş Ayrıntısı"));
    cxGrid1->setColumns(kolonlar());
    cxGrid1->setFooterItems(siparisSatiriAltBilgisi());
    cxGrid1->attach(&sepet);
    // Filtering the grid lets its resize events reach eventFilter, which redistributes the column
    // widths.
    cxGrid1->installEventFilter(this);
    layout->addWidget(cxGrid1, 1);
    dip = new SiparisDipPaneli(this);
    layout->addWidget(dip);

    QHBoxLayout* tuslar = tusSirasi(this, excelkaydet, "excelkaydet", QStringLiteral("Excel Kaydet"), kapat,
                                    "kapat", QStringLiteral("Kapat"));
    // Shown only where the quick order is there to take the lines.
    tekrarsiparis = new QPushButton(QStringLiteral("Tekrar Sipariş Ver"), this);
    tekrarsiparis->setObjectName(QStringLiteral("tekrarsiparis"));
    tekrarsiparis->setAutoDefault(false);
    tekrarsiparis->setVisible(false);
    tuslar->insertWidget(1, tekrarsiparis);
    layout->addLayout(tuslar);
    connect(excelkaydet, &QPushButton::clicked, this, &Tayrinti_siparis::ExcelKaydetClick);
    connect(kapat, &QPushButton::clicked, this, &QDialog::close);
    kapat->setDefault(true); // Enter closes, as Escape does
    // accept is connected only here. Without `tekrarSiparis`, Kapat and Escape are the only ways
    // out, and both leave the dialog not accepted.
    if (tekrarSiparis) {
        tekrarsiparis->setVisible(true);
        connect(tekrarsiparis, &QPushButton::clicked, this, &QDialog::accept);
    }
    // The footer keeps the seller's note for representatives only.
    SaticiNotuKurali(asagi, musteriTipi);
    SepetHesapla();
}

// Answers TekrarSiparis only after accept, which only the "Tekrar Sipariş Ver" button triggers.
// Any other close gives nullopt.
std::optional<Tayrinti_siparis::Result> Tayrinti_siparis::answer() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return Result::TekrarSiparis;
}

Tayrinti_siparis::~Tayrinti_siparis()
{
    // The grid is a child deleted by QDialog's destructor, which runs after sepet is destroyed.
    // Detaching first keeps the grid from holding sepet's address.
    cxGrid1->detach();
}

void Tayrinti_siparis::SepetHesapla()
{
    // The total is computed between beginUpdate and endUpdate on the grid. The footer and the
    // placement follow, so placement sees the filled panel.
    cxGrid1->beginUpdate();
    dip->ToplamGoster(SiparisToplamHesapla(sepet));
    cxGrid1->endUpdate();
    dip->DipGoster(asagi);
    DialoguYerlestir(this);
}

void Tayrinti_siparis::KolonGenislikDagit()
{
    cxGrid1->beginUpdate();
    // Amounts, dates and captions whole; what room is left goes by weight.
    cxGrid1->fitColumnsToWidth(kLayoutReserve);
    cxGrid1->endUpdate();
}

void Tayrinti_siparis::ExcelKaydetClick()
{
    ExcelKaydet(*cxGrid1);
}

bool Tayrinti_siparis::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts only to the grid's own resize, then passes every event on to the base filter. Events
    // are never consumed here.
    if (watched == cxGrid1 && event->type() == QEvent::Resize)
        KolonGenislikDagit();
    return QDialog::eventFilter(watched, event);
}

bool SiparisAyrintisiVer(TServerMethods1Client& c, int carino, int idno, SiparisAyrintisi& out)
{
    // Lines are read first. A failure returns at once, so the footer is never asked for.
    if (!c.SiparisAyrintisi(carino, idno, out.satirlar))
        return false;
    FormatFloatFields(out.satirlar);
    auto dip = c.SiparisAytintisiDip(0, idno);
    if (!dip)
        return false;
    out.dip = std::move(*dip);
    return true;
}

void SiparisAyrintisiniAc(ScreenHost& host, int idno)
{
    // The order-history tab is marked busy for the call. done() is the first step of the
    // completion, so the tab is freed on every outcome.
    auto* okuma = new TabCall(host, Tab::OncekiSiparisler);
    callInBackground<SiparisAyrintisi>(
        okuma, host.bagc(), Connect::Retry,
        [carino = host.sbilgi().CARINO(), idno](TServerMethods1Client& c, SiparisAyrintisi& out) {
            return SiparisAyrintisiVer(c, carino, idno, out);
        },
        [&host, okuma, idno](CallOutcome<SiparisAyrintisi>& outcome) {
            okuma->done();
            // The connection message has been shown by the open; a call's own error is shown here.
            if (!outcome.succeeded()) {
                // A call that never connected gets no message here.
                if (outcome.connected)
                    errorBox(outcome.error);
                return;
            }
            // The button is offered only when a quick-order handler is provided, so accepting
            // always has a handler to call.
            const bool tekrar = host.HizliSiparisAc.provided();
            if (openDialog<Tayrinti_siparis>(host.window(), std::move(outcome.value), host.accountKind(), tekrar))
                host.HizliSiparisAc(host.window(), idno);
        });
}

} // namespace kestrova
