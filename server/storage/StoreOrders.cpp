/*
 * Store methods for a dealer's basket in sepet, the delivery and cargo lookup tables, the step
 * that turns basket lines into an order, and the reads and edits of stored orders. Basket lines
 * arrive with their amounts already worked out by the caller and are written as given.
 * setBasketMark sets sec, and storeOrder takes exactly the lines whose sec is 1. In one
 * transaction it copies them under a new siparisler header into siparissatirlari and deletes them
 * from sepet. Reads answer MemTable rows with upper-case aliases, and the three order-line reads
 * share one column list and join.
 */
#include "server/Money.h"
#include "server/storage/Store.h"
#include "server/storage/StoreSql.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kestrova::server {

using namespace sql;

// Basket ----------------------------------------------------------------------------------------------

Outcome<MemTable> Store::basket(int carino)
{
    // Basket columns with no value in sepet are filled with constants (SIPARISNO 0, KUR 'TL',
    // KURTL 1.0, IDNO 0), so every row carries them. The inner join on cariler drops lines whose
    // account has no cariler row. The LEFT JOIN on stoklar keeps a line whose stock row is gone,
    // with its stock columns null.
    Query q(
        m_db,
        QStringLiteral(
            "SELECT b.sec AS SEC, b.verilistarihi AS VERILISTARIHI, b.sirano AS SIRANO, 0 AS SIPARISNO,"
            " b.carino AS CARINO, b.verilistarihi AS TARIH, 0 AS AKTAR, b.stokno AS STOKNO, b.barkod AS "
            "BARKOD,"
            " s.finishkod AS FINISHKOD, s.oemno AS OEMNO, b.stokadi AS STOKADI, b.miktar AS MIKTAR,"
            " b.birimfiyat AS BIRIMFIYAT, b.tutar AS TUTAR, b.indirimorani1 AS INDIRIMORANI1,"
            " b.indirimorani2 AS INDIRIMORANI2, b.indirimorani3 AS INDIRIMORANI3, b.indirimtutar AS "
            "INDIRIMTUTAR,"
            " b.netbirimfiyat AS NETBIRIMFIYAT, b.kdv AS KDV, b.vergitutari AS VERGITUTARI, b.nettutar AS "
            "NETTUTAR,"
            " 'TL' AS KUR, 1.0 AS KURTL, b.verenidno AS VERENIDNO, b.saat AS SAAT, 0 AS TESLIMID, 0 AS "
            "KARGOID,"
            " '' AS ACIKLAMA, 0 AS IDNO, b.verenidno AS VERENSIRANO, b.veren AS VEREN, c.carikod AS CARIKOD,"
            " c.cariadi AS CARIADI, s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, s.oem4 AS OEM4,"
            " b.stokno AS STOK_STOKNO, s.ureticikodu AS URETICIKODU, s.digeradi AS DIGERADI, s.dpkod AS "
            "DPKOD,"
            " s.marka AS MARKA, s.model AS MODEL, s.anagrup AS ANAGRUP, s.ozelkod AS OZELKOD, s.pkod AS PKOD,"
            " s.durum AS DURUM, s.kalan AS KALAN, b.kdvlitutar AS KDVLITUTAR"
            " FROM sepet b JOIN cariler c ON c.carino = b.carino LEFT JOIN stoklar s ON s.stokno = b.stokno"
            " WHERE b.carino = ? ORDER BY b.sirano"));
    q.bind(carino);
    return q.table();
}

int Store::basketLineCount(int carino)
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"));
    q.bind(carino);
    // A query that yields no row counts as an empty basket, 0.
    return q.first() ? q.value(0).toInt() : 0;
}

// The amounts in the line are stored exactly as the caller computed them. dayCount goes into
// verilistarihi and time into saat, and the new sirano comes back from RETURNING. The twenty
// placeholders are bound in the order of the column list, so a new column needs both a placeholder
// and a bind at the same position.
Outcome<int> Store::addBasketLine(const BasketLine& l, double dayCount, const QString& time)
{
    // Each early return below leaves without commit, so a failed insert is never committed.
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Outcome<int>::failure(tx.error());
    Query q(m_db, QStringLiteral("INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, kdv, "
                                 "birimfiyat, indirimorani1, tutar,"
                                 " indirimtutar, netbirimfiyat, nettutar, vergitutari, kdvlitutar, sec, "
                                 "verilistarihi, saat, verenidno,"
                                 " veren, kampanyali) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                                 " RETURNING sirano"));
    q.bind(l.carino)
        .bind(l.stokno)
        .bind(l.barkod)
        .bind(l.stokadi)
        .bind(l.miktar)
        .bind(l.kdv)
        .bind(l.birimFiyat)
        .bind(l.indirim)
        .bind(l.tutar)
        .bind(l.indirimTutar)
        .bind(l.netBirimFiyat)
        .bind(l.netTutar)
        .bind(l.vergi)
        .bind(l.kdvliTutar)
        .bind(l.sec)
        .bind(dayCount)
        .bind(time)
        .bind(l.verenId)
        .bind(l.veren)
        .bind(l.kampanyali);
    // returned() runs the insert to its end before the commit below; an empty answer means the
    // insert failed and carries the query's error.
    const auto id = returned(q);
    if (!id)
        return failed<int>(q);
    if (!tx.commit())
        return Outcome<int>::failure(tx.error());
    return id->toInt();
}

// Only the fields needed to recompute a line are read. tutar, indirimTutar, netBirimFiyat,
// netTutar, vergi and kdvliTutar keep whatever BasketLine default-constructs, and the caller must
// fill them before updateBasketLine.
std::optional<BasketLine> Store::basketLine(int sirano)
{
    Query q(m_db,
            QStringLiteral("SELECT sirano, carino, stokno, barkod, stokadi, miktar, kdv, birimfiyat,"
                           " indirimorani1, sec, verenidno, veren, kampanyali FROM sepet WHERE sirano = ?"));
    q.bind(sirano);
    if (!q.first())
        return std::nullopt;
    BasketLine l;
    l.sirano = q.value("sirano").toInt();
    l.carino = q.value("carino").toInt();
    l.stokno = q.value("stokno").toInt();
    l.barkod = q.value("barkod").toString();
    l.stokadi = q.value("stokadi").toString();
    l.miktar = q.value("miktar").toDouble();
    l.kdv = q.value("kdv").toDouble();
    l.birimFiyat = q.value("birimfiyat").toDouble();
    l.indirim = q.value("indirimorani1").toDouble();
    l.sec = q.value("sec").toInt();
    l.verenId = q.value("verenidno").toInt();
    l.veren = q.value("veren").toString();
    l.kampanyali = q.value("kampanyali").toInt();
    return l;
}

// The WHERE clause matches carino as well as sirano, so a line number belonging to another account
// changes nothing and the answer is false. Only the amounts, the discount and the giver columns
// are written; stokno, kdv and sec stay as stored.
Outcome<bool> Store::updateBasketLine(const BasketLine& l)
{
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Outcome<bool>::failure(tx.error());
    Query q(m_db,
            QStringLiteral(
                "UPDATE sepet SET miktar = ?, birimfiyat = ?, indirimorani1 = ?, tutar = ?, indirimtutar = ?,"
                " netbirimfiyat = ?, nettutar = ?, vergitutari = ?, kdvlitutar = ?, verenidno = ?, veren = ?"
                " WHERE sirano = ? AND carino = ?"));
    q.bind(l.miktar)
        .bind(l.birimFiyat)
        .bind(l.indirim)
        .bind(l.tutar)
        .bind(l.indirimTutar)
        .bind(l.netBirimFiyat)
        .bind(l.netTutar)
        .bind(l.vergi)
        .bind(l.kdvliTutar)
        .bind(l.verenId)
        .bind(l.veren)
        .bind(l.sirano)
        .bind(l.carino);
    if (!q.exec())
        return failed<bool>(q);
    // rowsAffected is read before commit, while it still describes the update.
    const bool changed = q.rowsAffected() > 0;
    if (!tx.commit())
        return Outcome<bool>::failure(tx.error());
    return changed;
}

// Same account check as the update. No explicit transaction: the single DELETE stands alone.
// Answers false when no line of that account had that number.
Outcome<bool> Store::deleteBasketLine(int sirano, int carino)
{
    Query q(m_db, QStringLiteral("DELETE FROM sepet WHERE sirano = ? AND carino = ?"));
    q.bind(sirano).bind(carino);
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

// Answers the number of lines removed, 0 for an empty basket.
Outcome<int> Store::clearBasket(int carino)
{
    Query q(m_db, QStringLiteral("DELETE FROM sepet WHERE carino = ?"));
    q.bind(carino);
    if (!q.exec())
        return failed<int>(q);
    return q.rowsAffected();
}

// Matches by sirano alone. A mark of 1 is what storeOrder selects; the answer is whether a line
// with that number existed.
Outcome<bool> Store::setBasketMark(int sirano, int mark)
{
    Query q(m_db, QStringLiteral("UPDATE sepet SET sec = ? WHERE sirano = ?"));
    q.bind(mark).bind(sirano);
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

// Delivery and cargo ------------------------------------------------------------------------------------

Outcome<MemTable> Store::deliveryKinds()
{
    // Each lookup answers its kod and adi as KOD and ADI, ordered by kod.
    Query q(m_db, QStringLiteral("SELECT kod AS KOD, adi AS ADI FROM teslimler ORDER BY kod"));
    return q.table();
}

Outcome<MemTable> Store::cargoKinds()
{
    Query q(m_db, QStringLiteral("SELECT kod AS KOD, adi AS ADI FROM kargoturleri ORDER BY kod"));
    return q.table();
}

// Only firms of the given tur, ordered by name, with tur handed back as KOD.
Outcome<MemTable> Store::cargoFirms(int kind)
{
    Query q(m_db, QStringLiteral("SELECT sirano AS SIRANO, adi AS ADI, uyari AS UYARI, tur AS KOD"
                                 " FROM kargofirmalari WHERE tur = ? ORDER BY adi"));
    q.bind(kind);
    return q.table();
}

// True when any row with that code exists.
bool Store::deliveryKindExists(int kod)
{
    Query q(m_db, QStringLiteral("SELECT 1 FROM teslimler WHERE kod = ?"));
    q.bind(kod);
    return q.first();
}

bool Store::cargoKindExists(int kod)
{
    Query q(m_db, QStringLiteral("SELECT 1 FROM kargoturleri WHERE kod = ?"));
    q.bind(kod);
    return q.first();
}

// True only when the firm exists and belongs to the given kind, so a firm of another kind is
// refused.
bool Store::cargoFirmOfKind(int sirano, int kind)
{
    Query q(m_db, QStringLiteral("SELECT 1 FROM kargofirmalari WHERE sirano = ? AND tur = ?"));
    q.bind(sirano).bind(kind);
    return q.first();
}

// Orders ------------------------------------------------------------------------------------------------

Outcome<int> Store::storeOrder(const OrderHeader& h, double dayCount, const QString& time)
{
    // Lines are locked and read, then the header is inserted, then each line is copied and
    // deleted, all in this one transaction. The answer is the new idno, or 0 when no line is
    // marked; in that case nothing is written.
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Outcome<int>::failure(tx.error());
    // The marked lines, locked until the order is stored: a line added or marked meanwhile stays in
    // the basket, and a change to a line taken waits and then finds it gone, so that nothing the
    // dealer was told is in the basket disappears without becoming part of an order.
    QList<int> marked;
    {
        // forUpdate() comes from the database's dialect and turns the read into the lock described
        // above. Ordering by sirano makes the copies follow basket order.
        Query lines(m_db, QStringLiteral("SELECT sirano FROM sepet WHERE carino = ? AND sec = 1 ORDER BY sirano") +
                              m_db.dialect().forUpdate());
        lines.bind(h.carino);
        if (!lines.exec())
            return failed<int>(lines);
        while (lines.next())
            marked.append(lines.value(0).toInt());
    }
    if (marked.isEmpty())
        return 0; // nothing to send; the caller answers false
    // durum is fixed at 2, which statusNameSql shows as its first status name. The header gets
    // dayCount as its date; time is stored only on the lines.
    Query order(
        m_db, QStringLiteral("INSERT INTO siparisler (carino, tarih, teslimid, kargoid, kargofirma, aciklama,"
                             " verenidno, veren, durum) VALUES (?,?,?,?,?,?,?,?,2) RETURNING idno"));
    order.bind(h.carino)
        .bind(dayCount)
        .bind(h.teslim)
        .bind(h.kargo)
        .bind(h.kargoFirma)
        .bind(h.aciklama)
        .bind(h.verenId)
        .bind(h.veren);
    const auto ordered = returned(order);
    if (!ordered)
        return failed<int>(order);
    const int idno = ordered->toInt();
    // Each line is copied from the row as it stands in sepet, not from anything the caller sent.
    // ilkfiyat receives birimfiyat, keeping the first price once setOrderLinePrice changes
    // birimfiyat. teslimedilen starts at 0 and kalan at miktar, so a line of 5 enters with 0
    // delivered and 5 open. The CASTs give each placeholder in the select list a declared type.
    for (const int sirano : std::as_const(marked)) {
        Query line(m_db,
                   QStringLiteral(
                       "INSERT INTO siparissatirlari (idno, sepetsirano, stokno, barkod, stokadi, miktar, kdv,"
                       " birimfiyat, ilkfiyat, indirimorani1, indirimorani2, indirimorani3, tutar, indirimtutar,"
                       " netbirimfiyat, nettutar, vergitutari, teslimedilen, kalan, verilistarihi, saat,"
                       " verenidno, veren)"
                       " SELECT CAST(? AS INTEGER), sirano, stokno, barkod, stokadi, miktar, kdv, birimfiyat,"
                       " birimfiyat, indirimorani1, indirimorani2, indirimorani3, tutar, indirimtutar,"
                       " netbirimfiyat, nettutar, vergitutari, 0, miktar, CAST(? AS DOUBLE PRECISION),"
                       " CAST(? AS TEXT), CAST(? AS INTEGER), CAST(? AS TEXT) FROM sepet WHERE sirano = ?"));
        line.bind(idno).bind(dayCount).bind(time).bind(h.verenId).bind(h.veren).bind(sirano);
        if (!line.exec())
            return failed<int>(line);
        // The basket row is deleted only after its copy succeeded; any failure in between returns
        // before commit.
        Query clear(m_db, QStringLiteral("DELETE FROM sepet WHERE sirano = ?"));
        clear.bind(sirano);
        if (!clear.exec())
            return failed<int>(clear);
    }
    // Until this commit neither the header nor any line is stored, and the basket still holds
    // every marked line.
    if (!tx.commit())
        return Outcome<int>::failure(tx.error());
    return idno;
}

// Totals come from a grouped subquery over the lines of this account's orders. COALESCE makes an
// order without lines show 0, and each total is rounded to 2 places. Lookup names missing on
// either side become ''. Newest orders come first, by date and then idno.
Outcome<MemTable> Store::previousOrders(int carino)
{
    Query q(m_db,
            QStringLiteral(
                "SELECT o.carino AS CARINO, o.idno AS IDNO, o.tarih AS TARIH, o.kur AS KUR, o.kurtl AS KURTL,"
                " o.verenidno AS VERENIDNO, COALESCE(kt.adi, '') AS KARGO, COALESCE(te.adi, '') AS TESLIM, "
                "o.veren AS VEREN,"
                " c.carikod AS CARIKOD, c.cariadi AS CARIADI, ROUND(COALESCE(t.vergi, 0), 2) AS VERGI,"
                " ROUND(COALESCE(t.net, 0), 2) AS NETTUTAR, ROUND(COALESCE(t.tutar, 0), 2) AS TUTAR, ") +
                statusNameSql("o.durum") +
                QStringLiteral(" AS DURUM, COALESCE(kf.adi, '') AS KARGOADI, o.aciklama AS VERENINNOTU, "
                               "o.alannotu AS ALANNOTU,"
                               " o.saticinotu AS SATICINOTU"
                               " FROM siparisler o JOIN cariler c ON c.carino = o.carino"
                               " LEFT JOIN (SELECT idno, SUM(vergitutari) AS vergi, SUM(nettutar) AS net, "
                               "SUM(tutar) AS tutar"
                               "            FROM siparissatirlari WHERE idno IN (SELECT idno FROM siparisler "
                               "WHERE carino = ?)"
                               "            GROUP BY idno) t ON t.idno = o.idno"
                               " LEFT JOIN kargoturleri kt ON kt.kod = o.kargoid LEFT JOIN teslimler te ON "
                               "te.kod = o.teslimid"
                               " LEFT JOIN kargofirmalari kf ON kf.sirano = o.kargofirma"
                               " WHERE o.carino = ? ORDER BY o.tarih DESC, o.idno DESC"));
    // The first carino feeds the subquery, the second the outer WHERE.
    q.bind(carino).bind(carino);
    // DURUM is the status name here, not the stock status number the column name usually carries.
    return q.table({{QStringLiteral("DURUM"), FieldType::Text}});
}

// Matching carino too means an idno of another account yields no rows rather than its lines.
Outcome<MemTable> Store::orderLines(int carino, int idno)
{
    Query q(m_db, QStringLiteral("SELECT ") + kOrderLineColumns +
                      QStringLiteral(" WHERE o.carino = ? AND o.idno = ? ORDER BY l.stokhar_no"));
    q.bind(carino).bind(idno);
    return q.table();
}

// A stokno of 0 lists every line of the account; any other value keeps only that stock, e.g. 17
// gives lines with stokno 17. Hence stokno is bound twice.
Outcome<MemTable> Store::allOrderLines(int carino, int stokno)
{
    Query q(m_db, QStringLiteral("SELECT ") + kOrderLineColumns +
                      QStringLiteral(" WHERE o.carino = ? AND (? = 0 OR l.stokno = ?)"
                                     " ORDER BY o.tarih DESC, l.stokhar_no"));
    q.bind(carino).bind(stokno).bind(stokno);
    return q.table();
}

// Only lines still open, where kalan > 0, newest orders first.
Outcome<MemTable> Store::openBalances(int carino)
{
    Query q(m_db,
            QStringLiteral("SELECT ") + kOrderLineColumns +
                QStringLiteral(" WHERE o.carino = ? AND l.kalan > 0 ORDER BY o.tarih DESC, l.stokhar_no"));
    q.bind(carino);
    return q.table();
}

// The order's texts go into TSiparisDipAyrinti: aciklama through setSizinMesaj, alannotu through
// setBizimMesaj, and durum as a status name rather than its number. Missing giver and lookup names
// become ''. Nothing is answered when no order has that idno.
std::optional<TSiparisDipAyrinti> Store::orderFooter(int idno)
{
    Query q(m_db,
            QStringLiteral("SELECT o.aciklama, ") + statusNameSql("o.durum") +
                QStringLiteral(
                    " AS durum, COALESCE(o.veren, '') AS veren, COALESCE(kf.adi, '') AS kargo, o.alannotu,"
                    " COALESCE(te.adi, '') AS teslim, COALESCE(kt.adi, '') AS kargocinsi,"
                    " o.saticinotu FROM siparisler o LEFT JOIN kargofirmalari kf ON kf.sirano = o.kargofirma"
                    " LEFT JOIN teslimler te ON te.kod = o.teslimid LEFT JOIN kargoturleri kt ON kt.kod = "
                    "o.kargoid"
                    " WHERE o.idno = ?"));
    q.bind(idno);
    if (!q.first())
        return std::nullopt;
    TSiparisDipAyrinti f;
    f.setSizinMesaj(q.value("aciklama").toString());
    f.setDurumu(q.value("durum").toString());
    f.setVeren(q.value("veren").toString());
    f.setKargo(q.value("kargo").toString());
    f.setBizimMesaj(q.value("alannotu").toString());
    f.setTeslimCinsi(q.value("teslim").toString());
    f.setKargoCinsi(q.value("kargocinsi").toString());
    f.setSaticiNotu(q.value("saticinotu").toString());
    return f;
}

// The join supplies the order's carino, which the line itself does not store. Nothing is answered
// when the line or its order is missing.
std::optional<OrderLineRow> Store::orderLine(int stokharNo)
{
    Query q(m_db,
            QStringLiteral("SELECT l.stokhar_no, l.idno, o.carino, l.miktar, l.teslimedilen, l.kalan, l.kdv,"
                           " l.birimfiyat, l.indirimorani1 FROM siparissatirlari l"
                           " JOIN siparisler o ON o.idno = l.idno WHERE l.stokhar_no = ?"));
    q.bind(stokharNo);
    if (!q.first())
        return std::nullopt;
    return OrderLineRow{q.value("stokhar_no").toInt(),      q.value("idno").toInt(),
                        q.value("carino").toInt(),          q.value("miktar").toDouble(),
                        q.value("teslimedilen").toDouble(), q.value("kalan").toDouble(),
                        q.value("kdv").toDouble(),          q.value("birimfiyat").toDouble(),
                        q.value("indirimorani1").toDouble()};
}

// Writes kalan alone; teslimedilen and the amounts are left as stored.
Outcome<bool> Store::setOrderLineBalance(int stokharNo, double kalan)
{
    Query q(m_db, QStringLiteral("UPDATE siparissatirlari SET kalan = ? WHERE stokhar_no = ?"));
    q.bind(kalan).bind(stokharNo);
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

// Quantity and kdv come from the stored line, and lineAmounts works out the amounts for the new
// price and discount. Only indirimorani1 is written; indirimorani2, indirimorani3, miktar, kalan
// and ilkfiyat stay as stored. A missing line answers false, not a failure.
Outcome<bool> Store::setOrderLinePrice(int stokharNo, double price, double discount)
{
    const auto line = orderLine(stokharNo);
    if (!line)
        return false;
    const LineAmounts a = lineAmounts(line->miktar, price, discount, line->kdv);
    Query q(m_db, QStringLiteral("UPDATE siparissatirlari SET birimfiyat = ?, indirimorani1 = ?, tutar = ?,"
                                 " indirimtutar = ?, netbirimfiyat = ?, nettutar = ?, vergitutari = ?"
                                 " WHERE stokhar_no = ?"));
    q.bind(price)
        .bind(discount)
        .bind(a.tutar)
        .bind(a.indirimTutar)
        .bind(a.netBirimFiyat)
        .bind(a.netTutar)
        .bind(a.vergi)
        .bind(stokharNo);
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

// Sum of borc minus sum of alacak over the account's hareketler rows: borc 300 and 200 with alacak
// 150 gives 350. COALESCE turns the NULL sum of no rows into 0.
double Store::openBalanceAmount(int carino)
{
    Query q(m_db,
            QStringLiteral("SELECT COALESCE(SUM(borc) - SUM(alacak), 0) FROM hareketler WHERE carino = ?"));
    q.bind(carino);
    return q.first() ? q.value(0).toDouble() : 0.0;
}

} // namespace kestrova::server
