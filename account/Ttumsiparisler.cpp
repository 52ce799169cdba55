/*
 * Reads an account's order lines for one stock, or for all stocks when `stokno` is 0, in the
 * background and shows them in a modal grid dialog. TumSiparisleriGoster runs TumSiparislerVer on
 * a worker while the current tab is busy. On success it formats the float fields and moves the
 * table into a new Ttumsiparisler. The dialog attaches its grid to the table it now owns, adjusts
 * the columns to the account kind, and refits column widths whenever the grid is resized.
 */
#include "account/Ttumsiparisler.h"

#include "account/Tayrinti_siparis.h"
#include "screen/AppSupport.h"
#include "screen/Busy.h"
#include "screen/Dialogs.h"
#include "screen/ColumnRules.h"
#include "screen/ScreenHost.h"
#include "catalogue/SiparisOzeti.h"
#include "common/TableHelpers.h"
#include "remote/RemoteCall.h"
#include "widgets/grid/DataGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The reserve passed to fitColumnsToWidth, so prepare and every later resize fit the columns the
// same way.
constexpr int kLayoutReserve = 30;

QList<GridColumn> allOrderColumns()
{
    // The detail dialog's columns come first, then stock and order figures that are withheld, and
    // last a status picture column.
    QList<GridColumn> c = Tayrinti_siparis::kolonlar();
    c += {
        GridColumn::number(u"ILKFIYAT", u"İlk Fiyat").withheld(),
        GridColumn::number(u"STOKHAR_NO").withheld(),
        GridColumn::number(u"ALINANSIPARIS", kAlinanSiparisCaption).withheld(),
        GridColumn::number(u"VERILENSIPARIS", kVerilenSiparisCaption).withheld(),
        GridColumn::number(u"ELDEKI", u"Eldeki").withheld(),
        GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
    };
    return c;
}

} // namespace

const QList<GridColumn>& Ttumsiparisler::kolonlar()
{
    // Built once, on the first call; setColumns and applyAccountKind receive the same list, so
    // both see the same column order.
    static const QList<GridColumn> columns = allOrderColumns();
    return columns;
}

Ttumsiparisler::Ttumsiparisler(QWidget* owner, AccountKind musteriTipi, MemTable satirlar)
    : QDialog(owner), bakiyesepet(std::move(satirlar))
{
    setObjectName(QStringLiteral("tumsiparisler"));
    setWindowTitle(QStringLiteral("Sipariş Hareketleri"));
    auto* layout = new QVBoxLayout(this);
    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setAccessibleName(QStringLiteral("Sipariş Hareketleri"));
    cxGrid1->setColumns(kolonlar());
    cxGrid1->setFooterItems(siparisSatiriAltBilgisi());
    // The grid shows bakiyesepet, which this dialog owns; the destructor detaches it again.
    cxGrid1->attach(&bakiyesepet);
    // Runs after setColumns, since it adjusts the columns just given according to the account
    // kind.
    allOrderRules().applyAccountKind(*cxGrid1, kolonlar(), musteriTipi);
    // Each resize of the grid refits the columns through eventFilter.
    cxGrid1->installEventFilter(this);
    layout->addWidget(cxGrid1, 1);

    layout->addLayout(tusSirasi(this, excelkaydet, "excelkaydet", QStringLiteral("Excel Kaydet"), kapat,
                                "kapat", QStringLiteral("Kapat")));
    connect(excelkaydet, &QPushButton::clicked, this, &Ttumsiparisler::ExcelKaydetClick);
    connect(kapat, &QPushButton::clicked, this, &QDialog::close);
    kapat->setDefault(true); // Enter closes, as Escape does
}

Ttumsiparisler::~Ttumsiparisler()
{
    // Members are destroyed after this body, but the grid, a child widget, only later in the
    // QWidget destructor; detaching here keeps it from pointing at a destroyed bakiyesepet.
    cxGrid1->detach();
}

void Ttumsiparisler::prepare()
{
    KolonGenislikDagit();
    Goster();
}

void Ttumsiparisler::KolonGenislikDagit()
{
    cxGrid1->beginUpdate();
    cxGrid1->fitColumnsToWidth(kLayoutReserve);
    cxGrid1->endUpdate();
}

bool Ttumsiparisler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGrid1 && event->type() == QEvent::Resize)
        KolonGenislikDagit();
    // The event is passed on, so a resize is never consumed here.
    return QDialog::eventFilter(watched, event);
}

void Ttumsiparisler::Goster()
{
    DialoguYerlestir(this);
}

void Ttumsiparisler::ExcelKaydetClick()
{
    ExcelKaydet(*cxGrid1);
}

void TumSiparisleriGoster(ScreenHost& host, QWidget* owner, int stokno)
{
    // Marks the current tab busy, or OncekiSiparisler when no tab is current, until call->done().
    auto* call = new TabCall(host, host.currentTab().value_or(Tab::OncekiSiparisler));
    // The QPointer turns null if the owner is deleted while the call runs; with no owner, the main
    // window owns the dialog.
    QPointer<QWidget> sahip = owner ? owner : host.window();
    callInBackground<MemTable>(
        call, host.bagc(), Connect::OpenOnce,
        [carino = host.sbilgi().CARINO(), stokno](TServerMethods1Client& c, MemTable& out) {
            return c.TumSiparislerVer(carino, stokno, out);
        },
        [&host, call, sahip](CallOutcome<MemTable>& outcome) {
            // Runs first, so the tab is released on failure as well as on success.
            call->done();
            if (!outcome.succeeded()) {
                errorBox(outcome.error);
                return;
            }
            if (!sahip)
                return; // its owner closed meanwhile
            // Formats the values while the table is still here, before it is moved into the
            // dialog.
            FormatFloatFields(outcome.value);
            openDialog<Ttumsiparisler>(sahip.data(), host.accountKind(), std::move(outcome.value));
        });
}

} // namespace kestrova
