/*
 * Keeps one Qt SQL connection per Database per thread in a thread-local table, together with that
 * connection's prepared statements, which are cached by their SQL text. Query prepares its
 * statement through this table and counts itself as a user of the connection. When PostgreSQL
 * reports a lost connection, the entry is marked lost, so the next connection() call replaces it
 * once nothing uses it; a read that is the connection's only user is retried once on a new
 * connection. WriteTransaction begins a write (on SQLite under the Database's writer mutex) and
 * marks the connection as in a transaction so it is never replaced mid-way; its destructor rolls
 * back unless commit() succeeded. copyIn and appendCopyRow stream COPY text rows through libpq,
 * and table() turns a result into a MemTable typed by columnTypeFor.
 */
#include "server/storage/Database.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>

namespace kestrova::server {

// Each Database takes the next id, starting at 1; the id keys every thread's connection table and
// is part of the connection name, so two Database objects never share a connection.
std::atomic<quint64> Database::s_nextId{1};

namespace {

// The connections and prepared statements of one thread, dropped when the thread ends.
struct ThreadConnections
{
    // One Database's connection on this thread, with the state the reuse and retry rules below
    // read.
    struct Entry
    {
        QString name;
        QSqlDatabase db; // kept here: looking a connection up by name takes a global lock
        // Keyed by the SQL text as Query received it, before the dialect rewrites it; the
        // QSqlQuery objects are owned here and deleted in drop().
        QHash<QString, QSqlQuery*> statements;
        int inUse = 0;              // Query objects alive on it
        bool inTransaction = false; // between BEGIN and COMMIT or ROLLBACK
        bool lost = false;          // replaced once nothing uses it
    };
    // Keyed by Database id; a thread holds at most one entry per Database.
    QHash<quint64, Entry> byDatabase;

    Entry* find(quint64 id)
    {
        auto it = byDatabase.find(id);
        return it == byDatabase.end() ? nullptr : &*it;
    }
    // The statements and the entry's handle are released before removeDatabase, so that this entry
    // no longer holds a copy of the connection when Qt removes it by name.
    void drop(quint64 id)
    {
        auto it = byDatabase.find(id);
        if (it == byDatabase.end())
            return;
        qDeleteAll(it->statements);
        it->db = QSqlDatabase();
        // The name is copied out because erase destroys the entry that holds it.
        const QString name = it->name;
        byDatabase.erase(it);
        QSqlDatabase::removeDatabase(name);
    }
    // Runs when the thread ends, dropping this thread's connection of every Database; the ids are
    // copied first because drop() erases from the hash being walked.
    ~ThreadConnections()
    {
        const auto ids = byDatabase.keys();
        for (quint64 id : ids)
            drop(id);
    }
};

// thread_local gives each thread its own connections, as Qt requires that a QSqlDatabase
// connection be used only on the thread that created it.
ThreadConnections& threadConnections()
{
    thread_local ThreadConnections connections;
    return connections;
}

// Prefers the driver's own message and falls back to Qt's text when the driver gave none.
QString sqlError(const QSqlError& error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return QStringLiteral("Veritabanı hatası: ") + text;
}

// Prefix for a failed read: nothing was changed, so the caller may simply try again.
const QString kLostRead = QStringLiteral("Veritabanı bağlantısı koptu. ");
// The statement or the COMMIT was sent and its answer lost: the database may have made the change.
const QString kLostWrite = QStringLiteral(
    "Veritabanı bağlantısı koptu; işlem kaydedilmiş olabilir, tekrar denemeden önce kontrol edin. ");

// Returns libpq's handle for a PostgreSQL connection and nullptr for any other driver, which makes
// both lost-connection checks below answer false on SQLite.
PGconn* postgresConnection(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt's driver declares the handle by the name of libpq's structure.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the PGconn pointer itself, so its data is read as a pointer to that
    // pointer.
    return *static_cast<PGconn* const*>(handle.constData());
}

// Whether a PostgreSQL connection that nothing waits an answer on is gone: between statements the
// server sends nothing unasked but the reason it is closing the connection, so anything to read
// (or the end of the stream) means it is lost.
bool lostWhileIdle(const QSqlDatabase& db)
{
    PGconn* connection = postgresConnection(db);
    if (!connection)
        return false;
    if (PQstatus(connection) == CONNECTION_BAD)
        return true;
    // A timeout of 0 makes poll return at once; any nonzero result, including -1 for an error,
    // counts as lost.
    pollfd socket{PQsocket(connection), POLLIN, 0};
    return socket.fd < 0 || ::poll(&socket, 1, 0) != 0;
}

// Whether a statement failed because the connection is gone (as opposed to the statement itself).
bool lostUnder(const QSqlDatabase& db, const QSqlError& error)
{
    PGconn* connection = postgresConnection(db);
    if (!connection)
        return false;
    if (PQstatus(connection) == CONNECTION_BAD)
        return true;
    // Connection exceptions, and the server shutting down or terminating the backend.
    const QString state = error.nativeErrorCode();
    return state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P0"));
}

// Decides whether a failed statement may be run again on a new connection: "  select ..." trims
// and uppercases to "SELECT" and counts as a read, while "INSERT" or "UPDATE" do not.
bool isRead(const QString& sql)
{
    const QString start = sql.trimmed().left(6).toUpper();
    return start == QLatin1String("SELECT") || start.startsWith(QLatin1String("WITH"));
}

} // namespace

// The dialect supplies the Qt driver name, the SQL rewriting and the BEGIN statement for the
// address's engine.
Database::Database(DatabaseAddress address)
    : m_address(std::move(address)), m_dialect(&Dialect::of(m_address.engine)), m_id(s_nextId++)
{
}

Database::Database(QString path) : Database(DatabaseAddress{Engine::SQLite, std::move(path)})
{
}

// Only the calling thread's entry is dropped here; entries that other threads hold for this id go
// when those threads end.
Database::~Database()
{
    threadConnections().drop(m_id);
}

// Reuses this thread's connection when it is busy or healthy; otherwise it drops it and opens a
// new one under the same name.
QSqlDatabase Database::connection()
{
    auto& connections = threadConnections();
    if (ThreadConnections::Entry* entry = connections.find(m_id)) {
        // A statement or transaction still on it keeps it, lost or not: the statement fails.
        if (entry->inUse > 0 || entry->inTransaction)
            return entry->db;
        // An idle connection is checked before reuse, so a connection the server closed between
        // calls is replaced before a statement runs on it.
        if (!entry->lost && entry->db.isOpen() && !lostWhileIdle(entry->db))
            return entry->db;
        if (entry->db.isOpen())
            qWarning("kestrova-server: the connection to %s was lost; opening a new one",
                     qPrintable(m_address.display()));
        // The new connection takes the same name, so the old one has to be removed first.
        connections.drop(m_id);
    }
    // Unique per Database and thread: a Database with id 3 gets "kestrova-3-" followed by the
    // thread's id.
    const QString name = QStringLiteral("kestrova-%1-%2")
                             .arg(m_id)
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driver(), name);
    if (m_address.engine == Engine::SQLite) {
        db.setDatabaseName(m_address.path);
        // SQLite waits up to 10000 ms on a locked database before a statement fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open()) {
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        }
    } else {
        db.setHostName(m_address.host);
        db.setPort(m_address.port);
        db.setUserName(m_address.user);
        db.setPassword(m_address.password);
        db.setDatabaseName(m_address.name);
        // Keep-alives and a limit on unacknowledged data notice a database host that vanished
        // without closing the connection (a network outage) in about a minute, not in a quarter hour.
        db.setConnectOptions(
            QStringLiteral("connect_timeout=10;application_name=kestrova-server;keepalives=1;"
                           "keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
                           "tcp_user_timeout=60000"));
        if (db.open()) {
            QSqlQuery setup(db);
            // "IF NOT EXISTS" of a schema already there is not worth a notice in the server's log.
            setup.exec(QStringLiteral("SET client_min_messages = warning"));
        }
    }
    // The entry is stored even when open failed; the next call then finds it closed and not in
    // use, drops it and tries to open again.
    connections.byDatabase.insert(m_id, {name, db, {}});
    return db;
}

// Success means this thread's connection is open; the error text comes from that connection's last
// error.
bool Database::open(QString* error)
{
    QSqlDatabase db = connection();
    if (db.isOpen())
        return true;
    if (error)
        *error = sqlError(db.lastError());
    return false;
}

// Expects a COPY ... FROM STDIN statement and a non-null error, which every failure path writes.
// The rows go in 1 MiB chunks (1 << 20 bytes), so 2.5 MiB of rows take three PQputCopyData calls
// of 1, 1 and 0.5 MiB.
bool Database::copyIn(const QString& statement, const QByteArray& rows, QString* error)
{
    QSqlDatabase db = connection();
    PGconn* connection = postgresConnection(db);
    if (!connection || !db.isOpen()) {
        *error = db.isOpen() ? QStringLiteral("COPY yalnız PostgreSQL veritabanında kullanılır")
                             : sqlError(db.lastError());
        return false;
    }
    auto lastError = [connection] {
        return QStringLiteral("Veritabanı hatası: ") + QString::fromUtf8(PQerrorMessage(connection));
    };
    PGresult* result = PQexec(connection, statement.toUtf8().constData());
    const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
    if (!copying)
        *error = QStringLiteral("Veritabanı hatası: ") + QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    if (!copying)
        return false;
    bool sent = true;
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype at = 0; sent && at < rows.size(); at += kChunk)
        sent = PQputCopyData(connection, rows.constData() + at, int(std::min(kChunk, rows.size() - at))) == 1;
    if (!sent)
        *error = lastError();
    // Ending the copy with a message makes the server abort it; an earlier send error is kept
    // rather than overwritten.
    if (PQputCopyEnd(connection, sent ? nullptr : "istemci vazgeçti") != 1 && sent) {
        *error = lastError();
        sent = false;
    }
    bool copied = sent;
    // Every pending result is read until PQgetResult returns null, which libpq needs before the
    // connection takes its next command; only the first error is reported.
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            if (copied)
                *error =
                    QStringLiteral("Veritabanı hatası: ") + QString::fromUtf8(PQresultErrorMessage(result));
            copied = false;
        }
        PQclear(result);
    }
    return copied;
}

// Writes one line of COPY text format: fields separated by tabs, \N for null, a newline at the
// end.
void Database::appendCopyRow(QByteArray& rows, const QVariantList& values)
{
    bool first = true;
    for (const QVariant& value : values) {
        if (!first)
            rows += '\t';
        first = false;
        // For example, the values {5, QString(), QVariant()} give "5", an empty field and \N, that
        // is "5\t\t\\N\n", because an invalid QVariant is not a string.
        if (value.isNull()) {
            // A null text is an empty one here, as Query::bind has it.
            if (value.typeId() != QMetaType::QString)
                rows += "\\N";
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            rows += value.toBool() ? '1' : '0';
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rows += QByteArray::number(value.toLongLong());
            break;
        case QMetaType::Double:
            // 17 significant digits are enough to read back the same double.
            rows += QByteArray::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            // bytea in its hex form; the backslash itself escaped for COPY.
            rows += "\\\\x" + value.toByteArray().toHex();
            break;
        default:
            // Backslash, tab, newline and carriage return are escaped as COPY text requires; every
            // other byte, including multibyte UTF-8, goes through unchanged.
            for (const char c : value.toString().toUtf8()) {
                switch (c) {
                case '\\':
                    rows += "\\\\";
                    break;
                case '\t':
                    rows += "\\t";
                    break;
                case '\n':
                    rows += "\\n";
                    break;
                case '\r':
                    rows += "\\r";
                    break;
                default:
                    rows += c;
                }
            }
        }
    }
    rows += '\n';
}

// Whether the SQL is a read is fixed here and decides the retry rules in exec(); inUse is counted
// after prepare(), which has created the entry if there was none.
Query::Query(Database& db, const QString& sql) : m_db(db), m_sql(sql), m_read(isRead(sql))
{
    m_ok = prepare();
    if (ThreadConnections::Entry* entry = threadConnections().find(m_db.id()))
        ++entry->inUse;
}

// finish() releases the result but keeps the prepared statement cached for the next Query with the
// same SQL.
Query::~Query()
{
    if (m_ok)
        m_query->finish();
    if (ThreadConnections::Entry* entry = threadConnections().find(m_db.id()))
        --entry->inUse;
}

// Makes at most two attempts: the second only after the first found its connection lost while
// nothing else used it.
bool Query::prepare()
{
    for (int attempt = 0;; ++attempt) {
        QSqlDatabase connection = m_db.connection();
        // connection() has just inserted the entry if it was missing, so operator[] finds it
        // rather than creating an empty one.
        ThreadConnections::Entry& entry = threadConnections().byDatabase[m_db.id()];
        QSqlQuery*& cached = entry.statements[m_sql];
        // A cached statement is reused as it is; when an idle lost connection was replaced above,
        // drop() has already cleared its cache.
        if (cached) {
            m_query = cached;
            return true;
        }
        auto query = std::make_unique<QSqlQuery>(connection);
        query->setForwardOnly(true);
        // (Qt's driver marks the connection closed when it finds it lost.)
        const bool tried = connection.isOpen();
        // The dialect's rewritten SQL is what gets prepared, while the cache key stays the
        // unrewritten text.
        if (tried && query->prepare(m_db.dialect().statement(m_sql))) {
            cached = query.release();
            m_query = cached;
            return true;
        }
        const QSqlError error = tried ? query->lastError() : connection.lastError();
        m_error = sqlError(error);
        // Removes the null slot that operator[] created above.
        entry.statements.remove(m_sql);
        query.reset();
        if (tried && lostUnder(connection, error)) {
            entry.lost = true;
            // Preparing changes nothing: it is done again on a new connection when nothing else
            // (another statement, a transaction) depends on this one.
            if (attempt == 0 && entry.inUse == 0 && !entry.inTransaction)
                continue;
            m_error = (m_read ? kLostRead : kLostWrite) + m_error;
        }
        // A failed Query points at a thread-local empty QSqlQuery so that m_query is never null;
        // exec() returns false on m_ok before using it.
        static thread_local QSqlQuery dummy;
        m_query = &dummy;
        return false;
    }
}

// Values are also kept in m_values so that readAgain() can bind them again on a new connection;
// they are recorded even when prepare failed.
Query& Query::bind(const QVariant& value)
{
    // A null QString would be bound as SQL NULL; text values are never null here.
    const QVariant bound = value.typeId() == QMetaType::QString && value.toString().isNull()
                               ? QVariant(QStringLiteral(""))
                               : value;
    m_values.append(bound);
    if (m_ok)
        m_query->addBindValue(bound);
    return *this;
}

// Only a read that is the connection's sole user outside a transaction is retried: with two Query
// objects alive, inUse is 2 and the failure is returned with the kLostRead prefix.
bool Query::exec()
{
    if (!m_ok)
        return false;
    if (m_query->exec())
        return true;
    const QSqlError error = m_query->lastError();
    m_error = sqlError(error);
    ThreadConnections::Entry* entry = threadConnections().find(m_db.id());
    if (!entry || !lostUnder(entry->db, error))
        return false;
    entry->lost = true;
    if (m_read && entry->inUse == 1 && !entry->inTransaction)
        return readAgain();
    m_error = (m_read ? kLostRead : kLostWrite) + m_error;
    return false;
}

// drop() deletes the cached QSqlQuery that m_query points at, hence the reset. prepare() then
// opens a new connection, whose entry starts with inUse 0; setting it to 1 counts this Query, and
// the destructor brings it back to 0.
bool Query::readAgain()
{
    // Only this statement uses the connection: it goes, and the read runs once on a new one.
    auto& connections = threadConnections();
    connections.drop(m_db.id());
    m_query = nullptr;
    m_ok = prepare();
    ThreadConnections::Entry* entry = connections.find(m_db.id());
    if (entry)
        entry->inUse = 1;
    if (!m_ok) {
        m_error = kLostRead + m_error;
        return false;
    }
    for (const QVariant& value : std::as_const(m_values))
        m_query->addBindValue(value);
    if (m_query->exec())
        return true;
    m_error = kLostRead + sqlError(m_query->lastError());
    if (entry && lostUnder(entry->db, m_query->lastError()))
        entry->lost = true;
    return false;
}
// A column's type comes from `own` by name, then from columnTypeFor, then from the driver's type:
// a "TUTAR" column the driver reports as text still becomes Double, and Int and LongLong both fall
// back to Int32.
Outcome<MemTable> Query::table(const QHash<QString, FieldType>& own)
{
    if (!exec())
        return Outcome<MemTable>::failure(m_error);
    const QSqlRecord record = m_query->record();
    QList<ColumnDef> columns;
    for (int i = 0; i < record.count(); ++i) {
        FieldType fallback = FieldType::Text;
        switch (record.field(i).metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            fallback = FieldType::Int32;
            break;
        case QMetaType::Double:
            fallback = FieldType::Double;
            break;
        case QMetaType::QByteArray:
            fallback = FieldType::Bytes;
            break;
        default:
            break;
        }
        const QString name = record.fieldName(i);
        columns.append({name, own.value(name, columnTypeFor(name, fallback))});
    }
    MemTable table;
    table.setColumns(columns);
    const int n = int(columns.size());
    while (m_query->next()) {
        const int row = table.appendRow();
        for (int c = 0; c < n; ++c) {
            const QVariant v = m_query->value(c);
            // Null cells are left unset in the row.
            if (v.isNull())
                continue;
            switch (columns[c].type) {
            case FieldType::Int32:
            case FieldType::Int64:
            case FieldType::Boolean:
                table.setInt(row, c, v.toLongLong());
                break;
            case FieldType::Double:
            case FieldType::Currency:
            // Dates and times are kept as doubles, like money.
            case FieldType::DateTime:
                table.setDouble(row, c, v.toDouble());
                break;
            case FieldType::Bytes:
                table.setBytes(row, c, v.toByteArray());
                break;
            case FieldType::Text:
                table.setText(row, c, v.toString());
                break;
            }
        }
    }
    table.first();
    return table;
}

// On SQLite, one writer per Database in this process goes at a time, waiting up to 10 s to match
// the busy timeout; a thread that already has a transaction open skips the lock.
WriteTransaction::WriteTransaction(Database& db) : m_db(db)
{
    if (db.address().engine == Engine::SQLite) {
        const ThreadConnections::Entry* entry = threadConnections().find(db.id());
        // (A transaction already open on this thread fails its BEGIN below, without waiting on itself.)
        if (!entry || !entry->inTransaction) {
            m_writer = std::unique_lock(db.m_sqliteWriter, std::defer_lock);
            if (!m_writer.try_lock_for(std::chrono::seconds(10))) {
                m_error = QStringLiteral("Veritabanı hatası: database is locked");
                return;
            }
        }
    }
    // BEGIN is retried once, and only when it failed on a lost connection that nothing else was
    // using.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase connection = db.connection();
        ThreadConnections::Entry& entry = threadConnections().byDatabase[db.id()];
        if (!connection.isOpen()) {
            m_error = sqlError(connection.lastError());
            break;
        }
        QSqlQuery begin(connection);
        if (begin.exec(db.dialect().beginWrite())) {
            m_begun = true;
            // Marking the entry as in a transaction keeps connection() from replacing it until
            // commit or rollback.
            entry.inTransaction = true;
            return;
        }
        m_error = sqlError(begin.lastError());
        // Nothing was written yet: on a connection lost meanwhile it begins again on a new one.
        if (entry.inUse > 0 || entry.inTransaction || !lostUnder(connection, begin.lastError()))
            break;
        entry.lost = true;
    }
    // After a failed BEGIN the writer lock is released, so other writers are not held up.
    if (m_writer.owns_lock())
        m_writer.unlock();
}

// A transaction that began and was not committed is rolled back here, and the entry is cleared as
// no longer in a transaction.
WriteTransaction::~WriteTransaction()
{
    ThreadConnections::Entry* entry = threadConnections().find(m_db.id());
    if (!m_begun || m_done || !entry)
        return;
    entry->inTransaction = false;
    // A lost connection has no transaction left to roll back.
    if (!entry->lost) {
        QSqlQuery rollback(entry->db);
        if (!rollback.exec(QStringLiteral("ROLLBACK")) && lostUnder(entry->db, rollback.lastError()))
            entry->lost = true;
    }
}

// Returns false when the transaction never began or was already committed. After a failed COMMIT,
// m_done stays false, so the destructor rolls back and the writer lock is held until then; a lost
// COMMIT gets kLostWrite because the change may have been saved.
bool WriteTransaction::commit()
{
    if (!m_begun || m_done)
        return false;
    ThreadConnections::Entry* entry = threadConnections().find(m_db.id());
    if (!entry)
        return false;
    QSqlQuery commit(entry->db);
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        m_error = sqlError(commit.lastError());
        if (lostUnder(entry->db, commit.lastError())) {
            entry->lost = true;
            m_error = kLostWrite + m_error;
        }
        return false;
    }
    m_done = true;
    entry->inTransaction = false;
    if (m_writer.owns_lock())
        m_writer.unlock();
    return true;
}

// The table is built once, on the first call; names are matched case-sensitively, so "Tarih" and
// "TARIH" are separate entries. For example, columnTypeFor("KDV", FieldType::Text) gives Double,
// while an unlisted name such as "ADI" gets the fallback.
FieldType columnTypeFor(const QString& name, FieldType fallback)
{
    // Columns whose type the screens rely on, whatever expression produced them.
    static const QHash<QString, FieldType> known = [] {
        QHash<QString, FieldType> m;
        for (const char* n : {"TARIH", "VERILISTARIHI", "STOKHAR_HAREKETTARIHI", "STOKHAR_IRSTARIHI",
                              "SIPARISTARIHI", "Tarih", "Vade"})
            m.insert(QLatin1String(n), FieldType::DateTime);
        for (const char* n : {"MIKTAR",
                              "BIRIMFIYAT",
                              "TUTAR",
                              "INDIRIMORANI1",
                              "INDIRIMORANI2",
                              "INDIRIMORANI3",
                              "INDIRIMTUTAR",
                              "NETBIRIMFIYAT",
                              "KDV",
                              "VERGITUTARI",
                              "NETTUTAR",
                              "KURTL",
                              "KDVLITUTAR",
                              "LISTEFIYAT1",
                              "KAMPFIYAT",
                              "FIYAT",
                              "NETFIYAT",
                              "INDIRIM",
                              "KDVDAHIL",
                              "ESKIFIYAT",
                              "KALAN",
                              "ALINANSIPARIS",
                              "VERILENSIPARIS",
                              "TESLIMEDILEN",
                              "ILKFIYAT",
                              "ELDEKI",
                              "VERGI",
                              "BORC",
                              "ALACAK",
                              "BAKIYE",
                              "TLBAKIYE",
                              "SEPET",
                              "TOPLAM",
                              "TOPLAMINDIRIM",
                              "MATRAH",
                              "KDVTUTAR",
                              "Tutar",
                              "KurTL",
                              "Döviz Tutar",
                              "STOKHAR_MIKTAR",
                              "STOKHAR_TLBIRIMFIYATI",
                              "STOKHAR_TLTUTAR",
                              "STOKHAR_INDIRIM1",
                              "STOKHAR_INDIRIM2",
                              "STOKHAR_INDIRIM3",
                              "STOKHAR_TOPLAMINDIRIM",
                              "STOKHAR_TOPLAMMASRAF",
                              "STOKHAR_NETTLBIRIMFIYATI",
                              "STOKHAR_NETTLTUTAR",
                              "STOKHAR_TLVERGI",
                              "STOKHAR_KURTL",
                              "BAKIYETUTAR"})
            m.insert(QLatin1String(n), FieldType::Double);
        for (const char* n : {"CARINO",      "SIRANO",
                              "IDNO",        "STOKNO",
                              "STOK_STOKNO", "SEC",
                              "DURUM",       "Y",
                              "K",           "RESIM",
                              "TUR",         "ILERI",
                              "STOKHAR_NO",  "SIPARISNO",
                              "AKTAR",       "VERENIDNO",
                              "VERENSIRANO", "TESLIMID",
                              "KARGOID",     "BARKOD_BARKODNO",
                              "VADE",        "ALINDI",
                              "ONAYLANDI",   "GORULDU",
                              "HAZIRLANDI",  "PARCALIHAZIRLANDI",
                              "KOD",         "STOKHAR_VADE"})
            m.insert(QLatin1String(n), FieldType::Int32);
        return m;
    }();
    return known.value(name, fallback);
}

} // namespace kestrova::server
