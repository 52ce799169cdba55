/*
 * Decides whether the stock detail dialog adds a basket line or changes the existing one, then
 * sends the dialog's answer to the server with a background call. StokAyrintiAc needs the basket
 * for that choice: if the host already holds a loaded basket it decides at once, otherwise it
 * fetches one with SepetVer, asks the host to reload its own copy and decides on the fetched one.
 * ekleVeyaDegistir looks for the stock number in the basket's STOKNO column. StokEkle and
 * satiriDegistir read the row's values and build the server call. openAndSend shows the dialog and
 * runs the call while m_busy holds the source tab busy, and every entry point returns early while
 * it does.
 */
#include "catalogue/StokAyrinti.h"

#include "catalogue/Sepet.h"
#include "catalogue/StokListesi.h"
#include "catalogue/Tstokayarinti.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/Dialogs.h"

#include <QLineEdit>

namespace kestrova {

namespace {

// Gives -1 for a column the table lacks. textOf and numberOf then answer with an empty string and
// 0.
int column(const MemTable& t, QStringView name)
{
    return t.columnIndex(name);
}

QString textOf(const MemTable& t, int row, QStringView name)
{
    const int c = column(t, name);
    return c < 0 ? QString() : t.textAt(row, c);
}

double numberOf(const MemTable& t, int row, QStringView name)
{
    const int c = column(t, name);
    return c < 0 ? 0.0 : t.doubleAt(row, c);
}

// The tab a list's line is opened from.
Tab listTab(StockList list)
{
    // Only the new and campaign lists have tabs of their own. Stok falls through to the stock list
    // tab.
    switch (list) {
    case StockList::Yeniler:
        return Tab::YeniStoklar;
    case StockList::Kampanyali:
        return Tab::KampanyaliStoklar;
    case StockList::Stok:
        break;
    }
    return Tab::StokListesi;
}

// A basket that was never loaded has no columns yet.
bool isLoaded(const MemTable* sepet)
{
    // A null pointer, a closed table or a table with no columns all count as not loaded.
    return sepet && sepet->isOpen() && sepet->columnCount() > 0;
}

} // namespace

StokAyrinti::StokAyrinti(ScreenHost& host) : QObject(&host), m_host(host)
{
    // The object is a child of the host and lives as long as it does. From now on the host's two
    // entry points call into it.
    host.StokAyrintiAc.provide(
        [this](StockList list, MemTable& table, int row) { StokAyrintiAc(list, table, row); });
    host.SepetSatiriDegistir.provide([this](int sirano) { SepetSatiriDegistir(sirano); });
}

void StokAyrinti::StokAyrintiAc(StockList list, MemTable& table, int row)
{
    const int stokColumn = column(table, u"STOK_STOKNO");
    // Requests that come while a call is running, that point outside the table or that reach a
    // table without STOK_STOKNO are dropped.
    if (m_busy.isBusy() || row < 0 || row >= table.rowCount() || stokColumn < 0)
        return;
    const int stokno = int(table.intAt(row, stokColumn));
    // The list's current record is moved onto the chosen stock.
    table.locate(u"STOK_STOKNO", stokno);
    if (const MemTable* sepet = m_host.sepet(); isLoaded(sepet)) {
        ekleVeyaDegistir(list, table, stokno, *sepet);
        return;
    }
    // The basket says whether the stock is added or its line changed: it is read first.
    beginBusy(listTab(list));
    // The list table is captured by reference, so it has to still exist when the basket arrives.
    callInBackground<MemTable>(
        this, m_host.bagc(), Connect::Retry,
        [carino = m_host.sbilgi().CARINO()](TServerMethods1Client& c, MemTable& out) {
            return c.SepetVer(carino, out);
        },
        [this, list, &table, stokno](CallOutcome<MemTable>& sepet) {
            m_busy.end();
            // A dropped connection ends the busy state and does nothing else.
            if (!sepet.connected)
                return; // the connection message has been shown
            if (!sepet.ok) {
                errorBox(sepet.error);
                return;
            }
            // The fetched copy is opened here and the decision is made on it, not on the host's
            // basket, which SepetYukle reloads on its own.
            sepet.value.open();
            m_host.SepetYukle(); // the basket tab shows it too
            ekleVeyaDegistir(list, table, stokno, sepet.value);
        });
}

void StokAyrinti::ekleVeyaDegistir(StockList list, MemTable& table, int stokno, const MemTable& sepet)
{
    // A basket without a STOKNO column finds no line, so the stock is added.
    const int basketRow =
        column(sepet, u"STOKNO") >= 0 ? sepet.findRow(column(sepet, u"STOKNO"), stokno) : -1;
    if (basketRow >= 0)
        satiriDegistir(sepet, basketRow, listTab(list));
    else
        StokEkle(list, table, stokno);
    // Back to the search field, for the next code.
    if (QLineEdit* araedit = m_host.araedit(); !m_host.searchBusy()) {
        // The field is focused only when no stock search is running.
        araedit->selectAll();
        araedit->setFocus();
    }
}

void StokAyrinti::beginBusy(Tab tab)
{
    // The search field takes the focus after the dialog, for the next code.
    m_busy.setWidgets({m_host.page(tab)}, m_host.spinner(tab), false);
    m_busy.begin();
}

void StokAyrinti::openAndSend(const StokAyrintiGirdisi& girdi, Tab tab, Send send, Done done)
{
    // An empty result means the dialog was cancelled. The busy check comes after the dialog, so an
    // answer given while another call started is dropped.
    const auto satir = openDialog<Tstokayarinti>(m_host.window(), m_host.bagc(), girdi);
    if (!satir || m_busy.isBusy())
        return;
    beginBusy(tab);
    callInBackground<qint32>(
        this, m_host.bagc(), Connect::Retry,
        [send = std::move(send), bilgi = m_host.sbilgiCopy(), satir = *satir](TServerMethods1Client& client) {
            return send(client, bilgi, satir);
        },
        [this, done = std::move(done), satir = *satir](CallOutcome<qint32>& sonuc) {
            m_busy.end();
            done(sonuc, satir);
        });
}

void StokAyrinti::StokEkle(StockList list, MemTable& table, int stokno)
{
    // StokEkle can be called directly, so it finds the row again by stock number. Without that row
    // it does nothing.
    if (m_busy.isBusy() || !table.locate(u"STOK_STOKNO", stokno))
        return;
    const int row = table.recNo();
    const StokAyrintiGirdisi girdi = stokEkleGirdisi(list, table, row, m_host.accountKind());
    // What is sent besides the dialog's answer is read now, from the row the dialog shows.
    const QString barkod = textOf(table, row, StokKolon::BARKOD);
    const QString stokadi = textOf(table, row, StokKolon::ADI);
    const int kdv = qRound(numberOf(table, row, StokKolon::KDV));
    // The "K" column reads as 0 when the list has none.
    const int k = qRound(numberOf(table, row, u"K"));
    openAndSend(
        girdi, listTab(list),
        [stokno, barkod, stokadi, kdv, k](TServerMethods1Client& client, const TSonucBilgisi& bilgi,
                                         const StokSatiri& satir) {
            return client.SepetEkle(bilgi, bilgi.CARINO(), stokno, barkod, stokadi, satir.adet, kdv,
                                    satir.birimfiyat, satir.indoran, bilgi.Sirano(), k);
        },
        [this, stokadi](CallOutcome<qint32>& sonuc, const StokSatiri& satir) {
            if (sonuc.connected && !sonuc.ok)
                errorBox(sonuc.error); // the server's own words
            // The basket reloads and the notice shows only when the call succeeded and the server
            // answered 1. Any other answer, including a failure, leaves the basket as it is.
            if (!sonuc.succeeded() || sonuc.value != 1)
                return;
            m_host.SepetYukle();
            // Seen and heard: the tab caption alone changes too quietly.
            m_host.showNotice(stokadi + QStringLiteral(" — ") + QString::number(satir.adet) +
                              QStringLiteral(" adet sepete eklendi"));
        });
}

void StokAyrinti::SepetSatiriDegistir(int sirano)
{
    MemTable* sepet = m_host.sepet();
    // The line must be in a loaded basket. A SIRANO that is not there does nothing.
    if (m_busy.isBusy() || !isLoaded(sepet) || !sepet->locate(u"SIRANO", sirano))
        return;
    satiriDegistir(*sepet, sepet->recNo(), Tab::Sepet);
}

void StokAyrinti::satiriDegistir(const MemTable& sepet, int row, Tab from)
{
    // SIRANO names the basket line the server updates. It is read as a number and truncated to
    // int.
    const int sirano = int(numberOf(sepet, row, u"SIRANO"));
    const StokAyrintiGirdisi girdi = sepetSatiriGirdisi(sepet, row, m_host.accountKind());
    const QString barkod = textOf(sepet, row, u"BARKOD");
    const QString stokadi = textOf(sepet, row, u"STOKADI");
    const int kdv = qRound(numberOf(sepet, row, u"KDV"));
    openAndSend(
        girdi, from,
        [sirano, barkod, stokadi, kdv](TServerMethods1Client& client, const TSonucBilgisi& bilgi,
                                       const StokSatiri& satir) {
            return client.SepetGuncelle(bilgi, bilgi.CARINO(), 0, barkod, stokadi, satir.adet, kdv,
                                        satir.birimfiyat, satir.indoran, bilgi.Sirano(), sirano);
        },
        [this](CallOutcome<qint32>& sonuc, const StokSatiri&) {
            // Whatever the answer, the basket shows the server's state afterwards (one reload is enough).
            if (!sonuc.connected)
                return;
            // Unlike the add, a line change reloads the basket after a server error too, but not
            // after a lost connection.
            if (!sonuc.ok)
                errorBox(sonuc.error); // the server's own words
            m_host.SepetYukle();
        });
}

void createStokAyrinti(ScreenHost& host)
{
    // There is no owner variable: the host is the QObject parent and deletes the object along with
    // itself.
    new StokAyrinti(host);
}

} // namespace kestrova
