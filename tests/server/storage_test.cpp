// The storage layer under faults: a payment and the link to its receipt are written together or not
// at all, and PostgreSQL connections that the database closed are replaced without a write being
// sent twice.

#include "server/storage/DemoData.h"
#include "server/storage/Store.h"
#include "tests/server/TestDatabase.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>
#include <thread>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

constexpr int kStockCount = 2000;

// A test database with the small demo in it.
struct DemoDatabase
{
    DemoDatabase() : test(QStringLiteral("demo.sqlite"), kStockCount)
    {
        error = test.error;
        if (!test.ok)
            return;
        Database db(test.address);
        DemoOptions demo;
        demo.stockCount = kStockCount;
        ok = db.open(&error) && (test.withDemo || generateDemoData(db, demo, &error));
    }
    TestDatabase test;
    bool ok = false;
    QString error;
};

int rowCount(Database& db, const QString& table)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return q.first() ? q.value(0).toInt() : -1;
}

// A statement that cannot be prepared (a change of the schema).
bool run(Database& db, const QString& sql)
{
    QSqlQuery q(db.connection());
    return q.exec(sql);
}

BasketLine basketLine(int carino)
{
    BasketLine line;
    line.carino = carino;
    line.stokno = 1;
    line.barkod = QStringLiteral("KOD");
    line.stokadi = QStringLiteral("PARÇA");
    line.miktar = 2;
    line.kdv = 18;
    line.birimFiyat = 10;
    line.tutar = 20;
    line.netBirimFiyat = 10;
    line.netTutar = 20;
    line.vergi = 3.6;
    line.kdvliTutar = 23.6;
    return line;
}

// The rows one card payment writes.
const QStringList kPaymentTables = {QStringLiteral("hareketler"), QStringLiteral("sanalpos"),
                                    QStringLiteral("makbuzbelirtecleri"), QStringLiteral("makbuzteslimleri")};

} // namespace

// The payment is written first, then its token and the session it is handed to; a failure at either
// of the later writes (the table made unreachable) must leave none of them.
TEST(ReceiptLink, WrittenInTheTransactionOfItsPayment)
{
    DemoDatabase demo;
    ASSERT_TRUE(demo.ok) << demo.error.toStdString();
    const QByteArray session = "0123456789abcdef0123456789abcdef";
    const Store::ReceiptHandOut handOut{session, QDateTime::currentMSecsSinceEpoch() + 60000};
    for (const QString& failing :
         {QStringLiteral("makbuzbelirtecleri"), QStringLiteral("makbuzteslimleri")}) {
        SCOPED_TRACE(failing.toStdString());
        // A database object of its own: no statement prepared before the table moves away.
        Database db(demo.test.address);
        Store store(db);
        QList<int> before;
        for (const QString& table : kPaymentTables)
            before.append(rowCount(db, table));
        ASSERT_TRUE(run(db, QStringLiteral("ALTER TABLE %1 RENAME TO kapali").arg(failing)));
        const auto refused = store.recordCardPayment(demo::kDealerAccount, 125.5, QStringLiteral("AD SOYAD"),
                                                     QStringLiteral("1111"), 45000, nullptr, &handOut);
        EXPECT_FALSE(refused.ok());
        ASSERT_TRUE(run(db, QStringLiteral("ALTER TABLE kapali RENAME TO %1").arg(failing)));
        for (int t = 0; t < kPaymentTables.size(); ++t)
            EXPECT_EQ(rowCount(db, kPaymentTables[t]), before[t]) << kPaymentTables[t].toStdString();

        const auto paid = store.recordCardPayment(demo::kDealerAccount, 125.5, QStringLiteral("AD SOYAD"),
                                                  QStringLiteral("1111"), 45000, nullptr, &handOut);
        ASSERT_TRUE(paid.ok()) << paid.error().toStdString();
        for (int t = 0; t < kPaymentTables.size(); ++t)
            EXPECT_EQ(rowCount(db, kPaymentTables[t]), before[t] + 1) << kPaymentTables[t].toStdString();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        EXPECT_TRUE(store.receiptHandedTo(paid.value().token, session, now));
        EXPECT_FALSE(store.receiptHandedTo(paid.value().token, "another-session-another-session!", now));
        EXPECT_EQ(store.receiptByToken(paid.value().token), paid.value().sirano);
    }
}

namespace {

// A session's time of use is written while other sessions write: the read of the session must not
// still hold its snapshot when the write comes, or SQLite refuses the write at once ("database is
// locked") whenever another connection committed in between.
TEST(Sessions, TouchedWhileOthersWrite)
{
    DemoDatabase demo;
    ASSERT_TRUE(demo.ok) << demo.error.toStdString();
    constexpr qint64 kLifetime = 1'000'000'000;
    {
        Database db(demo.test.address);
        ASSERT_TRUE(Store(db).openSession("touched", 0, kLifetime, 1000).ok());
    }
    std::atomic_bool stop{false};
    std::atomic_int writes{0};
    std::thread writer([&] {
        Database db(demo.test.address);
        Store store(db);
        while (!stop)
            if (store.countEvent(QStringLiteral("yazan"), writes++, 1000) < 0)
                break;
    });
    Database db(demo.test.address);
    Store store(db);
    QStringList failures;
    while (writes == 0)
        std::this_thread::yield();
    // Every touch comes after a twentieth of the lifetime: each one writes the time of use. They go
    // on until the other connection has written a good number of times meanwhile.
    for (int i = 1; (i <= 200 || writes < 100) && i <= 5000 && failures.size() < 3; ++i) {
        const auto touched = store.touchSession("touched", i * (kLifetime / 10), kLifetime);
        if (!touched.ok() || !touched.value())
            failures << (touched.ok() ? QStringLiteral("session gone") : touched.error());
    }
    stop = true;
    writer.join();
    EXPECT_GE(writes.load(), 100) << "the other connection wrote meanwhile";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// A connection of the test's own to the test database, beside the server's.
class Admin
{
public:
    explicit Admin(const DatabaseAddress& address)
    {
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("storage-test-admin-%1").arg(serial++);
        QSqlDatabase db = addPostgresConnection(address, m_name);
        ok = db.open();
        if (!ok)
            error = db.lastError().text();
    }
    ~Admin()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The first column of the first row, an invalid value when the statement failed.
    QVariant value(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            error = q.lastError().text();
            return {};
        }
        return q.next() ? q.value(0) : QVariant(0);
    }
    // Waits until the server's connections to this database that match `condition` number `count`.
    bool waitForServerBackends(const QString& condition, int count)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const QVariant n = value(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                    "current_database() AND application_name = "
                                                    "'kestrova-server' AND ") +
                                     condition);
            if (n.isValid() && n.toInt() == count)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    // Terminates the server's connections that match `condition`; how many there were.
    int terminateServerBackends(const QString& condition)
    {
        return value(QStringLiteral(
                         "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                         "current_database() AND application_name = 'kestrova-server' AND ") +
                     condition)
            .toInt();
    }

    bool ok = false;
    QString error;

private:
    QString m_name;
};

class Reconnect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onPostgres())
            GTEST_SKIP() << "only PostgreSQL connections are closed by the database";
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        ASSERT_TRUE(admin.ok) << admin.error.toStdString();
        ASSERT_TRUE(locker.ok) << locker.error.toStdString();
    }
    int basketLines(Store& store)
    {
        const auto basket = store.basket(demo::kDealerAccount);
        return basket ? basket.value().rowCount() : -1;
    }

    DemoDatabase demo;
    Admin admin{demo.test.address};
    // Holds the lock in a transaction of its own: inside one, the activity view would not change.
    Admin locker{demo.test.address};
};

} // namespace

// The database closes every connection of the server between two requests (a restart, an operator):
// the next read answers, the next write is made once.
TEST_F(Reconnect, AfterTheDatabaseClosedTheConnectionsBetweenRequests)
{
    Database db(demo.test.address);
    Store store(db);
    const int lines = basketLines(store);
    ASSERT_GE(lines, 0);
    const auto stock = store.stock(1);
    ASSERT_TRUE(stock.has_value());

    ASSERT_EQ(admin.terminateServerBackends(QStringLiteral("TRUE")), 1);
    ASSERT_TRUE(admin.waitForServerBackends(QStringLiteral("TRUE"), 0)) << admin.error.toStdString();

    EXPECT_EQ(basketLines(store), lines);
    const auto again = store.stock(1);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->adi, stock->adi);

    ASSERT_EQ(admin.terminateServerBackends(QStringLiteral("TRUE")), 1);
    ASSERT_TRUE(admin.waitForServerBackends(QStringLiteral("TRUE"), 0)) << admin.error.toStdString();
    const auto added = store.addBasketLine(basketLine(demo::kDealerAccount), 45000, QStringLiteral("10:00"));
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    EXPECT_EQ(basketLines(store), lines + 1);
}

// The connection is closed while a statement waits in the database (held by a lock the test takes),
// the statement prepared before or being prepared. A read is asked again on a new connection and
// answers; a write is reported as failed, not sent again, and nothing of it is left; the next write
// is made once.
TEST_F(Reconnect, WhileAStatementRuns)
{
    Database db(demo.test.address);
    Store store(db);

    struct Case
    {
        const char* name;
        const char* lock; // a read waits only for the strongest
        bool write;
        bool prepared; // the request thread ran it once before
    };
    for (const Case& c :
         {Case{"read", "ACCESS EXCLUSIVE", false, false}, Case{"read", "ACCESS EXCLUSIVE", false, true},
          Case{"write", "EXCLUSIVE", true, false}, Case{"write", "EXCLUSIVE", true, true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.prepared ? " (prepared)" : ""));
        std::optional<Outcome<int>> written;
        int read = -2;
        auto request = [&] {
            if (c.write)
                written =
                    store.addBasketLine(basketLine(demo::kDealerAccount), 45000, QStringLiteral("10:00"));
            else
                read = basketLines(store);
        };
        std::binary_semaphore warm{0}, go{0};
        std::thread thread([&] {
            if (c.prepared)
                request();
            warm.release();
            go.acquire();
            request();
        });
        warm.acquire();
        const int lines = basketLines(store);
        ASSERT_GE(lines, 0);
        const bool locked =
            locker.value(QStringLiteral("BEGIN")).isValid() &&
            locker.value(QStringLiteral("LOCK TABLE sepet IN %1 MODE").arg(QLatin1String(c.lock))).isValid();
        go.release();
        const QString waiting = QStringLiteral("wait_event_type = 'Lock'");
        const bool blocked = locked && admin.waitForServerBackends(waiting, 1);
        const int terminated = blocked ? admin.terminateServerBackends(waiting) : 0;
        locker.value(QStringLiteral("ROLLBACK"));
        thread.join();
        ASSERT_TRUE(locked) << locker.error.toStdString();
        ASSERT_TRUE(blocked) << admin.error.toStdString();
        EXPECT_EQ(terminated, 1);
        if (c.write) {
            ASSERT_TRUE(written.has_value());
            EXPECT_FALSE(written->ok());
            EXPECT_TRUE(written->error().contains(QStringLiteral("kaydedilmiş olabilir")))
                << written->error().toStdString();
        } else {
            EXPECT_EQ(read, lines);
        }
        EXPECT_EQ(basketLines(store), lines);
    }
    const int lines = basketLines(store);
    const auto added = store.addBasketLine(basketLine(demo::kDealerAccount), 45000, QStringLiteral("10:00"));
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    EXPECT_EQ(basketLines(store), lines + 1);
}

// Rows copied into PostgreSQL come back as they were given, whatever characters COPY's text form
// treats specially; a row the table refuses fails the copy and leaves nothing.
TEST(CopyRows, KeepEveryValueAsGiven)
{
    if (!onPostgres())
        GTEST_SKIP() << "COPY is PostgreSQL's";
    TestDatabase test;
    ASSERT_TRUE(test.ok) << test.error.toStdString();
    Database db(test.address);
    ASSERT_TRUE(run(db, QStringLiteral("CREATE TABLE kopya (sira INTEGER NOT NULL, metin TEXT, veri BYTEA,"
                                       " tutar DOUBLE PRECISION, bos INTEGER)")));
    const QList<QVariantList> rows = {
        {1, QStringLiteral("düz metin İŞÇĞÜÖ"), QByteArray("\x00\x01\\\t", 5), 0.1, QVariant()},
        {2, QStringLiteral("sekme\tsatır\nbaşı\rters\\bölü \\N"), QByteArray(), -1234567.125, 7},
        {3, QString(), QByteArray("\\x41"), 1e-300, QVariant()},
    };
    QByteArray data;
    for (const QVariantList& row : rows)
        Database::appendCopyRow(data, row);
    QString error;
    ASSERT_TRUE(
        db.copyIn(QStringLiteral("COPY kopya (sira, metin, veri, tutar, bos) FROM STDIN"), data, &error))
        << error.toStdString();
    Query q(db, QStringLiteral("SELECT sira, metin, veri, tutar, bos FROM kopya ORDER BY sira"));
    ASSERT_TRUE(q.exec()) << q.error().toStdString();
    for (const QVariantList& row : rows) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), row[0].toInt());
        EXPECT_EQ(q.value(1).toString(), row[1].toString()); // a null text is stored empty
        EXPECT_EQ(q.value(2).toByteArray(), row[2].toByteArray());
        EXPECT_EQ(q.value(3).toDouble(), row[3].toDouble());
        EXPECT_EQ(q.value(4).isNull(), row[4].isNull());
        EXPECT_EQ(q.value(4).toInt(), row[4].toInt());
    }
    EXPECT_FALSE(q.next());

    QByteArray refused;
    Database::appendCopyRow(refused, {4, QStringLiteral("kabul"), QByteArray(), 1.0, 1});
    Database::appendCopyRow(refused, {QVariant(), QStringLiteral("sırasız"), QByteArray(), 1.0, 1});
    EXPECT_FALSE(
        db.copyIn(QStringLiteral("COPY kopya (sira, metin, veri, tutar, bos) FROM STDIN"), refused, &error));
    EXPECT_FALSE(error.isEmpty());
    Query count(db, QStringLiteral("SELECT COUNT(*) FROM kopya"));
    ASSERT_TRUE(count.first()) << count.error().toStdString();
    EXPECT_EQ(count.value(0).toInt(), int(rows.size()));
}
