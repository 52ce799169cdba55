#pragma once

// A reference server on a free port over a fresh small demo database (SQLite, or PostgreSQL: see
// TestDatabase.h), and the real client layer pointed at it. Demo machines: "M-DEMO" (dealer DEMO), "M-BAYI3", "M-BAYI4", "M-TEMSILCI",
// "M-MUDUR" (kind 2, may act for every account), "M-PASIF" (inactive).

#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "server/http/DataSnapHandler.h"
#include "server/http/HttpServer.h"
#include "server/http/WebHandler.h"
#include "server/methods/ServerMethods.h"
#include "server/storage/DemoData.h"
#include "server/storage/Schema.h"
#include "tests/server/TestDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kestrova::server::testing {

class ReferenceServer
{
public:
    explicit ReferenceServer(HttpServerOptions options = {}, int stockCount = 2000, ServerConfig config = {},
                             qsizetype sessionCapacity = 100000)
    {
        m_database = std::make_unique<TestDatabase>(QStringLiteral("demo.sqlite"), stockCount);
        m_db = std::make_unique<Database>(m_database->address);
        QString error = m_database->error;
        DemoOptions demo;
        demo.stockCount = stockCount;
        ok = m_dir.isValid() && m_database->ok && m_db->open(&error) &&
             (m_database->withDemo || generateDemoData(*m_db, demo, &error));
        Store store(*m_db);
        for (const auto& [machine, user] : {std::pair{"M-DEMO", "DEMO"},
                                            {"M-BAYI3", "BAYI3"},
                                            {"M-BAYI4", "BAYI4"},
                                            {"M-TEMSILCI", "TEMSILCI"},
                                            {"M-MUDUR", "MUDUR"},
                                            {"M-PASIF", "PASIF"}})
            ok = ok && store.registerMachine(QString::fromLatin1(machine), QString::fromLatin1(user)).ok();
        lastError = error;
        methods = std::make_unique<ServerMethods>(*m_db, config);
        m_dataSnap = std::make_unique<DataSnapHandler>(*methods, 30, 20, sessionCapacity);
        m_setupFile = m_dir.filePath(QStringLiteral("KestrovaSetup.exe"));
        m_web = std::make_unique<WebHandler>(*methods, m_setupFile, m_dataSnap.get());
        options.address = QStringLiteral("127.0.0.1");
        options.port = 0;
        HttpServerOptions webOptions = options;
        ok = ok &&
             rest.start(
                 options, [this](const HttpRequest& r) { return m_dataSnap->handle(r); }, &error) &&
             web.start(
                 webOptions, [this](const HttpRequest& r) { return m_web->handle(r); }, &error);
        if (!error.isEmpty())
            lastError = error;
    }
    ~ReferenceServer()
    {
        rest.stop();
        web.stop();
        m_web.reset();
        m_dataSnap.reset();
        methods.reset();
        m_db.reset();
    }

    std::unique_ptr<ServerConnection> connect() const
    {
        ConnectionProfile profile;
        profile.hostName = QStringLiteral("127.0.0.1");
        profile.port = rest.port();
        profile.connectTimeoutMs = 2000;
        profile.callTimeoutMs = 20000;
        auto connection = std::make_unique<ServerConnection>(profile);
        connection->open();
        return connection;
    }
    Database& db() { return *m_db; }
    // As after a restart: every session the server gave is unknown from now on.
    void forgetSessions() { m_dataSnap->forgetSessions(); }
    DataSnapHandler& dataSnap() { return *m_dataSnap; }
    WebHandler& webHandler() { return *m_web; }
    QString setupFile() const { return m_setupFile; }
    QString dir() const { return m_dir.path(); }
    // The database as --db takes it.
    QString databaseText() const { return m_database->text(); }

    bool ok = false;
    QString lastError;
    std::unique_ptr<ServerMethods> methods;
    HttpServer rest;
    HttpServer web;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<DataSnapHandler> m_dataSnap;
    std::unique_ptr<WebHandler> m_web;
    QString m_setupFile;
};

// One reference server for the tests of a suite, and a fresh client connection for each test.
class SharedServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new ReferenceServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->ok) << s_server->lastError.toStdString();
        m_connection = s_server->connect();
        m_client = std::make_unique<TServerMethods1Client>(*m_connection);
    }
    TServerMethods1Client& client() { return *m_client; }

    static inline ReferenceServer* s_server = nullptr;
    std::unique_ptr<ServerConnection> m_connection;
    std::unique_ptr<TServerMethods1Client> m_client;
};

// The session record the client holds after signing in on `machine` (identity fields as the client
// stamps them).
inline TSonucBilgisi signIn(TServerMethods1Client& client, const QString& machine)
{
    auto record = client.BuyukGetir(machine);
    EXPECT_TRUE(record.has_value()) << client.lastError().toStdString();
    TSonucBilgisi r = record.value_or(TSonucBilgisi{});
    r.setBILGISAYARID(machine);
    r.setDisip(QStringLiteral("127.0.0.1"));
    return r;
}

// A caller whose session signed in on `machine` straight through the methods (no HTTP).
inline Caller signedInCaller(ServerMethods& methods, const QString& machine)
{
    Caller caller;
    caller.address = "127.0.0.1";
    const auto answer = methods.call(QStringLiteral("BuyukGetir"), {machine}, caller);
    EXPECT_TRUE(answer.ok()) << answer.error().toStdString();
    return caller;
}

} // namespace kestrova::server::testing
