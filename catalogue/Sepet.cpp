/*
 * Sepet builds the basket tab: a DataGrid over the MemTable sepet, buttons to mark or clear marks,
 * delivery and cargo choices, a message box, totals, and send and export buttons. It also reacts
 * to ScreenHost's sign-in, tab, customer and width signals. Each server call runs through
 * callInBackground between setBusy(true) and setBusy(false). While one is running, loads and
 * cargo-type clicks are queued with later() and run by runPending() after each completion. Marks
 * change locally and in the totals first and are then sent; if the connection never opened they
 * are restored, and if the server refused them the basket is reloaded. Sending checks the choices,
 * asks for confirmation and calls SiparisKaydet once.
 */
#include "catalogue/Sepet.h"

#include "catalogue/TONAYSIP.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "common/TableHelpers.h"
#include "remote/RemoteCall.h"
#include "screen/ColumnRules.h"
#include "widgets/grid/DataGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace kestrova {

namespace {

// This is the reserve handed to applyWeightLayout when the host is wide.
constexpr int kLayoutReserve = 30;

// The column list is built once through sepetColumns, which serves both the grid and
// applyAccountKind at sign-in.
QList<GridColumn> declareColumns()
{
    return {
        GridColumn::check(SepetKolon::SEC, u"Seç").unoffered(),
        GridColumn::text(u"VERILISTARIHI", u"Sipariş Tarihi"),
        GridColumn::number(SepetKolon::SIRANO, {}, 0).withheld(),
        GridColumn::number(u"SIPARISNO", u"Sipariş No", 0).hidden(),
        GridColumn::number(u"CARINO", {}, 0).withheld(),
        GridColumn::text(u"TARIH", u"Tarih").hidden(),
        GridColumn::number(u"AKTAR", {}, 0).withheld(),
        GridColumn::number(u"STOKNO", {}, 0).withheld(),
        GridColumn::text(SepetKolon::BARKOD, u"Stok Kod", 2),
        GridColumn::text(u"FINISHKOD", u"Kod", 2).hidden(),
        GridColumn::text(u"OEMNO", u"OEMNo", 2).hidden(),
        GridColumn::text(SepetKolon::STOKADI, u"Stok Açıklama", 3),
        GridColumn::number(u"MIKTAR", u"Miktar"),
        GridColumn::number(u"BIRIMFIYAT", u"Birim Fiyat"),
        GridColumn::number(u"TUTAR", u"Tutar"),
        GridColumn::number(u"INDIRIMORANI1", u"İndirim Oranı %"),
        GridColumn::number(u"INDIRIMORANI2").withheld(),
        GridColumn::number(u"INDIRIMORANI3").withheld(),
        GridColumn::number(u"INDIRIMTUTAR", u"İndirim Tutar").withheld(),
        GridColumn::number(u"NETBIRIMFIYAT", u"Net Fiyat"),
        GridColumn::number(u"KDV"),
        GridColumn::number(u"VERGITUTARI", u"Vergi Tutarı"),
        GridColumn::number(u"NETTUTAR", u"Net Tutar"),
        GridColumn::text(u"KUR", u"Kur").hidden(),
        GridColumn::number(u"KURTL").withheld(),
        GridColumn::number(u"VERENIDNO").withheld(),
        GridColumn::text(u"SAAT", u"Saat").hidden(),
        GridColumn::number(u"TESLIMID").withheld(),
        GridColumn::number(u"KARGOID").withheld(),
        GridColumn::text(u"ACIKLAMA", u"Açıklama").hidden(),
        GridColumn::number(u"IDNO").withheld(),
        GridColumn::number(u"VERENSIRANO").withheld(),
        GridColumn::text(u"VEREN", u"Veren"),
        GridColumn::text(u"CARIKOD", u"Cari Kod").withheld(),
        GridColumn::text(u"CARIADI", u"Cari Adı").withheld(),
        GridColumn::text(u"OEM1").hidden(),
        GridColumn::text(u"OEM2").hidden(),
        GridColumn::text(u"OEM3").hidden(),
        GridColumn::text(u"OEM4").hidden(),
        GridColumn::number(u"STOK_STOKNO").withheld(),
        GridColumn::text(u"URETICIKODU").withheld(),
        GridColumn::text(u"DIGERADI").hidden(),
        GridColumn::text(u"DPKOD").hidden(),
        GridColumn::text(u"MARKA", u"Marka").hidden(),
        GridColumn::text(u"MODEL", u"Model").hidden(),
        GridColumn::text(u"ANAGRUP", u"Ana Grup").hidden(),
        GridColumn::text(u"OZELKOD", u"Özel Kod").hidden(),
        GridColumn::text(u"PKOD").hidden(),
        GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
        GridColumn::number(u"KALAN", u"Kalan").withheld(),
    };
}

// The first row of `table` whose ADI equals `adi`; -1 when there is none.
int firmaSatiri(const MemTable& table, const QString& adi)
{
    // Without an ADI column no row can match; with duplicate names the first row wins.
    const int column = table.columnIndex(SecenekKolon::ADI);
    if (column < 0)
        return -1;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.textAt(row, column) == adi)
            return row;
    }
    return -1;
}

QLabel* valueLabel(const char* name, QWidget* parent, bool bold)
{
    // The label shows 0,00 until the totals are first written; only the grand total is bold.
    auto* label = new QLabel(QStringLiteral("0,00"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(110);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

} // namespace

// Totals ------------------------------------------------------------------------------------------

SepetToplamlari sepetToplamlari(const MemTable& sepet)
{
    // Only rows whose SEC is exactly 1.0 count, so null, 0 or 2 are left out. Without a SEC column
    // the totals are default-constructed.
    const int sec = sepet.columnIndex(SepetKolon::SEC);
    if (sec < 0)
        return {};
    return SiparisToplamHesapla(
        sepet, [&](int row) { return !sepet.isNull(row, sec) && sepet.doubleAt(row, sec) == 1.0; });
}

const QList<GridColumn>& sepetColumns()
{
    // The static local is built on the first call and shared by every later caller.
    static const QList<GridColumn> columns = declareColumns();
    return columns;
}

// The screen --------------------------------------------------------------------------------------

Sepet::Sepet(ScreenHost& host) : QObject(&host), m_host(host)
{
    setObjectName(QStringLiteral("Sepet"));
    // The page and grid must exist before the host gets the table and before any signal can reach
    // layoutGrid.
    buildPage(host.page(Tab::Sepet));

    // The host keeps a pointer to this table, and the destructor withdraws it only while it still
    // points here.
    host.provideSepet(&sepet);
    host.SepetYukle.provide([this] { SepetYukle(); });

    connect(&host, &ScreenHost::signedIn, this, [this] {
        // After each sign-in the columns are shown or withheld for the account kind, and the grid
        // is then laid out again.
        basketRules().applyAccountKind(*grid, sepetColumns(), m_host.accountKind());
        layoutGrid();
    });
    connect(&host, &ScreenHost::tabShown, this, [this](Tab tab, bool) {
        if (tab == Tab::Sepet)
            sekmeYukle();
    });
    // A customer change reloads the basket, or queues the reload behind a running call.
    connect(&host, &ScreenHost::customerChanged, this, &Sepet::SepetYukle);
    connect(&host, &ScreenHost::widthClassChanged, this, &Sepet::layoutGrid);
}

Sepet::~Sepet()
{
    // setBusy pushed a busy cursor, and a screen destroyed mid-call must pop it or the cursor
    // stays.
    if (m_busy)
        QApplication::restoreOverrideCursor();
    // The grid lets go of sepet before the member table is destroyed.
    grid->detach();
    if (m_host.sepet() == &sepet)
        m_host.provideSepet(nullptr);
}

void Sepet::buildPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    grid = new DataGrid(page);
    grid->setObjectName(QStringLiteral("cxGrid2"));
    grid->setAccessibleName(QStringLiteral("Sepet"));
    grid->setColumns(sepetColumns());
    grid->setRowHeight(40);
    grid->setFooterItems({FooterItem{QStringLiteral("VERILISTARIHI"), FooterKind::Count, {}},
                          FooterItem{QStringLiteral("MIKTAR"), FooterKind::Sum, {}},
                          FooterItem{QStringLiteral("NETTUTAR"), FooterKind::Sum, {}}});
    grid->attach(&sepet);
    // The grid is watched for Resize, and its view (below) for Space.
    grid->installEventFilter(this);
    layout->addWidget(grid, 1);

    popup = new QMenu(grid);
    popup->addAction(QStringLiteral("Satır Değiştir"), this, &Sepet::SatirDegistir)->setShortcut(Qt::Key_F2);
    popup->addSeparator();
    popup->addAction(QStringLiteral("Satır Sil"), this, &Sepet::SatirSil)->setShortcut(Qt::Key_Delete);
    popup->addSeparator();
    popup->addAction(QStringLiteral("Hepsini Sil"), this, &Sepet::HepsiniSil)
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    grid->setPopupMenu(popup);
    // "Seç" flips with one click (a double-click's first click has flipped it already) and with Space.
    connect(grid, &DataGrid::rowDoubleClicked, this, [this](int row, const QString& field) {
        if (field.compare(SepetKolon::SEC, Qt::CaseInsensitive) != 0)
            satirDegistir(row, field);
    });
    connect(grid->view(), &QAbstractItemView::clicked, this, [this] {
        if (grid->focusedField().compare(SepetKolon::SEC, Qt::CaseInsensitive) == 0)
            satirDegistir(grid->focusedRow(), QStringLiteral("SEC"));
    });
    grid->view()->installEventFilter(this);

    auto* marks = new QHBoxLayout;
    hepsiniSecTus = new QPushButton(QStringLiteral("Hepsini Seç"), page);
    hepsiniSecTus->setObjectName(QStringLiteral("hepsinisec"));
    secimleriKaldirTus = new QPushButton(QStringLiteral("Seçimleri Kaldır"), page);
    secimleriKaldirTus->setObjectName(QStringLiteral("secimlerikaldir"));
    marks->addWidget(hepsiniSecTus);
    marks->addWidget(secimleriKaldirTus);
    marks->addStretch(1);
    hizliSiparisTus = new QPushButton(QStringLiteral("Hızlı Sipariş"), page);
    hizliSiparisTus->setObjectName(QStringLiteral("hizlisiparis"));
    hizliSiparisTus->setToolTip(QStringLiteral("Kod ve miktar listesinden, dosyadan ya da önceki siparişten (Ctrl+Shift+V)"));
    marks->addWidget(hizliSiparisTus);
    connect(hizliSiparisTus, &QPushButton::clicked, this,
            [this] { m_host.HizliSiparisAc(m_host.window(), 0); });
    layout->addLayout(marks);
    connect(hepsiniSecTus, &QPushButton::clicked, this, &Sepet::HepsiniSec);
    connect(secimleriKaldirTus, &QPushButton::clicked, this, &Sepet::SecimleriKaldir);

    layout->addWidget(buildOrderPanel(page));
}

QWidget* Sepet::buildOrderPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("mesajpanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    teslimbox = new QGroupBox(QStringLiteral("Teslim Durumu"), panel);
    teslimbox->setObjectName(QStringLiteral("teslimbox"));
    new QVBoxLayout(teslimbox);
    m_teslimGroup = new QButtonGroup(teslimbox);
    m_teslim = NumaraliSecenekler(teslimbox, m_teslimGroup);
    row->addWidget(teslimbox);

    boxkargo = new QGroupBox(QStringLiteral("Kargo Türleri"), panel);
    boxkargo->setObjectName(QStringLiteral("boxkargo"));
    new QVBoxLayout(boxkargo);
    m_kargoTuruGroup = new QButtonGroup(boxkargo);
    m_kargoTuru = NumaraliSecenekler(boxkargo, m_kargoTuruGroup);
    row->addWidget(boxkargo);
    // The choice, however it was made: a click, the arrow keys, a screen reader's "Toggle" action.
    connect(m_kargoTuruGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked)
            boxkargoClick();
    });

    auto* kargoBox = new QGroupBox(QStringLiteral("Kargo"), panel);
    auto* kargoLayout = new QVBoxLayout(kargoBox);
    kargocombo = new QComboBox(kargoBox);
    kargocombo->setObjectName(QStringLiteral("kargocombo"));
    kargocombo->setAccessibleName(QStringLiteral("Kargo"));
    kargocombo->setMinimumWidth(180);
    uyarikargo = new QLabel(kargoBox);
    uyarikargo->setObjectName(QStringLiteral("uyarikargo"));
    uyarikargo->setWordWrap(true);
    uyarikargo->setStyleSheet(QStringLiteral("color: #c00000;"));
    kargoLayout->addWidget(kargocombo);
    kargoLayout->addWidget(uyarikargo, 1);
    row->addWidget(kargoBox);
    // Refills block this signal, so only a user's choice updates the warning.
    connect(kargocombo, &QComboBox::currentIndexChanged, this, &Sepet::kargocomboChange);

    auto* mesajBox = new QGroupBox(QStringLiteral("Mesaj"), panel);
    auto* mesajLayout = new QVBoxLayout(mesajBox);
    aciklamagir = new QPlainTextEdit(mesajBox);
    aciklamagir->setObjectName(QStringLiteral("aciklamagir"));
    aciklamagir->setAccessibleName(QStringLiteral("Mesaj"));
    aciklamagir->setTabChangesFocus(true);
    mesajLayout->addWidget(aciklamagir);
    row->addWidget(mesajBox, 1);

    auto* totals = new QWidget(panel);
    auto* grid = new QGridLayout(totals);
    aratoplaml = valueLabel("aratoplaml", totals, false);
    indiriml = valueLabel("indiriml", totals, false);
    nettutarl = valueLabel("nettutarl", totals, false);
    vergil = valueLabel("vergil", totals, false);
    geneltoplaml = valueLabel("geneltoplaml", totals, true);
    // Each caption takes its value's font, so the grand-total caption is bold too, and setBuddy
    // ties the caption to its value for accessibility.
    const std::pair<const char16_t*, QLabel*> lines[] = {
        {u"Toplam:", aratoplaml}, {u"İndirim Toplam:", indiriml},   {u"Ara Toplam:", nettutarl},
        {u"Vergi:", vergil},      {u"Genel Toplam:", geneltoplaml},
    };
    int line = 0;
    for (const auto& [caption, value] : lines) {
        auto* label = new QLabel(QString::fromUtf16(caption), totals);
        label->setFont(value->font());
        label->setBuddy(value);
        grid->addWidget(label, line, 0);
        grid->addWidget(value, line, 1);
        ++line;
    }
    row->addWidget(totals);

    auto* buttons = new QVBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Gönder"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumHeight(40);
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), panel);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    row->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &Sepet::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Sepet::Button2Click);
    // Enter on a focused button does what a click does (outside a dialog a push button takes Space only).
    Button1->installEventFilter(this);
    Button2->installEventFilter(this);
    return panel;
}

bool Sepet::eventFilter(QObject* watched, QEvent* event)
{
    // While busy the grid is disabled, and resizes then skip relayout until it is enabled again.
    if (watched == grid && event->type() == QEvent::Resize && grid->isEnabled())
        layoutGrid();
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier counts as plain, so the keypad's Enter works like Return.
        const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Space on the view toggles the focused row's SEC mark and is consumed, so the view does
        // not act on it as well.
        if (watched == grid->view() && key->key() == Qt::Key_Space && plain) {
            satirDegistir(grid->focusedRow(), QStringLiteral("SEC"));
            return true;
        }
        // Auto-repeat is ignored, so holding Enter sends one click rather than many.
        if ((watched == Button1 || watched == Button2) && enter && plain && !key->isAutoRepeat()) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Sepet::layoutGrid()
{
    // Wide hosts spread columns by weight, keeping kLayoutReserve free; narrow ones fit columns to
    // their contents.
    if (m_host.isWide())
        grid->applyWeightLayout(kLayoutReserve);
    else
        grid->bestFit();
}

void Sepet::showCallError(const QString& error)
{
    ShowMessageDialog(error, MsgKind::Error, mbOK);
}

// Load and totals ---------------------------------------------------------------------------------

void Sepet::SepetYukle()
{
    if (m_busy) {
        // The call on its way to the server first; the reload follows it.
        later(&Sepet::SepetYukle);
        return;
    }
    // The account is read when the call starts, so a customer change that was queued meanwhile
    // loads the new one.
    const qint32 carino = m_host.sbilgi().CARINO();
    setBusy(true);
    callInBackground<MemTable>(
        this, m_host.bagc(), Connect::Retry,
        [carino](TServerMethods1Client& c, MemTable& out) { return c.SepetVer(carino, out); },
        [this](CallOutcome<MemTable>& loaded) {
            setBusy(false);
            // A connection that did not open has said so; the table keeps its state either way.
            if (loaded.succeeded())
                sepetiGoster(loaded.value);
            else if (loaded.connected)
                showCallError(loaded.error);
            runPending();
        });
}

void Sepet::sepetiGoster(MemTable& loaded)
{
    // Float fields are formatted before the copy, and the copy runs between beginUpdate and
    // endUpdate so the grid redraws once.
    FormatFloatFields(loaded);
    grid->beginUpdate();
    sepet.copyFrom(loaded);
    grid->endUpdate();
    // Only the narrow layout refits columns to the new contents; the wide layout keeps its
    // weights.
    if (!m_host.isWide())
        grid->bestFit();
    // The line count goes both to the tab's counter and to the host's basket announcement.
    const int lines = sepet.rowCount();
    m_host.setTabCounter(Tab::Sepet, lines);
    m_host.announceBasket(lines);
    SepetToplamHesapla();
}

void Sepet::SepetToplamHesapla()
{
    // The basket shows its grand total without the order footers' leading zero.
    ToplamlariYaz({aratoplaml, indiriml, nettutarl, vergil, geneltoplaml}, sepetToplamlari(sepet),
                  kMoneyFormat);
}

// Marks -------------------------------------------------------------------------------------------

void Sepet::SatirDegistir()
{
    satirDegistir(grid->focusedRow(), grid->focusedField());
}

void Sepet::satirDegistir(int row, const QString& field)
{
    // No mark or edit starts during a call, and a focused row of -1 or one past the end is
    // ignored.
    if (m_busy || row < 0 || row >= sepet.rowCount())
        return;
    // The line is identified by its SIRANO, and the table's current record moves to it.
    const qint32 sirano = qint32(sepet.intAt(row, sepet.columnIndex(SepetKolon::SIRANO)));
    sepet.locate(SepetKolon::SIRANO, sirano);
    if (field.compare(SepetKolon::SEC, Qt::CaseInsensitive) == 0) {
        const int sec = sepet.columnIndex(SepetKolon::SEC);
        // 0 becomes 1; anything else, null included, becomes 0.
        const bool wasZero = !sepet.isNull(row, sec) && sepet.doubleAt(row, sec) == 0.0;
        isaretle(row, wasZero ? 1 : 0);
        return;
    }
    // Any field other than SEC opens the line for change through the host, by SIRANO.
    m_host.SepetSatiriDegistir(sirano);
}

void Sepet::isaretle(int row, int mark)
{
    const int sec = sepet.columnIndex(SepetKolon::SEC);
    if (sec < 0)
        return;
    // The previous value, which may be null, is kept so a send that never reached the server can
    // restore it.
    const QVariant before = sepet.value(row, sec);
    sepet.setValue(row, sec, mark);
    SepetToplamHesapla();
    const qint32 sirano = qint32(sepet.intAt(row, sepet.columnIndex(u"SIRANO")));
    setBusy(true);
    callInBackground(
        this, m_host.bagc(), Connect::Retry,
        [sirano, mark](TServerMethods1Client& c) { return c.SepetSecimGuncelle(sirano, mark); },
        [this, sirano, before](CallOutcome<void>& marked) {
            setBusy(false);
            if (!marked.connected) {
                // Nothing reached the server (its message has been shown); no reload ran meanwhile.
                const int at = sepet.findRow(sepet.columnIndex(u"SIRANO"), sirano);
                if (at >= 0)
                    sepet.setValue(at, sepet.columnIndex(u"SEC"), before);
                SepetToplamHesapla();
            } else if (!marked.ok) {
                m_pending.removeAll(&Sepet::SepetYukle);
                isaretlemeHatasi(marked.error);
            }
            runPending();
        });
}

void Sepet::isaretlemeHatasi(const QString& error)
{
    // The totals and the confirmation must be those of the server's marks.
    showCallError(error);
    // The reload runs at once, since the completion has already cleared busy.
    SepetYukle();
}

void Sepet::secimleriDegistir(int mark)
{
    if (m_busy)
        return;
    const int sec = sepet.columnIndex(SepetKolon::SEC);
    const int siranoColumn = sepet.columnIndex(SepetKolon::SIRANO);
    QList<qint32> lines;
    QList<QVariant> onceki; // the marks as they were, row by row
    // Without a SEC or SIRANO column nothing changes, the list stays empty and only finish runs.
    if (sec >= 0 && siranoColumn >= 0) {
        grid->beginUpdate();
        for (int row = 0; row < sepet.rowCount(); ++row) {
            onceki.append(sepet.value(row, sec));
            sepet.setValue(row, sec, mark);
            lines.append(qint32(sepet.intAt(row, siranoColumn)));
        }
        grid->endUpdate();
    }
    // finish recomputes the totals and, when the search field exists and no search is running,
    // selects and focuses it for the next code.
    auto finish = [this] {
        SepetToplamHesapla();
        if (QLineEdit* search = m_host.araedit(); search && !m_host.searchBusy()) {
            search->selectAll();
            search->setFocus();
        }
    };
    if (lines.isEmpty()) {
        finish();
        return;
    }
    // One call per line, on one connection, in the background: a long basket does not freeze the window.
    // The first refused mark ends the run; the basket is then read again to show the server's marks.
    setBusy(true);
    callInBackground(
        this, m_host.bagc(), Connect::Retry,
        [lines, mark](TServerMethods1Client& c) {
            // The loop stops at the first refused line; lines already sent keep their new mark on
            // the server, which the reload then shows.
            for (qint32 sirano : lines) {
                if (!c.SepetSecimGuncelle(sirano, mark))
                    return false;
            }
            return true;
        },
        [this, finish, onceki](CallOutcome<void>& outcome) {
            setBusy(false);
            if (!outcome.connected)
                geriAl(onceki); // no mark reached the server (its message has been shown)
            finish();
            if (outcome.connected && !outcome.ok) {
                m_pending.removeAll(&Sepet::SepetYukle);
                isaretlemeHatasi(outcome.error);
            }
            runPending();
        });
}

void Sepet::geriAl(const QList<QVariant>& marks)
{
    const int sec = sepet.columnIndex(SepetKolon::SEC);
    // The restore is skipped when the row count has changed, since the marks no longer line up row
    // for row.
    if (sec < 0 || marks.size() != sepet.rowCount())
        return;
    grid->beginUpdate();
    for (int row = 0; row < sepet.rowCount(); ++row)
        sepet.setValue(row, sec, marks[row]);
    grid->endUpdate();
}

void Sepet::setBusy(bool busy)
{
    // Repeated calls with the same state do nothing, so override cursors are never pushed twice or
    // popped without a push.
    if (busy == m_busy)
        return;
    m_busy = busy;
    QWidget* page = m_host.page(Tab::Sepet);
    if (busy) {
        // Disabling the focused control moves the focus on; it comes back when the call is done.
        QWidget* focused = QApplication::focusWidget();
        // Focus is remembered only when it is inside the basket page.
        m_focusBefore = focused && page->isAncestorOf(focused) ? focused : nullptr;
    }
    // The delivery and cargo choices stay usable: a cargo type chosen meanwhile gets its firms after.
    for (QWidget* w : std::initializer_list<QWidget*>{grid, hepsiniSecTus, secimleriKaldirTus, kargocombo})
        w->setEnabled(!busy);
    // The send button stays disabled while a send is in progress, even after a call ends.
    Button1->setEnabled(!busy && !m_sending);
    if (busy) {
        // m_focusAfter records where focus went after disabling, so a later move by the user can
        // be detected.
        m_focusAfter = QApplication::focusWidget();
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
        // Only when nothing else took the focus meanwhile.
        if (m_focusBefore && m_focusBefore->isEnabled() && QApplication::focusWidget() == m_focusAfter)
            m_focusBefore->setFocus();
        m_focusBefore = nullptr;
        m_focusAfter = nullptr;
    }
    Q_EMIT busyChanged(busy);
}

void Sepet::later(void (Sepet::*step)())
{
    // Each step is queued once, in the order first asked: SepetYukle, TeslimKargoYukle, SepetYukle
    // queues two steps.
    if (!m_pending.contains(step))
        m_pending.append(step);
}

void Sepet::runPending()
{
    // The loop stops as soon as a step sets busy again; the steps left wait for that step's
    // completion.
    while (!m_busy && !m_pending.isEmpty())
        (this->*m_pending.takeFirst())();
}

// Deletions ---------------------------------------------------------------------------------------

void Sepet::SatirSil()
{
    const int row = grid->focusedRow();
    if (m_busy || row < 0 || row >= sepet.rowCount())
        return;
    const qint32 sirano = qint32(sepet.intAt(row, sepet.columnIndex(SepetKolon::SIRANO)));
    sepet.locate(SepetKolon::SIRANO, sirano);
    // The question names the line as BARKOD-STOKADI.
    const QString aciklama = sepet.textAt(row, sepet.columnIndex(SepetKolon::BARKOD)) + QLatin1Char('-') +
                             sepet.textAt(row, sepet.columnIndex(SepetKolon::STOKADI));
    // The question names the line: the Delete key acts on the focused row, which the user may not see.
    if (ShowMessageDialog(QStringLiteral("Satırı silmek istiyor musunuz ") + QStringLiteral("\r\n") + aciklama,
                          MsgKind::Question, mbYesNo, 0, MsgButton::No) != mrYes)
        return;
    setBusy(true);
    callInBackground<qint32>(
        this, m_host.bagc(), Connect::Retry,
        [copy = m_host.sbilgiCopy(), sirano, aciklama](TServerMethods1Client& c) {
            return c.SepetSatirSil(copy, sirano, aciklama);
        },
        [this](CallOutcome<qint32>& deleted) {
            setBusy(false);
            // If no connection opened, its message has already been shown, and nothing is
            // reloaded.
            if (deleted.connected) {
                SepetYukle();
                // Not "silindi" unless the server says it deleted the line: the reload shows what is
                // still there.
                if (!deleted.ok)
                    showCallError(deleted.error);
                else if (deleted.value != 1)
                    ShowMessageDialog(QStringLiteral("Satır silinemedi !"), MsgKind::Warning, mbOK);
                else
                    ShowMessageDialog(QStringLiteral("Satır silindi !"), MsgKind::Information, mbOK);
            }
            runPending();
        });
}

void Sepet::HepsiniSil()
{
    if (m_busy || !HasRows(sepet))
        return;
    if (ShowMessageDialog(QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz "), MsgKind::Question, mbYesNo, 0,
                          MsgButton::No) != mrYes)
        return;
    setBusy(true);
    callInBackground(
        this, m_host.bagc(), Connect::Retry,
        [copy = m_host.sbilgiCopy()](TServerMethods1Client& c) { return c.SepetHepsiniSil(copy).has_value(); },
        [this](CallOutcome<void>& deleted) {
            setBusy(false);
            if (deleted.connected) {
                if (deleted.ok)
                    ShowMessageDialog(QStringLiteral("Sepet Silindi !"), MsgKind::Information, mbOK);
                else
                    showCallError(deleted.error);
                SepetYukle();
            }
            runPending();
        });
}

// Delivery and cargo ------------------------------------------------------------------------------

void Sepet::TeslimKargoYukle()
{
    struct Lists
    {
        MemTable teslim;
        MemTable kargo;
    };
    if (m_busy) {
        later(&Sepet::TeslimKargoYukle);
        return;
    }
    setBusy(true);
    callInBackground<Lists>(
        this, m_host.bagc(), Connect::Retry,
        [](TServerMethods1Client& c, Lists& out) { return c.TeslimVer(out.teslim) && c.KargoVer(out.kargo); },
        [this](CallOutcome<Lists>& lists) {
            setBusy(false);
            if (lists.succeeded())
                listeleriGoster(lists.value.teslim, lists.value.kargo);
            else if (lists.connected)
                showCallError(lists.error);
            runPending();
        });
}

void Sepet::listeleriGoster(const MemTable& teslim, const MemTable& kargoTurleri)
{
    m_teslim.fill(teslim);
    // The second option is the usual one; a single option is taken as it is.
    m_teslim.select(m_teslim.count() >= 2 ? 1 : (m_teslim.count() == 1 ? 0 : -1));
    m_kargoTuru.fill(kargoTurleri);
    // Refilled cargo types clear any chosen type along with its firms and warning.
    kargoTuruBirak();
}

void Sepet::sekmeYukle()
{
    if (m_busy) {
        later(&Sepet::SepetYukle);
        later(&Sepet::TeslimKargoYukle);
        return;
    }
    // None of the three needs another's answer: one round trip instead of three. Their messages
    // come after the last, in the order the calls had one after the other, and a connection that
    // could not be made is told once.
    struct Load
    {
        // pending counts the three answers; the last one to arrive shows the lists, ends busy and
        // shows the messages.
        int pending = 3;
        bool unreachable = false;
        // Each group keeps only its first error; the two list calls share listError.
        QString sepetError, listError;
        std::optional<MemTable> teslim, kargoTurleri;
    };
    // Shared ownership keeps the load state alive until the last of the three completions has run.
    auto load = std::make_shared<Load>();
    auto answered = [this, load](const auto& outcome, QString& error) {
        if (!outcome.connected)
            load->unreachable = true;
        else if (!outcome.ok && error.isEmpty())
            error = outcome.error;
        if (--load->pending > 0)
            return;
        // The lists are shown only when both arrived, so delivery is never shown without cargo
        // types.
        if (load->teslim && load->kargoTurleri)
            listeleriGoster(*load->teslim, *load->kargoTurleri);
        setBusy(false);
        for (const QString& text : {load->sepetError, load->listError})
            if (!text.isEmpty())
                showCallError(text);
        // The connection-failure text appears once, however many of the three calls could not
        // connect.
        if (load->unreachable)
            showCallError(connectionFailureText());
        runPending();
    };
    const qint32 carino = m_host.sbilgi().CARINO();
    // Busy is set once for all three calls, and answered clears it after the last one.
    setBusy(true);
    callInBackground<MemTable>(
        this, m_host.bagc(), Connect::RetrySilently,
        [carino](TServerMethods1Client& c, MemTable& out) { return c.SepetVer(carino, out); },
        [this, load, answered](CallOutcome<MemTable>& loaded) {
            // The basket is shown as soon as its own answer arrives, before the lists.
            if (loaded.succeeded())
                sepetiGoster(loaded.value);
            answered(loaded, load->sepetError);
        });
    for (const bool teslim : {true, false}) {
        callInBackground<MemTable>(
            this, m_host.bagc(), Connect::RetrySilently,
            [teslim](TServerMethods1Client& c, MemTable& out) {
                return teslim ? c.TeslimVer(out) : c.KargoVer(out);
            },
            [load, answered, teslim](CallOutcome<MemTable>& list) {
                if (list.succeeded())
                    (teslim ? load->teslim : load->kargoTurleri) = std::move(list.value);
                answered(list, load->listError);
            });
    }
}

void Sepet::kargoTuruBirak()
{
    m_kargoTuru.select(-1);
    // The firms and the warning belong to the type: they go with it.
    kargo.clearRows();
    // The blocker stops clearing the combo from running kargocomboChange.
    const QSignalBlocker blocker(kargocombo);
    kargocombo->clear();
    uyarikargo->clear();
}

void Sepet::boxkargoClick()
{
    uyarikargo->clear();
    // With no type selected, nothing is loaded and the warning stays cleared.
    if (!m_kargoTuru.hasSelection())
        return;
    if (m_busy) {
        later(&Sepet::boxkargoClick);
        return;
    }
    // gn is captured so the completion can drop firms of a type that is no longer chosen.
    const qint32 gn = m_kargoTuru.selectedNumber();
    setBusy(true);
    callInBackground<MemTable>(
        this, m_host.bagc(), Connect::Retry,
        [gn](TServerMethods1Client& c, MemTable& out) { return c.KargolarVer(gn, out); },
        [this, gn](CallOutcome<MemTable>& firms) {
            setBusy(false);
            // A connection that did not open keeps the firm list's entries; the firms of a type no
            // longer chosen are not shown.
            if (firms.succeeded() && m_kargoTuru.selectedNumber() == gn)
                kargoFirmalariniGoster(firms.value);
            else if (firms.connected && !firms.ok)
                showCallError(firms.error);
            runPending();
        });
}

void Sepet::kargoFirmalariniGoster(const MemTable& firms)
{
    kargo.copyFrom(firms);
    const QSignalBlocker blocker(kargocombo);
    kargocombo->clear();
    // The blank entry sits at index 0, so firms start at index 1; siparisGonder treats index 0 as
    // no firm.
    kargocombo->addItem(QStringLiteral(" "));
    const int adi = kargo.columnIndex(SecenekKolon::ADI);
    for (int row = 0; adi >= 0 && row < kargo.rowCount(); ++row)
        kargocombo->addItem(kargo.textAt(row, adi));
    // Starting at -1 shows no firm until the user picks one.
    kargocombo->setCurrentIndex(-1);
}

void Sepet::kargocomboChange()
{
    // The firm is matched by displayed name; the blank entry or an unknown name gives -1 and an
    // empty warning.
    const int row = firmaSatiri(kargo, kargocombo->currentText());
    uyarikargo->setText(row >= 0 ? kargo.textAt(row, kargo.columnIndex(SecenekKolon::UYARI)) : QString());
}

// Sending -----------------------------------------------------------------------------------------

QString Sepet::siparisOzeti(const QString& kullanici, const QString& cari, const QString& teslim,
                            const QString& kargoTuru, const QString& tutar, const QString& kargo,
                            const QString& aciklama)
{
    return QStringList{
        QStringLiteral("Kullanıcı: ") + kullanici, QStringLiteral("Cari     : ") + cari,
        QStringLiteral("Teslim   : ") + teslim,    QStringLiteral("Kargo    : ") + kargoTuru,
        QStringLiteral("Tutar    : ") + tutar,     QStringLiteral("Kargo    : ") + kargo,
        QStringLiteral("Açıklama : ") + aciklama,
    }
        .join(QStringLiteral("\r\n"));
}

void Sepet::Button1Click()
{
    // One send at a time: the button stays disabled from the checks to the server's answer.
    if (m_sending || m_busy)
        return;
    m_sending = true;
    Button1->setEnabled(false);
    // A false return means a check failed or the confirmation was declined, so the flag is reset
    // here; true means a call is running and its completion resets it.
    if (!siparisGonder()) {
        m_sending = false;
        Button1->setEnabled(!m_busy);
    }
}

bool Sepet::siparisGonder()
{
    auto warn = [](const QString& text) { ShowMessageDialog(text, MsgKind::Warning, mbOK); };
    // Only lines marked for sending count.
    if (!AnySelected(sepet)) {
        warn(QStringLiteral("Gönderilecek Parça Yok "));
        return false;
    }
    if (!m_teslim.hasSelection()) {
        warn(QStringLiteral("Lütfen Teslim Durumu Seçiniz !"));
        return false;
    }
    if (!m_kargoTuru.hasSelection()) {
        warn(QStringLiteral("Lütfen Kargo Türünü Seçiniz !"));
        return false;
    }
    // Index 0 is the blank entry, and the name must also be found in the firm table.
    const int firmRow = kargocombo->currentIndex() > 0 ? firmaSatiri(kargo, kargocombo->currentText()) : -1;
    if (firmRow < 0) {
        warn(QStringLiteral("Lütfen Kargo  Seçiniz !"));
        kargocombo->setFocus();
        return false;
    }
    // The chosen firm's SIRANO is what the order sends.
    const qint32 firma = qint32(kargo.intAt(firmRow, kargo.columnIndex(SecenekKolon::SIRANO)));
    const qint32 teslim = m_teslim.selectedNumber();
    const qint32 kargoTuru = m_kargoTuru.selectedNumber();
    const QString aciklama = aciklamagir->toPlainText();
    const TSonucBilgisi& bilgi = m_host.sbilgi();
    const QString ozet =
        siparisOzeti(bilgi.ADI(), bilgi.CariAdi(), m_teslim.selectedName(), m_kargoTuru.selectedName(),
                     geneltoplaml->text(), kargocombo->currentText(), aciklama);
    // Busy is checked again because a call may have started while the confirmation dialog was
    // open.
    if (!SiparisOnayla(m_host.window(), ozet) || m_busy)
        return false;

    // Sent once: the request is not repeated on another connection, whatever happens to its answer.
    setBusy(true);
    callInBackground<bool>(
        this, m_host.bagc(), Connect::Retry,
        [copy = m_host.sbilgiCopy(), carino = bilgi.CARINO(), teslim, kargoTuru, aciklama,
         verenid = bilgi.Sirano(), firma](TServerMethods1Client& c) {
            return c.SiparisKaydet(copy, carino, teslim, kargoTuru, aciklama, verenid, firma);
        },
        [this](CallOutcome<bool>& sent) {
            m_sending = false;
            setBusy(false);
            // Success needs both a completed call and a true answer.
            if (sent.succeeded() && sent.value) {
                ShowMessageDialog(QStringLiteral("Siparişiniz Gönderildi !"), MsgKind::Information, mbOK);
                SepetYukle();
                aciklamagir->clear();
                // The next order chooses its cargo again.
                kargoTuruBirak();
            } else if (sent.connected) {
                // A connection that did not open has said so already: one message per failure. The
                // server's own reason goes with a refusal.
                QString text = QStringLiteral("Sipariş Göndermede Hata");
                // The server's reason is appended only to a refusal.
                if (sent.refused && !sent.error.isEmpty())
                    text += QStringLiteral("\r\n") + sent.error;
                ShowMessageDialog(text, MsgKind::Error, mbOK);
            }
            runPending();
        });
    return true;
}

void Sepet::Button2Click()
{
    QString error;
    // A false return with an empty error shows no message.
    if (!grid->saveToExcel(&error) && !error.isEmpty())
        ShowMessageDialog(error, MsgKind::Error, mbOK);
}

void createSepet(ScreenHost& host)
{
    // The screen is parented to the host through its QObject base, so the host owns it and deletes
    // it.
    new Sepet(host);
}

} // namespace kestrova
