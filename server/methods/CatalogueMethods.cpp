// Stock and catalogue, delivery and cargo lists, notices and media, and the test methods of every
// DataSnap server. Only the search and the new and campaign lists carry an account (its discount).

#include "protocol/SearchText.h"
#include "server/media/Media.h"
#include "server/methods/ServerMethods.h"
#include "server/storage/Schema.h"

#include <bit>

namespace kestrova::server {

using namespace methods;

namespace {

// Hex text of the double's bit pattern, so the key is exact: two discounts share a key only when
// their bits are the same, with no rounding of nearby values into one key.
QByteArray discountKey(double discount)
{
    return QByteArray::number(std::bit_cast<quint64>(discount), 16);
}

} // namespace

// Registers the catalogue, delivery, notice, media and test methods. The handlers capture the
// store and the catalogue index by reference, and the index must already exist, because the
// constructor builds it before calling this.
void ServerMethods::registerCatalogueMethods()
{
    Store& store = m_store;
    const CatalogueIndex& catalogue = *m_catalogue;
    // One search's result: the catalogue row numbers found and the discount of the account the
    // call acts for, which prices them.
    struct Search
    {
        std::vector<int> rows;
        double accountDiscount = 0;
    };
    // The words of a search, folded; empty when the text is too short (the client's rule too).
    auto words = [](const QString& text) {
        // Too short a text gives no words: search turns that into an error, and cacheKey turns it
        // into an empty key, which keeps nothing.
        if (!isSearchTextLongEnough(text))
            return QStringList();
        // SkipEmptyParts drops the empty pieces that runs of spaces would leave, so the text "A
        // B" gives two words.
        const QStringList tokens = foldForSearch(text).split(u' ', Qt::SkipEmptyParts);
        // Folding can leave nothing but spaces, which is no search either.
        if (tokens.isEmpty())
            return QStringList();
        // Only the first eight words are used, so ten words search by their first eight, and the
        // cache key holds the same eight.
        return tokens.mid(0, 8);
    };
    // Reads "kod" and fails on a missing or non-text input. It finds at most m_config.searchLimit
    // rows and takes the discount of c.account(), which the access check set before any handler
    // runs.
    auto search = [this, &store, &catalogue, words](MethodCall& c) -> Outcome<Search> {
        const QStringList tokens = words(c.text(u"kod"));
        if (c.failed())
            return Outcome<Search>::failure(c.error());
        if (tokens.isEmpty())
            return Outcome<Search>::failure(QStringLiteral("Arama metni en az %1 harf olmalı").arg(kEnAzAramaHarfi));
        return Search{catalogue.find(tokens, m_config.searchLimit), store.accountDiscount(c.account())};
    };
    // The account comes from the CARINO of the session record in "bilgi". The handler copies the
    // found rows into a table of their own and prices that copy, so the catalogue's table keeps
    // its unpriced values.
    Entry& stock = add("StokAraDulvane", sessionAccount("bilgi"), [&catalogue, search](MethodCall& c) {
        const auto found = search(c);
        if (!found)
            return fail(found.error());
        MemTable rows = catalogue.rows(found.value().rows);
        priceStockTable(rows, found.value().accountDiscount);
        return Outcome<Outputs>(one(std::move(rows)));
    });
    // The same answer from the cells encoded at start, which hold the prices without an account
    // discount; the prices of an account discount are encoded once, on its first search.
    stock.writer = [this, &catalogue, search](MethodCall& c) -> Outcome<QByteArray> {
        const auto found = search(c);
        if (!found)
            return Outcome<QByteArray>::failure(found.error());
        // The reply JSON is built by hand: encodeRows appends the rows between the brackets.
        QByteArray body = "{\"result\":[";
        // An exact zero discount uses the cells encoded in the constructor. Any other discount
        // uses the cells from pricesFor, which builds them once per discount.
        if (found.value().accountDiscount == 0)
            catalogue.encodeRows(body, found.value().rows);
        else
            catalogue.encodeRows(body, found.value().rows, *pricesFor(found.value().accountDiscount));
        body += "]}";
        return body;
    };
    // Kept per search words and account discount: the answer depends on nothing else.
    stock.cacheKey = [&store, words](MethodCall& c) -> QByteArray {
        const QStringList tokens = words(c.text(u"kod"));
        if (tokens.isEmpty())
            return {};
        return "StokAraDulvane\n" + tokens.join(u' ').toUtf8() + '\n' +
               discountKey(store.accountDiscount(c.account()));
    };
    // The key has no input or account in it: every caller gets the same department table.
    add("DepartmanlariGetir", open(), [&store](MethodCall&) {
        return tableResult(store.departments());
    }).cacheKey = [](MethodCall&) { return QByteArray("DepartmanlariGetir"); };
    // A missing stock, or one whose resim is not set, gives an empty stream (size 0), not an
    // error.
    add("ResimVer5", open(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const int stokno = c.int32(u"stokno");
        if (c.failed())
            return fail(c.error());
        const auto stock = store.stock(stokno);
        if (!stock || !stock->resim)
            return streamResult({});
        if (auto cached = store.cachedPicture(stokno))
            return streamResult(*cached);
        // Drawn on first request, the same every time, then kept.
        const QByteArray jpeg = media::stockPictureJpeg(stokno, stock->adi, stock->barkod, stock->marka);
        store.cachePicture(stokno, jpeg);
        return streamResult(jpeg);
    });
    // The account comes from the "carino" input. The new-stock list is the same for every account,
    // so the cache key holds only the discount that prices it.
    add("YenilerVer", accountParam("carino"), [&store](MethodCall& c) -> Outcome<Outputs> {
        auto rows = store.newStock();
        if (!rows)
            return fail(rows.error());
        priceStockTable(rows.value(), store.accountDiscount(c.account()));
        return one(rows.take());
    }).cacheKey = [&store](MethodCall& c) {
        return "YenilerVer\n" + discountKey(store.accountDiscount(c.account()));
    };
    // The "satici" input is read only so that a missing or non-integer value fails the call. Its
    // value plays no part.
    add("KampanyaliVer", accountParam("cario"), [&store](MethodCall& c) -> Outcome<Outputs> {
        c.int32(u"satici");
        if (c.failed())
            return fail(c.error());
        auto rows = store.campaignStock();
        if (!rows)
            return fail(rows.error());
        // Priced with no account discount. In priceStockTable a campaign row (K of 1) already gets
        // discount 0, so the answer depends on no account and one key serves every caller.
        priceStockTable(rows.value(), 0);
        return one(rows.take());
    }).cacheKey = [](MethodCall&) { return QByteArray("KampanyaliVer"); };

    // Delivery and cargo -----------------------------------------------------------------------------------
    add("TeslimVer", open(), [&store](MethodCall&) { return tableResult(store.deliveryKinds()); });
    add("KargoVer", open(), [&store](MethodCall&) { return tableResult(store.cargoKinds()); });
    // The firms of the cargo kind given in "gn".
    add("KargolarVer", open(), [&store](MethodCall& c) {
        const int kind = c.int32(u"gn");
        if (c.failed())
            return fail(c.error());
        return tableResult(store.cargoFirms(kind));
    });

    // Notices and media -----------------------------------------------------------------------------------
    add("KayanYaziGetir", open(),
        [&store](MethodCall&) -> Outcome<Outputs> { return one(store.setting(QStringLiteral("haber"))); });
    // Sent as a stream, with its size as the first output.
    add("BannerResimVer", open(), [&store](MethodCall&) -> Outcome<Outputs> {
        return streamResult(store.settingBlob(QStringLiteral("banner")));
    });
    add("AcilisReklamAdet", open(),
        [&store](MethodCall&) -> Outcome<Outputs> { return one(qint32(store.advertCount())); });
    // The advert at position "sira", wrapped as a record value. The optional from advert() goes
    // into recordValue as it is.
    add("AcilisREklamVer", open(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const int position = c.int32(u"sira");
        if (c.failed())
            return fail(c.error());
        return one(recordValue(store.advert(position)));
    });
    // All announcements travel as one TAcilisEkranlariki record.
    add("AcilisEkranlarVer2", open(), [&store](MethodCall&) -> Outcome<Outputs> {
        TAcilisEkranlariki all;
        all.setEkranlar(store.announcements());
        return one(recordValue(std::optional<TAcilisEkranlariki>(all)));
    });

    // Test methods of every DataSnap server ---------------------------------------------------------------
    add("EchoString", open(), [](MethodCall& c) -> Outcome<Outputs> {
        const QString v = c.text(u"Value");
        if (c.failed())
            return fail(c.error());
        return one(v);
    });
    // ReverseString returns the "Value" text in reverse order of code points, so "ab😀" gives
    // "😀ba".
    add("ReverseString", open(), [](MethodCall& c) -> Outcome<Outputs> {
        const QString v = c.text(u"Value");
        if (c.failed())
            return fail(c.error());
        QString reversed;
        // UTF-16 length, which reversing by code points does not change.
        reversed.reserve(v.size());
        // By code point, so that a surrogate pair stays whole.
        const auto points = v.toUcs4();
        // Each code point is turned back into UTF-16 on its own, so a character outside the BMP
        // comes back as the same surrogate pair.
        for (auto it = points.crbegin(); it != points.crend(); ++it)
            reversed += QString::fromUcs4(reinterpret_cast<const char32_t*>(&*it), 1);
        return one(reversed);
    });
}

} // namespace kestrova::server
