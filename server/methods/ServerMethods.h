#pragma once

// TServerMethods1 of the reference server: each method takes the decoded inputs of a call and answers
// with its outputs (out-parameters in declaration order, then the result), or an error text.

#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"
#include "server/ExpiringCache.h"
#include "server/Money.h"
#include "server/Outcome.h"
#include "server/methods/CatalogueIndex.h"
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
};

using Outputs = std::vector<wire::Value>;

class ServerMethods
{
public:
    ServerMethods(Database& db, ServerConfig config);

    // Runs the method with inputs already decoded for it (wire::decodeRequest).
    Outcome<Outputs> call(const MethodSpec& method, const std::vector<wire::Value>& inputs);
    // The same, looked up by name; for tests and tools.
    Outcome<Outputs> call(const QString& method, const std::vector<wire::Value>& inputs);
    bool provides(const QString& method) const { return m_handlers.contains(method); }

    // Methods that write their JSON answer themselves, without Outputs in between (the catalogue
    // search). callForAnswer writes exactly what wire::encodeResponse writes for call()'s outputs.
    bool writesOwnAnswer(const QString& method) const { return m_answerWriters.contains(method); }
    Outcome<QByteArray> callForAnswer(const MethodSpec& method, const std::vector<wire::Value>& inputs);

    Store& store() { return m_store; }
    const ServerConfig& config() const { return m_config; }

    // Fills FIYAT, INDIRIM, NETFIYAT and KDVDAHIL of stock rows for an account's discount.
    static void priceStockTable(MemTable& table, double accountDiscount);
    // The columns priceStockTable reads and writes, and those it writes.
    static const QStringList& stockPriceColumns();
    static const QStringList& stockPricedColumns();
    // Which of `rows` of `table` priceStockTable prices with the account's discount (indexes into `rows`);
    // the prices of the others do not depend on the account.
    static std::vector<int> rowsTakingAccountDiscount(const MemTable& table, const std::vector<int>& rows);

private:
    class Call;
    using SessionRecords = ExpiringCache<QByteArray, TSonucBilgisi>;
    using Handler = std::function<Outcome<Outputs>(Call&)>;
    using AnswerWriter = std::function<Outcome<QByteArray>(Call&)>;
    void registerHandlers();

    Database& m_db;
    Store m_store;
    ServerConfig m_config;
    std::unique_ptr<CatalogueIndex> m_catalogue;
    QHash<QString, Handler> m_handlers;
    QHash<QString, AnswerWriter> m_answerWriters;
    // Session records by their text (reading the text is all it takes), for as many clients as a
    // distributor has at once.
    SessionRecords m_sessions{std::chrono::hours(1), 1024};

    // The search answer's price cells for an account discount, by the discount.
    std::shared_ptr<const CatalogueIndex::CellVariant> pricesFor(double accountDiscount);
    static constexpr qsizetype kMostDiscountsKept = 64;
    std::mutex m_pricesLock;
    QHash<quint64, std::shared_ptr<const CatalogueIndex::CellVariant>> m_prices;
};

} // namespace kestrova::server
