/*
 * Builds the previous-orders tab: a grid bound to ONCEKILER with a fixed column list, a context
 * menu, and a TableLoader that refills the table from OncekiSiparisler2 for the signed-in account
 * each time the tab is shown. The menu actions read the focused row's IDNO and hand it to host
 * dialogs for the order detail, a repeat order, balances and all orders. After every load and
 * every sign-in, KolonlariDuzenle refits the columns and applies the account-kind rules. The
 * constructor also provides the host's TumSiparislerAc.
 */
#include "account/OncekiSiparisler.h"

#include "account/Tayrinti_siparis.h"
#include "account/Ttumsiparisler.h"
#include "catalogue/SiparisOzeti.h"
#include "remote/TServerMethods1Client.h"
#include "screen/ColumnRules.h"
#include "screen/ScreenHost.h"
#include "screen/TableScreen.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Shared by note() and KolonlariDuzenle, so the note columns keep the same width after bestFit
// resizes everything else.
constexpr int kNoteWidth = 200;

// The previous orders' columns that the screen reads by name.
namespace OncekiKolon {
inline constexpr QStringView IDNO = u"IDNO";
inline constexpr QStringView VERENINNOTU = u"VERENINNOTU";
inline constexpr QStringView ALANNOTU = u"ALANNOTU";
inline constexpr QStringView SATICINOTU = u"SATICINOTU";
} // namespace OncekiKolon

// Note columns wrap long text inside a fixed width rather than widening the grid.
GridColumn note(QStringView field, QStringView caption)
{
    return GridColumn::text(field, caption).wrapped().fixed(kNoteWidth);
}

// IDNO must stay in this list, because the menu actions read it from the focused row.
QList<GridColumn> previousOrderColumns()
{
    return {
        GridColumn::number(u"CARINO").withheld(),
        GridColumn::number(OncekiKolon::IDNO, u"Sipariş No"),
        GridColumn::text(u"TARIH", u"Tarih"),
        GridColumn::number(u"KUR", u"Kur").withheld(),
        GridColumn::number(u"KURTL", u"Kur TL").withheld(),
        GridColumn::number(u"VERENIDNO").withheld(),
        GridColumn::text(u"KARGO", u"Kargo Türü"),
        GridColumn::text(u"TESLIM", u"Teslim"),
        GridColumn::text(u"VEREN", u"Veren"),
        GridColumn::text(u"CARIKOD", u"Cari Kod").hidden(),
        GridColumn::text(u"CARIADI", u"Cari Adı").hidden(),
        GridColumn::number(u"VERGI", u"Vergi Tutarı"),
        GridColumn::number(u"NETTUTAR", u"Net Tutar"),
        GridColumn::number(u"TUTAR", u"Tutar"),
        GridColumn::text(u"DURUM", u"Durum"),
        GridColumn::text(u"KARGOADI", u"Kargo Adı"),
        note(OncekiKolon::VERENINNOTU, u"Verenin Notu"),
        note(OncekiKolon::ALANNOTU, u"Alanın Notu"),
        note(OncekiKolon::SATICINOTU, u"Satıcı Notu").withheld(), // representatives only, by their rule
    };
}

} // namespace

const QList<GridColumn>& OncekiSiparisler::kolonlar()
{
    // A function-local static is built once, on first use. The returned reference stays valid for
    // the whole run, so setColumns and applyAccountKind always get the same list.
    static const QList<GridColumn> columns = previousOrderColumns();
    return columns;
}

OncekiSiparisler::OncekiSiparisler(ScreenHost& host) : QObject(&host), m_host(host)
{
    QWidget* page = host.page(Tab::OncekiSiparisler);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    grid = new DataGrid(page);
    grid->setObjectName(QStringLiteral("cxGridDBTableView2"));
    grid->setAccessibleName(QStringLiteral("Önceki Siparişler"));
    grid->setColumns(kolonlar());
    grid->setRowHeight(40);
    grid->setHeaderHeight(40);
    grid->setFooterVisible(true);
    // The grid is parented to the page, not to this object, so the destructor detaches it before
    // ONCEKILER is destroyed.
    grid->attach(&ONCEKILER);
    layout->addWidget(grid);

    poponceki = new QMenu(grid);
    poponceki->setObjectName(QStringLiteral("poponceki"));
    S1 = poponceki->addAction(QStringLiteral("Siparişi İncele"));
    B1 = poponceki->addAction(QStringLiteral("Sipariş Bakiyeleriniz"));
    T1 = poponceki->addAction(QStringLiteral("Tüm Siparişler"));
    S1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    B1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    T1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    poponceki->addSeparator();
    tekrarSiparis = poponceki->addAction(QStringLiteral("Tekrar Sipariş Ver"));
    tekrarSiparis->setObjectName(QStringLiteral("tekrarsiparis"));
    grid->setPopupMenu(poponceki);
    connect(S1, &QAction::triggered, this, &OncekiSiparisler::S1Click);
    connect(B1, &QAction::triggered, this, &OncekiSiparisler::BakiyelerClick);
    connect(T1, &QAction::triggered, this, &OncekiSiparisler::T1Click);
    connect(tekrarSiparis, &QAction::triggered, this, &OncekiSiparisler::TekrarSiparisClick);
    // A double click goes through S1Click, so it gets the same empty-focus check.
    connect(grid, &DataGrid::rowDoubleClicked, this, [this] { S1Click(); });

    // A sign-in can change the account kind, so the column rules are applied again without waiting
    // for the next load.
    connect(&host, &ScreenHost::signedIn, this, &OncekiSiparisler::KolonlariDuzenle);

    TableLoad load;
    load.tab = Tab::OncekiSiparisler;
    load.grid = grid;
    load.table = &ONCEKILER;
    load.trigger = LoadTrigger::EveryShowing;
    load.counter = false;
    // Fills the table with the orders for the CARINO of the current sign-in information.
    load.call = [](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& t) {
        return c.OncekiSiparisler2(b.CARINO(), t);
    };
    // The success flag is ignored: the columns are arranged after every load, including a failed
    // one.
    load.done = [this](bool) { KolonlariDuzenle(); };
    loader = new TableLoader(host, std::move(load), this);

    // Capturing host by reference is sound because host is this object's parent and outlives it.
    // The provided function forwards the caller's stock number, while T1Click passes 0.
    host.TumSiparislerAc.provide(
        [&host](QWidget* owner, int stokno) { TumSiparisleriGoster(host, owner, stokno); });
}

OncekiSiparisler::~OncekiSiparisler()
{
    grid->detach();
}

// The note columns keep their width; the seller's note is for representatives only. The other columns
// fit their contents.
void OncekiSiparisler::KolonlariDuzenle()
{
    // bestFit must run first. If it ran after the width settings, it would overwrite the note
    // columns' fixed width.
    grid->bestFit();
    for (QStringView field : {OncekiKolon::VERENINNOTU, OncekiKolon::ALANNOTU})
        grid->setColumnWidth(QStringView(field), kNoteWidth);
    previousOrderRules().applyAccountKind(*grid, kolonlar(), m_host.accountKind());
    // The seller's note gets the fixed width only for account kinds that saticiNotuGorur allows.
    if (saticiNotuGorur(m_host.accountKind()))
        grid->setColumnWidth(OncekiKolon::SATICINOTU, kNoteWidth);
}

void OncekiSiparisler::S1Click()
{
    // A negative focused row means no row is focused, for example when the table is empty, so
    // nothing opens.
    if (grid->focusedRow() < 0)
        return;
    SiparisAyrintisiniAc(m_host, grid->focusedValue(OncekiKolon::IDNO).toInt());
}

void OncekiSiparisler::BakiyelerClick()
{
    m_host.BakiyeSiparisleriAc(m_host.window(), m_host.sbilgi(), BakiyeAcan::Liste);
}

// The focused order's lines, at today's prices and statuses, in the quick order.
void OncekiSiparisler::TekrarSiparisClick()
{
    if (grid->focusedRow() < 0)
        return;
    m_host.HizliSiparisAc(m_host.window(), grid->focusedValue(OncekiKolon::IDNO).toInt());
}

void OncekiSiparisler::T1Click()
{
    // Passes 0 as the stock number.
    m_host.TumSiparislerAc(m_host.window(), 0);
}

void createOncekiSiparisler(ScreenHost& host)
{
    // No pointer is kept; host, as the QObject parent, deletes the screen.
    new OncekiSiparisler(host);
}

} // namespace kestrova
