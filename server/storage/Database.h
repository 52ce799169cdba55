#pragma once

// The one place that talks to the database engine. Every SQL statement of the server lives in
// server/storage/; the method code above it sees records, tables and values only.

#include "model/MemTable.h"
#include "server/Outcome.h"
#include "server/storage/Dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <mutex>

namespace kestrova::server {

class Database
{
public:
    explicit Database(DatabaseAddress address);
    // An SQLite file.
    explicit Database(QString path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const DatabaseAddress& address() const { return m_address; }
    const Dialect& dialect() const { return *m_dialect; }
    // The calling thread's own connection, opened on first use: SQLite in WAL mode with a busy
    // timeout, so that readers never wait for a writer; PostgreSQL over the network. A PostgreSQL
    // connection found lost (the database server restarted, the backend terminated, the network
    // gone) while no statement or transaction uses it is replaced by a new one here.
    QSqlDatabase connection();
    // Opens the calling thread's connection; false with the reason when the database cannot be used.
    bool open(QString* error);
    quint64 id() const { return m_id; }

    // PostgreSQL: runs `statement` ("COPY table (columns) FROM STDIN") on the calling thread's
    // connection with `rows` as its data, many rows in one round trip; false with the reason when
    // any row is refused (then none is written).
    bool copyIn(const QString& statement, const QByteArray& rows, QString* error);
    // Appends one row to the data of copyIn, in COPY's text format: the values escaped, not SQL.
    static void appendCopyRow(QByteArray& rows, const QVariantList& values);

    // Counts the changes in this process that cached reads depend on (who signs in from where, an
    // account's seller and discount): a cache keeps the count with a value and drops it when it moved.
    quint64 changeCount() const { return m_changes.load(std::memory_order_acquire); }
    void noteChange() { m_changes.fetch_add(1, std::memory_order_acq_rel); }

private:
    friend class WriteTransaction;
    DatabaseAddress m_address;
    const Dialect* m_dialect;
    quint64 m_id;
    std::atomic<quint64> m_changes{0};
    // SQLite takes one writer at a time and lets the others sleep and try again: this process's
    // writers queue here instead, and go on the moment the one before them is done.
    std::timed_mutex m_sqliteWriter;
    static std::atomic<quint64> s_nextId;
};

// A prepared statement of the calling thread's connection, prepared once per SQL text and reused.
// Values are always bound, never pasted into the SQL text.
// When the connection is lost under a statement, a read (SELECT, WITH) outside a transaction is run
// once more on a new connection; anything else fails with a message that says the change may have
// been made: a write is never sent twice.
class Query
{
public:
    Query(Database& db, const QString& sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(const QVariant& value);
    bool exec();
    bool next() { return m_query->next(); }
    // Runs the statement and moves to its first row: false when it failed or found nothing. New rows'
    // numbers are read this way too, with INSERT … RETURNING.
    bool first() { return exec() && next(); }
    QVariant value(int column) const { return m_query->value(column); }
    // By the column's name (or alias) in the statement: records are read this way, so that a column
    // added to a statement cannot shift the others.
    QVariant value(const char* column) const { return m_query->value(QLatin1String(column)); }
    int rowsAffected() const { return m_query->numRowsAffected(); }
    QString error() const { return m_error; }
    // Runs the statement and copies every row into a table. Column types come from the column
    // names (see columnTypeFor), so that a column keeps its type whatever the rows hold; `own` gives
    // the types of a statement whose column shares a name with another meaning (DURUM as text).
    Outcome<MemTable> table(const QHash<QString, FieldType>& own = {});

private:
    bool prepare();
    bool readAgain();

    Database& m_db;
    QString m_sql;
    QVariantList m_values;
    QSqlQuery* m_query = nullptr;
    QString m_error;
    bool m_ok = true;
    bool m_read = false;
};

// A write transaction (Dialect::beginWrite … COMMIT); rolls back when destroyed without commit().
// A connection lost before BEGIN is replaced (nothing was written yet); lost after it, the
// transaction fails, and a COMMIT whose answer was lost is reported as failed: it may have been
// made, and it is never repeated.
class WriteTransaction
{
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    bool ok() const { return m_begun; }
    QString error() const { return m_error; }
    bool commit();

private:
    Database& m_db;
    std::unique_lock<std::timed_mutex> m_writer;
    bool m_begun = false;
    bool m_done = false;
    QString m_error;
};

// The type of a result column by its name; `fallback` when the name is not a known one.
FieldType columnTypeFor(const QString& name, FieldType fallback);

} // namespace kestrova::server
