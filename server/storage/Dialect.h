#pragma once

// Where the two database engines differ: the address that names a database, the driver, the
// types of the schema, transactions and row locks, and the few expressions written differently.
// Every other statement of server/storage/ is written once, in the SQL both engines understand.

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrova::server {

enum class Engine : quint8 { SQLite, PostgreSQL };

// What `--db` names: an SQLite file, or a PostgreSQL database as
// postgresql://user[:password]@host[:port]/name.
struct DatabaseAddress
{
    Engine engine = Engine::SQLite;
    QString path; // SQLite
    QString host, user, password, name;
    int port = 5432;

    // nullopt with the reason for an address of another kind or a malformed one.
    static std::optional<DatabaseAddress> parse(const QString& text, QString* error);
    // As it is shown in messages: the password left out.
    QString display() const;
};

class Dialect
{
public:
    static const Dialect& of(Engine engine);

    Engine engine() const { return m_engine; }
    QString driver() const;
    // Starts a transaction that writes: SQLite takes the write lock at once, so that two writers
    // never meet halfway; PostgreSQL locks rows as they are touched (see forUpdate).
    QString beginWrite() const;
    // Appended to a SELECT inside a write transaction to lock the rows it reads until the end of the
    // transaction (SQLite has one writer at a time already).
    QString forUpdate() const;
    // A schema statement written for SQLite, in this engine's types: double precision for REAL,
    // bytea for BLOB, byte-order text (as SQLite compares), identity columns for AUTOINCREMENT.
    QString schemaStatement(const QString& sqlite) const;
    // Statements that must run before the schema (functions the queries use).
    QStringList schemaPrelude() const;
    // A statement as this engine reads it: PostgreSQL folds unquoted names to lower case, so the
    // upper-case column names the client expects are quoted.
    QString statement(const QString& sql) const;
    // "HH:MM" of a day count column (days since 1899-12-30, the fraction the time of day).
    QString timeOfDay(const QString& dayCount) const;

private:
    explicit Dialect(Engine engine) : m_engine(engine) {}
    Engine m_engine;
};

} // namespace kestrova::server
