/*
 * Builds the new-stock and campaign-stock grids on their tab pages. Each is an UrunListesi
 * parented to the ScreenHost, so it lives as long as the host does. The constructor lays out the
 * grid, attaches it to its own m_table and gives a TableLoader a load that calls YenilerVer or
 * KampanyaliVer each time the tab is shown. At every sign-in the columns are adjusted to the
 * account kind. A double-click, or Enter through the grid's popup menu, opens the stock detail of
 * the row. Only the campaign list reapplies its width rule: on grid resizes, on width-class
 * changes and after each load. The new-stock list lets its columns fill the width.
 */
#include "account/UrunListesi.h"

#include "remote/TServerMethods1Client.h"
#include "screen/ColumnRules.h"
#include "screen/TableScreen.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Room the weight layout leaves for the scroll bar and the frame.
constexpr int kWeightReserve = 30;
// The row height both lists set on their grids.
constexpr int kRowHeight = 50;

// Columns that neither list shows nor offers: links to the basket and stock facts for representatives.
void appendWithheldTail(QList<GridColumn>& columns)
{
    // These three text fields are built the same way; the figures after them differ in kind,
    // caption or wrapping, so they are written out one by one.
    for (const char16_t* field : {u"STOK_STOKNO", u"BARKOD_BARKODNO", u"DPKOD"})
        columns << GridColumn::text(field).wrapped().withheld();
    columns << GridColumn::number(u"KALAN", kKalanCaption).withheld()
            << GridColumn::text(u"PKOD").wrapped().withheld()
            << GridColumn::number(u"ALINANSIPARIS", kAlinanSiparisCaption).withheld()
            << GridColumn::number(u"VERILENSIPARIS", kVerilenSiparisCaption).withheld();
}

} // namespace

const QList<GridColumn>& UrunListesi::yenilerColumns()
{
    // Built once by a lambda that is called at first use; the grid and applyAccountKind both use
    // this same static list. The withheld tail is appended last, so its columns follow every
    // visible and hidden one.
    static const QList<GridColumn> columns = [] {
        QList<GridColumn> c{
            GridColumn::text(u"BARKOD", u"Stok Kod").wrapped(),
            GridColumn::text(u"FINISHKOD", u"Kod").wrapped(),
            GridColumn::text(u"ADI", u"Açıklama").wrapped(),
            GridColumn::picture(u"RESIM", u"Resim", PictureSet::Photo),
            GridColumn::text(u"BIRIM", u"Birim").wrapped(),
            GridColumn::text(u"MODEL", u"Model").wrapped(),
            GridColumn::text(u"ANAGRUP", u"Grup").wrapped(),
            GridColumn::text(u"OZELKOD", u"Tedarikçi").wrapped(),
            GridColumn::picture(u"K", u"Kampanyalı", PictureSet::Campaign),
            GridColumn::number(u"LISTEFIYAT1", u"Liste Fiyatı"),
            GridColumn::number(u"KAMPFIYAT", u"Kampanyalı Fiyatı"),
            GridColumn::number(u"INDIRIM", u"İndirim Oran"),
            GridColumn::number(u"NETFIYAT", u"Net Fiyatı"),
            GridColumn::number(u"KDVDAHIL", u"KDV Dahil Fiyat"),
            GridColumn::text(u"OEM4", u"Oem4").wrapped().hidden(),
            GridColumn::text(u"URETICIKODU", u"Üretici Kod").wrapped().hidden(),
            GridColumn::text(u"DIGERADI", u"Diğer Adı").wrapped().hidden(),
            GridColumn::text(u"OEMNO", u"Oem No").wrapped().hidden(),
            GridColumn::text(u"MARKA", u"Marka").wrapped().hidden(),
            GridColumn::number(u"KDV", u"KDV").hidden(),
            GridColumn::number(u"FIYAT", u"Liste Fiyatı2").hidden(),
            GridColumn::text(u"OEM1", u"Oem1").wrapped().withheld(),
            GridColumn::text(u"OEM2", u"Oem2").wrapped().withheld(),
            GridColumn::text(u"OEM3", u"Oem3").wrapped().withheld(),
        };
        // Appended after OEM1 to OEM3, which are already withheld here.
        appendWithheldTail(c);
        return c;
    }();
    return columns;
}

const QList<GridColumn>& UrunListesi::kampanyaliColumns()
{
    // Unlike the new-stock list, this one opens with a status picture, adds a Yeni picture and
    // keeps MARKA visible, while FINISHKOD, OEM1 to OEM3 and ANAGRUP are only hidden.
    static const QList<GridColumn> columns = [] {
        QList<GridColumn> c{
            GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
            GridColumn::text(u"BARKOD", u"Stok Kod", 2).wrapped(),
            GridColumn::text(u"ADI", u"Açıklama", 3).wrapped(),
            GridColumn::picture(u"RESIM", u"Resim", PictureSet::Photo),
            GridColumn::text(u"BIRIM", u"Birim").wrapped(),
            GridColumn::text(u"MARKA", u"Marka", 2).wrapped(),
            GridColumn::text(u"MODEL", u"Model", 2).wrapped(),
            GridColumn::text(u"OZELKOD", u"Tedarikçi", 2).wrapped(),
            GridColumn::number(u"ESKIFIYAT", u"Liste Fiyatı", 2),
            GridColumn::number(u"FIYAT", u"Kampanyalı Fiyatı", 2),
            GridColumn::picture(u"Y", u"Yeni", PictureSet::New),
            GridColumn::picture(u"K", u"Kampanyalı", PictureSet::Campaign),
            GridColumn::number(u"INDIRIM", u"İndirim Oran"),
            GridColumn::number(u"NETFIYAT", u"Net Fiyatı", 2),
            GridColumn::number(u"KDVDAHIL", u"KDV Dahil Fiyat", 2),
            GridColumn::text(u"FINISHKOD", u"Kod").wrapped().hidden(),
            GridColumn::text(u"OEM1", u"Oem1").wrapped().hidden(),
            GridColumn::text(u"OEM2", u"Oem2").wrapped().hidden(),
            GridColumn::text(u"OEM3", u"Oem3").wrapped().hidden(),
            GridColumn::text(u"OEM4", u"Oem4").wrapped().hidden(),
            GridColumn::text(u"URETICIKODU", u"Üretici Kod").wrapped().hidden(),
            GridColumn::text(u"DIGERADI", u"Diğer Adı").wrapped().hidden(),
            GridColumn::text(u"OEMNO", u"Oem No").wrapped().hidden(),
            GridColumn::text(u"ANAGRUP", u"Grup").wrapped().hidden(),
            GridColumn::number(u"KDV", u"KDV").hidden(),
        };
        appendWithheldTail(c);
        return c;
    }();
    return columns;
}

UrunListesi* UrunListesi::yeniler(ScreenHost& host)
{
    // The object is parented to `host` through the QObject base, so callers may drop the pointer,
    // as createYeniStoklar does.
    return new UrunListesi(host, StockList::Yeniler);
}

UrunListesi* UrunListesi::kampanyali(ScreenHost& host)
{
    return new UrunListesi(host, StockList::Kampanyali);
}

UrunListesi::UrunListesi(ScreenHost& host, StockList list)
    : QObject(&host), m_host(host), m_list(list),
      m_tab(list == StockList::Yeniler ? Tab::YeniStoklar : Tab::KampanyaliStoklar)
{
    const bool yeni = list == StockList::Yeniler;
    // The grid goes on the page the host keeps for this tab, and the layout is installed on that
    // page itself.
    QWidget* page = host.page(m_tab);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new DataGrid(page);
    m_grid->setObjectName(yeni ? QStringLiteral("cxGridDBTableView5")
                               : QStringLiteral("cxGridDBTableViewkampanyali"));
    m_grid->setAccessibleName(tabName(m_tab));
    layout->addWidget(m_grid);
    m_grid->setColumns(yeni ? yenilerColumns() : kampanyaliColumns());
    m_grid->setRowHeight(kRowHeight);
    m_grid->setRowSelect(true);
    // The footer counts the rows by BARKOD.
    m_grid->setFooterItems({FooterItem{QStringLiteral("BARKOD"), FooterKind::Count}});
    if (yeni) {
        // New stocks: the columns fill the width, and no resize handling is installed.
        m_grid->setColumnsFillWidth(true);
    } else {
        m_grid->setPixelScrolling(true);
        // Campaign stocks: grid resizes and width-class changes both lead to cxkampanyaliResize.
        m_grid->installEventFilter(this);
        connect(&host, &ScreenHost::widthClassChanged, this, [this] { cxkampanyaliResize(); });
    }
    // m_table is a member, so the destructor detaches the grid again.
    m_grid->attach(&m_table);

    // Reapplied at each sign-in, since it depends on the account kind of the signed-in account.
    connect(&host, &ScreenHost::signedIn, this, [this] { applyAccountKind(); });
    connect(m_grid, &DataGrid::rowDoubleClicked, this, [this](int row) { DblClick(row); });
    // What a double-click does, for the keyboard (Enter) and assistive tools (the grid's menu).
    auto* menu = new QMenu(m_grid);
    QAction* ayrinti = menu->addAction(QStringLiteral("Stok Ayrıntısı"));
    ayrinti->setShortcut(QKeySequence(Qt::Key_Return));
    // focusedRow may be negative when no row has focus; DblClick ignores that.
    connect(ayrinti, &QAction::triggered, this, [this] { DblClick(m_grid->focusedRow()); });
    m_grid->setPopupMenu(menu);

    TableLoad load;
    load.tab = m_tab;
    load.grid = m_grid;
    load.table = &m_table;
    // EveryShowing: the table is reloaded each time its tab is shown.
    load.trigger = LoadTrigger::EveryShowing;
    if (yeni) {
        load.call = [](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& t) {
            return c.YenilerVer(b.CARINO(), t);
        };
    } else {
        // The second parameter carries the account kind.
        load.call = [](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& t) {
            return c.KampanyaliVer(b.CARINO(), b.MusteriTipi(), t);
        };
        // After each load the campaign widths are recomputed; the bool is ignored.
        // cxkampanyaliResize does nothing while the grid is disabled during the load, so this call
        // makes up for resizes skipped then.
        load.done = [this](bool) { cxkampanyaliResize(); };
    }
    // The loader is parented to this object.
    m_loader = new TableLoader(host, std::move(load), this);
}

UrunListesi::~UrunListesi()
{
    // m_grid is a child of the page, not of this object, so it can outlive m_table; it is detached
    // first.
    m_grid->detach();
}

void UrunListesi::applyAccountKind()
{
    // The rules and the column list are both chosen by m_list, so they always match.
    const ColumnRules& rules = m_list == StockList::Yeniler ? newStockRules() : campaignRules();
    rules.applyAccountKind(*m_grid, m_list == StockList::Yeniler ? yenilerColumns() : kampanyaliColumns(),
                           m_host.accountKind());
}

void UrunListesi::DblClick(int row)
{
    // A negative row, for example -1 when Enter is pressed with no row focused, opens nothing.
    if (row >= 0)
        m_host.StokAyrintiAc(m_list, m_table, row);
}

void UrunListesi::cxkampanyaliResize()
{
    // Public, so it also guards against being called for the new-stock list.
    if (m_list != StockList::Kampanyali || !m_grid->isEnabled())
        return;
    // Wide windows get the weighted layout with kWeightReserve kept back; narrow ones fit every
    // column to its contents.
    if (m_host.isWide())
        m_grid->applyWeightLayout(kWeightReserve);
    else
        m_grid->bestFit();
}

bool UrunListesi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::Resize)
        cxkampanyaliResize();
    // The event is passed on, not consumed.
    return QObject::eventFilter(watched, event);
}

void createYeniStoklar(ScreenHost& host)
{
    // The host owns the list, so the pointer is not kept.
    UrunListesi::yeniler(host);
}

void createKampanyaliStoklar(ScreenHost& host)
{
    UrunListesi::kampanyali(host);
}

} // namespace kestrova
