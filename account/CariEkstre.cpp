/*
 * Builds the statement tab and the helpers behind it. A press of "Göster" writes the date range
 * into the shared m_range and starts the loader. The loader fetches the movements and the opening
 * totals side by side, puts the carried-forward rows on top with DevredenEkle, and calls loaded,
 * which fills the running balance with BakiyeHesapla; the grid's footer hook ekstreFooter then
 * sums it up. A counter of customer switches lets loaded discard a statement that finished for a
 * previous customer. The context menu and a double-click open the invoice or collection behind the
 * focused movement in the background, one document at a time.
 */
#include "account/CariEkstre.h"

#include "account/Tayrinti_fatura.h"
#include "account/Tayrinti_tahsilat.h"
#include "screen/AppSupport.h"
#include "screen/Busy.h"
#include "screen/Dialogs.h"
#include "screen/TableScreen.h"
#include "common/Clock.h"
#include "common/NumberFormat.h"
#include "remote/RemoteCall.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

// The statement's columns that the screen reads and writes by name (the declaration uses them too).
namespace EkstreKolon {
inline constexpr QStringView BORC = u"BORC";
inline constexpr QStringView ALACAK = u"ALACAK";
inline constexpr QStringView BAKIYE = u"BAKIYE";
inline constexpr QStringView TARIH = u"TARIH";
inline constexpr QStringView IDNO = u"IDNO";
inline constexpr QStringView CARINO = u"CARINO";
inline constexpr QStringView TURADI = u"TURADI";
inline constexpr QStringView EVRAK = u"EVRAK";
inline constexpr QStringView D = u"D"; // the document picture's column
} // namespace EkstreKolon

// The exact names "Tediye" and "Tahsilat" are checked first, then any name containing "Fatura" in
// that case; for example, "Satış Faturası" gives 2. An empty name or "Devreden" gives 0, so the
// carried-forward rows open nothing.
int HareketTuru(const QString& turadi)
{
    if (turadi == u"Tediye" || turadi == u"Tahsilat")
        return 1;
    if (turadi.contains(u"Fatura", Qt::CaseSensitive))
        return 2;
    return 0;
}

void DevredenEkle(MemTable& ekstre, const MemTable& baslikekstre, const QDate& tarih1, int carino)
{
    // Makes the first movement current so the inserted rows go above every movement; this is done
    // even when nothing is inserted.
    ekstre.first();
    if (baslikekstre.rowCount() == 0)
        return;
    const int borc = baslikekstre.columnIndex(EkstreKolon::BORC);
    const int alacak = baslikekstre.columnIndex(EkstreKolon::ALACAK);
    // A column missing from the opening totals counts as 0.
    auto amount = [&](int row, int column) { return column >= 0 ? baslikekstre.doubleAt(row, column) : 0.0; };
    // Only the first opening row decides. Debit 100 with credit 0 adds up to 100 and is carried;
    // debit 100 with credit -100 adds up to 0 and nothing is inserted. Because the test is a
    // negated comparison, a NaN sum also inserts nothing.
    if (!(std::abs(amount(0, borc) + amount(0, alacak)) > 0))
        return;
    for (int row = 0; row < baslikekstre.rowCount(); ++row) {
        // Each goes before the current row and stays current, so later ones land above it.
        ekstre.insert();
        // Dated at midnight of the range's first day, so the row sits at the start of the range.
        ekstre.setField(EkstreKolon::TARIH, QDateTime(tarih1, QTime(0, 0)));
        ekstre.setField(EkstreKolon::IDNO, 0);
        ekstre.setField(EkstreKolon::CARINO, carino);
        ekstre.setField(EkstreKolon::TURADI, QStringLiteral("Devreden"));
        ekstre.setField(EkstreKolon::EVRAK, QStringLiteral(" "));
        ekstre.setField(EkstreKolon::ALACAK, amount(row, alacak));
        ekstre.setField(EkstreKolon::BORC, amount(row, borc));
        // A placeholder: BakiyeHesapla writes the real running balance once the load is done.
        ekstre.setField(EkstreKolon::BAKIYE, 0.0);
        ekstre.setField(u"D", QStringLiteral(" "));
        ekstre.post();
    }
}

// For example, 12.5 gives "B", -3 gives "A" and 0 gives " "; the footer uses it for the difference
// too.
QString bakiyeIsareti(double balance)
{
    if (balance > 0)
        return QStringLiteral("B");
    if (balance < 0)
        return QStringLiteral("A");
    return QStringLiteral(" ");
}

// Keeps a single running sum down the rows in their current order, so the carried-forward rows
// must already be on top. A missing BORC or ALACAK column counts as 0, and a missing BAKIYE or D
// column is simply not written. Example: Devreden with debit 100, then a collection with credit
// 150, then an invoice with debit 50 give 100 "B", -50 "A" and 0 " ".
void BakiyeHesapla(MemTable& ekstre)
{
    const int borc = ekstre.columnIndex(EkstreKolon::BORC);
    const int alacak = ekstre.columnIndex(EkstreKolon::ALACAK);
    const int bakiye = ekstre.columnIndex(EkstreKolon::BAKIYE);
    const int d = ekstre.columnIndex(EkstreKolon::D);
    double balance = 0;
    for (int row = 0; row < ekstre.rowCount(); ++row) {
        const double debit = borc >= 0 ? ekstre.doubleAt(row, borc) : 0.0;
        const double credit = alacak >= 0 ? ekstre.doubleAt(row, alacak) : 0.0;
        // Kept to cents so that a settled account shows 0 and not a rounding remainder.
        balance = RoundTo2(balance + (debit - credit));
        if (bakiye >= 0)
            ekstre.setValue(row, bakiye, balance);
        if (d >= 0)
            ekstre.setValue(row, d, bakiyeIsareti(balance));
    }
    // Leaves the first row current after the writes.
    ekstre.first();
}

void ekstreFooter(QList<FooterValue>& values)
{
    // Needs the four footer items in the order set on the grid: BORC sum, ALACAK sum, BAKIYE, D.
    if (values.size() < 4)
        return;
    // An empty statement has nothing to sum up: its footer stays empty.
    if (values[0].text.isEmpty() && values[1].text.isEmpty()) {
        values[2].text.clear();
        values[3].text.clear();
        return;
    }
    // Example: a debit sum of 1000 and a credit sum of 1250.40 give -250.40 and the mark "A".
    // Rounding to cents, as the running balance does, gives a settled account the mark " ".
    const double difference = RoundTo2(values[0].value - values[1].value);
    values[2].value = difference;
    // written like the debit and credit sums beside it, grouped and with two decimals
    values[2].text = formatFloat(kMoneyFormat, difference);
    values[3].value = difference;
    values[3].text = bakiyeIsareti(difference);
}

const QList<GridColumn>& CariEkstre::columns()
{
    // Built once on first use and then shared. CARINO and IDNO are withheld but still present in
    // the table, and H1Click reads IDNO from it.
    static const QList<GridColumn> list = {
        GridColumn::text(EkstreKolon::CARINO).fixed(84).withheld(),
        GridColumn::text(EkstreKolon::TARIH, u"Tarih").fixed(84).formatted(u"dd.MM.yyyy"),
        GridColumn::text(EkstreKolon::TURADI, u"Tür Adı").fixed(244),
        GridColumn::text(EkstreKolon::EVRAK, u"Evrak No").fixed(180),
        GridColumn::number(EkstreKolon::BORC, u"Borç").fixed(130),
        GridColumn::number(EkstreKolon::ALACAK, u"Alacak").fixed(130),
        GridColumn::text(u"KUR", u"Kur").fixed(57),
        GridColumn::number(EkstreKolon::BAKIYE, u"Bakiye").fixed(130),
        GridColumn::text(EkstreKolon::D, u" ").aligned(Qt::AlignHCenter).fixed(51),
        GridColumn::text(EkstreKolon::IDNO).fixed(84).withheld(),
        GridColumn::text(u"ACIKLAMA", u"Açıklama").fixed(404),
    };
    return list;
}

// The object is a child of the host and lives with it; its widgets go on the host's statement
// page.
CariEkstre::CariEkstre(ScreenHost& host) : QObject(&host), m_host(host)
{
    QWidget* page = host.page(Tab::CariEkstre);
    auto* layout = new QVBoxLayout(page);

    tarihAraligi = new QGroupBox(QStringLiteral("Tarih Aralığı"), page);
    tarihAraligi->setObjectName(QStringLiteral("tarihAraligi"));
    auto* dates = new QHBoxLayout(tarihAraligi);
    ekkstretarih1 = new QDateEdit(tarihAraligi);
    ekkstretarih1->setObjectName(QStringLiteral("ekkstretarih1"));
    ekkstretarih1->setAccessibleName(QStringLiteral("Başlangıç Tarihi"));
    ekstretarih2 = new QDateEdit(tarihAraligi);
    ekstretarih2->setObjectName(QStringLiteral("ekstretarih2"));
    ekstretarih2->setAccessibleName(QStringLiteral("Bitiş Tarihi"));
    for (QDateEdit* edit : {ekkstretarih1, ekstretarih2}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(130);
        dates->addWidget(edit);
    }
    gosterekstretus = new QPushButton(QStringLiteral("Göster"), tarihAraligi);
    gosterekstretus->setObjectName(QStringLiteral("gosterekstretus"));
    dates->addWidget(gosterekstretus);
    auto* top = new QHBoxLayout;
    top->addWidget(tarihAraligi);
    top->addStretch(1);
    layout->addLayout(top);

    grid = new DataGrid(page);
    grid->setObjectName(QStringLiteral("ekstregrid"));
    grid->setAccessibleName(QStringLiteral("Cari Ekstre"));
    grid->setColumns(columns());
    grid->setSortingAllowed(false); // the running balance follows the table's order
    grid->setRowSelect(true);
    grid->setRowHeight(40);
    grid->setHeaderHeight(40);
    // ekstreFooter reads these four by position, so this order must be kept.
    grid->setFooterItems({{"BORC", FooterKind::Sum},
                          {"ALACAK", FooterKind::Sum},
                          {"BAKIYE", FooterKind::Sum},
                          {"D", FooterKind::Sum}});
    grid->setFooterHook(ekstreFooter);
    // From here on the grid shows EKSTRE; the destructor detaches it.
    grid->attach(&EKSTRE);
    layout->addWidget(grid, 1);

    popekstre = new QMenu(grid);
    popekstre->setObjectName(QStringLiteral("popekstre"));
    H1 = popekstre->addAction(QStringLiteral("Hareket İncele"));
    H1->setObjectName(QStringLiteral("H1"));
    H1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    grid->setPopupMenu(popekstre);
    connect(H1, &QAction::triggered, this, &CariEkstre::H1Click);
    // The row passed by the signal is ignored because H1Click works on the focused row.
    connect(grid, &DataGrid::rowDoubleClicked, this, [this](int, const QString&) { H1Click(); });
    connect(gosterekstretus, &QPushButton::clicked, this, &CariEkstre::gosterekstretusClick);

    TableLoad load;
    load.tab = Tab::CariEkstre;
    load.grid = grid;
    load.table = &EKSTRE;
    load.trigger = LoadTrigger::Button;
    load.counter = false;
    load.alsoDisabled = {tarihAraligi};
    // The movements and the balance carried over need nothing of each other: asked at once.
    load.call = [range = m_range](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& out) {
        // Each lambda holds its own copy of the shared pointer rather than `this`, and reads the
        // range only when it runs. It therefore sees what gosterekstretusClick wrote just before
        // load().
        const auto [from, to] = *range;
        // The from-date is sent as a day count of the date alone, the to-date with its time of
        // day.
        return c.CariEkstreVer2(b.CARINO(), dateToDayCount(from), dateTimeToDayCount(to), out);
    };
    load.beside = [range = m_range](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& baslikekstre) {
        // The opening totals are those before the range's first day, so they are requested with
        // that date alone.
        return c.CariEkstreVer2Baslik(b.CARINO(), dateToDayCount(range->first), baslikekstre);
    };
    // (The date range is disabled while the statement loads: both calls had the same one.)
    load.join = [range = m_range](MemTable& out, const MemTable& baslikekstre, const TSonucBilgisi& b) {
        // Runs after both calls have returned, with the opening totals' table alongside the
        // movements.
        DevredenEkle(out, baslikekstre, range->first, b.CARINO());
    };
    load.done = [this](bool ok) { loaded(ok); };
    m_loader = new TableLoader(host, std::move(load), this);

    // The starting range is the main window's, known once it is created.
    auto startRange = [this] {
        // An invalid date from the host leaves that edit unchanged.
        if (m_host.ekstreTarih1().isValid())
            ekkstretarih1->setDate(m_host.ekstreTarih1());
        if (m_host.ekstreTarih2().isValid())
            ekstretarih2->setDate(m_host.ekstreTarih2());
    };
    startRange();
    // Runs again once the host has signed in and its range is known.
    connect(&host, &ScreenHost::signedIn, this, startRange);
    // Another customer's statement starts empty.
    connect(&host, &ScreenHost::customerChanged, this, [this] {
        ++m_customer;
        // A running load is left alone, and loaded clears its rows when it sees the counter has
        // changed. Example: the count is 3 when Göster is pressed and 4 when the load ends, so
        // that statement is dropped.
        if (!m_loader->isLoading())
            EKSTRE.clearRows();
        grid->recalculateFooter();
    });
}

CariEkstre::~CariEkstre()
{
    // The grid belongs to the page, not to this object, so it is detached before the member EKSTRE
    // is destroyed.
    grid->detach();
}

void CariEkstre::gosterekstretusClick()
{
    // A second press while a load runs is ignored.
    if (m_loader->isLoading())
        return;
    const QDate from = ekkstretarih1->date();
    const QDate to = ekstretarih2->date();
    // Equal dates are allowed and show a single day.
    if (from > to) {
        warnBox(QStringLiteral("Başlangıç tarihi bitiş tarihinden sonra olamaz !"));
        return;
    }
    // The to-date goes with the time of day, as "now" would: the day's movements so far are in it
    // even where the server compares exact times.
    *m_range = {from, QDateTime(to, Clock::instance().now().time())};
    // Pairs with the check in loaded.
    m_loadCustomer = m_customer;
    m_loader->load();
}

void CariEkstre::loaded(bool ok)
{
    if (m_loadCustomer != m_customer) {
        EKSTRE.clearRows(); // the customer changed while it loaded: not this one's statement
    } else if (ok) {
        // The running balance is written only after a successful load; beginUpdate and endUpdate
        // bracket the many cell writes.
        grid->beginUpdate();
        BakiyeHesapla(EKSTRE);
        grid->endUpdate();
    }
    // Recalculated in every case, so the footer also matches a cleared or failed table.
    grid->recalculateFooter();
}

void CariEkstre::H1Click()
{
    const int row = grid->focusedRow();
    // focusedRow is below 0 when no row is focused. The columns are checked because the table may
    // have none before the first load.
    if (row < 0 || !EKSTRE.hasColumn(EkstreKolon::TURADI) || !EKSTRE.hasColumn(EkstreKolon::IDNO))
        return;
    const QString turadi = EKSTRE.value(row, EkstreKolon::TURADI).toString();
    const int idno = EKSTRE.value(row, EkstreKolon::IDNO).toInt();
    switch (HareketTuru(turadi)) {
    case 2:
        FaturaGoster(idno);
        break;
    case 1:
        TahsilatGoster(idno);
        break;
    default:
        break;
    }
}

void CariEkstre::FaturaGoster(int idno)
{
    struct Fatura
    {
        MemTable fatura;
        MemTable alt;
    };
    // Returns false while another document is being read, so a second request is dropped.
    if (!beginDocument())
        return;
    callInBackground<Fatura>(
        this, m_host.bagc(), Connect::Retry,
        [carino = m_host.sbilgi().CARINO(), idno](TServerMethods1Client& c, Fatura& out) {
            // The && stops at the first failure, so the invoice lines are not requested when the
            // invoice itself failed.
            return c.FaturaGetir(carino, idno, out.fatura) && c.FaturaAltGetir(idno, out.alt);
        },
        [this](CallOutcome<Fatura>& got) {
            if (!endDocument(got))
                return;
            // Both tables are moved into the dialog as they arrived.
            openDialog<Tayrinti_fatura>(m_host.window(), std::move(got.value.fatura), std::move(got.value.alt));
        });
}

void CariEkstre::TahsilatGoster(int idno)
{
    struct Tahsilat
    {
        MemTable tah;
        int sirano = 0;
    };
    if (!beginDocument())
        return;
    callInBackground<Tahsilat>(
        this, m_host.bagc(), Connect::Retry,
        [idno](TServerMethods1Client& c, Tahsilat& out) {
            // Both the collection and the number from SanalposSiranoVer must arrive; otherwise the
            // call counts as failed and no dialog opens.
            if (!c.Tahsilat(idno, out.tah))
                return false;
            const auto sirano = c.SanalposSiranoVer(idno);
            if (!sirano)
                return false;
            out.sirano = *sirano;
            return true;
        },
        [this](CallOutcome<Tahsilat>& got) {
            // A failed call shows no document: an empty one would say there is nothing behind the movement.
            if (!endDocument(got))
                return;
            openDialog<Tayrinti_tahsilat>(m_host.window(), std::move(got.value.tah), got.value.sirano,
                                          m_host.bagc());
        });
}

bool CariEkstre::beginDocument()
{
    // The widgets and spinner are set again on each request, before begin decides whether a read
    // is already running.
    m_documentBusy.setWidgets({m_host.page(Tab::CariEkstre)}, m_host.spinner(Tab::CariEkstre));
    return m_documentBusy.begin();
}

template <class T> bool CariEkstre::endDocument(const CallOutcome<T>& got)
{
    // Ended before any message box, on success and failure alike, so the tab does not stay busy.
    m_documentBusy.end();
    // A connection that did not open has said so; a call's own error is the server's text.
    if (got.connected && !got.ok)
        errorBox(got.error);
    // True only when the call succeeded, and only then does the dialog open.
    return got.succeeded();
}

void createCariEkstre(ScreenHost& host)
{
    // Not kept here: the host, as QObject parent, owns and deletes it.
    new CariEkstre(host);
}

} // namespace kestrova
