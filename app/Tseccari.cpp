/*
 * Builds and runs a modal customer picker: a row of status buttons and a search field fill one
 * in-memory table, CARILER, from server calls, a grid shows it, and a side panel shows the focused
 * row. Each server call goes through callServer or RaporAl. Both run the call in the background
 * and bracket it with setBusy, a counter that disables the controls while any call is under way.
 * The grid's focused-row signal drives detailChanged. SecClick stores the answer before accept(),
 * so answer() is only set after a choice. The popup actions read the focused row and either ask
 * for a PDF report, which is saved and opened through the shell, or hand a copy of the session
 * record to the host.
 */
#include "app/Tseccari.h"

#include "common/NumberFormat.h"
#include "common/Shell.h"
#include "common/Turkish.h"
#include "model/MemTable.h"
#include "screen/AppSupport.h"
#include "screen/Dialogs.h"
#include "screen/Remote.h"
#include "screen/ScreenHost.h"
#include "screen/Ttarihsec.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The detail panel's text size: at the default 12 pixels the dots of Ö, Ü and İ touch the letters.
constexpr int kDetailPixels = 14;

// The customer list's columns that the dialog reads by name (the declaration below uses them too).
namespace CariKolon {
// Each name here must match a column in the tables the server returns; if a column is missing, the
// readers below fall back to an empty text or zero.
inline constexpr QStringView CARINO = u"CARINO";
inline constexpr QStringView CARIADI = u"CARIADI";
inline constexpr QStringView TLBAKIYE = u"TLBAKIYE";
} // namespace CariKolon

// The grid's columns in display order. Columns marked hidden are declared but not shown; the
// detail panel reads those fields from CARILER by name, not from the grid.
QList<GridColumn> customerColumns()
{
    return {
        GridColumn::number(CariKolon::CARINO, u"Cari No").hidden(),
        GridColumn::text(u"CARIKOD", u"Cari Kod"),
        GridColumn::text(CariKolon::CARIADI, u"Cari Adı"),
        GridColumn::text(u"SATICISI", u"Satıcısı"),
        GridColumn::number(CariKolon::TLBAKIYE, u"Bakiye"),
        GridColumn::text(u"DURUM", u"Durum"),
        GridColumn::text(u"OZELKOD", u"Özel Kod").hidden(),
        GridColumn::text(u"KOD1", u"Kod 1").hidden(),
        GridColumn::text(u"KOD2", u"Kod 2").hidden(),
        GridColumn::text(u"KOD3", u"Kod 3").hidden(),
        GridColumn::text(u"KOD4", u"Kod 4").hidden(),
        GridColumn::text(u"KOD5", u"Kod 5").hidden(),
        GridColumn::text(u"TEL1", u"Telefon 1").hidden(),
        GridColumn::text(u"TEL2", u"Telefon 2").hidden(),
        GridColumn::text(u"ILCE", u"İlçe").hidden(),
        GridColumn::text(u"IL", u"İl").hidden(),
        GridColumn::text(u"GSM", u"Gsm").hidden(),
        GridColumn::number(u"SEPET", u"Sepet"),
        GridColumn::text(u"YETKILI", u"Yetkili").hidden(),
        GridColumn::number(u"INDIRIM", u"İndirim %").hidden(),
        GridColumn::number(u"VADE", u"Vade").hidden(),
        GridColumn::number(u"VADEKONTROLGUN", u"Vade Kontrol Gün").hidden(),
        GridColumn::number(u"VADEKONTROLAY", u"Vade Kontrol Ay").hidden(),
        GridColumn::text(u"VERGIDAIRESI", u"Vergi Dairesi").hidden(),
        GridColumn::text(u"VERGINO", u"Vergi No").hidden(),
        GridColumn::text(u"ADRES1", u"Adres 1").hidden(),
        GridColumn::text(u"ADRES2", u"Adres 2").hidden(),
        GridColumn::text(u"ANAGRUP", u"Ana Grup").hidden(),
        GridColumn::text(u"ALTGRUP", u"Alt Grup").hidden(),
        GridColumn::text(u"FAX1", u"Fax 1").hidden(),
        GridColumn::text(u"FAX2", u"Fax 2").hidden(),
        GridColumn::text(u"EMAIL", u"E-mail").hidden(),
        GridColumn::number(u"ALINDI", u"Alındı"),
        GridColumn::number(u"ONAYLANDI", u"Onaylandı"),
        GridColumn::number(u"GORULDU", u"Görüldü"),
        GridColumn::number(u"HAZIRLANDI", u"Hazırlandı"),
        GridColumn::number(u"PARCALIHAZIRLANDI", u"Parçalı Hazırlandı"),
    };
}

// Makes one status button. The picture name becomes a resource path, so "status_all" gives
// ":/kestrova/status_all.svg". The caption is large and bold for the count that is set later.
// Auto-default is off, so Enter in the search field does not press the button.
QPushButton* statusButton(QWidget* parent, const char* name, const char* picture, const QString& hint)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QIcon(QStringLiteral(":/kestrova/%1.svg").arg(QLatin1String(picture))));
    b->setIconSize(QSize(40, 40));
    b->setToolTip(hint);
    // The caption is a count (or nothing): a screen reader names the button by what it lists.
    b->setAccessibleName(QString(hint).replace(QStringLiteral("\r\n"), QString()).simplified());
    b->setFixedSize(155, 60);
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setPixelSize(22);
    f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace

// Builds the whole widget tree and loads nothing. The list stays empty until a search or a status
// button fills it; prepare() only loads the button captions.
Tseccari::Tseccari(QWidget* owner, ServerConnection& bag, const TSonucBilgisi& bilgim, ScreenHost* host)
    : QDialog(owner), m_bag(bag), m_bilgim(bilgim), m_host(host)
{
    setObjectName(QStringLiteral("seccari"));
    setWindowTitle(QStringLiteral("Cari Seçimi"));
    auto* layout = new QVBoxLayout(this);

    auto* buttons = new QHBoxLayout;
    sBitBtn2 = statusButton(this, "sBitBtn2", "status_all", QStringLiteral("Tüm Carileri Listeler"));
    sepettus = statusButton(this, "sepettus", "status_basket",
                            QStringLiteral("Sipariş sepetinde \r\nstok olan carileri listeler."));
    alinditus = statusButton(this, "alinditus", "status_received",
                             QStringLiteral("Yeni Alınan \r\nSiparişleri Listeler"));
    onaylanditus =
        statusButton(this, "onaylanditus", "status_approved", QStringLiteral("Onaylanan Siparişler"));
    goruldutus = statusButton(this, "goruldutus", "status_seen", QStringLiteral("Görülen Siparişler"));
    parcalihazirlandi = statusButton(this, "parcalihazirlandi", "status_partial",
                                     QStringLiteral("Eksik Hazırlanan siparişler"));
    hazirlanditus =
        statusButton(this, "hazirlanditus", "status_prepared", QStringLiteral("Hazırlanan Siparişler"));
    sevktus = statusButton(this, "sevktus", "status_shipped", QStringLiteral("Sevk Edilen Siparişler"));
    // The status codes sent with CariSepetVer, in button order. sBitBtn2 is left out because it
    // runs a search instead.
    const std::pair<QPushButton*, int> codes[] = {{sepettus, 1},   {alinditus, 2},         {onaylanditus, 3},
                                                  {goruldutus, 4}, {parcalihazirlandi, 5}, {hazirlanditus, 6},
                                                  {sevktus, 7}};
    buttons->addWidget(sBitBtn2);
    connect(sBitBtn2, &QPushButton::clicked, this, &Tseccari::sBitBtn2Click);
    for (const auto& [button, code] : codes) {
        buttons->addWidget(button);
        // The init-capture copies code because a structured binding cannot be captured directly
        // before C++20, and each lambda needs its own value.
        connect(button, &QPushButton::clicked, this, [this, code = code] { statusClick(code); });
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    NEdit1 = new QLineEdit(this);
    NEdit1->setObjectName(QStringLiteral("NEdit1"));
    NEdit1->setPlaceholderText(QStringLiteral("Cari kodu veya adı ile arayın"));
    QFont searchFont = NEdit1->font();
    searchFont.setPixelSize(18);
    NEdit1->setFont(searchFont);
    forceUpperCase(NEdit1);
    NEdit1->setAccessibleName(QStringLiteral("Cari Ara"));
    connect(NEdit1, &QLineEdit::returnPressed, this, &Tseccari::NEdit1Enter);
    // The filter catches Down here to move into the list.
    NEdit1->installEventFilter(this);
    layout->addWidget(NEdit1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    grid = new DataGrid(splitter);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setAccessibleName(QStringLiteral("Cariler"));
    grid->setColumns(customerColumns());
    // The footer shows the row count through the CARIKOD column.
    grid->setFooterItems({FooterItem{QStringLiteral("CARIKOD"), FooterKind::Count, {}}});
    grid->setRowSelect(true);
    grid->attach(&CARILER);
    // The filter catches Enter here to choose the customer.
    grid->view()->installEventFilter(this);
    {
        // The focused customer stays marked when the focus is in the search field.
        QPalette marked = grid->view()->palette();
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            marked.setColor(QPalette::Inactive, role, marked.color(QPalette::Active, role));
        grid->view()->setPalette(marked);
    }
    // A change of focused row refills the detail panel; a double click acts as Seç.
    connect(grid, &DataGrid::focusedRowChanged, this, &Tseccari::detailChanged);
    connect(grid, &DataGrid::rowDoubleClicked, this, &Tseccari::SecClick);

    popup = new QMenu(this);
    C1 = popup->addAction(QStringLiteral("Cari Özeti Göster"));
    C1->setObjectName(QStringLiteral("C1"));
    popup->addSeparator();
    B1 = popup->addAction(QStringLiteral("Bakiyelerini Göster"));
    B1->setObjectName(QStringLiteral("B1"));
    // Disabled when there is no host or the host offers no handler for order balances.
    B1->setEnabled(m_host && m_host->BakiyeSiparisleriAc.provided());
    popup->addSeparator();
    CariAlSatTablosuSatcl1 = popup->addAction(QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"));
    CariAlSatTablosuSatcl1->setObjectName(QStringLiteral("CariAlSatTablosuSatcl1"));
    CariTopluAlacakVadeleri1 = popup->addAction(QStringLiteral("Cari Toplu Alacak Vadeleri"));
    CariTopluAlacakVadeleri1->setObjectName(QStringLiteral("CariTopluAlacakVadeleri1"));
    C1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    B1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    CariAlSatTablosuSatcl1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    CariTopluAlacakVadeleri1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(C1, &QAction::triggered, this, &Tseccari::C1Click);
    connect(B1, &QAction::triggered, this, &Tseccari::B1Click);
    connect(CariAlSatTablosuSatcl1, &QAction::triggered, this, &Tseccari::CariAlSatTablosuSatcl1Click);
    connect(CariTopluAlacakVadeleri1, &QAction::triggered, this, &Tseccari::CariTopluAlacakVadeleri1Click);
    grid->setPopupMenu(popup);

    detay = new QWidget(splitter);
    detay->setObjectName(QStringLiteral("detay"));
    detay->setMinimumWidth(300);
    {
        QFont legible = detay->font();
        legible.setPixelSize(kDetailPixels);
        detay->setFont(legible);
    }
    auto* detailLayout = new QVBoxLayout(detay);
    auto* title = new QLabel(QStringLiteral("Cari Bilgileri"), detay);
    title->setStyleSheet(
        QStringLiteral("color: white; background: #6a3595; padding: 6px; font-weight: bold;"));
    detailLayout->addWidget(title);
    auto* form = new QFormLayout;
    auto value = [&](const char* name) {
        auto* l = new QLabel(detay);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    carikod = value("carikod");
    cariadi = value("cariadi");
    yetkili = value("yetkili");
    ozelkod = value("ozelkod");
    anagrup = value("anagrup");
    altgrup = value("altgrup");
    adres1 = value("adres1");
    adres2 = value("adres2");
    ilce = value("ilce");
    vergi = value("vergi");
    telefon1 = value("telefon1");
    telefon2 = value("telefon2");
    fax1 = value("fax1");
    fax2 = value("fax2");
    gsm = value("gsm");
    email = value("email");
    indirim = value("indirim");
    vade = value("vade");
    bakiye = value("bakiye");
    bakiye->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Stacks two values under one form label, for the two address, phone and fax lines.
    auto pair = [&](QLabel* a, QLabel* b) {
        auto* w = new QWidget(detay);
        auto* h = new QVBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(a);
        h->addWidget(b);
        return w;
    };
    form->addRow(QStringLiteral("CariKod:"), carikod);
    form->addRow(QStringLiteral("Cari Adı:"), cariadi);
    form->addRow(QStringLiteral("Yetkili:"), yetkili);
    form->addRow(QStringLiteral("Özel Kod:"), ozelkod);
    form->addRow(QStringLiteral("Ana Grup:"), anagrup);
    form->addRow(QStringLiteral("Alt Grup:"), altgrup);
    form->addRow(QStringLiteral("Adres:"), pair(adres1, adres2));
    // The empty label puts district/province directly under the address lines.
    form->addRow(QStringLiteral(""), ilce);
    form->addRow(QStringLiteral("Vergi D.:"), vergi);
    form->addRow(QStringLiteral("Telefon:"), pair(telefon1, telefon2));
    form->addRow(QStringLiteral("Fax:"), pair(fax1, fax2));
    form->addRow(QStringLiteral("Gsm:"), gsm);
    form->addRow(QStringLiteral("E-mail:"), email);
    form->addRow(QStringLiteral("İndirim %:"), indirim);
    form->addRow(QStringLiteral("Vade (Gün):"), vade);
    form->addRow(QStringLiteral("Bakiye:"), bakiye);
    detailLayout->addLayout(form);
    detailLayout->addStretch(1);
    // Hidden until a customer is focused; detailChanged shows or hides it.
    detay->hide();
    splitter->addWidget(grid);
    splitter->addWidget(detay);
    // Only the grid grows when the dialog widens; the panel keeps the width that setSizes gives
    // it.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({900, 380});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    secbtn = new QPushButton(QStringLiteral("Seç"), this);
    secbtn->setObjectName(QStringLiteral("secbtn"));
    vazgecbtn = new QPushButton(QStringLiteral("Vazgeç"), this);
    vazgecbtn->setObjectName(QStringLiteral("vazgecbtn"));
    // With auto-default off, Enter in the search field or the list never reaches Seç or Vazgeç
    // through the dialog.
    for (QPushButton* b : {secbtn, vazgecbtn}) {
        b->setMinimumSize(150, 38);
        b->setAutoDefault(false);
    }
    bottom->addWidget(secbtn);
    bottom->addStretch(1);
    bottom->addWidget(vazgecbtn);
    layout->addLayout(bottom);
    connect(secbtn, &QPushButton::clicked, this, &Tseccari::SecClick);
    connect(vazgecbtn, &QPushButton::clicked, this, &Tseccari::VazgecClick);

    m_spinner = new Spinner(this, 66);
    m_spinner->setObjectName(QStringLiteral("bekleme"));
    m_spinner->hide();
    // Focus starts in the search field, so typing begins a query.
    NEdit1->setFocus();
}

// CARILER is a member and is destroyed right after this body, before QObject deletes the child
// grid. Detaching first keeps the grid from pointing at a destroyed table.
Tseccari::~Tseccari()
{
    grid->detach();
}

void Tseccari::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = this->screen()) {
        const QRect work = screen->availableGeometry();
        // Fills the screen's available area less a 50-pixel margin on each side. A 1920×1040 work
        // area at (0,0) gives a 1820×940 dialog at (50,50).
        setGeometry(work.left() + 50, work.top() + 50, work.width() - 100, work.height() - 100);
    }
    QDialog::showEvent(event);
    // The list starts empty: the columns still show their whole captions.
    grid->bestFit();
}

// Both handled keys return true, so neither the line edit nor the view sees them. All other events
// go to the default filter.
bool Tseccari::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Down from the search field goes into the list, on the focused customer (the first one at first).
        if (watched == NEdit1 && key->key() == Qt::Key_Down && grid->shownRowCount() > 0) {
            // With no focused row yet, the first shown row is focused.
            if (grid->focusedRow() < 0)
                grid->setFocusedRow(grid->tableRowAt(0));
            grid->view()->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Enter in the list chooses the focused customer, as "Seç" does.
        if (watched == grid->view() && enter) {
            if (grid->focusedRow() >= 0)
                SecClick();
            // Enter is consumed even when no row is focused, so it never reaches the view's own
            // handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

template <class T, class F, class Then> void Tseccari::callServer(F&& call, Then&& then)
{
    // In the background on a clone of bag, opened once; the dialog stays modal and shows it is busy.
    setBusy(true);
    callInBackground<T>(this, m_bag, Connect::OpenOnce, std::forward<F>(call),
                        [this, then = std::forward<Then>(then)](CallOutcome<T>& outcome) mutable {
                            // Re-enables the controls before the error box or then runs, so then
                            // can move focus into widgets that would refuse it while disabled.
                            setBusy(false);
                            if (!outcome.succeeded()) {
                                errorBox(outcome.error); // the connection's or the server's text
                                return;
                            }
                            then(outcome.value);
                        });
}

// m_busy counts the calls in flight, and only the steps from 0 to 1 and from 1 to 0 change the UI.
// With prepare()'s two calls, 0→1 disables and starts the spinner, 1→2 and 2→1 return early, and
// 1→0 re-enables.
void Tseccari::setBusy(bool busy)
{
    const bool was = m_busy > 0;
    m_busy += busy ? 1 : -1;
    if (was == (m_busy > 0))
        return;
    if (m_busy > 0)
        m_focusBeforeBusy = focusWidget();
    // Everything but "Vazgeç", which ends the program whatever is under way.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != vazgecbtn && w != m_spinner && !w->isWindow())
            w->setEnabled(m_busy == 0);
    m_spinner->setVisible(m_busy > 0);
    if (m_busy > 0) {
        m_spinner->raise();
        m_spinner->start();
        return;
    }
    m_spinner->stop();
    // Focus is restored only when nothing took it meanwhile; the QPointer becomes null if that
    // widget was deleted.
    if (m_focusBeforeBusy && !focusWidget())
        m_focusBeforeBusy->setFocus();
}

void Tseccari::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Keeps the spinner centred: in a 1000×700 dialog, a 100×100 spinner goes to (450, 300).
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

// Starts both calls at once; each updates its own buttons when it returns, in whichever order they
// finish.
void Tseccari::prepare()
{
    SepetSayisiYaz();
    TusSonuclari();
}

std::optional<Tseccari::Result> Tseccari::answer() const
{
    return m_answer;
}

void Tseccari::Result::applyTo(TSonucBilgisi& bilgi) const
{
    bilgi.setCARINO(CARINO);
    bilgi.setcarikod(carikod);
    bilgi.setCariAdi(CariAdi);
}

void Tseccari::SepetSayisiYaz()
{
    // The session record is captured by value because m_bilgim refers to the caller's record and
    // the call runs in the background. Only a positive count appears on the button: 0 or less
    // leaves it blank, and 12 shows "12".
    callServer<qint32>(
        [copy = m_bilgim](TServerMethods1Client& client) { return client.SepetSayisi(copy); },
        [this](qint32 count) { sepettus->setText(count < 1 ? QString() : QString::number(count)); });
}

void Tseccari::TusSonuclari()
{
    // Unlike the basket count, zero counts are shown as "0".
    callServer<TTusSonuclari>(
        [copy = m_bilgim](TServerMethods1Client& client) { return client.TusSonuclariVer(copy); },
        [this](const TTusSonuclari& t) {
            alinditus->setText(QString::number(t.Alindi()));
            onaylanditus->setText(QString::number(t.Onaylandi()));
            goruldutus->setText(QString::number(t.Goruldu()));
            parcalihazirlandi->setText(QString::number(t.ParcaliHazirlandi()));
            hazirlanditus->setText(QString::number(t.Hazirlandi()));
            sevktus->setText(QString::number(t.SevkEdildi()));
        });
}

void Tseccari::fillList(const MemTable& table)
{
    grid->beginUpdate();
    // The grid is detached and bracketed by beginUpdate/endUpdate while the table is replaced,
    // sorted and formatted.
    grid->detach();
    CARILER.copyFrom(table);
    sortRowsByText(CARILER, CariKolon::CARIADI); // in Turkish order: ÇELİK after CAN, not after YILMAZ
    CARILER.open();
    FormatFloatFields(CARILER);
    grid->attach(&CARILER);
    grid->endUpdate();
    // Runs after attach, so the column widths follow the new contents.
    grid->bestFit();
    // A non-empty list gets its first row focused. An empty list leaves no focused row, and
    // detailChanged then hides the panel.
    if (CARILER.rowCount() > 0)
        grid->setFocusedRow(0);
    // Called directly because a refill does not necessarily emit focusedRowChanged, for example
    // when row 0 was already focused.
    detailChanged();
}

void Tseccari::NEdit1Enter()
{
    callServer<MemTable>(
        [copy = m_bilgim, text = NEdit1->text()](TServerMethods1Client& client, MemTable& out) {
            return client.CariAra(copy, text, out);
        },
        [this](const MemTable& table) {
            fillList(table);
            // Selecting the text lets the next query be typed over it.
            NEdit1->selectAll();
            NEdit1->setFocus();
        });
}

void Tseccari::sBitBtn2Click()
{
    // Clearing first makes the search go out with an empty text.
    NEdit1->clear();
    NEdit1Enter();
}

void Tseccari::statusClick(int code)
{
    callServer<MemTable>(
        [copy = m_bilgim, code](TServerMethods1Client& client, MemTable& out) {
            return client.CariSepetVer(copy, code, out);
        },
        [this, code](const MemTable& table) {
            fillList(table);
            // Only the basket list returns the focus to the search field. After the other lists,
            // setBusy gives the focus back to where it was.
            if (code == 1) {
                NEdit1->selectAll();
                NEdit1->setFocus();
            }
        });
}

QString Tseccari::focusedText(const char* field) const
{
    const int row = grid->focusedRow();
    // An out-of-range row or an unknown field name gives an empty text rather than failing.
    if (row < 0 || row >= CARILER.rowCount())
        return {};
    const int column = CARILER.columnIndex(QString::fromLatin1(field));
    return column < 0 ? QString() : CARILER.textAt(row, column);
}

int Tseccari::focusedCarino() const
{
    const int row = grid->focusedRow();
    if (row < 0 || row >= CARILER.rowCount())
        return 0;
    const int column = CARILER.columnIndex(CariKolon::CARINO);
    // Returns 0 when no row is focused or the column is missing; callers treat 0 or less as no
    // customer.
    return column < 0 ? 0 : int(CARILER.intAt(row, column));
}

void Tseccari::detailChanged()
{
    const int row = grid->focusedRow();
    if (row < 0 || row >= CARILER.rowCount()) {
        detay->hide();
        return;
    }
    carikod->setText(focusedText("CARIKOD"));
    cariadi->setText(focusedText("CARIADI"));
    yetkili->setText(focusedText("YETKILI"));
    ozelkod->setText(focusedText("OZELKOD"));
    anagrup->setText(focusedText("ANAGRUP"));
    altgrup->setText(focusedText("ALTGRUP"));
    adres1->setText(focusedText("ADRES1"));
    adres2->setText(focusedText("ADRES2"));
    // The two fields are joined with a slash: district KADIKÖY and province İSTANBUL give
    // "KADIKÖY/İSTANBUL", and two empty fields give "/".
    ilce->setText(focusedText("ILCE") + u'/' + focusedText("IL"));
    vergi->setText(focusedText("VERGIDAIRESI") + u'/' + focusedText("VERGINO"));
    telefon1->setText(focusedText("TEL1"));
    telefon2->setText(focusedText("TEL2"));
    fax1->setText(focusedText("FAX1"));
    fax2->setText(focusedText("FAX2"));
    gsm->setText(focusedText("GSM"));
    email->setText(focusedText("EMAIL"));
    const int balanceColumn = CARILER.columnIndex(CariKolon::TLBAKIYE);
    // A missing balance column shows as 0. The status text follows the formatted number after a
    // space.
    const double balance = balanceColumn < 0 ? 0.0 : CARILER.doubleAt(row, balanceColumn);
    bakiye->setText(formatFloat(kMoneyFormat, balance) + u' ' + focusedText("DURUM"));
    vade->setText(focusedText("VADE"));
    indirim->setText(focusedText("INDIRIM"));
    detay->show();
}

void Tseccari::SecClick()
{
    const int row = grid->focusedRow();
    // With no focused row, or with a customer number of 0 or less, the click is ignored and the
    // dialog stays open.
    if (row < 0 || row >= CARILER.rowCount())
        return;
    const int carino = focusedCarino();
    if (carino <= 0)
        return;
    // Stored before accept(), so answer() holds the choice when the caller's exec returns.
    m_answer = Result{carino, focusedText("CARIKOD"), focusedText("CARIADI")};
    accept();
}

void Tseccari::VazgecClick()
{
    endProcess();
}

QString Tseccari::reportPath(const QString& folder, int r, int c)
{
    // The sum is taken in 64 bits so a large customer number cannot overflow int: report 7 for
    // customer 120 gives rapor127.pdf.
    return QDir(folder).filePath(QStringLiteral("rapor") + QString::number(qint64(r) + c) +
                                 QStringLiteral(".pdf"));
}

double Tseccari::dayNumber(const QDate& date)
{
    return dateToDayCount(date);
}

void Tseccari::RaporAl(int r, int c, const QString& name, const QDate& from, const QDate& to)
{
    const QString folder = DocumentsFolder();
    const QString path = reportPath(folder, r, c);
    // A missing documents folder, or a name that is not a plain file name, ends the request before
    // anything changes or the dialog turns busy.
    if (folder.isEmpty() || !isPlainFileName(QFileInfo(path).fileName()))
        return;
    QDir().mkpath(folder); // a fresh account may have no documents folder yet
    // Deleted first, so a failed request does not leave the previous report at this path.
    QFile::remove(path);
    setBusy(true);
    callInBackground<QByteArray>(
        this, m_bag, Connect::OpenOnce,
        [r, c, name, sirano = m_bilgim.Sirano(), tarih1 = dayNumber(from),
         tarih2 = dayNumber(to)](TServerMethods1Client& client, QByteArray& bytes) {
            qint64 size = 0;
            const auto answer = client.RaporGetir(r, r, sirano, c, name, tarih1, tarih2, size);
            // No answer, an empty report, or a report whose length differs from the announced size
            // counts as a failure.
            if (!answer || size == 0 || answer->size() != size)
                return false;
            bytes = *answer;
            return true;
        },
        [this, path](CallOutcome<QByteArray>& report) {
            setBusy(false);
            // A failed or incomplete transfer leaves no file and opens nothing; no message either.
            if (!report.succeeded())
                return;
            // QSaveFile writes to a temporary file and replaces path only on commit, so a failed
            // write leaves no partial PDF.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(report.value) != report.value.size() ||
                !file.commit())
                return;
            Shell::instance().open(path);
        });
}

void Tseccari::C1Click()
{
    if (focusedCarino() <= 0)
        return;
    const auto dates = openDialog<Ttarihsec>(this, Ttarihsec::TekTarih);
    if (!dates)
        return;
    // The dialog asks for a single date, so the same date is sent as both ends of the range.
    RaporAl(6, focusedCarino(), focusedText("SATICISI"), dates->tarih1, dates->tarih1);
}

void Tseccari::B1Click()
{
    if (grid->focusedRow() < 0 || !m_host)
        return;
    // Works on a copy that carries the focused customer's number, so the caller's session record
    // stays unchanged.
    TSonucBilgisi copy = m_bilgim;
    copy.setCARINO(focusedCarino());
    m_host->BakiyeSiparisleriAc(this, copy, BakiyeAcan::CariSecimi);
}

void Tseccari::CariAlSatTablosuSatcl1Click()
{
    if (focusedCarino() <= 0)
        return;
    const auto dates = openDialog<Ttarihsec>(this);
    if (!dates)
        return;
    RaporAl(7, focusedCarino(), focusedText("SATICISI"), dates->tarih1, dates->tarih2);
}

void Tseccari::CariTopluAlacakVadeleri1Click()
{
    // With MusteriTipi 1 the user's own ADI is sent as the name, otherwise ".". No focused
    // customer is needed here.
    const QString name = m_bilgim.MusteriTipi() == 1 ? m_bilgim.ADI() : QStringLiteral(".");
    const auto dates = openDialog<Ttarihsec>(this, Ttarihsec::TekTarih);
    if (!dates)
        return;
    // Customer 0 is sent, so the file is rapor6.pdf.
    RaporAl(6, 0, name, dates->tarih1, dates->tarih1);
}

} // namespace kestrova
