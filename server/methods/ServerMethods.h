#pragma once

// TServerMethods1 of the reference server: each method takes the decoded inputs of a call and answers
// with its outputs (out-parameters in declaration order, then the result), or an error text.
//
// Every method is registered with its access rule, and the rule is checked before the method runs:
// open methods carry no account data; every other one answers only on a signed-in session, and an
// account method only for an account in the signed-in user's scope (a dealer its own account, a
// representative his seller's accounts, the manager every account). The handlers live in one file
// per area (SessionMethods, CatalogueMethods, BasketMethods, HistoryMethods, ReportMethods).

#include "model/AccountKind.h"
#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"
#include "server/ExpiringCache.h"
#include "server/Money.h"
#include "server/Outcome.h"
#include "server/RateLimit.h"
#include "server/methods/StoredRateLimit.h"
#include "server/methods/CatalogueIndex.h"
#include "server/methods/MethodCall.h"
#include "server/storage/Store.h"

#include <QHash>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::server {

struct ServerConfig
{
    int clientVersion = 24; // the version the server publishes; the client updates when it differs
    int searchLimit = 250;  // stock rows at most per search
    // Unknown machine identifiers one address may try in a minute; past it every sign-in from that
    // address is refused until the minute is over (the identifier is the credential).
    int unknownMachinesPerMinute = 30;
    // Unknown identifiers all addresses together may try in a minute: many addresses guessing at once
    // get no more tries than this (past it every sign-in waits for the next minute).
    int unknownMachinesPerMinuteInAll = 300;
    // Account requests (MailGonserCari) of a computer that has not signed in, per address and hour,
    // and the size of every mail's texts together.
    int anonymousMailsPerHour = 10;
    int anonymousMailsPerHourInAll = 200;
    qsizetype largestMail = 64 * 1024;
    // Card payments of the virtual-POS page: the largest single payment, and what one account may
    // take in an hour (amount and number of payments).
    double largestCardPayment = 50000;
    double cardPaymentsPerHour = 100000;
    int cardPaymentCountPerHour = 20;
};

// How a method may be reached.
enum class Access : quint8 {
    Open,           // no account data: anyone, signed in or not
    SignedIn,       // any signed-in user
    Representative, // a signed-in representative or manager (customer lists)
    Account,        // a signed-in user acting for an account in his scope
};

// An answer as it goes on the wire.
struct EncodedAnswer
{
    QByteArray body;
    bool raw = false; // the raw bytes of a stream, not JSON
};

class ServerMethods
{
public:
    ServerMethods(Database& db, ServerConfig config);

    // Runs the method for the caller with inputs already decoded for it (wire::decodeRequest).
    // A sign-in (BuyukGetir) changes the caller.
    Outcome<Outputs> call(const MethodSpec& method, const std::vector<wire::Value>& inputs, Caller& caller);
    // The same, looked up by name; for tests and tools. Without a caller: a session not signed in.
    Outcome<Outputs> call(const QString& method, const std::vector<wire::Value>& inputs, Caller& caller);
    Outcome<Outputs> call(const QString& method, const std::vector<wire::Value>& inputs);
    // The answer body as the HTTP side sends it: access checked first, then the answer cache of the
    // catalogue methods, then the method (or its own answer writer).
    Outcome<EncodedAnswer> answer(const MethodSpec& method, const std::vector<wire::Value>& inputs,
                                  Caller& caller, bool jsonStreams, bool useCache = true);
    bool provides(const QString& method) const { return m_methods.contains(method); }
    // The access rule of a method (Open for one that is not provided).
    Access access(const QString& method) const;
    // Whether the caller's session is signed in for a user who may act for the account.
    bool actsFor(const Caller& caller, int carino);

    // Answers of the catalogue methods (search, departments, new and campaign lists) are kept for
    // `seconds` for an identical call (same method, same decoded inputs, same account discount);
    // 0 turns it off.
    void setAnswerCache(int seconds);
    qsizetype answerCacheBytes() const { return m_answers ? m_answers->bytes() : 0; }
    static constexpr qsizetype kAnswerCacheBytes = 64 * 1024 * 1024;

    Store& store() { return m_store; }
    const ServerConfig& config() const { return m_config; }

    // The virtual-POS receipt as a PDF (drawn once, then kept); empty when there is no such receipt.
    QByteArray receiptPdf(int sirano);

    // Fills FIYAT, INDIRIM, NETFIYAT and KDVDAHIL of stock rows for an account's discount.
    static void priceStockTable(MemTable& table, double accountDiscount);
    // The columns priceStockTable reads and writes, and those it writes.
    static const QStringList& stockPriceColumns();
    static const QStringList& stockPricedColumns();
    // Which of `rows` of `table` priceStockTable prices with the account's discount (indexes into `rows`);
    // the prices of the others do not depend on the account.
    static std::vector<int> rowsTakingAccountDiscount(const MemTable& table, const std::vector<int>& rows);

private:
    using Handler = std::function<Outcome<Outputs>(MethodCall&)>;
    using AnswerWriter = std::function<Outcome<QByteArray>(MethodCall&)>;
    // The account a call acts for, read from its inputs (a parameter, the session record, or the
    // owner of an order, a movement, a receipt, a basket or order line). nullopt: no such account.
    using AccountOf = std::function<std::optional<int>(MethodCall&)>;
    // The key of a cached answer, worked out after the access check; empty: not kept.
    using CacheKey = std::function<QByteArray(MethodCall&)>;

    struct Rule
    {
        Access access = Access::Open;
        AccountOf account;             // for Access::Account
        bool wholeScopeAtZero = false; // account 0 stands for the user's whole scope (representatives)
    };
    struct Entry
    {
        Rule rule;
        Handler handler;
        AnswerWriter writer; // optional: writes the same answer as handler, without Outputs
        CacheKey cacheKey;   // optional
    };
    Entry& add(const char* name, Rule rule, Handler handler);

    // Rules of the common kinds.
    static Rule open() { return {Access::Open, {}, false}; }
    static Rule signedIn() { return {Access::SignedIn, {}, false}; }
    static Rule representative() { return {Access::Representative, {}, false}; }
    static Rule accountParam(const char* name);
    static Rule sessionAccount(const char* name);
    Rule ownerOf(const char* name, std::optional<int> (Store::*owner)(int));

    // The one gate every call goes through: signed in, the session record agreeing with the session's
    // user, the account in the user's scope. Fills the call's user and account.
    Outcome<Done> withUser(MethodCall& call, const Rule& rule);
    std::optional<UserRow> currentUser(const Caller& caller);
    // Signs the caller's session in with a machine identifier: the user of a registered machine
    // (signed in when active), nullopt for an unknown one; refused while the address has used up
    // its tries of unknown identifiers.
    Outcome<std::optional<UserRow>> signIn(Caller& caller, const QString& machineId);
    bool mayActFor(const UserRow& user, int carino);

    void registerSessionMethods();
    void registerCatalogueMethods();
    void registerBasketMethods();
    void registerHistoryMethods();
    void registerReportMethods();

    Database& m_db;
    Store m_store;
    ServerConfig m_config;
    std::unique_ptr<CatalogueIndex> m_catalogue;
    QHash<QString, Entry> m_methods;
    // Session records by their text (reading the text is all it takes), for as many clients as a
    // distributor has at once.
    SessionRecords m_sessions{std::chrono::hours(1), 1024};
    std::unique_ptr<ExpiringCache<QByteArray, EncodedAnswer>> m_answers;
    StoredRateLimit m_unknownMachines{m_store, QStringLiteral("bilinmeyen"), std::chrono::minutes(1),
                                      m_config.unknownMachinesPerMinuteInAll};
    StoredRateLimit m_anonymousMails{m_store, QStringLiteral("mail"), std::chrono::hours(1),
                                     m_config.anonymousMailsPerHourInAll};

    // The search answer's price cells for an account discount, by the discount.
    std::shared_ptr<const CatalogueIndex::CellVariant> pricesFor(double accountDiscount);
    static constexpr qsizetype kMostDiscountsKept = 64;
    std::mutex m_pricesLock;
    QHash<quint64, std::shared_ptr<const CatalogueIndex::CellVariant>> m_prices;
};

// Helpers shared by the files of the methods.
namespace methods {
Outcome<Outputs> fail(const QString& why);
Outputs one(wire::Value v);
Outcome<Outputs> tableResult(Outcome<MemTable> table);
Outputs streamResult(const QByteArray& bytes);
template <class R> wire::Value recordValue(const std::optional<R>& record);
double nowDayCount();
QString nowTime();
QString money(double v);
// The signed-in user's account kind.
inline AccountKind kindOf(const UserRow& u)
{
    return accountKindOf(u.musteriTipi);
}
} // namespace methods

} // namespace kestrova::server

#include "model/RecordJson.h"

namespace kestrova::server::methods {
template <class R> wire::Value recordValue(const std::optional<R>& record)
{
    if (!record)
        return std::monostate{};
    return wire::JsonText{json::recordToJsonText(&*record)};
}
} // namespace kestrova::server::methods
