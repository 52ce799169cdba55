/*
 * Pieces of SQL and row reading reused across Store's statements, all inline in namespace sql.
 * Column lists carry the upper-case aliases the client tables expect, and helpers escape LIKE
 * text, read user rows, build failures from a query's error and run INSERT … RETURNING statements
 * to their end.
 */
#pragma once

// What the files of Store share: the column lists and small helpers of its statements. Private to
// server/storage/.

#include "server/storage/Database.h"
#include "server/storage/Store.h"

#include <QString>
#include <optional>

namespace kestrova::server::sql {

// Builds a CASE over the given column that maps status codes 2 to 7 to names and anything else to
// a fallback name. The column text is pasted in as it is, so it must be a column expression such
// as o.durum.
inline QString statusNameSql(const char* column)
{
    return QStringLiteral(
               "CASE %1 WHEN 2 THEN 'Alındı' WHEN 3 THEN 'Onaylandı' WHEN 4 THEN 'Görüldü'"
               " WHEN 5 THEN 'Parçalı Hazırlandı' WHEN 6 THEN 'Hazırlandı' WHEN 7 THEN 'Sevk Edildi'"
               " ELSE 'Bilinmiyor' END")
        .arg(QLatin1String(column));
}

// No FROM clause: the caller supplies one with stoklar as s. listefiyat appears twice, as
// LISTEFIYAT1 and as FIYAT, and NETFIYAT and KDVDAHIL are constant 0.0 columns in every row.
inline const QString kStockColumns = QStringLiteral(
    "s.durum AS DURUM, s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, s.barkod AS BARKOD, s.oem4 AS OEM4,"
    " s.stokno AS STOK_STOKNO, s.finishkod AS FINISHKOD, s.ureticikodu AS URETICIKODU, s.adi AS ADI,"
    " s.resim AS RESIM, CAST(s.barkodno AS TEXT) AS BARKOD_BARKODNO, s.digeradi AS DIGERADI, s.dpkod AS "
    "DPKOD,"
    " s.oemno AS OEMNO, s.birim AS BIRIM, s.marka AS MARKA, s.model AS MODEL, s.anagrup AS ANAGRUP,"
    " s.ozelkod AS OZELKOD, s.kalan AS KALAN, s.pkod AS PKOD, s.kdv AS KDV, s.alinansiparis AS ALINANSIPARIS,"
    " s.verilensiparis AS VERILENSIPARIS, s.listefiyat AS LISTEFIYAT1, s.kampfiyat AS KAMPFIYAT,"
    " s.listefiyat AS FIYAT, s.yeni AS Y, s.kampanyali AS K, 0.0 AS NETFIYAT, s.indirim AS INDIRIM,"
    " 0.0 AS KDVDAHIL");

// Carries its own FROM and joins on aliases l, o, c, s, te and kt, so callers append only WHERE
// and ORDER BY. The LEFT JOIN on stoklar keeps lines whose stock row is gone, and some line
// columns appear twice under two names.
inline const QString kOrderLineColumns = QStringLiteral(
    "l.verilistarihi AS VERILISTARIHI, l.barkod AS BARKOD, s.finishkod AS FINISHKOD, l.stokadi AS STOKADI,"
    " l.miktar AS MIKTAR, l.birimfiyat AS BIRIMFIYAT, l.tutar AS TUTAR, l.indirimorani1 AS INDIRIMORANI1,"
    " l.netbirimfiyat AS NETBIRIMFIYAT, l.kdv AS KDV, l.vergitutari AS VERGITUTARI, l.nettutar AS NETTUTAR,"
    " l.veren AS VEREN, l.teslimedilen AS TESLIMEDILEN, l.kalan AS KALAN, s.durum AS DURUM,"
    " l.sepetsirano AS SIRANO, l.stokno AS STOK_STOKNO, l.stokhar_no AS STOKHAR_NO, l.idno AS IDNO,"
    " l.stokadi AS ACIKLAMA, s.marka AS MARKA, s.model AS MODEL, l.ilkfiyat AS ILKFIYAT, s.kalan AS ELDEKI,"
    " l.idno AS SIPARISNO, o.carino AS CARINO, o.tarih AS TARIH, 0 AS AKTAR, l.stokno AS STOKNO, s.oemno AS "
    "OEMNO,"
    " l.indirimorani2 AS INDIRIMORANI2, l.indirimorani3 AS INDIRIMORANI3, l.indirimtutar AS INDIRIMTUTAR,"
    " o.kur AS KUR, o.kurtl AS KURTL, l.verenidno AS VERENIDNO, l.saat AS SAAT, o.teslimid AS TESLIMID,"
    " o.kargoid AS KARGOID, l.verenidno AS VERENSIRANO, c.carikod AS CARIKOD, c.cariadi AS CARIADI,"
    " s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, s.oem4 AS OEM4, s.ureticikodu AS URETICIKODU,"
    " s.digeradi AS DIGERADI, s.dpkod AS DPKOD, s.anagrup AS ANAGRUP, s.ozelkod AS OZELKOD, s.pkod AS PKOD,"
    " COALESCE(te.adi, '') AS TESLIM, COALESCE(kt.adi, '') AS KARGO, s.alinansiparis AS ALINANSIPARIS,"
    " s.verilensiparis AS VERILENSIPARIS"
    " FROM siparissatirlari l JOIN siparisler o ON o.idno = l.idno JOIN cariler c ON c.carino = o.carino"
    " LEFT JOIN stoklar s ON s.stokno = l.stokno LEFT JOIN teslimler te ON te.kod = o.teslimid"
    " LEFT JOIN kargoturleri kt ON kt.kod = o.kargoid");

// Backslash is escaped first so the escapes added for % and _ are not doubled: a_b% becomes
// %a\_b\%%. The result matches the text anywhere and needs ESCAPE '\' in the statement.
inline QString likePattern(const QString& token)
{
    QString escaped = token;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// Reads by column name, so the query must select the names kUserColumns gives.
inline UserRow readUser(Query& q)
{
    UserRow u;
    u.sirano = q.value("sirano").toInt();
    u.adi = q.value("adi").toString();
    u.sifre = q.value("sifre").toString();
    u.aktif = q.value("aktif").toInt();
    u.musteriTipi = q.value("musteritipi").toInt();
    u.carino = q.value("carino").toInt();
    u.saticiNo = q.value("saticino").toInt();
    u.mail = q.value("mail").toString();
    return u;
}

// COALESCE turns a null carino or saticino into 0.
inline const QString kUserColumns =
    QStringLiteral("SELECT u.sirano, u.adi, u.sifre, u.aktif, u.musteritipi, COALESCE(u.carino, 0) AS carino,"
                   " COALESCE(u.saticino, 0) AS saticino, u.mail FROM kullanicilar u");

// Wraps the query's own error in a failed Outcome of any value type.
template <class T> inline Outcome<T> failed(const Query& q)
{
    return Outcome<T>::failure(q.error());
}

// Runs an INSERT … RETURNING and answers what it returned. The statement is run to its end at once:
// SQLite commits no transaction while a statement that writes is still in progress.
inline std::optional<QVariant> returned(Query& q)
{
    if (!q.first())
        return std::nullopt;
    const QVariant value = q.value(0);
    // Drains remaining rows so the statement finishes before the caller commits.
    while (q.next()) {
    }
    return value;
}

// sql must contain a single placeholder, bound to key. Answers nothing when no row comes back.
inline std::optional<int> oneInt(Database& db, const QString& sql, int key)
{
    Query q(db, sql);
    q.bind(key);
    if (!q.first())
        return std::nullopt;
    return q.value(0).toInt();
}

} // namespace kestrova::server::sql
