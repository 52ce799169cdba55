// History and statement: previous orders and their lines, the account statement, invoices,
// collections and their virtual-POS receipts, and the distributor's files.

#include "server/media/Media.h"
#include "server/methods/ServerMethods.h"

#include <cmath>

namespace kestrova::server {

using namespace methods;

// Returns the PDF kept with the receipt when there is one. Otherwise it renders one and keeps it
// with cacheReceiptPdf, so later calls return those same bytes. An unknown sirano gives empty
// bytes, which SAnalPosPdfVer sends as a stream of size 0.
QByteArray ServerMethods::receiptPdf(int sirano)
{
    const auto r = m_store.receipt(sirano);
    if (!r)
        return {};
    if (!r->pdf.isEmpty())
        return r->pdf;
    media::PdfDocument doc;
    doc.title = QStringLiteral("Sanal Pos Tahsilat Makbuzu");
    // The date is converted from the receipt's day count. Of the card number, only the last four
    // digits are printed.
    doc.headerLines = {QStringLiteral("Makbuz No: %1").arg(r->sirano),
                       QStringLiteral("Evrak No: ") + r->evrak,
                       QStringLiteral("Tarih: ") +
                           dayCountToDateTime(r->tarih).toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                       QStringLiteral("Cari: ") + r->cariAdi,
                       QStringLiteral("Kart Sahibi: ") + r->kartSahibi,
                       QStringLiteral("Kart No: **** **** **** ") + r->kartSon4};
    doc.table = {{QStringLiteral("Açıklama"), QStringLiteral("Tutar")},
                 {QStringLiteral("Sanal Pos tahsilatı"), money(r->tutar) + QStringLiteral(" TL")}};
    doc.footerLines = {QStringLiteral("Ödemeniz için teşekkür ederiz. Kestrova Otomotiv")};
    // The description column is three times as wide as the amount column.
    doc.columnWeights = {3, 1};
    const QByteArray pdf = media::renderPdf(doc);
    m_store.cacheReceiptPdf(r->sirano, pdf);
    return pdf;
}

// Registers the history methods. Most of them take the account from their "carino" input, and
// withUser accepts it only when mayActFor allows the signed-in user to act for it.
void ServerMethods::registerHistoryMethods()
{
    Store& store = m_store;

    add("OncekiSiparisler2", accountParam("carino"),
        [&store](MethodCall& c) { return tableResult(store.previousOrders(c.account())); });
    add("SiparisAyrintisi", accountParam("carino"), [&store](MethodCall& c) {
        const int idno = c.int32(u"idnosu");
        if (c.failed())
            return fail(c.error());
        return tableResult(store.orderLines(c.account(), idno));
    });
    add("TumSiparislerVer", accountParam("carino"), [&store](MethodCall& c) {
        const int stokno = c.int32(u"stokno");
        if (c.failed())
            return fail(c.error());
        return tableResult(store.allOrderLines(c.account(), stokno));
    });
    // Both dates are day counts. For example, TARIH1 of 45000.7 and TARIH2 of 45003.2 reach the
    // store as 45000 and 45004, which covers day 45000 through the whole of day 45003.
    add("CariEkstreVer2", accountParam("carino"), [&store](MethodCall& c) -> Outcome<Outputs> {
        const double from = c.number(u"TARIH1");
        const double to = c.number(u"TARIH2");
        if (c.failed())
            return fail(c.error());
        // Whole days: the from-day from its start, the to-day to its end.
        return tableResult(store.statement(c.account(), std::floor(from), std::floor(to) + 1));
    });
    add("CariEkstreVer2Baslik", accountParam("carino"), [&store](MethodCall& c) -> Outcome<Outputs> {
        const double from = c.number(u"tarih1");
        if (c.failed())
            return fail(c.error());
        // The opening totals stop at the start of the from-day, which matches the first line of
        // CariEkstreVer2 for the same date.
        return tableResult(store.openingTotals(c.account(), std::floor(from)));
    });
    add("FaturaGetir", accountParam("carino"), [&store](MethodCall& c) {
        const int idno = c.int32(u"idnosu");
        if (c.failed())
            return fail(c.error());
        return tableResult(store.invoiceLines(c.account(), idno));
    });
    // Documents by their number: the account that owns the document is the one checked.
    add("FaturaAltGetir", ownerOf("idnosu", &Store::movementAccount),
        [&store](MethodCall& c) { return tableResult(store.invoiceTotals(c.int32(u"idnosu"))); });
    // The access rule has already read "idnosu" as an integer and mapped it to its owner, so the
    // handler reads it again without a check. call() still checks failed() after the handler.
    add("Tahsilat", ownerOf("idnosu", &Store::movementAccount),
        [&store](MethodCall& c) { return tableResult(store.collection(c.int32(u"idnosu"))); });
    add("SanalposSiranoVer", ownerOf("idnosu", &Store::movementAccount),
        [&store](MethodCall& c) -> Outcome<Outputs> {
            // The virtual-POS receipt number of the movement, as a 32-bit integer.
            return one(qint32(store.receiptNumber(c.int32(u"idnosu"))));
        });
    // Owner is found through receiptAccount on "sirano". The handler captures this so that it can
    // use receiptPdf and its kept PDF.
    add("SAnalPosPdfVer", ownerOf("sirano", &Store::receiptAccount),
        [this](MethodCall& c) -> Outcome<Outputs> { return streamResult(receiptPdf(c.int32(u"sirano"))); });

    // Files of the distributor (price lists, catalogues): for signed-in users.
    add("DosyaListesi2", signedIn(), [&store](MethodCall&) { return tableResult(store.files()); });
    // An unknown sirano is not an error: it gives a size of 0, an empty name and empty content.
    add("BelgeIndir", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const int sirano = c.int32(u"sirano");
        if (c.failed())
            return fail(c.error());
        Outputs out;
        const auto file = store.file(sirano);
        if (!file) {
            out = {qint64(0), QString(), QByteArray()};
            return out;
        }
        QString name = file->path;
        // Keeps what follows the last separator of either kind, so "a\b/c.pdf" gives "c.pdf". A
        // path with no separator gives -1 + 1 = 0 and stays whole.
        name = name.mid(std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/')) + 1);
        // Three outputs: the content's size, the bare file name, and the content.
        out = {qint64(file->content.size()), name, file->content};
        return out;
    });
}

} // namespace kestrova::server
