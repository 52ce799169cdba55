#include "server/storage/Store.h"

#include "server/Money.h"
#include "server/storage/StoreSql.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kestrova::server {

using namespace sql;

// Settings ------------------------------------------------------------------------------------------

QString Store::setting(const QString& key, const QString& fallback)
{
    Query q(m_db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = ?"));
    q.bind(key);
    if (q.first() && !q.value(0).isNull())
        return q.value(0).toString();
    return fallback;
}

QByteArray Store::settingBlob(const QString& key)
{
    Query q(m_db, QStringLiteral("SELECT veri FROM ayarlar WHERE anahtar = ?"));
    q.bind(key);
    if (q.first())
        return q.value(0).toByteArray();
    return {};
}

bool Store::setSetting(const QString& key, const QString& value, QString* error)
{
    Query q(m_db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, ?)"
                                 " ON CONFLICT(anahtar) DO UPDATE SET deger = excluded.deger"));
    q.bind(key).bind(value);
    if (q.exec())
        return true;
    if (error)
        *error = q.error();
    return false;
}

// Users and machines ----------------------------------------------------------------------------------

std::optional<UserRow> Store::userByMachine(const QString& machineId)
{
    const quint64 changes = m_db.changeCount();
    Query q(m_db, kUserColumns + QStringLiteral(" JOIN bilgisayarlar b ON b.kullanici = u.sirano"
                                                " WHERE b.bilgisayarid = ?"));
    q.bind(machineId);
    if (q.first()) {
        UserRow user = readUser(q);
        m_usersByMachine.insert(machineId, user, changes);
        return user;
    }
    return std::nullopt;
}

std::optional<UserRow> Store::recentUserByMachine(const QString& machineId)
{
    // Only users found are kept: a machine registered a moment ago is known at once.
    if (auto user = m_usersByMachine.find(machineId, m_db.changeCount()))
        return user;
    return userByMachine(machineId);
}

std::optional<UserRow> Store::userBySirano(int sirano)
{
    Query q(m_db, kUserColumns + QStringLiteral(" WHERE u.sirano = ?"));
    q.bind(sirano);
    if (q.first())
        return readUser(q);
    return std::nullopt;
}

std::optional<UserRow> Store::userByName(const QString& name)
{
    Query q(m_db, kUserColumns + QStringLiteral(" WHERE u.adi = ?"));
    q.bind(name);
    if (q.first())
        return readUser(q);
    return std::nullopt;
}

Outcome<Done> Store::registerMachine(const QString& machineId, const QString& userName)
{
    const auto user = userByName(userName);
    if (!user)
        return Outcome<Done>::failure(QStringLiteral("Kullanıcı bulunamadı: ") + userName);
    Query q(m_db,
            QStringLiteral("INSERT INTO bilgisayarlar (bilgisayarid, kullanici, kayittarihi) VALUES (?, ?, ?)"
                           " ON CONFLICT(bilgisayarid) DO UPDATE SET kullanici = excluded.kullanici,"
                           " kayittarihi = excluded.kayittarihi"));
    q.bind(machineId).bind(user->sirano).bind(dateTimeToDayCount(QDateTime::currentDateTime()));
    const bool done = q.exec();
    m_db.noteChange();
    if (!done)
        return failed<Done>(q);
    return Done{};
}

Outcome<bool> Store::removeMachine(const QString& machineId)
{
    Query q(m_db, QStringLiteral("DELETE FROM bilgisayarlar WHERE bilgisayarid = ?"));
    q.bind(machineId);
    const bool done = q.exec();
    m_db.noteChange();
    if (!done)
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

QList<MachineRow> Store::machines()
{
    QList<MachineRow> rows;
    Query q(m_db,
            QStringLiteral("SELECT b.bilgisayarid, u.adi, u.musteritipi, b.kayittarihi FROM bilgisayarlar b"
                           " JOIN kullanicilar u ON u.sirano = b.kullanici ORDER BY u.adi, b.bilgisayarid"));
    if (q.exec())
        while (q.next())
            rows.append({q.value("bilgisayarid").toString(), q.value("adi").toString(),
                         q.value("musteritipi").toInt(), q.value("kayittarihi").toDouble()});
    return rows;
}

void Store::logSession(const QString& event, int user, const QString& machineId, const QString& computer,
                       const QString& address)
{
    Query q(m_db,
            QStringLiteral("INSERT INTO oturumlar (tarih, olay, kullanici, bilgisayarid, bilgisayaradi, ip)"
                           " VALUES (?,?,?,?,?,?)"));
    q.bind(dateTimeToDayCount(QDateTime::currentDateTime()))
        .bind(event)
        .bind(user)
        .bind(machineId)
        .bind(computer)
        .bind(address);
    q.exec();
}

// Accounts --------------------------------------------------------------------------------------------

std::optional<Store::Seller> Store::seller(int saticiNo)
{
    Query q(m_db, QStringLiteral("SELECT adi, telefon, mail FROM saticilar WHERE saticino = ?"));
    q.bind(saticiNo);
    if (q.first())
        return Seller{q.value("adi").toString(), q.value("telefon").toString(), q.value("mail").toString()};
    return std::nullopt;
}

std::optional<TMobilCariBilgisi> Store::accountCard(int carino)
{
    Query q(m_db,
            QStringLiteral(
                "SELECT c.il, c.fax1, COALESCE(t.mail, '') AS saticimail, COALESCE(t.adi, '') AS saticiadi,"
                " c.cariadi, c.email, c.vergidairesi,"
                " c.yetkili, c.altgrup, c.tel2, c.gsm, c.tel1, c.adres2, c.adres1, c.ulke, c.anagrup, "
                "c.carino, c.vergino,"
                " c.ozelkod, COALESCE(t.telefon, '') AS saticitelefon, c.carikod, c.fax2, c.ilce,"
                " COALESCE((SELECT SUM(borc) FROM hareketler h WHERE h.carino = c.carino), 0) AS borc,"
                " COALESCE((SELECT SUM(alacak) FROM hareketler h WHERE h.carino = c.carino), 0) AS alacak"
                " FROM cariler c LEFT JOIN saticilar t ON t.saticino = c.saticino WHERE c.carino = ?"));
    q.bind(carino);
    if (!q.first())
        return std::nullopt;
    TMobilCariBilgisi card;
    card.setSEHIR(q.value("il").toString());
    card.setFAX1(q.value("fax1").toString());
    card.setSATICIMAIL(q.value("saticimail").toString());
    card.setSATICIADI(q.value("saticiadi").toString());
    card.setCARIADI(q.value("cariadi").toString());
    card.setEMAIL(q.value("email").toString());
    card.setMAIL(q.value("email").toString());
    card.setVERGIDAIRESI(q.value("vergidairesi").toString());
    card.setYETKILI(q.value("yetkili").toString());
    card.setAltGrup(q.value("altgrup").toString());
    card.setTEL2(q.value("tel2").toString());
    card.setGSM(q.value("gsm").toString());
    card.setTEL1(q.value("tel1").toString());
    card.setADRES2(q.value("adres2").toString());
    card.setADRES1(q.value("adres1").toString());
    card.setULKE(q.value("ulke").toString());
    card.setAnaGrup(q.value("anagrup").toString());
    card.setCARINO(q.value("carino").toInt());
    card.setVERGINO(q.value("vergino").toString());
    card.setOzelKod(q.value("ozelkod").toString());
    card.setSATICITELEFON(q.value("saticitelefon").toString());
    card.setCARIKOD(q.value("carikod").toString());
    card.setFAX2(q.value("fax2").toString());
    card.setILCE(q.value("ilce").toString());
    const double borc = q.value("borc").toDouble();
    const double alacak = q.value("alacak").toDouble();
    card.setTLBORC(borc);
    card.setTLALACAK(alacak);
    card.setTLBAKIYE(borc - alacak);
    return card;
}

std::optional<Store::AccountFacts> Store::accountFacts(int carino)
{
    const quint64 changes = m_db.changeCount();
    if (auto facts = m_accounts.find(carino, changes))
        return facts;
    Query q(m_db, QStringLiteral(
                      "SELECT COALESCE(saticino, 0) AS saticino, COALESCE(indirim, 0) AS indirim FROM cariler"
                      " WHERE carino = ?"));
    q.bind(carino);
    if (!q.first())
        return std::nullopt;
    const AccountFacts facts{q.value("saticino").toInt(), q.value("indirim").toDouble()};
    m_accounts.insert(carino, facts, changes);
    return facts;
}

std::optional<int> Store::accountSeller(int carino)
{
    if (const auto facts = accountFacts(carino))
        return facts->seller;
    return std::nullopt;
}

double Store::accountDiscount(int carino)
{
    const auto facts = accountFacts(carino);
    return facts ? facts->discount : 0.0;
}

QString Store::accountName(int carino)
{
    Query q(m_db, QStringLiteral("SELECT cariadi FROM cariler WHERE carino = ?"));
    q.bind(carino);
    if (q.first())
        return q.value(0).toString();
    return {};
}

Outcome<MemTable> Store::customers(int saticiNo, const QString& foldedSearch, int filter)
{
    Query q(
        m_db,
        QStringLiteral(
            "WITH b AS (SELECT carino, SUM(borc) - SUM(alacak) AS bakiye FROM hareketler GROUP BY carino),"
            " sp AS (SELECT carino, COUNT(*) AS n FROM sepet GROUP BY carino),"
            " o AS (SELECT carino, SUM(CASE WHEN durum = 2 THEN 1 ELSE 0 END) AS a,"
            "       SUM(CASE WHEN durum = 3 THEN 1 ELSE 0 END) AS n3, SUM(CASE WHEN durum = 4 THEN 1 ELSE 0 END) AS g,"
            "       SUM(CASE WHEN durum = 6 THEN 1 ELSE 0 END) AS h, SUM(CASE WHEN durum = 5 THEN 1 ELSE 0 END) AS p"
            "       FROM siparisler GROUP BY carino)"
            " SELECT c.carino AS CARINO, c.carikod AS CARIKOD, c.cariadi AS CARIADI, COALESCE(t.adi, '') AS "
            "SATICISI,"
            " ROUND(ABS(COALESCE(b.bakiye, 0)), 2) AS TLBAKIYE,"
            " CASE WHEN COALESCE(b.bakiye, 0) > 0.004 THEN 'Borç' WHEN COALESCE(b.bakiye, 0) < -0.004 THEN "
            "'Alacak'"
            "      ELSE '' END AS DURUM,"
            " c.ozelkod AS OZELKOD, c.kod1 AS KOD1, c.kod2 AS KOD2, c.kod3 AS KOD3, c.kod4 AS KOD4, c.kod5 "
            "AS KOD5,"
            " c.tel1 AS TEL1, c.tel2 AS TEL2, c.ilce AS ILCE, c.il AS IL, c.gsm AS GSM,"
            " CAST(COALESCE(sp.n, 0) AS DOUBLE PRECISION) AS SEPET, c.yetkili AS YETKILI, c.indirim AS INDIRIM, c.vade "
            "AS VADE,"
            " c.vadekontrolgun AS VADEKONTROLGUN, c.vadekontrolay AS VADEKONTROLAY, c.vergidairesi AS "
            "VERGIDAIRESI,"
            " c.vergino AS VERGINO, c.adres1 AS ADRES1, c.adres2 AS ADRES2, c.anagrup AS ANAGRUP,"
            " c.altgrup AS ALTGRUP, c.fax1 AS FAX1, c.fax2 AS FAX2, c.email AS EMAIL,"
            " COALESCE(o.a, 0) AS ALINDI, COALESCE(o.n3, 0) AS ONAYLANDI, COALESCE(o.g, 0) AS GORULDU,"
            " COALESCE(o.h, 0) AS HAZIRLANDI, COALESCE(o.p, 0) AS PARCALIHAZIRLANDI"
            " FROM cariler c LEFT JOIN saticilar t ON t.saticino = c.saticino LEFT JOIN b ON b.carino = "
            "c.carino"
            " LEFT JOIN sp ON sp.carino = c.carino LEFT JOIN o ON o.carino = c.carino"
            " WHERE (? = 0 OR c.saticino = ?) AND c.aranan LIKE ? ESCAPE '\\'"
            " AND (? = -1 OR (? = 1 AND COALESCE(sp.n, 0) > 0)"
            "      OR EXISTS (SELECT 1 FROM siparisler x WHERE x.carino = c.carino AND x.durum = ?))"
            " ORDER BY c.cariadi"));
    q.bind(saticiNo).bind(saticiNo).bind(likePattern(foldedSearch)).bind(filter).bind(filter).bind(filter);
    // DURUM is the balance direction here ("Borç", "Alacak"), not the stock status number.
    return q.table({{QStringLiteral("DURUM"), FieldType::Text}});
}

int Store::customersWithBasket(int saticiNo)
{
    Query q(m_db, QStringLiteral(
                      "SELECT COUNT(DISTINCT s.carino) FROM sepet s JOIN cariler c ON c.carino = s.carino"
                      " WHERE ? = 0 OR c.saticino = ?"));
    q.bind(saticiNo).bind(saticiNo);
    return q.first() ? q.value(0).toInt() : 0;
}

TTusSonuclari Store::orderStatusCounts(int saticiNo, int carino)
{
    TTusSonuclari counts;
    Query q(m_db,
            QStringLiteral(
                "SELECT COALESCE(SUM(CASE WHEN o.durum = 2 THEN 1 ELSE 0 END), 0) AS alindi,"
                " COALESCE(SUM(CASE WHEN o.durum = 3 THEN 1 ELSE 0 END), 0) AS onaylandi,"
                " COALESCE(SUM(CASE WHEN o.durum = 5 THEN 1 ELSE 0 END), 0) AS parcali,"
                " COALESCE(SUM(CASE WHEN o.durum = 7 THEN 1 ELSE 0 END), 0) AS sevk,"
                " COALESCE(SUM(CASE WHEN o.durum = 6 THEN 1 ELSE 0 END), 0) AS hazir,"
                " COALESCE(SUM(CASE WHEN o.durum = 4 THEN 1 ELSE 0 END), 0) AS goruldu"
                " FROM siparisler o JOIN cariler c ON c.carino = o.carino WHERE (? = 0 OR c.saticino = ?)"
                " AND (? = 0 OR o.carino = ?)"));
    q.bind(saticiNo).bind(saticiNo).bind(carino).bind(carino);
    if (q.first()) {
        counts.setAlindi(q.value("alindi").toInt());
        counts.setOnaylandi(q.value("onaylandi").toInt());
        counts.setParcaliHazirlandi(q.value("parcali").toInt());
        counts.setSevkEdildi(q.value("sevk").toInt());
        counts.setHazirlandi(q.value("hazir").toInt());
        counts.setGoruldu(q.value("goruldu").toInt());
    }
    return counts;
}

} // namespace kestrova::server
