/*
 * Builds the stock list tab: a departments grid next to the stock grid in a splitter, the status
 * legend, the two context menus and the search field's key handling. A search can come from Enter,
 * the search button, a department double-click or the host's StokAra. Each one goes through
 * araeditEnter, which starts StokAraDulvane in the background, marks the host's search as busy and
 * detaches the grid. searchDone then attaches the grid to m_stok again (the new rows, or the old
 * ones if the search failed) and lays it out once more. Basket changes refill m_sepettekiler,
 * which adiCiz reads to tag stocks that are already in the basket. Double-click, Enter and the
 * menu's add item all end in stokSatiriAc, which passes the row to the host's StokAyrintiAc.
 */
#include "catalogue/StokListesi.h"

#include "catalogue/Sepet.h"
#include "catalogue/StockPriceCell.h"
#include "catalogue/StockSearchText.h"
#include "common/TableHelpers.h"
#include "common/Turkish.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/ColumnRules.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridPictures.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The departments list's name column.
namespace DepartmanKolon {
inline constexpr QStringView ADI = u"ADI";
} // namespace DepartmanKolon

const QString kStokListesi = QStringLiteral("Stok Listesi");
// The server answers a search with this many rows at most; a full answer means there are more.
constexpr int kAramaSiniri = 250;

QList<GridColumn> declareStockColumns()
{
    // The list's order is the grid's column order. DURUM, RESIM, Y and K are drawn as pictures
    // from their PictureSet, and the last column is drawn by fiyatBilgisiCiz.
    return {
        GridColumn::picture(StokKolon::DURUM, u"Durum", PictureSet::Status),
        GridColumn::text(StokKolon::OEM1, u"Oem1", 2).wrapped().withheld(),
        GridColumn::text(StokKolon::OEM2, u"Oem2", 2).wrapped().withheld(),
        GridColumn::text(StokKolon::OEM3, u"Oem3", 2).wrapped().withheld(),
        GridColumn::text(StokKolon::BARKOD, u"Stok Kod", 2).wrapped(),
        GridColumn::text(u"OEM4", u"Oem4", 2).wrapped().hidden(),
        GridColumn::text(StokKolon::STOK_STOKNO).wrapped().withheld(),
        GridColumn::text(u"FINISHKOD", u"Kod", 2).wrapped().hidden(),
        GridColumn::text(u"URETICIKODU", u"Üretici Kod", 2).wrapped().hidden(),
        GridColumn::text(StokKolon::ADI, u"Açıklama", 3).wrapped(),
        GridColumn::picture(u"RESIM", u"Resim", PictureSet::Photo),
        GridColumn::text(u"BARKOD_BARKODNO").wrapped().withheld(),
        GridColumn::text(u"DIGERADI", u"Diğer Adı", 3).wrapped().hidden(),
        GridColumn::text(u"DPKOD", {}, 2).wrapped().withheld(),
        GridColumn::text(u"OEMNO", u"Oem No", 2).wrapped().withheld(),
        GridColumn::text(u"BIRIM", u"Birim").wrapped().hidden(),
        GridColumn::text(StokKolon::MARKA, u"Marka", 2).wrapped().hidden(),
        GridColumn::text(u"MODEL", u"Model", 2).wrapped(),
        GridColumn::text(u"ANAGRUP", u"Grup", 2).wrapped(),
        GridColumn::text(StokKolon::OZELKOD, u"Tedarikçi", 2).wrapped(),
        GridColumn::number(u"KALAN", kKalanCaption).withheld(),
        GridColumn::text(u"PKOD").wrapped().withheld(),
        GridColumn::number(StokKolon::KDV).hidden(),
        GridColumn::number(u"ALINANSIPARIS", kAlinanSiparisCaption).withheld(),
        GridColumn::number(u"VERILENSIPARIS", kVerilenSiparisCaption).withheld(),
        GridColumn::number(StokKolon::LISTEFIYAT1, u"Liste Fiyatı", 2),
        GridColumn::number(StokKolon::KAMPFIYAT, u"Kampanyalı Fiyat", 2),
        GridColumn::number(u"FIYAT", u"KDV siz Fiyat", 2).hidden(),
        GridColumn::picture(u"Y", u"Yeni", PictureSet::New),
        GridColumn::picture(u"K", u"Kampanyalı", PictureSet::Campaign),
        GridColumn::number(StokKolon::NETFIYAT, u"Net Fiyatı", 2),
        GridColumn::number(StokKolon::INDIRIM, u"%İsk"),
        GridColumn::number(StokKolon::KDVDAHIL, u"KDV Dahil Fiyat", 3),
        // narrow windows only: the layout decides
        GridColumn::text(kPriceInfoField, u"Fiyat Bilgisi", 2).as(CellKind::Custom).hidden(),
    };
}

bool isEnterKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

const QList<GridColumn>& StokListesi::stokKolonlari()
{
    // Built once, on the first call, and shared by the grid's setup and by the account-kind rules
    // applied at sign-in.
    static const QList<GridColumn> columns = declareStockColumns();
    return columns;
}

StokListesi::StokListesi(ScreenHost& host) : QObject(&host), m_host(host)
{
    // Announcements and adverts search with their action text as if it had been typed and sent.
    host.StokAra.provide([this](const QString& text) {
        // A StokAra request that comes during a search is dropped, not queued.
        if (araniyor())
            return;
        m_host.araedit()->setText(text);
        araeditEnter();
    });
    QWidget* page = host.page(Tab::StokListesi);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, page);
    m_splitter->setObjectName(QStringLiteral("stoksplitter"));
    layout->addWidget(m_splitter);

    departmangrid = new DataGrid(m_splitter);
    departmangrid->setObjectName(QStringLiteral("departmangrid"));
    departmangrid->setAccessibleName(QStringLiteral("Departmanlar"));
    // The departments grid has a single ADI column. The leading spaces in the caption indent the
    // header text.
    GridColumn adi;
    adi.field = QStringLiteral("ADI");
    adi.caption = QStringLiteral("    Departmanlar");
    departmangrid->setColumns({adi});
    departmangrid->setColumnsFillWidth(true);
    departmangrid->setRowIndicator(false);
    departmangrid->setSortingAllowed(false);
    departmangrid->attach(&m_dep);

    cxGrid1 = new DataGrid(m_splitter);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setAccessibleName(kStokListesi);
    cxGrid1->setColumns(stokKolonlari());
    cxGrid1->setHeaderHeight(40);
    cxGrid1->setRowHeight(60);
    cxGrid1->setFilterButtons(true);
    cxGrid1->setPixelScrolling(true);
    // The price info column gets both a painter and a text function.
    cxGrid1->setCustomDraw(QString::fromUtf16(kPriceInfoField), fiyatBilgisiCiz, fiyatBilgisiMetni);
    // The name cell carries "Sepette: 2" under the name of a stock that is in the basket already.
    cxGrid1->setCustomDraw(
        StokKolon::ADI, [this](const CustomCell& cell) { adiCiz(cell); },
        [](const GridRow& row) { return row.text(StokKolon::ADI); });
    // The grid reads the member table m_stok directly. Each later search detaches the grid before
    // the table is replaced and attaches it again afterwards.
    cxGrid1->attach(&m_stok);

    m_splitter->addWidget(departmangrid);
    m_splitter->addWidget(cxGrid1);
    // Only the stock grid takes up extra width when the window grows. The departments grid starts
    // at about 150 of the 1150 pixels.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({150, 1000});

    // Each grid gets its own menu, but the actions in both menus act on the stock grid's focused
    // row.
    stokMenu = buildMenu(cxGrid1);
    stokMenu->setObjectName(QStringLiteral("stokmenu"));
    cxGrid1->setPopupMenu(stokMenu);
    departmanMenu = buildMenu(departmangrid);
    departmanMenu->setObjectName(QStringLiteral("departmanmenu"));
    departmangrid->setPopupMenu(departmanMenu);

    buildLegend();

    QLineEdit* araedit = host.araedit();
    m_araedit = araedit;
    installSearchTextRules(araedit);
    araedit->setAccessibleName(QStringLiteral("Arama"));
    // Enter and Down are handled in the search field, Enter in the stock grid's view, and Resize
    // on both grids.
    araedit->installEventFilter(this);
    cxGrid1->view()->installEventFilter(this);
    cxGrid1->installEventFilter(this);
    departmangrid->installEventFilter(this);
    // A click during a search is ignored.
    connect(host.aratus(), &QPushButton::clicked, this, [this] {
        if (!m_host.searchBusy())
            araeditEnter();
    });
    connect(host.temizletus(), &QPushButton::clicked, this, &StokListesi::temizletusClick);
    connect(cxGrid1, &DataGrid::rowDoubleClicked, this, [this](int row) { stokSatiriAc(row); });
    connect(departmangrid, &DataGrid::rowDoubleClicked, this, [this](int row) { departmanAc(row); });

    connect(&host, &ScreenHost::signedIn, this, [this] {
        // The other screens have registered their dialogs by now: the menus' shortcuts work unopened.
        prepareMenu(stokMenu);
        prepareMenu(departmanMenu);
        // The account kind's column rules are applied before the width layout that StokGridDuzenle
        // runs.
        stockListRules().applyAccountKind(*cxGrid1, stokKolonlari(), m_host.accountKind());
        StokGridDuzenle();
    });
    connect(&host, &ScreenHost::started, this, &StokListesi::DepGoster);
    connect(&host, &ScreenHost::widthClassChanged, this, [this] {
        if (!m_host.searchBusy())
            StokGridDuzenle();
    });
    connect(&host, &ScreenHost::basketChanged, this, &StokListesi::sepettekileriOku);
    connect(&host, &ScreenHost::customerChanged, this, [this] {
        // A change of customer empties the list and sets the caption with a count of 0, unless a
        // search is running.
        if (!araniyor())
            emptyList(counterCaption(0, counterSuffix(Tab::StokListesi)));
    });
}

StokListesi::~StokListesi()
{
    // The host may be half destroyed here (screens go with it): only widgets kept by pointer are used.
    if (m_araedit)
        m_araedit->removeEventFilter(this);
    // The grids may outlive this object, so they stop reading m_stok and m_dep before those
    // members are destroyed.
    cxGrid1->detach();
    departmangrid->detach();
}

QMenu* StokListesi::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* ekle = menu->addAction(QStringLiteral("Sepete Ekle"));
    ekle->setObjectName(QStringLiteral("sepeteekle"));
    ekle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // From either menu, the action opens the stock grid's focused row.
    connect(ekle, &QAction::triggered, this, [this] { stokSatiriAc(cxGrid1->focusedRow()); });
    menu->addSeparator();
    QAction* bakiye = menu->addAction(QStringLiteral("Sipariş Bakiyeleriniz"));
    bakiye->setObjectName(QStringLiteral("bakiyeler"));
    bakiye->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(bakiye, &QAction::triggered, this,
            [this] { m_host.BakiyeSiparisleriAc(m_host.window(), m_host.sbilgi(), BakiyeAcan::Liste); });
    menu->addSeparator();
    QAction* siparisler = menu->addAction(QStringLiteral("Siparişleri Göster"));
    siparisler->setObjectName(QStringLiteral("siparisler"));
    siparisler->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(siparisler, &QAction::triggered, this, [this] {
        // Without a focused stock there is nothing to show (stock number 0 would mean every order).
        const int row = cxGrid1->focusedRow();
        // A row outside the table does nothing.
        if (row >= 0 && row < m_stok.rowCount())
            m_host.TumSiparislerAc(m_host.window(), focusedStokNo());
    });
    // The enabled state is checked again each time the menu opens and once now. Before the order
    // screen provides its dialogs, the items stay disabled.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { prepareMenu(menu); });
    prepareMenu(menu);
    return menu;
}

void StokListesi::prepareMenu(QMenu* menu)
{
    // The order dialogs come from their own screen; until it provides them the items stay in place.
    menu->findChild<QAction*>(QStringLiteral("bakiyeler"))->setEnabled(m_host.BakiyeSiparisleriAc.provided());
    // Both names exist in every menu made by buildMenu, so findChild always finds the action.
    menu->findChild<QAction*>(QStringLiteral("siparisler"))->setEnabled(m_host.TumSiparislerAc.provided());
}

void StokListesi::buildLegend()
{
    // The legend goes into the place's box layout if it already has one, otherwise into a new
    // horizontal one.
    QWidget* place = m_host.legendPlace();
    auto* layout = qobject_cast<QBoxLayout*>(place->layout());
    if (!layout)
        layout = new QHBoxLayout(place);
    place->setAccessibleName(QStringLiteral("Durum Açıklaması"));
    layout->addWidget(new QLabel(QStringLiteral("Durum Açıklaması:    "), place));
    struct Entry
    {
        int value;
        const char16_t* text;
    };
    // The entries appear in this order, so 5 comes before 4. Each value picks the status picture
    // and names its icon, for example "durum5".
    constexpr Entry kEntries[] = {
        {1, u" Stok mevcut  "},      {2, u" Telefon Açınız  "}, {3, u" Yolda  "},
        {5, u" Tedarik Sürecinde "}, {4, u" Özel Sipariş  "},   {0, u" Yok  "},
    };
    for (const Entry& e : kEntries) {
        auto* icon = new QLabel(place);
        icon->setObjectName(QStringLiteral("durum%1").arg(e.value));
        icon->setPixmap(gridPicture(PictureSet::Status, e.value, QSize(24, 24), place->devicePixelRatioF()));
        // The trimmed text names the icon for accessibility. The label beside it keeps the spaces,
        // which space the strip out.
        icon->setAccessibleName(QString::fromUtf16(e.text).trimmed());
        layout->addWidget(icon);
        layout->addWidget(new QLabel(QString::fromUtf16(e.text), place));
    }
    layout->addStretch(1);
}

bool StokListesi::araniyor() const
{
    return m_host.searchBusy();
}

void StokListesi::araeditEnter()
{
    // One search at a time: its job has the searches' connection to itself.
    if (araniyor())
        return;
    // Searching always brings the stock list tab to the front.
    QLineEdit* araedit = m_host.araedit();
    m_host.setTab(Tab::StokListesi);
    const QString text = araedit->text();
    if (!isSearchTextLongEnough(text)) {
        warnBox(kisaAramaUyarisi());
        // The list would otherwise show the last results under a text that found nothing.
        emptyList(kStokListesi);
        // No request is sent for text that is too short.
        return;
    }
    // The request first, so that it is on its way while the window shows the busy state. The
    // untrimmed text: the server decides what blanks mean.
    callInBackground<MemTable>(
        this, keptConnection(m_aramaBaglantisi, m_host.bagc()), Connect::RetrySilently,
        [text, bilgi = m_host.sbilgiCopy()](TServerMethods1Client& client, MemTable& out) {
            // This runs before the answer is delivered. It opens the table and formats its float
            // fields, so searchDone gets a ready table.
            if (!client.StokAraDulvane(text, bilgi, out))
                return false;
            out.open();
            FormatFloatFields(out);
            return true;
        },
        [this](CallOutcome<MemTable>& outcome) { searchDone(outcome); });
    // The request is started before the busy state is set. searchDone undoes each step that
    // follows: the busy flag, the spinner, the detach and beginUpdate.
    m_host.setSearchBusy(true);
    if (Spinner* gifstokara = m_host.spinner(Tab::StokListesi)) {
        gifstokara->show();
        gifstokara->start();
    }
    cxGrid1->detach();
    cxGrid1->beginUpdate();
    cxGrid1->clearFilters();
    cxGrid1->setEmptyText(QString());
    m_host.clearNotice();
}

void StokListesi::searchDone(CallOutcome<MemTable>& outcome)
{
    const bool ok = outcome.succeeded();
    QLineEdit* araedit = m_host.araedit();
    m_host.setSearchBusy(false);
    // After a failure m_stok still holds the earlier rows, and emptyList clears them below.
    if (ok)
        m_stok = std::move(outcome.value);
    cxGrid1->attach(&m_stok);
    cxGrid1->endUpdate();
    araedit->selectAll();
    araedit->setFocus();
    if (Spinner* gifstokara = m_host.spinner(Tab::StokListesi)) {
        gifstokara->stop();
        gifstokara->hide();
    }
    if (ok) {
        // The tab counter shows the number of rows the search returned.
        m_host.setTabCounter(Tab::StokListesi, m_stok.rowCount());
        aramaSonucunuBildir();
    } else {
        // A search the server refused says why; anything else is the connection.
        errorBox(outcome.refused ? outcome.error : connectionFailureText());
        // After a failed search the caption shows no count.
        emptyList(kStokListesi);
    }
    // Every search ends with a fresh column layout, which also covers resizes that were skipped
    // while the search was busy.
    StokGridDuzenle();
}

void StokListesi::sepettekileriOku()
{
    // Adds MIKTAR up per STOKNO, so a stock on two basket lines with 2 and 3 shows "Sepette: 5".
    // Without a basket or either column the map stays empty and no tags are drawn. The viewport
    // update then repaints the tags.
    m_sepettekiler.clear();
    const MemTable* sepet = m_host.sepet();
    const int stokno = sepet ? sepet->columnIndex(SepetKolon::STOKNO) : -1;
    const int miktar = sepet ? sepet->columnIndex(SepetKolon::MIKTAR) : -1;
    if (stokno >= 0 && miktar >= 0) {
        for (int r = 0; r < sepet->rowCount(); ++r)
            m_sepettekiler[sepet->intAt(r, stokno)] += sepet->doubleAt(r, miktar);
    }
    cxGrid1->view()->viewport()->update();
}

QString StokListesi::sepetteMetni(int row) const
{
    const int stokno = m_stok.columnIndex(StokKolon::STOK_STOKNO);
    if (stokno < 0 || row < 0 || row >= m_stok.rowCount())
        return {};
    const auto it = m_sepettekiler.constFind(m_stok.intAt(row, stokno));
    if (it == m_sepettekiler.cend())
        return {};
    // The shortest form in the default locale, so 5 shows as "5" and not "5.00", and 2.5 keeps its
    // one decimal.
    return QStringLiteral("Sepette: ") + QLocale().toString(*it, 'f', QLocale::FloatingPointShortest);
}

void StokListesi::adiCiz(const CustomCell& cell)
{
    QPainter& p = *cell.painter;
    p.save();
    p.fillRect(cell.rect, cell.background);
    const QPalette::ColorRole role = cell.selected ? QPalette::HighlightedText : QPalette::Text;
    p.setPen(cell.palette ? cell.palette->color(role) : QColor(Qt::black));
    QRect area = cell.rect.adjusted(4, 2, -4, -2);
    const QString sepette = sepetteMetni(cell.row->row());
    if (!sepette.isEmpty()) {
        // A purple tag at the bottom; the name keeps the space above it.
        QFont bold = p.font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // The tag's height is the bold font's line height plus 2, and its width is the text plus
        // 12. It sits at the bottom of the area, and the name's area ends just above it.
        const QRect tag(area.left(), area.bottom() - metrics.height() - 2, metrics.horizontalAdvance(sepette) + 12,
                        metrics.height() + 2);
        area.setBottom(tag.top() - 1);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6a, 0x35, 0x95));
        p.drawRoundedRect(tag, 4, 4);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(tag, int(Qt::AlignCenter), sepette);
        p.restore();
    }
    drawWrappedText(p, area, cell.row->text(StokKolon::ADI));
    p.restore();
}

void StokListesi::aramaSonucunuBildir()
{
    const int rows = m_stok.rowCount();
    // No rows shows an empty-grid text and a lasting notice. kAramaSiniri (250) rows or more shows
    // a notice to narrow the search. Any count in between shows no notice.
    if (rows == 0) {
        const QString yok = QStringLiteral("Sonuç bulunamadı");
        cxGrid1->setEmptyText(yok);
        m_host.showLastingNotice(yok);
    } else if (rows >= kAramaSiniri) {
        m_host.showLastingNotice(QString::number(kAramaSiniri) + QStringLiteral("+ sonuç — aramayı daraltın"));
    }
}

// Rows are cleared only from an open table, so a list that was never filled stays as it is.
void StokListesi::emptyList(const QString& caption)
{
    cxGrid1->setEmptyText(QString());
    m_host.clearNotice();
    if (m_stok.isOpen())
        m_stok.clearRows();
    m_host.setTabCaption(Tab::StokListesi, caption);
}

void StokListesi::temizletusClick()
{
    // Clear leaves the departments and the basket tags alone. It is ignored during a search.
    QLineEdit* araedit = m_host.araedit();
    if (m_host.searchBusy())
        return;
    if (m_stok.isOpen()) {
        m_stok.clearRows();
        m_host.setTabCaption(Tab::StokListesi, kStokListesi);
    }
    cxGrid1->setEmptyText(QString());
    m_host.clearNotice();
    m_host.setTab(Tab::StokListesi);
    cxGrid1->clearFilters();
    araedit->clear();
    araedit->selectAll();
    araedit->setFocus();
}

void StokListesi::DepGoster()
{
    // m_depLoading keeps a second load from starting while one is on its way. The grid stays
    // disabled until the answer arrives.
    if (m_depLoading)
        return;
    m_depLoading = true;
    departmangrid->setEnabled(false);
    departmangrid->detach();
    departmangrid->beginUpdate();
    callInBackground<MemTable>(
        this, m_host.bagc(), Connect::RetrySilently,
        [](TServerMethods1Client& client, MemTable& out) {
            if (!client.DepartmanlariGetir(out))
                return false;
            // Sorting runs in the worker, before the table is opened.
            sortRowsByText(out, DepartmanKolon::ADI); // the server's order is byte order: Ç would follow Z
            out.open();
            return true;
        },
        [this](CallOutcome<MemTable>& outcome) {
            // A failure says nothing: the list shows what it holds.
            if (outcome.succeeded())
                m_dep = std::move(outcome.value);
            // After a failure the grid is attached again to the departments it had before.
            departmangrid->attach(&m_dep);
            departmangrid->endUpdate();
            departmangrid->setEnabled(true);
            m_depLoading = false;
        });
}

void StokListesi::departmanAc(int row)
{
    QLineEdit* araedit = m_host.araedit();
    if (m_host.searchBusy() || row < 0 || row >= m_dep.rowCount())
        return;
    const QString adi = m_dep.textAt(row, m_dep.columnIndex(DepartmanKolon::ADI));
    // A blank department name does not search.
    if (adi.trimmed().isEmpty())
        return;
    // The name as the list shows it (the field's own folding is for typing); the server folds what it
    // searches.
    QValidator* folding = const_cast<QValidator*>(araedit->validator());
    // The validator is put back before the search starts, so text typed afterwards is folded
    // again.
    araedit->setValidator(nullptr);
    araedit->setText(adi);
    araedit->setValidator(folding);
    araeditEnter();
}

void StokListesi::stokSatiriAc(int row)
{
    if (row < 0 || row >= m_stok.rowCount())
        return;
    // The list table itself is passed by reference, so the detail flow reads and moves its current
    // record.
    m_host.StokAyrintiAc(StockList::Stok, m_stok, row);
}

int StokListesi::focusedStokNo() const
{
    // Gives 0 when there is no focused row or no STOK_STOKNO column. The orders menu item checks
    // the row first for that reason.
    const int row = cxGrid1->focusedRow();
    const int column = m_stok.columnIndex(StokKolon::STOK_STOKNO);
    if (row < 0 || row >= m_stok.rowCount() || column < 0)
        return 0;
    return int(m_stok.intAt(row, column));
}

void StokListesi::StokGridDuzenle()
{
    // The wide layout uses rows 60 px high. The narrow one uses 100 px rows and fixes the widths
    // of the OEM, supplier and price info columns, and the price info column gives up the scroll
    // bar's width from its 150.
    const bool wide = m_host.isWide();
    const int scrollBar = DataGrid::scrollBarExtent();
    cxGrid1->beginUpdate();
    stockListRules().applyWidth(*cxGrid1, m_host.accountKind(), wide);
    cxGrid1->setRowHeight(wide ? 60 : 100);
    cxGrid1->applyWeightLayout(scrollBar + 10);
    if (!wide) {
        cxGrid1->setColumnWidth(StokKolon::OEM1, 80);
        cxGrid1->setColumnWidth(StokKolon::OEM2, 70);
        cxGrid1->setColumnWidth(StokKolon::OEM3, 70);
        cxGrid1->setColumnWidth(StokKolon::OZELKOD, 60);
        cxGrid1->setColumnWidth(kPriceInfoField, 150 - scrollBar);
    }
    cxGrid1->endUpdate();
}

bool StokListesi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_araedit) {
            // Enter in the search field starts a search and is consumed.
            if (isEnterKey(key)) {
                araeditEnter();
                return true;
            }
            // Down goes on to the list, so that a search by code never needs the mouse.
            if (key->key() == Qt::Key_Down && m_stok.rowCount() > 0) {
                // If no row is focused, focus goes to the row the grid shows first.
                if (cxGrid1->focusedRow() < 0)
                    cxGrid1->setFocusedRow(cxGrid1->tableRowAt(0));
                cxGrid1->view()->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (watched == cxGrid1->view() && isEnterKey(key)) {
            // Enter in the stock grid opens the focused row, the same as a double-click.
            stokSatiriAc(cxGrid1->focusedRow());
            return true;
        }
    } else if (event->type() == QEvent::Resize && (watched == cxGrid1 || watched == departmangrid)) {
        // The layout is redone on a resize of either grid, unless a search is running.
        if (m_araedit && !m_host.searchBusy())
            StokGridDuzenle();
    }
    return QObject::eventFilter(watched, event);
}

void createStokListesi(ScreenHost& host)
{
    // The host is the QObject parent and owns the new object.
    new StokListesi(host);
}

} // namespace kestrova
