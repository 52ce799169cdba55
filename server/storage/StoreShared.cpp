/*
 * Store methods for the sessions kept in dsoturumlar, the rate-limit counters in sayaclar and the
 * check of handed-out receipt tokens. openSession inserts a session, first making room when the
 * table is at capacity. touchSession ends sessions unused past their lifetime and refreshes
 * sonkullanim, and setSessionUser later attaches a machine and user to the row. Counters are
 * bumped by countEvent inside a sliding start time, read by eventCount, and cleared by prefix once
 * ended.
 */
#include "server/storage/Store.h"
#include "server/storage/StoreSql.h"

namespace kestrova::server {

using namespace sql;

// Sessions ------------------------------------------------------------------------------------------

Outcome<Done> Store::openSession(const QByteArray& id, qint64 now, qint64 lifetime, qsizetype capacity)
{
    // At capacity, rows unused for longer than lifetime go first. Then, while still full, sessions
    // without a machine id go oldest acilis first, and then any session least recently used first.
    // Each pass deletes just enough to leave room for one: capacity 100 with 103 rows left gives
    // over = 4, so 99 stay and the insert brings 100.
    const qsizetype kept = sessionCount();
    if (kept >= capacity) {
        Query expired(m_db, QStringLiteral("DELETE FROM dsoturumlar WHERE sonkullanim < ?"));
        expired.bind(now - lifetime);
        if (!expired.exec())
            return failed<Done>(expired);
        // The order strings are fixed text pasted into the statement; only the count is bound.
        // Each pass recounts, so the second runs only when the first could not free enough.
        for (const char* order : {"bilgisayarid = '' ORDER BY acilis", "1 = 1 ORDER BY sonkullanim"}) {
            const qsizetype over = sessionCount() - capacity + 1;
            if (over <= 0)
                break;
            Query drop(m_db, QStringLiteral("DELETE FROM dsoturumlar WHERE kimlik IN (SELECT kimlik FROM"
                                            " dsoturumlar WHERE %1 LIMIT ?)")
                                 .arg(QLatin1String(order)));
            drop.bind(qint64(over));
            if (!drop.exec())
                return failed<Done>(drop);
        }
    }
    Query q(m_db, QStringLiteral("INSERT INTO dsoturumlar (kimlik, acilis, sonkullanim) VALUES (?, ?, ?)"));
    // acilis and sonkullanim both start at now. bilgisayarid and kullanici are not set here;
    // setSessionUser fills them.
    q.bind(QString::fromLatin1(id)).bind(now).bind(now);
    if (!q.exec())
        return failed<Done>(q);
    return Done{};
}

// Answers nothing for an unknown session and for one past its lifetime; the latter is also
// deleted, and that delete's outcome is not checked.
Outcome<std::optional<Store::SessionRow>> Store::touchSession(const QByteArray& id, qint64 now,
                                                              qint64 lifetime)
{
    using Result = Outcome<std::optional<SessionRow>>;
    SessionRow row;
    qint64 lastUse = 0;
    {
        // Ended before the writes below: a read still open keeps its snapshot, and SQLite refuses
        // at once to write from a snapshot that another connection's commit has made old.
        Query q(m_db,
                QStringLiteral("SELECT bilgisayarid, kullanici, sonkullanim FROM dsoturumlar WHERE kimlik = ?"));
        q.bind(QString::fromLatin1(id));
        if (!q.exec())
            return failed<std::optional<SessionRow>>(q);
        if (!q.next())
            return Result(std::nullopt);
        row = SessionRow{q.value("bilgisayarid").toString(), q.value("kullanici").toInt()};
        lastUse = q.value("sonkullanim").toLongLong();
    }
    // With lifetime 3600 and last use at 1000, a call at 4700 is 3700 late and ends the session.
    if (now - lastUse > lifetime) {
        closeSession(id);
        return Result(std::nullopt);
    }
    // The time of use is written now and then, not on every call: a session lives its lifetime
    // give or take a twentieth.
    if (now - lastUse > lifetime / 20) {
        // With lifetime 3600 the step is 180: a call at 1100 after a use at 1000 writes nothing, a
        // call at 1200 writes 1200.
        Query used(m_db, QStringLiteral("UPDATE dsoturumlar SET sonkullanim = ? WHERE kimlik = ?"));
        used.bind(now).bind(QString::fromLatin1(id));
        if (!used.exec())
            return failed<std::optional<SessionRow>>(used);
    }
    return Result(row);
}

// acilis is reset to now only when the new machine id is empty. openSession's first eviction pass
// drops such sessions oldest acilis first, so this moves the session to the back of that order.
Outcome<Done> Store::setSessionUser(const QByteArray& id, const SessionRow& row, qint64 now)
{
    Query q(m_db, QStringLiteral("UPDATE dsoturumlar SET bilgisayarid = ?, kullanici = ?,"
                                 " acilis = CASE WHEN ? = '' THEN ? ELSE acilis END WHERE kimlik = ?"));
    q.bind(row.machineId).bind(row.sirano).bind(row.machineId).bind(now).bind(QString::fromLatin1(id));
    if (!q.exec())
        return failed<Done>(q);
    return Done{};
}

// False when no session had that id.
Outcome<bool> Store::closeSession(const QByteArray& id)
{
    Query q(m_db, QStringLiteral("DELETE FROM dsoturumlar WHERE kimlik = ?"));
    q.bind(QString::fromLatin1(id));
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

Outcome<Done> Store::forgetSessions()
{
    Query q(m_db, QStringLiteral("DELETE FROM dsoturumlar"));
    if (!q.exec())
        return failed<Done>(q);
    return Done{};
}

// Counted fresh on each call; 0 when the query yields no row.
qsizetype Store::sessionCount()
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM dsoturumlar"));
    return q.first() ? q.value(0).toLongLong() : 0;
}

// Counters of the rate limits ---------------------------------------------------------------------------

int Store::countEvent(const QString& key, qint64 now, qint64 window)
{
    // Every expression of the update reads the row as it was.
    Query q(m_db, QStringLiteral("INSERT INTO sayaclar (anahtar, pencere, sayi) VALUES (?, ?, 1)"
                                 " ON CONFLICT (anahtar) DO UPDATE SET"
                                 " sayi = CASE WHEN sayaclar.pencere < ? THEN 1 ELSE sayaclar.sayi + 1 END,"
                                 " pencere = CASE WHEN sayaclar.pencere < ? THEN excluded.pencere"
                                 " ELSE sayaclar.pencere END RETURNING sayi"));
    // Binds, in order: the key, now as the start of a fresh window, and now - window twice for the
    // two CASEs. With window 60 and pencere 100, a call at 150 compares 100 with 90 and adds one.
    // A call at 170 compares 100 with 110, so sayi restarts at 1 and pencere becomes 170. -1 means
    // no row came back.
    q.bind(key).bind(now).bind(now - window).bind(now - window);
    return q.first() ? q.value(0).toInt() : -1;
}

int Store::eventCount(const QString& key, qint64 now, qint64 window)
{
    // Reads without counting: 0 when the key is unknown or its window ended before now - window.
    Query q(m_db, QStringLiteral("SELECT sayi FROM sayaclar WHERE anahtar = ? AND pencere >= ?"));
    q.bind(key).bind(now - window);
    return q.first() ? q.value(0).toInt() : 0;
}

// Only ended counters whose key starts with the prefix are removed. The outcome of the delete is
// not checked.
void Store::dropEndedCounts(const QString& prefix, qint64 now, qint64 window)
{
    Query q(m_db, QStringLiteral("DELETE FROM sayaclar WHERE anahtar LIKE ? ESCAPE '\\' AND pencere < ?"));
    QString pattern = likePattern(prefix);
    // likePattern wraps the escaped text in % on both sides; dropping the first leaves a match
    // from the start, e.g. login_ becomes login\_%.
    pattern.remove(0, 1); // a prefix: no wildcard in front
    q.bind(pattern).bind(now - window);
    q.exec();
}

// Receipt tokens ----------------------------------------------------------------------------------------

bool Store::receiptHandedTo(const QString& token, const QByteArray& session, qint64 now)
{
    // True only when the token was handed to this very session and its bitis is still later than
    // now.
    Query q(m_db, QStringLiteral("SELECT 1 FROM makbuzteslimleri WHERE belirtec = ? AND oturum = ? AND bitis > ?"));
    q.bind(token).bind(QString::fromLatin1(session)).bind(now);
    return q.first();
}

} // namespace kestrova::server
