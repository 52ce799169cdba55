/*
 * Reads an account's documents and records its card payments. The statement, opening totals,
 * invoice lines and totals, collections and report rows are each one SELECT returned as a table,
 * and the ...Account lookups give the account that a document, line or receipt belongs to.
 * recordCardPayment is the only write of several statements. In one transaction it can lock the
 * account and check the limit through cardPaymentsSince, then inserts a collection movement, its
 * sanalpos receipt and a random token, and can add the token's hand-out to a session.
 * receiptByToken and receipt later find that row, and cacheReceiptPdf stores its PDF once.
 */
#include "server/Money.h"
#include "server/storage/Store.h"
#include "server/storage/StoreSql.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kestrova::server {

using namespace sql;

// Statement and documents --------------------------------------------------------------------------------

Outcome<MemTable> Store::statement(int carino, double from, double to)
{
    Query q(m_db, QStringLiteral("SELECT h.carino AS CARINO, h.tarih AS TARIH, h.turadi AS TURADI, h.evrak "
                                 "AS EVRAK, h.borc AS BORC,"
                                 " h.alacak AS ALACAK, h.kur AS KUR, 0.0 AS BAKIYE, ' ' AS D, h.idno AS "
                                 "IDNO, h.aciklama AS ACIKLAMA"
                                 " FROM hareketler h WHERE h.carino = ? AND h.tarih >= ? AND h.tarih < ? "
                                 "ORDER BY h.tarih, h.idno"));
    // The range is half-open, from included and to excluded, so periods [a, b) and [b, c) never
    // show a movement twice; ordering by idno after tarih keeps movements of the same day in a
    // fixed order.
    q.bind(carino).bind(from).bind(to);
    return q.table();
}

Outcome<MemTable> Store::openingTotals(int carino, double before)
{
    // Covers everything before `before`, so with statement(carino, before, to) the opening totals
    // plus the listed lines account for every movement up to `to`; COALESCE turns an account with
    // no earlier movements into 0 and 0, not NULL.
    Query q(m_db, QStringLiteral("SELECT ROUND(COALESCE(SUM(borc), 0), 2) AS BORC,"
                                 " ROUND(COALESCE(SUM(alacak), 0), 2) AS ALACAK"
                                 " FROM hareketler WHERE carino = ? AND tarih < ?"));
    q.bind(carino).bind(before);
    return q.table();
}

Outcome<MemTable> Store::invoiceLines(int carino, int idno)
{
    // The LEFT JOIN to stoklar keeps invoice lines whose stock row is gone, with NULL stock
    // columns, while the inner join to cariler and the carino filter give no rows for a movement
    // of another account; IRSALIYEEVRAKNO replaces the first three characters of evrak, so
    // "FAT123" becomes "IRS123".
    Query q(m_db,
            QStringLiteral(
                "SELECT s.oemno AS OEMNO, s.adi AS STOKADI, s.finishkod AS FINISHKOD, s.marka AS MARKA, "
                "s.model AS MODEL,"
                " s.anagrup AS ANAGRUP, s.birim AS BIRIM, f.miktar AS STOKHAR_MIKTAR, f.birimfiyat AS "
                "STOKHAR_TLBIRIMFIYATI,"
                " f.tutar AS STOKHAR_TLTUTAR, f.indirim1 AS STOKHAR_INDIRIM1, f.indirim2 AS "
                "STOKHAR_INDIRIM2, f.kdv AS KDV,"
                " f.toplamindirim AS STOKHAR_TOPLAMINDIRIM, 0.0 AS STOKHAR_TOPLAMMASRAF,"
                " f.netbirimfiyat AS STOKHAR_NETTLBIRIMFIYATI, f.nettutar AS STOKHAR_NETTLTUTAR, s.ozelkod "
                "AS OZELKOD,"
                " s.barkod AS BARKOD, h.tarih AS STOKHAR_HAREKETTARIHI, h.turadi AS STOKHAR_HAREKETTIPI2, "
                "h.evrak AS EVRAKNO,"
                " f.vergi AS STOKHAR_TLVERGI, 0.0 AS STOKHAR_INDIRIM3, 0.0 AS STOKHAR_INDIRIM4, 0.0 AS "
                "STOKHAR_INDIRIM5,"
                " 0.0 AS STOKHAR_INDIRIM6, 0.0 AS STOKHAR_INDIRIM7, 0.0 AS STOKHAR_INDIRIM8,"
                " f.birimfiyat AS STOKHAR_DOVIZBIRIMFIYATI, f.vergi AS STOKHAR_DOVIZVERGI, f.tutar AS "
                "STOKHAR_DOVIZTUTAR,"
                " 'IRS' || substr(h.evrak, 4) AS IRSALIYEEVRAKNO, h.tarih AS STOKHAR_IRSTARIHI, '' AS "
                "STOKHAR_PARTI,"
                " '' AS STOKHAR_BEDEN, '' AS STOKHAR_RENK, '' AS SATIRACIKLMASI, 0.0 AS STOKHAR_MASRAF1,"
                " 0.0 AS STOKHAR_MASRAF2, f.toplamindirim AS STOKHAR_DOVIZTOPLAMINDIRIM, 0.0 AS "
                "STOKHAR_DOVIZTOPLAMMASRAF,"
                " ") + m_db.dialect().timeOfDay(QStringLiteral("h.tarih")) + QStringLiteral(" AS STOKHAR_SAAT,"
                " f.netbirimfiyat AS STOKHAR_NETDOVIZBIRIMFIYATI, f.nettutar AS STOKHAR_NETDOVIZTUTAR,"
                " 1.0 AS STOKHAR_KURTL, h.vade AS STOKHAR_VADE, 0 AS SIPARISTIPI, '' AS SIPARISEVRAKNO,"
                " h.tarih AS SIPARISTARIHI, 0 AS IRSALIYETIPINO, 'Satış İrsaliyesi' AS IRSALIYETIP2, "
                "c.carikod AS STOKCARIKOD,"
                " 1 AS SUBE_NO, h.carino AS STOKHAR_CARINO, 'TL' AS KUR_KURSIMGE, h.satici AS SATICIADI,"
                " s.ureticikodu AS URETICIKODU, s.dpkod AS DPKOD, '' AS ENADI, s.pkod AS PKOD, h.evrak AS "
                "BELGENO,"
                " h.idno AS IDNO"
                " FROM faturasatirlari f JOIN hareketler h ON h.idno = f.idno JOIN cariler c ON c.carino = "
                "h.carino"
                " LEFT JOIN stoklar s ON s.stokno = f.stokno WHERE h.carino = ? AND h.idno = ? ORDER BY "
                "f.sirano"));
    q.bind(carino).bind(idno);
    return q.table();
}

Outcome<MemTable> Store::invoiceTotals(int idno)
{
    // KDVDAHIL rounds the sum of the unrounded totals, so it can differ by a cent from MATRAH plus
    // KDVTUTAR: net 10.004 and tax 1.004 give 10.00 and 1.00, but 11.008 rounds to 11.01.
    Query q(
        m_db,
        QStringLiteral(
            "SELECT ROUND(COALESCE(SUM(tutar), 0), 2) AS TOPLAM, ROUND(COALESCE(SUM(toplamindirim), 0), 2) "
            "AS TOPLAMINDIRIM,"
            " ROUND(COALESCE(SUM(nettutar), 0), 2) AS MATRAH, ROUND(COALESCE(SUM(vergi), 0), 2) AS KDVTUTAR,"
            " ROUND(COALESCE(SUM(nettutar), 0) + COALESCE(SUM(vergi), 0), 2) AS KDVDAHIL"
            " FROM faturasatirlari WHERE idno = ?"));
    q.bind(idno);
    return q.table();
}

Outcome<MemTable> Store::collection(int idno)
{
    // Only Tahsilat and Tediye movements come back, so another kind of idno gives an empty table.
    // Tutar is alacak when it is positive and borc otherwise. Ref is "SP" and the receipt number
    // (sirano 42 gives "SP42"), and since 'SP' || NULL is NULL in SQL, COALESCE turns a movement
    // with no sanalpos row into an empty text.
    Query q(
        m_db,
        QStringLiteral(
            "SELECT h.tarih AS \"Tarih\", h.turadi AS \"Türü\", h.cins AS \"Cins\", h.vadetarihi AS \"Vade\","
            " CASE WHEN h.alacak > 0 THEN h.alacak ELSE h.borc END AS \"Tutar\", h.aciklama AS \"Açıklama\","
            " h.evrak AS \"EvrakNo\", h.kur AS \"Kur\", 1.0 AS \"KurTL\","
            " CASE WHEN h.alacak > 0 THEN h.alacak ELSE h.borc END AS \"Döviz Tutar\","
            " COALESCE('SP' || p.sirano, '') AS \"Ref\", ") + m_db.dialect().timeOfDay(QStringLiteral("h.tarih")) +
            QStringLiteral(" AS \"Saat\""
            " FROM hareketler h LEFT JOIN sanalpos p ON p.idno = h.idno"
            " WHERE h.idno = ? AND h.turadi IN ('Tahsilat', 'Tediye')"));
    q.bind(idno);
    return q.table();
}

int Store::receiptNumber(int idno)
{
    Query q(m_db, QStringLiteral("SELECT sirano FROM sanalpos WHERE idno = ?"));
    q.bind(idno);
    // 0 when the movement has no receipt.
    return q.first() ? q.value(0).toInt() : 0;
}

std::optional<Store::Receipt> Store::receipt(int sirano)
{
    // Both joins are inner, so a receipt whose movement or account row is missing gives nullopt as
    // well; pdf stays empty until cacheReceiptPdf has stored one.
    Query q(m_db,
            QStringLiteral("SELECT p.sirano, h.carino, c.cariadi, p.kartsahibi, p.kartson4, h.evrak, p.tutar,"
                           " p.tarih, p.pdf FROM sanalpos p JOIN hareketler h ON h.idno = p.idno"
                           " JOIN cariler c ON c.carino = h.carino WHERE p.sirano = ?"));
    q.bind(sirano);
    if (!q.first())
        return std::nullopt;
    Receipt r;
    r.sirano = q.value("sirano").toInt();
    r.carino = q.value("carino").toInt();
    r.cariAdi = q.value("cariadi").toString();
    r.kartSahibi = q.value("kartsahibi").toString();
    r.kartSon4 = q.value("kartson4").toString();
    r.evrak = q.value("evrak").toString();
    r.tutar = q.value("tutar").toDouble();
    r.tarih = q.value("tarih").toDouble();
    r.pdf = q.value("pdf").toByteArray();
    return r;
}

void Store::cacheReceiptPdf(int sirano, const QByteArray& pdf)
{
    // The IS NULL condition keeps the first PDF stored: once one is set, later calls for the same
    // receipt change nothing.
    Query q(m_db, QStringLiteral("UPDATE sanalpos SET pdf = ? WHERE sirano = ? AND pdf IS NULL"));
    q.bind(pdf).bind(sirano);
    q.exec();
}

Outcome<Store::CardPayment> Store::recordCardPayment(int carino, double amount, const QString& holder,
                                                     const QString& last4, double dayCount,
                                                     const CardPaymentLimit* limit, const ReceiptHandOut* handOut)
{
    using Result = Outcome<CardPayment>;
    // Every step below returns before commit on failure, so the movement, receipt, token and
    // hand-out are committed together or not at all.
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Result::failure(tx.error());
    if (limit) {
        // The account row is read with the dialect's row lock before the totals are counted, so
        // the count and sum below include every payment committed by a process that held the lock
        // first.
        Query account(m_db, QStringLiteral("SELECT carino FROM cariler WHERE carino = ?") +
                                m_db.dialect().forUpdate());
        account.bind(carino);
        if (!account.exec())
            return failed<CardPayment>(account);
        const CardPaymentsTotal taken = cardPaymentsSince(carino, limit->since);
        // A payment is refused once the count already taken reaches limit->count, or when the sum
        // would pass limit->amount by more than 0.005: with a limit of 1000 and 600 taken, 400.004
        // passes (1000.004) and 400.01 is refused. Nothing has been inserted yet, so the refusal
        // writes nothing.
        if (taken.count >= limit->count || taken.amount + amount > limit->amount + 0.005) {
            CardPayment refused;
            refused.overLimit = true;
            return refused;
        }
    }
    // The movement is a credit (borc 0, alacak the amount) dated dayCount, with dayCount also used
    // as its due date; RETURNING gives the new idno that the receipt row points to.
    Query move(
        m_db,
        QStringLiteral(
            "INSERT INTO hareketler (carino, tarih, turadi, evrak, borc, alacak, aciklama, cins, vadetarihi)"
            " VALUES (?, ?, 'Tahsilat', ?, 0, ?, 'Sanal Pos tahsilatı', 'Sanal Pos', ?) RETURNING idno"));
    // The document number is "SPOS", the UTC time to the second and a random 0 to 999 without
    // padding, so 7 is appended as "7", not "007".
    const QString document = QStringLiteral("SPOS") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) +
                             QString::number(QRandomGenerator::global()->bounded(1000));
    move.bind(carino).bind(dayCount).bind(document).bind(amount).bind(dayCount);
    const auto moved = returned(move);
    if (!moved)
        return failed<CardPayment>(move);
    const int idno = moved->toInt();
    Query receipt(
        m_db,
        QStringLiteral("INSERT INTO sanalpos (idno, kartsahibi, kartson4, tutar, tarih) VALUES (?,?,?,?,?)"
                       " RETURNING sirano"));
    receipt.bind(idno).bind(holder).bind(last4).bind(amount).bind(dayCount);
    const auto recorded = returned(receipt);
    if (!recorded)
        return failed<CardPayment>(receipt);
    CardPayment paid;
    paid.sirano = recorded->toInt();
    // 16 bytes from the system generator are hex-encoded into a 32-character token, stored against
    // the receipt so that receiptByToken can find it later.
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    paid.token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    Query token(m_db, QStringLiteral("INSERT INTO makbuzbelirtecleri (belirtec, sirano) VALUES (?, ?)"));
    token.bind(paid.token).bind(paid.sirano);
    if (!token.exec())
        return failed<CardPayment>(token);
    if (handOut) {
        Query handed(m_db, QStringLiteral("INSERT INTO makbuzteslimleri (belirtec, oturum, bitis) VALUES (?, ?, ?)"));
        // The session id bytes are stored as Latin-1 text, and `until` is the hand-out's end in
        // milliseconds, as receiptHandedTo compares it.
        handed.bind(paid.token).bind(QString::fromLatin1(handOut->session)).bind(handOut->until);
        if (!handed.exec())
            return failed<CardPayment>(handed);
    }
    if (!tx.commit())
        return Result::failure(tx.error());
    return paid;
}

int Store::receiptByToken(const QString& token)
{
    // 0 when no receipt has that token.
    Query q(m_db, QStringLiteral("SELECT sirano FROM makbuzbelirtecleri WHERE belirtec = ?"));
    q.bind(token);
    return q.first() ? q.value(0).toInt() : 0;
}

Store::CardPaymentsTotal Store::cardPaymentsSince(int carino, double dayCount)
{
    // Joined through hareketler because the account is kept on the movement, not on the sanalpos
    // row; called from recordCardPayment it runs inside that transaction, after the account lock.
    // The result is zero count and zero sum when first() yields no row.
    Query q(m_db,
            QStringLiteral("SELECT COUNT(*), COALESCE(SUM(p.tutar), 0) FROM sanalpos p"
                           " JOIN hareketler h ON h.idno = p.idno WHERE h.carino = ? AND p.tarih >= ?"));
    q.bind(carino).bind(dayCount);
    CardPaymentsTotal total;
    if (q.first()) {
        total.count = q.value(0).toInt();
        total.amount = q.value(1).toDouble();
    }
    return total;
}

std::optional<int> Store::orderAccount(int idno)
{
    return oneInt(m_db, QStringLiteral("SELECT carino FROM siparisler WHERE idno = ?"), idno);
}

std::optional<int> Store::movementAccount(int idno)
{
    return oneInt(m_db, QStringLiteral("SELECT carino FROM hareketler WHERE idno = ?"), idno);
}

std::optional<int> Store::basketLineAccount(int sirano)
{
    return oneInt(m_db, QStringLiteral("SELECT carino FROM sepet WHERE sirano = ?"), sirano);
}

std::optional<int> Store::orderLineAccount(int stokharNo)
{
    // An order line has no account of its own, so it is found through its order.
    return oneInt(
        m_db,
        QStringLiteral("SELECT o.carino FROM siparissatirlari l JOIN siparisler o ON o.idno = l.idno"
                       " WHERE l.stokhar_no = ?"),
        stokharNo);
}

std::optional<int> Store::receiptAccount(int sirano)
{
    // A receipt's account comes from its movement, as in receipt().
    return oneInt(m_db,
                  QStringLiteral("SELECT h.carino FROM sanalpos p JOIN hareketler h ON h.idno = p.idno"
                                 " WHERE p.sirano = ?"),
                  sirano);
}

Outcome<MemTable> Store::summaryRows(int carino, int saticiNo, double upTo)
{
    // A zero carino or saticiNo switches its filter off, which is why each is bound twice. The
    // date test sits in the LEFT JOIN's ON clause, so accounts with no movements before upTo still
    // appear with 0 totals. BAKIYE is borc minus alacak: 150 and 100 give 50.
    Query q(
        m_db,
        QStringLiteral(
            "SELECT c.carikod AS CARIKOD, c.cariadi AS CARIADI, ROUND(COALESCE(SUM(h.borc), 0), 2) AS BORC,"
            " ROUND(COALESCE(SUM(h.alacak), 0), 2) AS ALACAK,"
            " ROUND(COALESCE(SUM(h.borc), 0) - COALESCE(SUM(h.alacak), 0), 2) AS BAKIYE, c.vade AS VADE"
            " FROM cariler c LEFT JOIN hareketler h ON h.carino = c.carino AND h.tarih < ?"
            " WHERE (? = 0 OR c.carino = ?) AND (? = 0 OR c.saticino = ?)"
            " GROUP BY c.carino ORDER BY c.cariadi"));
    q.bind(upTo).bind(carino).bind(carino).bind(saticiNo).bind(saticiNo);
    return q.table();
}

Outcome<MemTable> Store::salesRows(int carino, double from, double to)
{
    // Sales and returns are summed side by side for each stock item, and other movement kinds add
    // 0 to both. The inner join drops lines whose stock row is gone, and ORDER BY 4 sorts by
    // TUTAR, the fourth column, highest first.
    Query q(
        m_db,
        QStringLiteral(
            "SELECT s.barkod AS BARKOD, s.adi AS STOKADI,"
            " SUM(CASE WHEN h.turadi = 'Satış Faturası' THEN f.miktar ELSE 0 END) AS MIKTAR,"
            " ROUND(SUM(CASE WHEN h.turadi = 'Satış Faturası' THEN f.nettutar ELSE 0 END), 2) AS TUTAR,"
            " SUM(CASE WHEN h.turadi = 'İade Faturası' THEN f.miktar ELSE 0 END) AS IADEMIKTAR,"
            " ROUND(SUM(CASE WHEN h.turadi = 'İade Faturası' THEN f.nettutar ELSE 0 END), 2) AS IADETUTAR"
            " FROM faturasatirlari f JOIN hareketler h ON h.idno = f.idno JOIN stoklar s ON s.stokno = "
            "f.stokno"
            " WHERE h.carino = ? AND h.tarih >= ? AND h.tarih < ? GROUP BY s.stokno ORDER BY 4 DESC"));
    q.bind(carino).bind(from).bind(to);
    return q.table();
}

// Files, screens, mails ---------------------------------------------------------------------------------

Outcome<MemTable> Store::files()
{
    Query q(m_db,
            QStringLiteral("SELECT sirano AS SIRANO, 0 AS TUR, aciklama AS ACIKLAMA, dosyayol AS DOSYAYOL,"
                           " 0 AS ILERI FROM dosyalar ORDER BY sirano"));
    return q.table();
}

std::optional<Store::FileRow> Store::file(int sirano)
{
    Query q(m_db, QStringLiteral("SELECT dosyayol, icerik FROM dosyalar WHERE sirano = ?"));
    q.bind(sirano);
    // The stored content comes back with its path; nullopt when no file has that number.
    if (q.first())
        return FileRow{q.value("dosyayol").toString(), q.value("icerik").toByteArray()};
    return std::nullopt;
}

int Store::advertCount()
{
    // Screens with tur 0 are the adverts counted and paged here; tur 1 are the announcements.
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM ekranlar WHERE tur = 0"));
    return q.first() ? q.value(0).toInt() : 0;
}

namespace {
TAcilisEkran readScreen(Query& q)
{
    TAcilisEkran e;
    e.setSiraNo(q.value("sirano").toInt());
    e.setBaslik(q.value("baslik").toString());
    e.setArama(q.value("arama").toString());
    // The picture travels as upper-case hex text, two characters per byte: bytes 0x0a 0x1b become
    // "0A1B".
    e.setResim(QString::fromLatin1(q.value("jpeg").toByteArray().toHex().toUpper()));
    return e;
}
} // namespace

std::optional<TAcilisEkran> Store::advert(int position)
{
    Query q(m_db,
            QStringLiteral("SELECT sirano, baslik, arama, jpeg FROM ekranlar WHERE tur = 0 ORDER BY sira"
                           " LIMIT 1 OFFSET ?"));
    q.bind(position);
    // position is a 0-based offset in sira order, so advertCount() itself gives nullopt; the test
    // comes before first(), so a negative offset is never run.
    if (position >= 0 && q.first())
        return readScreen(q);
    return std::nullopt;
}

QList<TAcilisEkran> Store::announcements()
{
    QList<TAcilisEkran> list;
    Query q(m_db,
            QStringLiteral("SELECT sirano, baslik, arama, jpeg FROM ekranlar WHERE tur = 1 ORDER BY sira"));
    // A failed query gives the same empty list as having no announcements.
    if (q.exec())
        while (q.next())
            list.append(readScreen(q));
    return list;
}

Outcome<Done> Store::recordMail(const QString& method, const QString& machineId, const QString& subject,
                                const QString& content, double dayCount)
{
    Query q(m_db,
            QStringLiteral(
                "INSERT INTO mailler (tarih, yontem, bilgisayarid, baslik, icerik) VALUES (?,?,?,?,?)"));
    q.bind(dayCount).bind(method).bind(machineId).bind(subject).bind(content);
    // Unlike the picture and PDF caches, a failed insert is reported to the caller.
    if (!q.exec())
        return failed<Done>(q);
    return Done{};
}

} // namespace kestrova::server
