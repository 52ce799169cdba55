#include "account/OncekiSiparisler.h"

#include "account/Tayrinti_siparis.h"
#include "account/Ttumsiparisler.h"
#include "app/ColumnRules.h"
#include "app/ScreenHost.h"
#include "app/TableScreen.h"
#include "catalogue/SiparisOzeti.h"
#include "remote/TServerMethods1Client.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kNoteWidth = 200;

GridColumn note(const char* field, const char16_t* caption, bool shown)
{
    GridColumn c = kolon(field, caption, 1, shown);
    c.wrap = true;
    c.fixedWidth = kNoteWidth;
    return c;
}

QList<GridColumn> previousOrderColumns()
{
    return {
        sunulmayan(kolon("CARINO", nullptr, 1, false, CellKind::Number)),
        kolon("IDNO", u"Sipariş No", 1, true, CellKind::Number),
        kolon("TARIH", u"Tarih", 1, true),
        sunulmayan(kolon("KUR", u"Kur", 1, false, CellKind::Number)),
        sunulmayan(kolon("KURTL", u"Kur TL", 1, false, CellKind::Number)),
        sunulmayan(kolon("VERENIDNO", nullptr, 1, false, CellKind::Number)),
        kolon("KARGO", u"Kargo Türü", 1, true),
        kolon("TESLIM", u"Teslim", 1, true),
        kolon("VEREN", u"Veren", 1, true),
        kolon("CARIKOD", u"Cari Kod", 1, false),
        kolon("CARIADI", u"Cari Adı", 1, false),
        kolon("VERGI", u"Vergi Tutarı", 1, true, CellKind::Number),
        kolon("NETTUTAR", u"Net Tutar", 1, true, CellKind::Number),
        kolon("TUTAR", u"Tutar", 1, true, CellKind::Number),
        kolon("DURUM", u"Durum", 1, true),
        kolon("KARGOADI", u"Kargo Adı", 1, true),
        note("VERENINNOTU", u"Verenin Notu", true),
        note("ALANNOTU", u"Alanın Notu", true),
        sunulmayan(note("SATICINOTU", u"Satıcı Notu", false)), // representatives only, by their rule
    };
}

} // namespace

const QList<GridColumn>& OncekiSiparisler::kolonlar()
{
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
    connect(grid, &DataGrid::rowDoubleClicked, this, [this] { S1Click(); });

    connect(&host, &ScreenHost::signedIn, this, &OncekiSiparisler::KolonlariDuzenle);

    TableLoad load;
    load.tab = Tab::OncekiSiparisler;
    load.grid = grid;
    load.table = &ONCEKILER;
    load.trigger = LoadTrigger::EveryShowing;
    load.counter = false;
    load.call = [](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& t) {
        return c.OncekiSiparisler2(b.CARINO(), t);
    };
    load.done = [this](bool) { KolonlariDuzenle(); };
    loader = new TableLoader(host, std::move(load), this);

    host.provideTumSiparislerAc(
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
    grid->bestFit();
    for (const char16_t* field : {u"VERENINNOTU", u"ALANNOTU"})
        grid->setColumnWidth(QStringView(field), kNoteWidth);
    previousOrderRules().applyAccountKind(*grid, kolonlar(), m_host.accountKind());
    if (saticiNotuGorur(m_host.accountKind()))
        grid->setColumnWidth(u"SATICINOTU", kNoteWidth);
}

void OncekiSiparisler::S1Click()
{
    if (grid->focusedRow() < 0)
        return;
    SiparisAyrintisiniAc(m_host, grid->focusedValue(u"IDNO").toInt());
}

void OncekiSiparisler::BakiyelerClick()
{
    m_host.BakiyeSiparisleriAc(m_host.window(), m_host.sbilgi());
}

// The focused order's lines, at today's prices and statuses, in the quick order.
void OncekiSiparisler::TekrarSiparisClick()
{
    if (grid->focusedRow() < 0)
        return;
    m_host.HizliSiparisAc(m_host.window(), grid->focusedValue(u"IDNO").toInt());
}

void OncekiSiparisler::T1Click()
{
    m_host.TumSiparislerAc(m_host.window(), 0);
}

void createOncekiSiparisler(ScreenHost& host)
{
    new OncekiSiparisler(host);
}

} // namespace kestrova
