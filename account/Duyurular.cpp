/*
 * Shows the announcements as one tall picture per row and turns their action texts into actions.
 * On every showing, the loader replaces the table with rowsOf of the server's opening screens. A
 * double-click or Enter passes the focused row's action text to the host's AramaUygula, which the
 * constructor provides. Once start-up finishes, AcilisReklamGoster shows the opening advert at
 * most once and applies the action text it returns.
 */
#include "account/Duyurular.h"

#include "account/AramaUygula.h"
#include "account/Tacilisreklam.h"
#include "remote/TServerMethods1Client.h"
#include "screen/Dialogs.h"
#include "screen/TableScreen.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kPictureWidth = 605;
constexpr int kRowHeight = 405;

// setColumns in rowsOf orders these as RESIM, baslik, arama, and rowsOf writes them by index 0, 1
// and 2.
const QString kResim = QStringLiteral("RESIM");
const QString kBaslik = QStringLiteral("baslik");
const QString kArama = QStringLiteral("arama");

} // namespace

// One row per screen, in the server's order. A picture that is not valid hexadecimal is left empty
// while the title and action text are still written. No screens gives a table with the columns and
// no rows.
MemTable Duyurular::rowsOf(const TAcilisEkranlariki& ekranlar)
{
    MemTable t;
    t.setColumns({{kResim, FieldType::Bytes}, {kBaslik, FieldType::Text}, {kArama, FieldType::Text}});
    for (const TAcilisEkran& ekran : ekranlar.Ekranlar()) {
        const int row = t.appendRow();
        if (!ekran.Resim().isEmpty()) {
            if (const std::optional<QByteArray> picture = HexCoz(ekran.Resim()))
                t.setBytes(row, 0, *picture);
        }
        t.setText(row, 1, ekran.Baslik());
        t.setText(row, 2, ekran.Arama());
    }
    return t;
}

Duyurular::Duyurular(ScreenHost& host) : QObject(&host), m_host(host)
{
    QWidget* page = host.page(Tab::Duyurular);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new DataGrid(page);
    m_grid->setObjectName(QStringLiteral("cxGridduyuruBandedDuyuru"));
    m_grid->setAccessibleName(tabName(Tab::Duyurular));
    layout->addWidget(m_grid);
    m_grid->setColumns({
        GridColumn::text(kResim, u"Resim", 0).as(CellKind::Image).fixed(kPictureWidth).unoffered(),
        GridColumn::text(kBaslik).withheld(),
        GridColumn::text(kArama).withheld(),
    });
    m_grid->setColumnWidth(kResim, kPictureWidth);
    m_grid->setRowHeight(kRowHeight);
    m_grid->setHeaderVisible(false);
    m_grid->setRowIndicator(false);
    m_grid->setSortingAllowed(false);
    m_grid->setFilterButtons(false);
    m_grid->setColumnMoving(false);
    m_grid->setColumnSizing(false);
    m_grid->setPixelScrolling(true);
    m_grid->setRowSelect(true);
    m_grid->setFooterVisible(false);
    // An empty table with the right columns, so the grid has its columns before the first load.
    m_table = rowsOf({});
    m_grid->attach(&m_table);
    connect(m_grid, &DataGrid::rowDoubleClicked, this, [this] { cxGridduyuruBandedDuyuruDblClick(); });
    // What a double-click does, for the keyboard (Enter) and assistive tools (the grid's menu).
    auto* menu = new QMenu(m_grid);
    QAction* ac = menu->addAction(QStringLiteral("Duyuruyu Aç"));
    ac->setShortcut(QKeySequence(Qt::Key_Return));
    connect(ac, &QAction::triggered, this, [this] { cxGridduyuruBandedDuyuruDblClick(); });
    m_grid->setPopupMenu(menu);

    TableLoad load;
    load.tab = Tab::Duyurular;
    load.grid = m_grid;
    load.table = &m_table;
    load.trigger = LoadTrigger::EveryShowing;
    load.counter = false; // the caption keeps the advert count written at start-up
    load.call = [](TServerMethods1Client& c, const TSonucBilgisi&, MemTable& t) {
        const std::optional<TAcilisEkranlariki> ekranlar = c.AcilisEkranlarVer2();
        if (!ekranlar)
            return false;
        // The whole table is replaced, not appended to.
        t = rowsOf(*ekranlar);
        return true;
    };
    m_loader = new TableLoader(host, std::move(load), this);

    // Every action text from this tab and from the opening advert goes through the host's
    // AramaUygula, which is provided here.
    host.AramaUygula.provide([&host](const QString& text) { AramaUygula(host, text); });
    // After the completion that announced it has returned, so the dialog's loop is not nested in it.
    connect(&host, &ScreenHost::startupFinished, this, &Duyurular::AcilisReklamGoster, Qt::QueuedConnection);
}

Duyurular::~Duyurular()
{
    m_grid->detach();
}

void Duyurular::cxGridduyuruBandedDuyuruDblClick()
{
    const int row = m_grid->focusedRow();
    if (row < 0 || row >= m_table.rowCount())
        return;
    // A blank action text does nothing.
    const QString arama = m_table.textAt(row, m_table.columnIndex(kArama));
    if (!arama.trimmed().isEmpty())
        m_host.AramaUygula(arama);
}

void Duyurular::AcilisReklamGoster(int adet)
{
    // Shown at most once for this object, and only when the count is positive.
    if (m_reklamGosterildi || adet <= 0)
        return;
    m_reklamGosterildi = true;
    // The dialog returns an action text or nothing; only a returned text is applied.
    if (const std::optional<QString> arama = openDialog<Tacilisreklam>(m_host.window(), m_host.bagc()))
        m_host.AramaUygula(*arama);
}

void createDuyurular(ScreenHost& host)
{
    new Duyurular(host);
}

} // namespace kestrova
