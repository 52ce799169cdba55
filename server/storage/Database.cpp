#include "server/storage/Database.h"

#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <memory>

namespace kestrova::server {

std::atomic<quint64> Database::s_nextId{1};

namespace {

// The connections and prepared statements of one thread, dropped when the thread ends.
struct ThreadConnections
{
    struct Entry
    {
        QString name;
        QSqlDatabase db; // kept here: looking a connection up by name takes a global lock
        QHash<QString, QSqlQuery*> statements;
    };
    QHash<quint64, Entry> byDatabase;

    void drop(quint64 id)
    {
        auto it = byDatabase.find(id);
        if (it == byDatabase.end())
            return;
        qDeleteAll(it->statements);
        it->db = QSqlDatabase();
        const QString name = it->name;
        byDatabase.erase(it);
        QSqlDatabase::removeDatabase(name);
    }
    ~ThreadConnections()
    {
        const auto ids = byDatabase.keys();
        for (quint64 id : ids)
            drop(id);
    }
};

ThreadConnections& threadConnections()
{
    thread_local ThreadConnections connections;
    return connections;
}

QString sqlError(const QSqlError& error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return QStringLiteral("Veritabanı hatası: ") + text;
}

} // namespace

Database::Database(DatabaseAddress address)
    : m_address(std::move(address)), m_dialect(&Dialect::of(m_address.engine)), m_id(s_nextId++)
{
}

Database::Database(QString path) : Database(DatabaseAddress{Engine::SQLite, std::move(path)})
{
}

Database::~Database()
{
    threadConnections().drop(m_id);
}

QSqlDatabase Database::connection()
{
    auto& connections = threadConnections();
    auto it = connections.byDatabase.find(m_id);
    if (it != connections.byDatabase.end())
        return it->db;
    const QString name = QStringLiteral("kestrova-%1-%2")
                             .arg(m_id)
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driver(), name);
    if (m_address.engine == Engine::SQLite) {
        db.setDatabaseName(m_address.path);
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
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (db.open()) {
            QSqlQuery setup(db);
            // "IF NOT EXISTS" of a schema already there is not worth a notice in the server's log.
            setup.exec(QStringLiteral("SET client_min_messages = warning"));
        }
    }
    connections.byDatabase.insert(m_id, {name, db, {}});
    return db;
}

bool Database::open(QString* error)
{
    QSqlDatabase db = connection();
    if (db.isOpen())
        return true;
    if (error)
        *error = sqlError(db.lastError());
    return false;
}

Query::Query(Database& db, const QString& sql)
{
    QSqlDatabase connection = db.connection();
    auto& entry = threadConnections().byDatabase[db.id()];
    QSqlQuery*& cached = entry.statements[sql];
    if (!cached) {
        auto query = std::make_unique<QSqlQuery>(connection);
        query->setForwardOnly(true);
        if (!connection.isOpen() || !query->prepare(db.dialect().statement(sql))) {
            m_error = sqlError(connection.isOpen() ? query->lastError() : connection.lastError());
            m_ok = false;
            entry.statements.remove(sql);
            m_query = nullptr;
            static thread_local QSqlQuery dummy;
            m_query = &dummy;
            return;
        }
        cached = query.release();
    }
    m_query = cached;
}

Query::~Query()
{
    if (m_ok)
        m_query->finish();
}

Query& Query::bind(const QVariant& value)
{
    // A null QString would be bound as SQL NULL; text values are never null here.
    if (m_ok)
        m_query->addBindValue(value.typeId() == QMetaType::QString && value.toString().isNull()
                                  ? QVariant(QStringLiteral(""))
                                  : value);
    return *this;
}

bool Query::exec()
{
    if (!m_ok)
        return false;
    if (!m_query->exec()) {
        m_error = sqlError(m_query->lastError());
        return false;
    }
    return true;
}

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

WriteTransaction::WriteTransaction(Database& db) : m_db(db)
{
    QSqlQuery begin(db.connection());
    if (begin.exec(db.dialect().beginWrite()))
        m_begun = true;
    else
        m_error = sqlError(begin.lastError());
}

WriteTransaction::~WriteTransaction()
{
    if (m_begun && !m_done) {
        QSqlQuery rollback(m_db.connection());
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
}

bool WriteTransaction::commit()
{
    if (!m_begun || m_done)
        return false;
    QSqlQuery commit(m_db.connection());
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        m_error = sqlError(commit.lastError());
        return false;
    }
    m_done = true;
    return true;
}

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
