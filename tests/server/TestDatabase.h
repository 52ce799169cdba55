#pragma once

// The database a server test runs on. By default an SQLite file in a temporary folder; with
// KESTROVA_TEST_BACKEND=postgresql a database of its own on the PostgreSQL cluster that
// KESTROVA_TEST_POSTGRES names (postgresql://user@host:port/maintenance-database, as scripts/test.sh
// sets it), dropped at the end. Without a reachable cluster the PostgreSQL run skips every test and
// says why.

#include "server/storage/Database.h"
#include "server/storage/DemoData.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace kestrova::server::testing {

inline bool onPostgres()
{
    return qgetenv("KESTROVA_TEST_BACKEND") == "postgresql";
}

// A connection (not yet open) of Qt's PostgreSQL driver, named `name`, to the database `address` names.
inline QSqlDatabase addPostgresConnection(const DatabaseAddress& address, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setUserName(address.user);
    db.setPassword(address.password);
    db.setDatabaseName(address.name);
    return db;
}

// Runs `sql` on the cluster's maintenance database; the reason when that fails.
inline QString onPostgresCluster(const QString& sql)
{
    const QByteArray cluster = qgetenv("KESTROVA_TEST_POSTGRES");
    if (cluster.isEmpty())
        return QStringLiteral("KESTROVA_TEST_POSTGRES is not set (scripts/test.sh starts a throw-away "
                              "PostgreSQL cluster and sets it)");
    QString error;
    const auto address = DatabaseAddress::parse(QString::fromUtf8(cluster), &error);
    if (!address || address->engine != Engine::PostgreSQL)
        return QStringLiteral("KESTROVA_TEST_POSTGRES is not a PostgreSQL address: ") + error;
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("kestrova-test-admin-%1").arg(serial++);
    {
        QSqlDatabase db = addPostgresConnection(*address, name);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open())
            error = QStringLiteral("PostgreSQL at %1 cannot be reached: %2")
                        .arg(address->display(), db.lastError().text());
        else if (QSqlQuery q(db); !q.exec(sql))
            error = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// Skips every test of a PostgreSQL run that has no cluster to run on, with the reason.
class PostgresEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!onPostgres())
            return;
        const QString why = onPostgresCluster(QStringLiteral("SELECT 1"));
        if (!why.isEmpty())
            GTEST_SKIP() << "PostgreSQL cases skipped: " << why.toStdString();
    }
};
inline const bool kPostgresEnvironment = [] {
    // Before the application object exists: the server draws with fonts on no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);
    return true;
}();

// The database a PostgreSQL test copies its demo data from, made once per test program (as built),
// demo size and day: generating the demo row by row takes seconds, copying a database a fraction of
// one. Parallel test programs wait for each other while one makes it. The name, empty on a failure
// (then `error` says why).
inline QString postgresDemoTemplate(const DatabaseAddress& cluster, int stockCount, QString* error)
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QByteArray key = program.fileName().toUtf8() +
                           QByteArray::number(program.lastModified().toMSecsSinceEpoch()) +
                           QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const QByteArray build = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    const QString prefix = QStringLiteral("kestrova_demo_%1_%2_").arg(program.fileName().left(30)).arg(stockCount);
    const QString name = prefix + QString::fromLatin1(build.toHex().left(10));
    const QString connection = QStringLiteral("kestrova-test-template");
    bool made = false;
    {
        QSqlDatabase admin = addPostgresConnection(cluster, connection);
        QSqlQuery q(admin);
        auto run = [&](const QString& sql) {
            if (q.exec(sql))
                return true;
            *error = q.lastError().text();
            return false;
        };
        if (!admin.open()) {
            *error = admin.lastError().text();
        } else if (run(QStringLiteral("SELECT pg_advisory_lock(7246190)"))) {
            made = run(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(name)) && q.next();
            if (!made && error->isEmpty()) {
                // Older ones of this program and size go first.
                QStringList old;
                if (run(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE '%1%%'").arg(prefix)))
                    while (q.next())
                        old.append(q.value(0).toString());
                for (const QString& database : old)
                    run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
                const QString building = name + QStringLiteral("_w");
                if (run(QStringLiteral("CREATE DATABASE ") + building)) {
                    {
                        DatabaseAddress where = cluster;
                        where.name = building;
                        Database db(where);
                        DemoOptions demo;
                        demo.stockCount = stockCount;
                        made = db.open(error) && generateDemoData(db, demo, error);
                    }
                    made = made && run(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, name));
                }
            }
            q.exec(QStringLiteral("SELECT pg_advisory_unlock(7246190)"));
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return made ? name : QString();
}

class TestDatabase
{
public:
    // `demoStockCount`: on PostgreSQL, start as a copy of the demo data of that many stock items
    // (withDemo tells); 0, and always on SQLite, an empty database.
    explicit TestDatabase(const QString& fileName = QStringLiteral("demo.sqlite"), int demoStockCount = 0)
    {
        if (!onPostgres()) {
            address.path = m_dir.filePath(fileName);
            ok = m_dir.isValid();
            return;
        }
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("kestrova_test_%1_%2_%3")
                     .arg(QCoreApplication::applicationPid())
                     .arg(serial++)
                     .arg(QDateTime::currentMSecsSinceEpoch());
        const auto cluster = DatabaseAddress::parse(QString::fromUtf8(qgetenv("KESTROVA_TEST_POSTGRES")), &error);
        if (!cluster)
            return;
        address = *cluster;
        address.name = m_name;
        QString from;
        if (demoStockCount > 0) {
            from = postgresDemoTemplate(*cluster, demoStockCount, &error);
            if (from.isEmpty())
                return;
        }
        error = onPostgresCluster(QStringLiteral("CREATE DATABASE ") + m_name +
                                  (from.isEmpty() ? QString() : QStringLiteral(" TEMPLATE ") + from));
        ok = error.isEmpty();
        withDemo = ok && !from.isEmpty();
    }
    ~TestDatabase()
    {
        if (!m_name.isEmpty())
            onPostgresCluster(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // As --db takes it.
    QString text() const
    {
        if (address.engine == Engine::SQLite)
            return address.path;
        return QStringLiteral("postgresql://%1%2@%3:%4/%5")
            .arg(address.user, address.password.isEmpty() ? QString() : u':' + address.password,
                 address.host)
            .arg(address.port)
            .arg(address.name);
    }

    DatabaseAddress address;
    bool ok = false;
    bool withDemo = false;
    QString error;

private:
    QTemporaryDir m_dir;
    QString m_name;
};

} // namespace kestrova::server::testing
