/*
 * Dispatches the server methods by name. The constructor builds the stock catalogue index and
 * encodes its cells once, priced without an account discount. Each register function then fills
 * m_methods with entries holding an access Rule, a handler, and an optional writer and cacheKey.
 * call() runs a handler and returns its outputs. answer() returns the encoded reply, and it looks
 * in the answer cache only after the access check. withUser is that check: it reads the session's
 * user again, ties every session record among the inputs to that user, and sets the account the
 * call acts for.
 */
#include "server/methods/ServerMethods.h"

#include "server/media/Media.h"

#include <QDateTime>
#include <QLocale>
#include <bit>
#include <cmath>
#include <mutex>
#include <numeric>

namespace kestrova::server {

namespace methods {

Outcome<Outputs> fail(const QString& why)
{
    return Outcome<Outputs>::failure(why);
}

Outputs one(wire::Value v)
{
    Outputs out;
    out.push_back(std::move(v));
    return out;
}

// A store failure becomes the method's failure, with its message unchanged; a table becomes the
// single output.
Outcome<Outputs> tableResult(Outcome<MemTable> table)
{
    if (!table)
        return fail(table.error());
    return one(table.take());
}

// Two outputs: the size as qint64, then the bytes. Empty bytes give {0, empty}.
Outputs streamResult(const QByteArray& bytes)
{
    Outputs out;
    out.push_back(qint64(bytes.size()));
    out.push_back(bytes);
    return out;
}

double nowDayCount()
{
    return dateTimeToDayCount(QDateTime::currentDateTime());
}

QString nowTime()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

// Turkish number format with two decimals, so 1234.5 gives "1.234,50".
QString money(double v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v, 'f', 2);
}

} // namespace methods

using namespace methods;

// A failed catalogue read leaves an empty index rather than failing construction. The index must
// exist before registering, because the catalogue handlers dereference it.
ServerMethods::ServerMethods(Database& db, ServerConfig config) : m_db(db), m_store(db), m_config(config)
{
    auto rows = m_store.stockCatalogue();
    m_catalogue =
        std::make_unique<CatalogueIndex>(rows ? rows.take() : MemTable(), m_store.stockSearchTexts());
    // A copy is priced and encoded, so the index's own table keeps the stored prices that
    // pricesFor prices again for each discount.
    MemTable answered = m_catalogue->table(); // as a search answers it for an account without a discount
    priceStockTable(answered, 0);
    m_catalogue->encodeCells(answered);
    registerSessionMethods();
    registerCatalogueMethods();
    registerBasketMethods();
    registerHistoryMethods();
    registerReportMethods();
}

// The columns copied into a per-discount price table: the inputs of priceStockTable and what it
// writes.
const QStringList& ServerMethods::stockPriceColumns()
{
    static const QStringList columns = {QStringLiteral("K"),         QStringLiteral("LISTEFIYAT1"),
                                        QStringLiteral("KAMPFIYAT"), QStringLiteral("FIYAT"),
                                        QStringLiteral("INDIRIM"),   QStringLiteral("NETFIYAT"),
                                        QStringLiteral("KDV"),       QStringLiteral("KDVDAHIL")};
    return columns;
}

// The columns whose values depend on the discount, and so the only ones a discount's cell variant
// replaces.
const QStringList& ServerMethods::stockPricedColumns()
{
    static const QStringList columns = {QStringLiteral("FIYAT"), QStringLiteral("INDIRIM"),
                                        QStringLiteral("NETFIYAT"), QStringLiteral("KDVDAHIL")};
    return columns;
}

namespace {

// Column indexes looked up by name, with a negative index for an absent column. priced() needs K
// and the five columns that pricing reads or writes. catalogue() also needs the list and campaign
// prices.
struct StockPriceColumns
{
    explicit StockPriceColumns(const MemTable& t)
        : k(t.columnIndex(u"K")), list(t.columnIndex(u"LISTEFIYAT1")), campaign(t.columnIndex(u"KAMPFIYAT")),
          price(t.columnIndex(u"FIYAT")), discount(t.columnIndex(u"INDIRIM")),
          net(t.columnIndex(u"NETFIYAT")), vat(t.columnIndex(u"KDV")), gross(t.columnIndex(u"KDVDAHIL"))
    {
    }
    bool priced() const
    {
        return k >= 0 && price >= 0 && discount >= 0 && net >= 0 && vat >= 0 && gross >= 0;
    }
    bool catalogue() const { return list >= 0 && campaign >= 0; } // list and campaign price
    int k, list, campaign, price, discount, net, vat, gross;
};

// Catalogue rows out of a campaign and without a discount of their own take the account's.
bool takesAccountDiscount(const MemTable& t, const StockPriceColumns& c, int row)
{
    // A row takes the account's discount only when it is not a campaign row (K other than 1) and
    // its own INDIRIM is not above 0, which covers 0, negatives and NaN alike.
    return c.catalogue() && t.intAt(row, c.k) != 1 && !(t.doubleAt(row, c.discount) > 0);
}

} // namespace

// Leaves a table without the priced columns untouched. On a catalogue table, the price is the
// campaign price for K = 1 and the list price otherwise. Without catalogue columns, FIYAT stays as
// it is and the discount is 0.
void ServerMethods::priceStockTable(MemTable& t, double accountDiscount)
{
    const StockPriceColumns c(t);
    if (!c.priced())
        return;
    for (int r = 0; r < t.rowCount(); ++r) {
        const bool campaign = t.intAt(r, c.k) == 1;
        double price = t.doubleAt(r, c.price);
        double discount = 0;
        if (c.catalogue()) {
            price = campaign ? t.doubleAt(r, c.campaign) : t.doubleAt(r, c.list);
            // There are three cases. With an account discount of 10, a row with INDIRIM 0 gets 10,
            // a campaign row gets 0, and a row with INDIRIM 5 keeps 5.
            discount = takesAccountDiscount(t, c, r) ? accountDiscount
                       : campaign                    ? 0.0
                                                     : t.doubleAt(r, c.discount);
        }
        const double net = lineAmounts(1, price, discount, 0).netBirimFiyat;
        t.setDouble(r, c.price, price);
        t.setDouble(r, c.discount, discount);
        t.setDouble(r, c.net, net);
        // The price with VAT, from the net and the row's KDV percentage: a net of 90 with KDV 20
        // gives round2(108) = 108.
        t.setDouble(r, c.gross, round2(net * (1 + t.doubleAt(r, c.vat) / 100.0)));
    }
}

// Returns positions within rows, not table row numbers. For rows {5, 9, 12} where only row 9 takes
// the discount, the result is {1}.
std::vector<int> ServerMethods::rowsTakingAccountDiscount(const MemTable& t, const std::vector<int>& rows)
{
    const StockPriceColumns c(t);
    std::vector<int> out;
    if (!c.priced())
        return out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (takesAccountDiscount(t, c, rows[i]))
            out.push_back(int(i));
    return out;
}

// Per-discount price cells, keyed by the discount's bits. The lock is held while building, so
// concurrent first searches with the same new discount wait and the cells are built once. Only
// rows that take the account discount are priced again. When kMostDiscountsKept discounts are
// kept, the whole map is cleared before the new one is inserted.
std::shared_ptr<const CatalogueIndex::CellVariant> ServerMethods::pricesFor(double accountDiscount)
{
    const quint64 key = std::bit_cast<quint64>(accountDiscount);
    std::lock_guard lock(m_pricesLock); // a new discount's search waits for its prices, once
    if (const auto it = m_prices.constFind(key); it != m_prices.constEnd())
        return *it;
    std::vector<int> all(size_t(m_catalogue->size()));
    std::iota(all.begin(), all.end(), 0);
    const std::vector<int> taking = rowsTakingAccountDiscount(m_catalogue->table(), all);
    MemTable prices = m_catalogue->rows(taking, stockPriceColumns());
    priceStockTable(prices, accountDiscount);
    auto variant = m_catalogue->variantFor(taking, prices, stockPricedColumns());
    if (m_prices.size() >= kMostDiscountsKept)
        m_prices.clear();
    m_prices.insert(key, variant);
    return variant;
}

// A second add with the same name replaces the rule and handler. It returns the entry so that the
// caller can also set writer or cacheKey.
ServerMethods::Entry& ServerMethods::add(const char* name, Rule rule, Handler handler)
{
    Entry& e = m_methods[QString::fromLatin1(name)];
    e.rule = std::move(rule);
    e.handler = std::move(handler);
    return e;
}

// An unregistered name reports Open.
Access ServerMethods::access(const QString& method) const
{
    const auto it = m_methods.constFind(method);
    return it == m_methods.constEnd() ? Access::Open : it->rule.access;
}

// The account is read from an integer input, and wholeScopeAtZero starts off false.
ServerMethods::Rule ServerMethods::accountParam(const char* name)
{
    const QString param = QString::fromLatin1(name);
    return {Access::Account, [param](MethodCall& c) -> std::optional<int> { return c.int32(param); }, false};
}

// The account is the CARINO of the session record in the named input. A record that fails to read
// leaves an error, which withUser checks.
ServerMethods::Rule ServerMethods::sessionAccount(const char* name)
{
    const QString param = QString::fromLatin1(name);
    return {Access::Account,
            [param](MethodCall& c) -> std::optional<int> { return c.session(param).CARINO(); }, false};
}

// The account is the owner of the document whose number is in the named input. nullopt comes from
// a failed read or from a store lookup that finds no owner, and withUser refuses the call on it.
ServerMethods::Rule ServerMethods::ownerOf(const char* name, std::optional<int> (Store::*owner)(int))
{
    const QString param = QString::fromLatin1(name);
    return {Access::Account,
            [this, param, owner](MethodCall& c) -> std::optional<int> {
                const int key = c.int32(param);
                if (c.failed())
                    return std::nullopt;
                return (m_store.*owner)(key);
            },
            false};
}

// The recent copy is used only when it matches the session's sirano and is active. Otherwise the
// user is read again by machine, so a mismatch is confirmed against the store before any refusal.
std::optional<UserRow> ServerMethods::currentUser(const Caller& caller)
{
    if (!caller.signedIn())
        return std::nullopt;
    // What memory holds may only confirm a session: anything else is read again, so that a machine
    // removed or given to another user shows at once.
    auto user = m_store.recentUserByMachine(caller.machineId);
    if (!user || user->sirano != caller.sirano || user->aktif != 1)
        user = m_store.userByMachine(caller.machineId);
    return user;
}

// An account with no seller is refused to everyone. A pricing representative may act for any other
// account, a representative for the accounts of their own seller number, and any other user only
// for their own carino.
bool ServerMethods::mayActFor(const UserRow& u, int carino)
{
    const auto seller = m_store.accountSeller(carino);
    if (!seller)
        return false;
    if (kindOf(u) == AccountKind::PricingRepresentative)
        return true;
    if (kindOf(u) == AccountKind::Representative)
        return *seller == u.saticiNo;
    return carino == u.carino;
}

// The same user checks as withUser, without session records or a Rule.
bool ServerMethods::actsFor(const Caller& caller, int carino)
{
    const auto user = currentUser(caller);
    return user && user->sirano == caller.sirano && user->aktif == 1 && mayActFor(*user, carino);
}

// The order matters: sign-in, then the user read again, then active, then the session records,
// then the kind of user, then the account. The user is set on the call before the account rule
// runs, because rules such as reading a session record depend on the call's state.
Outcome<Done> ServerMethods::withUser(MethodCall& c, const Rule& rule)
{
    using Result = Outcome<Done>;
    if (rule.access == Access::Open)
        return Done{};
    if (!c.caller().signedIn())
        return Result::failure(QStringLiteral("Oturum açılmamış: önce giriş yapılmalı"));
    const auto user = currentUser(c.caller());
    if (!user || user->sirano != c.caller().sirano)
        return Result::failure(QStringLiteral("Oturum geçersiz: bu bilgisayar bu kullanıcıya kayıtlı değil"));
    if (user->aktif != 1)
        return Result::failure(QStringLiteral("Kullanıcı aktif değil"));
    // A session record among the inputs speaks for the session's user or for nobody.
    for (QStringView name : c.sessionInputs()) {
        const TSonucBilgisi record = c.session(name);
        if (c.failed())
            return Result::failure(c.error());
        if (record.Sirano() != user->sirano || record.BILGISAYARID() != c.caller().machineId)
            return Result::failure(QStringLiteral("Oturum kaydı bu oturumun kullanıcısına ait değil"));
    }
    c.setUser(*user);
    if (rule.access == Access::Representative && !isRepresentative(kindOf(*user)))
        return Result::failure(QStringLiteral("Cari listesi yalnız temsilciler içindir"));
    if (rule.access != Access::Account)
        return Done{};
    const std::optional<int> carino = rule.account(c);
    if (c.failed())
        return Result::failure(c.error());
    // Only under wholeScopeAtZero does carino 0 mean the whole scope, and it still needs a
    // representative.
    if (rule.wholeScopeAtZero && carino == 0) {
        if (!isRepresentative(kindOf(*user)))
            return Result::failure(QStringLiteral("Bu cari hesapta işlem yetkiniz yok"));
        c.setAccount(0);
        return Done{};
    }
    if (!carino || !mayActFor(*user, *carino))
        return Result::failure(QStringLiteral("Bu cari hesapta işlem yetkiniz yok"));
    c.setAccount(*carino);
    return Done{};
}

// Looks the name up in the method catalog. An unknown name fails before the registered methods are
// searched.
Outcome<Outputs> ServerMethods::call(const QString& method, const std::vector<wire::Value>& inputs,
                                     Caller& caller)
{
    const MethodSpec* spec = findMethod(method);
    if (!spec)
        return fail(QStringLiteral("Metot bulunamadı: ") + method);
    return call(*spec, inputs, caller);
}

// An empty Caller is not signed in, so only Open methods pass the access check.
Outcome<Outputs> ServerMethods::call(const QString& method, const std::vector<wire::Value>& inputs)
{
    Caller anyone;
    return call(method, inputs, anyone);
}

namespace {

QString countError(const MethodSpec& method, size_t given)
{
    return QStringLiteral("%1: %2 parametre bekleniyordu, %3 geldi")
        .arg(method.name)
        .arg(method.inputCount())
        .arg(given);
}

} // namespace

// The input count is checked before anything is read. failed() is checked after the handler too,
// so a read error fails the call even when the handler returned a result.
Outcome<Outputs> ServerMethods::call(const MethodSpec& method, const std::vector<wire::Value>& inputs,
                                     Caller& caller)
{
    const auto it = m_methods.constFind(method.name);
    if (it == m_methods.constEnd())
        return fail(QStringLiteral("%1 bu sunucuda sunulmuyor").arg(method.name));
    if (int(inputs.size()) != method.inputCount())
        return fail(countError(method, inputs.size()));
    MethodCall c(method, inputs, caller, m_sessions);
    if (const auto allowed = withUser(c, it->rule); !allowed)
        return fail(allowed.error());
    Outcome<Outputs> result = it->handler(c);
    if (c.failed())
        return fail(c.error());
    return result;
}

// Zero or fewer seconds turns the answer cache off. Otherwise a new, empty cache replaces the old
// one, with 512 and kAnswerCacheBytes as its other limits.
void ServerMethods::setAnswerCache(int seconds)
{
    if (seconds <= 0)
        m_answers.reset();
    else
        m_answers = std::make_unique<ExpiringCache<QByteArray, EncodedAnswer>>(std::chrono::seconds(seconds),
                                                                               512, kAnswerCacheBytes);
}

Outcome<EncodedAnswer> ServerMethods::answer(const MethodSpec& method, const std::vector<wire::Value>& inputs,
                                             Caller& caller, bool jsonStreams, bool useCache)
{
    using Result = Outcome<EncodedAnswer>;
    const auto it = m_methods.constFind(method.name);
    if (it == m_methods.constEnd())
        return Result::failure(QStringLiteral("%1 bu sunucuda sunulmuyor").arg(method.name));
    if (int(inputs.size()) != method.inputCount())
        return Result::failure(countError(method, inputs.size()));
    MethodCall c(method, inputs, caller, m_sessions);
    // The session first: a machine removed a moment ago gets no kept answer either.
    if (const auto allowed = withUser(c, it->rule); !allowed)
        return Result::failure(allowed.error());
    QByteArray key;
    // A key is made only when the caller asks for the cache, a cache exists and the method has a
    // cacheKey. An empty key skips both lookup and insert.
    if (useCache && m_answers && it->cacheKey) {
        key = it->cacheKey(c);
        if (c.failed())
            return Result::failure(c.error());
        if (!key.isEmpty())
            if (auto kept = m_answers->find(key, 0))
                return *kept;
    }
    EncodedAnswer encoded;
    // A writer is used in place of the handler and encoder whenever one is set.
    if (it->writer) {
        auto body = it->writer(c);
        if (c.failed())
            return Result::failure(c.error());
        if (!body)
            return Result::failure(body.error());
        encoded.body = body.take();
    } else {
        auto outputs = it->handler(c);
        if (c.failed())
            return Result::failure(c.error());
        if (!outputs)
            return Result::failure(outputs.error());
        QString error;
        if (!wire::encodeResponse(method, outputs.value(), jsonStreams, encoded.body, &encoded.raw, &error))
            return Result::failure(error);
    }
    // Raw answers are never kept. The cost of an entry is the size of its key plus its body.
    if (!key.isEmpty() && !encoded.raw)
        m_answers->insert(key, encoded, 0, key.size() + encoded.body.size());
    return encoded;
}

} // namespace kestrova::server
