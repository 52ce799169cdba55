/*
 * Serves the stock catalogue to the list forms: departments, all, new or campaign items, one
 * item's pricing facts and the counts of new and campaign items, plus JPEG pictures kept by stock
 * number. Each query runs alone with no transaction, and the list queries order by stock number so
 * that stockSearchTexts lines up with stockCatalogue row for row.
 */
#include "server/Money.h"
#include "server/storage/Schema.h"
#include "server/storage/Store.h"
#include "server/storage/StoreSql.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kestrova::server {

using namespace sql;

// Catalogue -------------------------------------------------------------------------------------------

Outcome<MemTable> Store::departments()
{
    Query q(m_db, QStringLiteral("SELECT sirano AS SIRANO, adi AS ADI FROM departmanlar ORDER BY adi"));
    return q.table();
}

Outcome<MemTable> Store::stockCatalogue()
{
    // Shares kStockColumns with newStock, so both tables come out with the same columns, and both
    // use the alias s in FROM.
    Query q(m_db,
            QStringLiteral("SELECT ") + kStockColumns + QStringLiteral(" FROM stoklar s ORDER BY s.stokno"));
    return q.table();
}

std::vector<QString> Store::stockSearchTexts()
{
    // The stored text with the item's group (its department's name), so that searching a department's
    // name finds its items whatever their descriptions say.
    std::vector<QString> texts;
    Query q(m_db, QStringLiteral("SELECT aranan, anagrup FROM stoklar ORDER BY stokno"));
    // A failed query gives an empty vector, just like an empty catalogue. Each text is the stored
    // search text, a space and the folded department name, so text "x" with group "Y" gives "x "
    // followed by foldForSearch("Y").
    if (q.exec())
        while (q.next())
            texts.push_back(q.value(0).toString() + u' ' + foldForSearch(q.value(1).toString()));
    return texts;
}

Outcome<MemTable> Store::newStock()
{
    Query q(m_db, QStringLiteral("SELECT ") + kStockColumns +
                      QStringLiteral(" FROM stoklar s WHERE s.yeni = 1 ORDER BY s.stokno"));
    return q.table();
}

Outcome<MemTable> Store::campaignStock()
{
    // Unlike kStockColumns this lists its own columns: the campaign price goes out as FIYAT, the
    // list price as ESKIFIYAT, and barkodno is cast to text.
    Query q(
        m_db,
        QStringLiteral(
            "SELECT s.durum AS DURUM, s.barkod AS BARKOD, s.adi AS ADI, s.resim AS RESIM, s.birim AS BIRIM,"
            " s.marka AS MARKA, s.model AS MODEL, s.ozelkod AS OZELKOD, s.listefiyat AS ESKIFIYAT,"
            " s.kampfiyat AS FIYAT, s.yeni AS Y, s.kampanyali AS K, 0.0 AS INDIRIM, 0.0 AS NETFIYAT,"
            " 0.0 AS KDVDAHIL, s.finishkod AS FINISHKOD, s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3,"
            " s.oem4 AS OEM4, s.ureticikodu AS URETICIKODU, s.digeradi AS DIGERADI, s.oemno AS OEMNO,"
            " s.anagrup AS ANAGRUP, s.kdv AS KDV, s.stokno AS STOK_STOKNO, CAST(s.barkodno AS TEXT) AS "
            "BARKOD_BARKODNO,"
            " s.dpkod AS DPKOD, s.kalan AS KALAN, s.pkod AS PKOD, s.alinansiparis AS ALINANSIPARIS,"
            " s.verilensiparis AS VERILENSIPARIS"
            " FROM stoklar s WHERE s.kampanyali = 1 ORDER BY s.stokno"));
    return q.table();
}

std::optional<StockRow> Store::stock(int stokno)
{
    Query q(m_db, QStringLiteral(
                      "SELECT stokno, barkod, adi, marka, kdv, listefiyat, kampfiyat, indirim, kampanyali,"
                      " resim FROM stoklar WHERE stokno = ?"));
    q.bind(stokno);
    if (!q.first())
        return std::nullopt;
    StockRow s;
    s.stokno = q.value("stokno").toInt();
    s.barkod = q.value("barkod").toString();
    s.adi = q.value("adi").toString();
    s.marka = q.value("marka").toString();
    s.kdv = q.value("kdv").toDouble();
    s.listeFiyat = q.value("listefiyat").toDouble();
    s.kampFiyat = q.value("kampfiyat").toDouble();
    s.indirim = q.value("indirim").toDouble();
    // Only a stored 1 counts as true for kampanyali and resim; 0, NULL or any other number reads
    // as false.
    s.kampanyali = q.value("kampanyali").toInt() == 1;
    s.resim = q.value("resim").toInt() == 1;
    return s;
}

std::optional<QByteArray> Store::cachedPicture(int stokno)
{
    Query q(m_db, QStringLiteral("SELECT jpeg FROM resimler WHERE stokno = ?"));
    q.bind(stokno);
    if (q.first())
        return q.value(0).toByteArray();
    return std::nullopt;
}

void Store::cachePicture(int stokno, const QByteArray& jpeg)
{
    // ON CONFLICT DO NOTHING keeps the first picture stored for a stock number, so a later call
    // with other bytes leaves it unchanged.
    Query q(m_db, QStringLiteral("INSERT INTO resimler (stokno, jpeg) VALUES (?, ?)"
                                 " ON CONFLICT (stokno) DO NOTHING"));
    q.bind(stokno).bind(jpeg);
    q.exec();
}

int Store::newStockCount()
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE yeni = 1"));
    // 0 when first() yields no row.
    return q.first() ? q.value(0).toInt() : 0;
}

int Store::campaignStockCount()
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE kampanyali = 1"));
    return q.first() ? q.value(0).toInt() : 0;
}

} // namespace kestrova::server
