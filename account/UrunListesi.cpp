#include "account/UrunListesi.h"

#include "app/ColumnRules.h"
#include "app/TableScreen.h"
#include "remote/TServerMethods1Client.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Room the weight layout leaves for the scroll bar and the frame.
constexpr int kWeightReserve = 30;
constexpr int kRowHeight = 50;

GridColumn text(const char16_t* field, const char16_t* caption, int weight = 1)
{
    return GridColumn{.field = QString::fromUtf16(field),
                      .caption = QString::fromUtf16(caption),
                      .weight = weight,
                      .wrap = true};
}

GridColumn number(const char16_t* field, const char16_t* caption, int weight = 1)
{
    return GridColumn{.field = QString::fromUtf16(field),
                      .caption = QString::fromUtf16(caption),
                      .weight = weight,
                      .kind = CellKind::Number};
}

// A flag or status shown as its picture alone.
GridColumn picture(const char16_t* field, const char16_t* caption, PictureSet set, int weight = 1)
{
    return GridColumn{.field = QString::fromUtf16(field),
                      .caption = QString::fromUtf16(caption),
                      .weight = weight,
                      .kind = CellKind::Picture,
                      .pictures = set};
}

// Hidden, but the user may show it from the column chooser.
GridColumn offered(GridColumn column)
{
    column.visible = false;
    return column;
}

// Hidden and not in the column chooser (the account-kind rules may still offer some).
GridColumn withheld(const char16_t* field, const char16_t* caption = u"")
{
    GridColumn column = text(field, caption);
    column.visible = false;
    column.offered = false;
    return column;
}

// Columns that neither list shows nor offers: links to the basket and stock facts for representatives.
void appendWithheldTail(QList<GridColumn>& columns)
{
    for (const char16_t* field : {u"STOK_STOKNO", u"BARKOD_BARKODNO", u"DPKOD"})
        columns << withheld(field);
    auto quantity = [](const char16_t* field, const char16_t* caption) {
        GridColumn column = number(field, caption);
        column.visible = false;
        column.offered = false;
        return column;
    };
    columns << quantity(u"KALAN", kKalanCaption) << withheld(u"PKOD")
            << quantity(u"ALINANSIPARIS", kAlinanSiparisCaption)
            << quantity(u"VERILENSIPARIS", kVerilenSiparisCaption);
}

} // namespace

const QList<GridColumn>& UrunListesi::yenilerColumns()
{
    static const QList<GridColumn> columns = [] {
        QList<GridColumn> c{
            text(u"BARKOD", u"Stok Kod"),
            text(u"FINISHKOD", u"Kod"),
            text(u"ADI", u"Açıklama"),
            picture(u"RESIM", u"Resim", PictureSet::Photo),
            text(u"BIRIM", u"Birim"),
            text(u"MODEL", u"Model"),
            text(u"ANAGRUP", u"Grup"),
            text(u"OZELKOD", u"Tedarikçi"),
            picture(u"K", u"Kampanyalı", PictureSet::Campaign),
            number(u"LISTEFIYAT1", u"Liste Fiyatı"),
            number(u"KAMPFIYAT", u"Kampanyalı Fiyatı"),
            number(u"INDIRIM", u"İndirim Oran"),
            number(u"NETFIYAT", u"Net Fiyatı"),
            number(u"KDVDAHIL", u"KDV Dahil Fiyat"),
            offered(text(u"OEM4", u"Oem4")),
            offered(text(u"URETICIKODU", u"Üretici Kod")),
            offered(text(u"DIGERADI", u"Diğer Adı")),
            offered(text(u"OEMNO", u"Oem No")),
            offered(text(u"MARKA", u"Marka")),
            offered(number(u"KDV", u"KDV")),
            offered(number(u"FIYAT", u"Liste Fiyatı2")),
            withheld(u"OEM1", u"Oem1"),
            withheld(u"OEM2", u"Oem2"),
            withheld(u"OEM3", u"Oem3"),
        };
        appendWithheldTail(c);
        return c;
    }();
    return columns;
}

const QList<GridColumn>& UrunListesi::kampanyaliColumns()
{
    static const QList<GridColumn> columns = [] {
        QList<GridColumn> c{
            picture(u"DURUM", u"Durum", PictureSet::Status, 1),
            text(u"BARKOD", u"Stok Kod", 2),
            text(u"ADI", u"Açıklama", 3),
            picture(u"RESIM", u"Resim", PictureSet::Photo, 1),
            text(u"BIRIM", u"Birim", 1),
            text(u"MARKA", u"Marka", 2),
            text(u"MODEL", u"Model", 2),
            text(u"OZELKOD", u"Tedarikçi", 2),
            number(u"ESKIFIYAT", u"Liste Fiyatı", 2),
            number(u"FIYAT", u"Kampanyalı Fiyatı", 2),
            picture(u"Y", u"Yeni", PictureSet::New, 1),
            picture(u"K", u"Kampanyalı", PictureSet::Campaign, 1),
            number(u"INDIRIM", u"İndirim Oran", 1),
            number(u"NETFIYAT", u"Net Fiyatı", 2),
            number(u"KDVDAHIL", u"KDV Dahil Fiyat", 2),
            offered(text(u"FINISHKOD", u"Kod")),
            offered(text(u"OEM1", u"Oem1")),
            offered(text(u"OEM2", u"Oem2")),
            offered(text(u"OEM3", u"Oem3")),
            offered(text(u"OEM4", u"Oem4")),
            offered(text(u"URETICIKODU", u"Üretici Kod")),
            offered(text(u"DIGERADI", u"Diğer Adı")),
            offered(text(u"OEMNO", u"Oem No")),
            offered(text(u"ANAGRUP", u"Grup")),
            offered(number(u"KDV", u"KDV")),
        };
        appendWithheldTail(c);
        return c;
    }();
    return columns;
}

UrunListesi* UrunListesi::yeniler(ScreenHost& host)
{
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
    m_grid->setFooterItems({FooterItem{QStringLiteral("BARKOD"), FooterKind::Count}});
    if (yeni) {
        m_grid->setColumnsFillWidth(true);
    } else {
        m_grid->setPixelScrolling(true);
        m_grid->installEventFilter(this);
        connect(&host, &ScreenHost::widthClassChanged, this, [this] { cxkampanyaliResize(); });
    }
    m_grid->attach(&m_table);

    connect(&host, &ScreenHost::signedIn, this, [this] { applyAccountKind(); });
    connect(m_grid, &DataGrid::rowDoubleClicked, this, [this](int row) { DblClick(row); });
    // What a double-click does, for the keyboard (Enter) and assistive tools (the grid's menu).
    auto* menu = new QMenu(m_grid);
    QAction* ayrinti = menu->addAction(QStringLiteral("Stok Ayrıntısı"));
    ayrinti->setShortcut(QKeySequence(Qt::Key_Return));
    connect(ayrinti, &QAction::triggered, this, [this] { DblClick(m_grid->focusedRow()); });
    m_grid->setPopupMenu(menu);

    TableLoad load;
    load.tab = m_tab;
    load.grid = m_grid;
    load.table = &m_table;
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
        load.done = [this](bool) { cxkampanyaliResize(); };
    }
    m_loader = new TableLoader(host, std::move(load), this);
}

UrunListesi::~UrunListesi()
{
    m_grid->detach();
}

void UrunListesi::applyAccountKind()
{
    const ColumnRules& rules = m_list == StockList::Yeniler ? newStockRules() : campaignRules();
    rules.applyAccountKind(*m_grid, m_list == StockList::Yeniler ? yenilerColumns() : kampanyaliColumns(),
                           m_host.accountKind());
}

void UrunListesi::DblClick(int row)
{
    if (row >= 0)
        m_host.StokAyrintiAc(m_list, m_table, row);
}

void UrunListesi::cxkampanyaliResize()
{
    if (m_list != StockList::Kampanyali || !m_grid->isEnabled())
        return;
    if (m_host.isWide())
        m_grid->applyWeightLayout(kWeightReserve);
    else
        m_grid->bestFit();
}

bool UrunListesi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::Resize)
        cxkampanyaliResize();
    return QObject::eventFilter(watched, event);
}

void createYeniStoklar(ScreenHost& host)
{
    UrunListesi::yeniler(host);
}

void createKampanyaliStoklar(ScreenHost& host)
{
    UrunListesi::kampanyali(host);
}

} // namespace kestrova
