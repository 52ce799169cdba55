#pragma once

// TServerMethods1 of the reference server: each method takes the decoded inputs of a call and answers
// with its outputs (out-parameters in declaration order, then the result), or an error text.

#include "remote/MethodCatalog.h"
#include "remote/WireCodec.h"
#include "server/Money.h"
#include "server/Outcome.h"
#include "server/methods/CatalogueIndex.h"
#include "server/storage/Store.h"

#include <QHash>
#include <functional>
#include <memory>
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

    Store& store() { return m_store; }
    const ServerConfig& config() const { return m_config; }

    // Fills FIYAT, INDIRIM, NETFIYAT and KDVDAHIL of stock rows for an account's discount.
    static void priceStockTable(MemTable& table, double accountDiscount);

private:
    class Call;
    using Handler = std::function<Outcome<Outputs>(Call&)>;
    void registerHandlers();

    Database& m_db;
    Store m_store;
    ServerConfig m_config;
    std::unique_ptr<CatalogueIndex> m_catalogue;
    QHash<QString, Handler> m_handlers;
};

} // namespace kestrova::server
