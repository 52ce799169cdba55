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

// A basket that was never loaded has no columns yet.
bool isLoaded(const MemTable* sepet)
{
    return sepet && sepet->isOpen() && sepet->columnCount() > 0;
}

} // namespace

StokAyrinti::StokAyrinti(ScreenHost& host) : QObject(&host), m_host(host)
{
    host.StokAyrintiAc.provide(
        [this](StockList list, MemTable& table, int row) { StokAyrintiAc(list, table, row); });
    host.SepetSatiriDegistir.provide([this](int sirano) { SepetSatiriDegistir(sirano); });
}

void StokAyrinti::StokAyrintiAc(StockList list, MemTable& table, int row)
{
    const int stokColumn = column(table, StokKolon::STOK_STOKNO);
    if (row < 0 || row >= table.rowCount() || stokColumn < 0)
        return;
    const int stokno = int(table.intAt(row, stokColumn));
    table.locate(StokKolon::STOK_STOKNO, stokno);
    if (!isLoaded(m_host.sepet()))
        m_host.SepetYukle();
    const MemTable* sepet = m_host.sepet();
    const int basketRow = isLoaded(sepet) && column(*sepet, SepetKolon::STOKNO) >= 0
                              ? sepet->findRow(column(*sepet, SepetKolon::STOKNO), stokno)
                              : -1;
    if (basketRow >= 0)
        SepetSatiriDegistir(int(numberOf(*sepet, basketRow, SepetKolon::SIRANO)));
    else
        StokEkle(list, table, stokno);
    // Back to the search field, for the next code.
    if (QLineEdit* araedit = m_host.araedit(); !m_host.searchBusy()) {
        araedit->selectAll();
        araedit->setFocus();
    }
}

std::optional<CallOutcome<qint32>> StokAyrinti::openAndSend(const StokAyrintiGirdisi& girdi, const Send& send)
{
    const auto satir = openDialog<Tstokayarinti>(m_host.window(), m_host.bagc(), girdi);
    if (!satir)
        return std::nullopt;
    const TSonucBilgisi bilgi = m_host.sbilgiCopy();
    return callRemote<qint32>(m_host.bagc(), Via::Main, Connect::Retry,
                              [&](TServerMethods1Client& client) { return send(client, bilgi, *satir); });
}

void StokAyrinti::StokEkle(StockList list, MemTable& table, int stokno)
{
    if (!table.locate(StokKolon::STOK_STOKNO, stokno))
        return;
    const int row = table.recNo();
    const StokAyrintiGirdisi girdi = stokEkleGirdisi(list, table, row, m_host.accountKind());
    // What is sent besides the dialog's answer is read now, from the row the dialog shows.
    const QString barkod = textOf(table, row, StokKolon::BARKOD);
    const QString stokadi = textOf(table, row, StokKolon::ADI);
    const int kdv = qRound(numberOf(table, row, StokKolon::KDV));
    const int k = qRound(numberOf(table, row, u"K"));
    int eklenen = 0;
    const auto sonuc = openAndSend(
        girdi, [&](TServerMethods1Client& client, const TSonucBilgisi& bilgi, const StokSatiri& satir) {
            eklenen = satir.adet;
            return client.SepetEkle(bilgi, bilgi.CARINO(), stokno, barkod, stokadi, satir.adet, kdv,
                                    satir.birimfiyat, satir.indoran, bilgi.Sirano(), k);
        });
    if (!sonuc)
        return;
    if (sonuc->connected && !sonuc->ok)
        errorBox(sonuc->error); // the server's own words
    else if (sonuc->succeeded() && sonuc->value == 1)
        m_host.SepetYukle();
    // Seen and heard: the tab caption alone changes too quietly.
    if (sonuc && sonuc->succeeded() && sonuc->value == 1)
        m_host.showNotice(stokadi + QStringLiteral(" — ") + QString::number(eklenen) +
                          QStringLiteral(" adet sepete eklendi"));
}

void StokAyrinti::SepetSatiriDegistir(int sirano)
{
    MemTable* sepet = m_host.sepet();
    if (!isLoaded(sepet) || !sepet->locate(SepetKolon::SIRANO, sirano))
        return;
    const int row = sepet->recNo();
    const StokAyrintiGirdisi girdi = sepetSatiriGirdisi(*sepet, row, m_host.accountKind());
    const QString barkod = textOf(*sepet, row, SepetKolon::BARKOD);
    const QString stokadi = textOf(*sepet, row, SepetKolon::STOKADI);
    const int kdv = qRound(numberOf(*sepet, row, SepetKolon::KDV));
    const auto sonuc = openAndSend(
        girdi, [&](TServerMethods1Client& client, const TSonucBilgisi& bilgi, const StokSatiri& satir) {
            return client.SepetGuncelle(bilgi, bilgi.CARINO(), 0, barkod, stokadi, satir.adet, kdv,
                                        satir.birimfiyat, satir.indoran, bilgi.Sirano(), sirano);
        });
    // Whatever the answer, the basket shows the server's state afterwards (one reload is enough).
    if (sonuc && sonuc->connected) {
        if (!sonuc->ok)
            errorBox(sonuc->error); // the server's own words
        m_host.SepetYukle();
    }
}

void createStokAyrinti(ScreenHost& host)
{
    new StokAyrinti(host);
}

} // namespace kestrova
