#include "server/storage/Store.h"

#include "server/Money.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kestrova::server {

namespace {

QString statusNameSql(const char* column)
{
    return QStringLiteral(
               "CASE %1 WHEN 2 THEN 'Alındı' WHEN 3 THEN 'Onaylandı' WHEN 4 THEN 'Görüldü'"
               " WHEN 5 THEN 'Parçalı Hazırlandı' WHEN 6 THEN 'Hazırlandı' WHEN 7 THEN 'Sevk Edildi'"
               " ELSE 'Bilinmiyor' END")
        .arg(QLatin1String(column));
}

const QString kStockColumns = QStringLiteral(
    "s.durum AS DURUM, s.oem1 AS OEM1, s.oem2 AS OEM2, s.oem3 AS OEM3, s.barkod AS BARKOD, s.oem4 AS OEM4,"
    " s.stokno AS STOK_STOKNO, s.finishkod AS FINISHKOD, s.ureticikodu AS URETICIKODU, s.adi AS ADI,"
    " s.resim AS RESIM, CAST(s.barkodno AS TEXT) AS BARKOD_BARKODNO, s.digeradi AS DIGERADI, s.dpkod AS "
    "DPKOD,"
    " s.oemno AS OEMNO, s.birim AS BIRIM, s.marka AS MARKA, s.model AS MODEL, s.anagrup AS ANAGRUP,"
    " s.ozelkod AS OZELKOD, s.kalan AS KALAN, s.pkod AS PKOD, s.kdv AS KDV, s.alinansiparis AS ALINANSIPARIS,"
    " s.verilensiparis AS VERILENSIPARIS, s.listefiyat AS LISTEFIYAT1, s.kampfiyat AS KAMPFIYAT,"
    " s.listefiyat AS FIYAT, s.yeni AS Y, s.kampanyali AS K, 0.0 AS NETFIYAT, s.indirim AS INDIRIM,"
    " 0.0 AS KDVDAHIL");

const QString kOrderLineColumns = QStringLiteral(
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

QString likePattern(const QString& token)
{
    QString escaped = token;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

UserRow readUser(Query& q)
{
    UserRow u;
    u.sirano = q.value(0).toInt();
    u.adi = q.value(1).toString();
    u.sifre = q.value(2).toString();
    u.aktif = q.value(3).toInt();
    u.musteriTipi = q.value(4).toInt();
    u.carino = q.value(5).toInt();
    u.saticiNo = q.value(6).toInt();
    u.mail = q.value(7).toString();
    return u;
}

const QString kUserColumns =
    QStringLiteral("SELECT u.sirano, u.adi, u.sifre, u.aktif, u.musteritipi, COALESCE(u.carino, 0),"
                   " COALESCE(u.saticino, 0), u.mail FROM kullanicilar u");

template <class T> Outcome<T> failed(const Query& q)
{
    return Outcome<T>::failure(q.error());
}

} // namespace

// Settings ------------------------------------------------------------------------------------------

QString Store::setting(const QString& key, const QString& fallback)
{
    Query q(m_db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = ?"));
    q.bind(key);
    if (q.exec() && q.next() && !q.value(0).isNull())
        return q.value(0).toString();
    return fallback;
}

QByteArray Store::settingBlob(const QString& key)
{
    Query q(m_db, QStringLiteral("SELECT veri FROM ayarlar WHERE anahtar = ?"));
    q.bind(key);
    if (q.exec() && q.next())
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
    if (q.exec() && q.next()) {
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
    if (q.exec() && q.next())
        return readUser(q);
    return std::nullopt;
}

std::optional<UserRow> Store::userByName(const QString& name)
{
    Query q(m_db, kUserColumns + QStringLiteral(" WHERE u.adi = ?"));
    q.bind(name);
    if (q.exec() && q.next())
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
            rows.append(
                {q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toDouble()});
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
    if (q.exec() && q.next())
        return Seller{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return std::nullopt;
}

std::optional<TMobilCariBilgisi> Store::accountCard(int carino)
{
    Query q(m_db, QStringLiteral(
                      "SELECT c.il, c.fax1, COALESCE(t.mail, ''), COALESCE(t.adi, ''), c.cariadi, c.email, "
                      "c.vergidairesi,"
                      " c.yetkili, c.altgrup, c.tel2, c.gsm, c.tel1, c.adres2, c.adres1, c.ulke, c.anagrup, "
                      "c.carino, c.vergino,"
                      " c.ozelkod, COALESCE(t.telefon, ''), c.carikod, c.fax2, c.ilce,"
                      " COALESCE((SELECT SUM(borc) FROM hareketler h WHERE h.carino = c.carino), 0),"
                      " COALESCE((SELECT SUM(alacak) FROM hareketler h WHERE h.carino = c.carino), 0)"
                      " FROM cariler c LEFT JOIN saticilar t ON t.saticino = c.saticino WHERE c.carino = ?"));
    q.bind(carino);
    if (!q.exec() || !q.next())
        return std::nullopt;
    TMobilCariBilgisi card;
    card.setSEHIR(q.value(0).toString());
    card.setFAX1(q.value(1).toString());
    card.setSATICIMAIL(q.value(2).toString());
    card.setSATICIADI(q.value(3).toString());
    card.setCARIADI(q.value(4).toString());
    card.setEMAIL(q.value(5).toString());
    card.setMAIL(q.value(5).toString());
    card.setVERGIDAIRESI(q.value(6).toString());
    card.setYETKILI(q.value(7).toString());
    card.setAltGrup(q.value(8).toString());
    card.setTEL2(q.value(9).toString());
    card.setGSM(q.value(10).toString());
    card.setTEL1(q.value(11).toString());
    card.setADRES2(q.value(12).toString());
    card.setADRES1(q.value(13).toString());
    card.setULKE(q.value(14).toString());
    card.setAnaGrup(q.value(15).toString());
    card.setCARINO(q.value(16).toInt());
    card.setVERGINO(q.value(17).toString());
    card.setOzelKod(q.value(18).toString());
    card.setSATICITELEFON(q.value(19).toString());
    card.setCARIKOD(q.value(20).toString());
    card.setFAX2(q.value(21).toString());
    card.setILCE(q.value(22).toString());
    const double borc = q.value(23).toDouble();
    const double alacak = q.value(24).toDouble();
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
                      "SELECT COALESCE(saticino, 0), COALESCE(indirim, 0) FROM cariler WHERE carino = ?"));
    q.bind(carino);
    if (!q.exec() || !q.next())
        return std::nullopt;
    const AccountFacts facts{q.value(0).toInt(), q.value(1).toDouble()};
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
    if (q.exec() && q.next())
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
            " o AS (SELECT carino, SUM(durum = 2) AS a, SUM(durum = 3) AS n3, SUM(durum = 4) AS g,"
            "       SUM(durum = 6) AS h, SUM(durum = 5) AS p FROM siparisler GROUP BY carino)"
            " SELECT c.carino AS CARINO, c.carikod AS CARIKOD, c.cariadi AS CARIADI, COALESCE(t.adi, '') AS "
            "SATICISI,"
            " ROUND(ABS(COALESCE(b.bakiye, 0)), 2) AS TLBAKIYE,"
            " CASE WHEN COALESCE(b.bakiye, 0) > 0.004 THEN 'Borç' WHEN COALESCE(b.bakiye, 0) < -0.004 THEN "
            "'Alacak'"
            "      ELSE '' END AS DURUM,"
            " c.ozelkod AS OZELKOD, c.kod1 AS KOD1, c.kod2 AS KOD2, c.kod3 AS KOD3, c.kod4 AS KOD4, c.kod5 "
            "AS KOD5,"
            " c.tel1 AS TEL1, c.tel2 AS TEL2, c.ilce AS ILCE, c.il AS IL, c.gsm AS GSM,"
            " CAST(COALESCE(sp.n, 0) AS REAL) AS SEPET, c.yetkili AS YETKILI, c.indirim AS INDIRIM, c.vade "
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
    return q.table();
}

int Store::customersWithBasket(int saticiNo)
{
    Query q(m_db, QStringLiteral(
                      "SELECT COUNT(DISTINCT s.carino) FROM sepet s JOIN cariler c ON c.carino = s.carino"
                      " WHERE ? = 0 OR c.saticino = ?"));
    q.bind(saticiNo).bind(saticiNo);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

TTusSonuclari Store::orderStatusCounts(int saticiNo, int carino)
{
    TTusSonuclari counts;
    Query q(m_db,
            QStringLiteral(
                "SELECT COALESCE(SUM(o.durum = 2), 0), COALESCE(SUM(o.durum = 3), 0), COALESCE(SUM(o.durum = "
                "5), 0),"
                " COALESCE(SUM(o.durum = 7), 0), COALESCE(SUM(o.durum = 6), 0), COALESCE(SUM(o.durum = 4), 0)"
                " FROM siparisler o JOIN cariler c ON c.carino = o.carino WHERE (? = 0 OR c.saticino = ?)"
                " AND (? = 0 OR o.carino = ?)"));
    q.bind(saticiNo).bind(saticiNo).bind(carino).bind(carino);
    if (q.exec() && q.next()) {
        counts.setAlindi(q.value(0).toInt());
        counts.setOnaylandi(q.value(1).toInt());
        counts.setParcaliHazirlandi(q.value(2).toInt());
        counts.setSevkEdildi(q.value(3).toInt());
        counts.setHazirlandi(q.value(4).toInt());
        counts.setGoruldu(q.value(5).toInt());
    }
    return counts;
}

// Catalogue -------------------------------------------------------------------------------------------

Outcome<MemTable> Store::departments()
{
    Query q(m_db, QStringLiteral("SELECT sirano AS SIRANO, adi AS ADI FROM departmanlar ORDER BY adi"));
    return q.table();
}

Outcome<MemTable> Store::stockCatalogue()
{
    Query q(m_db,
            QStringLiteral("SELECT ") + kStockColumns + QStringLiteral(" FROM stoklar s ORDER BY s.stokno"));
    return q.table();
}

std::vector<QString> Store::stockSearchTexts()
{
    std::vector<QString> texts;
    Query q(m_db, QStringLiteral("SELECT aranan FROM stoklar ORDER BY stokno"));
    if (q.exec())
        while (q.next())
            texts.push_back(q.value(0).toString());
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
    if (!q.exec() || !q.next())
        return std::nullopt;
    StockRow s;
    s.stokno = q.value(0).toInt();
    s.barkod = q.value(1).toString();
    s.adi = q.value(2).toString();
    s.marka = q.value(3).toString();
    s.kdv = q.value(4).toDouble();
    s.listeFiyat = q.value(5).toDouble();
    s.kampFiyat = q.value(6).toDouble();
    s.indirim = q.value(7).toDouble();
    s.kampanyali = q.value(8).toInt() == 1;
    s.resim = q.value(9).toInt() == 1;
    return s;
}

std::optional<QByteArray> Store::cachedPicture(int stokno)
{
    Query q(m_db, QStringLiteral("SELECT jpeg FROM resimler WHERE stokno = ?"));
    q.bind(stokno);
    if (q.exec() && q.next())
        return q.value(0).toByteArray();
    return std::nullopt;
}

void Store::cachePicture(int stokno, const QByteArray& jpeg)
{
    Query q(m_db, QStringLiteral("INSERT OR IGNORE INTO resimler (stokno, jpeg) VALUES (?, ?)"));
    q.bind(stokno).bind(jpeg);
    q.exec();
}

int Store::newStockCount()
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE yeni = 1"));
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

int Store::campaignStockCount()
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE kampanyali = 1"));
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Basket ----------------------------------------------------------------------------------------------

Outcome<MemTable> Store::basket(int carino)
{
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
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

Outcome<int> Store::addBasketLine(const BasketLine& l, double dayCount, const QString& time)
{
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Outcome<int>::failure(tx.error());
    Query q(m_db, QStringLiteral("INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, kdv, "
                                 "birimfiyat, indirimorani1, tutar,"
                                 " indirimtutar, netbirimfiyat, nettutar, vergitutari, kdvlitutar, sec, "
                                 "verilistarihi, saat, verenidno,"
                                 " veren, kampanyali) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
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
    if (!q.exec())
        return failed<int>(q);
    const int id = q.lastInsertId().toInt();
    if (!tx.commit())
        return Outcome<int>::failure(tx.error());
    return id;
}

std::optional<BasketLine> Store::basketLine(int sirano)
{
    Query q(m_db,
            QStringLiteral("SELECT sirano, carino, stokno, barkod, stokadi, miktar, kdv, birimfiyat,"
                           " indirimorani1, sec, verenidno, veren, kampanyali FROM sepet WHERE sirano = ?"));
    q.bind(sirano);
    if (!q.exec() || !q.next())
        return std::nullopt;
    BasketLine l;
    l.sirano = q.value(0).toInt();
    l.carino = q.value(1).toInt();
    l.stokno = q.value(2).toInt();
    l.barkod = q.value(3).toString();
    l.stokadi = q.value(4).toString();
    l.miktar = q.value(5).toDouble();
    l.kdv = q.value(6).toDouble();
    l.birimFiyat = q.value(7).toDouble();
    l.indirim = q.value(8).toDouble();
    l.sec = q.value(9).toInt();
    l.verenId = q.value(10).toInt();
    l.veren = q.value(11).toString();
    l.kampanyali = q.value(12).toInt();
    return l;
}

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
    const bool changed = q.rowsAffected() > 0;
    if (!tx.commit())
        return Outcome<bool>::failure(tx.error());
    return changed;
}

Outcome<bool> Store::deleteBasketLine(int sirano, int carino)
{
    Query q(m_db, QStringLiteral("DELETE FROM sepet WHERE sirano = ? AND carino = ?"));
    q.bind(sirano).bind(carino);
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

Outcome<int> Store::clearBasket(int carino)
{
    Query q(m_db, QStringLiteral("DELETE FROM sepet WHERE carino = ?"));
    q.bind(carino);
    if (!q.exec())
        return failed<int>(q);
    return q.rowsAffected();
}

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
    Query q(m_db, QStringLiteral("SELECT kod AS KOD, adi AS ADI FROM teslimler ORDER BY kod"));
    return q.table();
}

Outcome<MemTable> Store::cargoKinds()
{
    Query q(m_db, QStringLiteral("SELECT kod AS KOD, adi AS ADI FROM kargoturleri ORDER BY kod"));
    return q.table();
}

Outcome<MemTable> Store::cargoFirms(int kind)
{
    Query q(m_db, QStringLiteral("SELECT sirano AS SIRANO, adi AS ADI, uyari AS UYARI, tur AS KOD"
                                 " FROM kargofirmalari WHERE tur = ? ORDER BY adi"));
    q.bind(kind);
    return q.table();
}

bool Store::deliveryKindExists(int kod)
{
    Query q(m_db, QStringLiteral("SELECT 1 FROM teslimler WHERE kod = ?"));
    q.bind(kod);
    return q.exec() && q.next();
}

bool Store::cargoKindExists(int kod)
{
    Query q(m_db, QStringLiteral("SELECT 1 FROM kargoturleri WHERE kod = ?"));
    q.bind(kod);
    return q.exec() && q.next();
}

bool Store::cargoFirmOfKind(int sirano, int kind)
{
    Query q(m_db, QStringLiteral("SELECT 1 FROM kargofirmalari WHERE sirano = ? AND tur = ?"));
    q.bind(sirano).bind(kind);
    return q.exec() && q.next();
}

// Orders ------------------------------------------------------------------------------------------------

Outcome<int> Store::storeOrder(const OrderHeader& h, double dayCount, const QString& time)
{
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Outcome<int>::failure(tx.error());
    int marked = 0;
    {
        Query count(m_db, QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ? AND sec = 1"));
        count.bind(h.carino);
        if (!count.exec() || !count.next())
            return failed<int>(count);
        marked = count.value(0).toInt();
    }
    if (marked == 0)
        return 0; // nothing to send; the caller answers false
    Query order(
        m_db, QStringLiteral("INSERT INTO siparisler (carino, tarih, teslimid, kargoid, kargofirma, aciklama,"
                             " verenidno, veren, durum) VALUES (?,?,?,?,?,?,?,?,2)"));
    order.bind(h.carino)
        .bind(dayCount)
        .bind(h.teslim)
        .bind(h.kargo)
        .bind(h.kargoFirma)
        .bind(h.aciklama)
        .bind(h.verenId)
        .bind(h.veren);
    if (!order.exec())
        return failed<int>(order);
    const int idno = order.lastInsertId().toInt();
    Query lines(
        m_db,
        QStringLiteral(
            "INSERT INTO siparissatirlari (idno, sepetsirano, stokno, barkod, stokadi, miktar, kdv, "
            "birimfiyat, ilkfiyat,"
            " indirimorani1, indirimorani2, indirimorani3, tutar, indirimtutar, netbirimfiyat, nettutar, "
            "vergitutari,"
            " teslimedilen, kalan, verilistarihi, saat, verenidno, veren)"
            " SELECT ?, sirano, stokno, barkod, stokadi, miktar, kdv, birimfiyat, birimfiyat, indirimorani1,"
            " indirimorani2, indirimorani3, tutar, indirimtutar, netbirimfiyat, nettutar, vergitutari, 0, "
            "miktar, ?, ?,"
            " ?, ? FROM sepet WHERE carino = ? AND sec = 1 ORDER BY sirano"));
    lines.bind(idno).bind(dayCount).bind(time).bind(h.verenId).bind(h.veren).bind(h.carino);
    if (!lines.exec())
        return failed<int>(lines);
    Query clear(m_db, QStringLiteral("DELETE FROM sepet WHERE carino = ? AND sec = 1"));
    clear.bind(h.carino);
    if (!clear.exec())
        return failed<int>(clear);
    if (!tx.commit())
        return Outcome<int>::failure(tx.error());
    return idno;
}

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
    q.bind(carino).bind(carino);
    return q.table();
}

Outcome<MemTable> Store::orderLines(int carino, int idno)
{
    Query q(m_db, QStringLiteral("SELECT ") + kOrderLineColumns +
                      QStringLiteral(" WHERE o.carino = ? AND o.idno = ? ORDER BY l.stokhar_no"));
    q.bind(carino).bind(idno);
    return q.table();
}

Outcome<MemTable> Store::allOrderLines(int carino, int stokno)
{
    Query q(m_db, QStringLiteral("SELECT ") + kOrderLineColumns +
                      QStringLiteral(" WHERE o.carino = ? AND (? = 0 OR l.stokno = ?)"
                                     " ORDER BY o.tarih DESC, l.stokhar_no"));
    q.bind(carino).bind(stokno).bind(stokno);
    return q.table();
}

Outcome<MemTable> Store::openBalances(int carino)
{
    Query q(m_db,
            QStringLiteral("SELECT ") + kOrderLineColumns +
                QStringLiteral(" WHERE o.carino = ? AND l.kalan > 0 ORDER BY o.tarih DESC, l.stokhar_no"));
    q.bind(carino);
    return q.table();
}

std::optional<TSiparisDipAyrinti> Store::orderFooter(int idno)
{
    Query q(m_db,
            QStringLiteral("SELECT o.aciklama, ") + statusNameSql("o.durum") +
                QStringLiteral(
                    ", COALESCE(o.veren, ''), COALESCE(kf.adi, ''), o.alannotu, COALESCE(te.adi, ''), "
                    "COALESCE(kt.adi, ''),"
                    " o.saticinotu FROM siparisler o LEFT JOIN kargofirmalari kf ON kf.sirano = o.kargofirma"
                    " LEFT JOIN teslimler te ON te.kod = o.teslimid LEFT JOIN kargoturleri kt ON kt.kod = "
                    "o.kargoid"
                    " WHERE o.idno = ?"));
    q.bind(idno);
    if (!q.exec() || !q.next())
        return std::nullopt;
    TSiparisDipAyrinti f;
    f.setSizinMesaj(q.value(0).toString());
    f.setDurumu(q.value(1).toString());
    f.setVeren(q.value(2).toString());
    f.setKargo(q.value(3).toString());
    f.setBizimMesaj(q.value(4).toString());
    f.setTeslimCinsi(q.value(5).toString());
    f.setKargoCinsi(q.value(6).toString());
    f.setSaticiNotu(q.value(7).toString());
    return f;
}

std::optional<OrderLineRow> Store::orderLine(int stokharNo)
{
    Query q(m_db,
            QStringLiteral("SELECT l.stokhar_no, l.idno, o.carino, l.miktar, l.teslimedilen, l.kalan, l.kdv,"
                           " l.birimfiyat, l.indirimorani1 FROM siparissatirlari l"
                           " JOIN siparisler o ON o.idno = l.idno WHERE l.stokhar_no = ?"));
    q.bind(stokharNo);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return OrderLineRow{q.value(0).toInt(),    q.value(1).toInt(),    q.value(2).toInt(),
                        q.value(3).toDouble(), q.value(4).toDouble(), q.value(5).toDouble(),
                        q.value(6).toDouble(), q.value(7).toDouble(), q.value(8).toDouble()};
}

Outcome<bool> Store::setOrderLineBalance(int stokharNo, double kalan)
{
    Query q(m_db, QStringLiteral("UPDATE siparissatirlari SET kalan = ? WHERE stokhar_no = ?"));
    q.bind(kalan).bind(stokharNo);
    if (!q.exec())
        return failed<bool>(q);
    return q.rowsAffected() > 0;
}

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

double Store::openBalanceAmount(int carino)
{
    Query q(m_db,
            QStringLiteral("SELECT COALESCE(SUM(borc) - SUM(alacak), 0) FROM hareketler WHERE carino = ?"));
    q.bind(carino);
    return q.exec() && q.next() ? q.value(0).toDouble() : 0.0;
}

// Statement and documents --------------------------------------------------------------------------------

Outcome<MemTable> Store::statement(int carino, double from, double to)
{
    Query q(m_db, QStringLiteral("SELECT h.carino AS CARINO, h.tarih AS TARIH, h.turadi AS TURADI, h.evrak "
                                 "AS EVRAK, h.borc AS BORC,"
                                 " h.alacak AS ALACAK, h.kur AS KUR, 0.0 AS BAKIYE, ' ' AS D, h.idno AS "
                                 "IDNO, h.aciklama AS ACIKLAMA"
                                 " FROM hareketler h WHERE h.carino = ? AND h.tarih >= ? AND h.tarih < ? "
                                 "ORDER BY h.tarih, h.idno"));
    q.bind(carino).bind(from).bind(to);
    return q.table();
}

Outcome<MemTable> Store::openingTotals(int carino, double before)
{
    Query q(m_db, QStringLiteral("SELECT ROUND(COALESCE(SUM(borc), 0), 2) AS BORC,"
                                 " ROUND(COALESCE(SUM(alacak), 0), 2) AS ALACAK"
                                 " FROM hareketler WHERE carino = ? AND tarih < ?"));
    q.bind(carino).bind(before);
    return q.table();
}

Outcome<MemTable> Store::invoiceLines(int carino, int idno)
{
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
                " strftime('%H:%M', (h.tarih - 25569) * 86400, 'unixepoch') AS STOKHAR_SAAT,"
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
    Query q(
        m_db,
        QStringLiteral(
            "SELECT h.tarih AS \"Tarih\", h.turadi AS \"Türü\", h.cins AS \"Cins\", h.vadetarihi AS \"Vade\","
            " CASE WHEN h.alacak > 0 THEN h.alacak ELSE h.borc END AS \"Tutar\", h.aciklama AS \"Açıklama\","
            " h.evrak AS \"EvrakNo\", h.kur AS \"Kur\", 1.0 AS \"KurTL\","
            " CASE WHEN h.alacak > 0 THEN h.alacak ELSE h.borc END AS \"Döviz Tutar\","
            " COALESCE('SP' || p.sirano, '') AS \"Ref\", strftime('%H:%M', (h.tarih - 25569) * 86400, "
            "'unixepoch') AS \"Saat\""
            " FROM hareketler h LEFT JOIN sanalpos p ON p.idno = h.idno"
            " WHERE h.idno = ? AND h.turadi IN ('Tahsilat', 'Tediye')"));
    q.bind(idno);
    return q.table();
}

int Store::receiptNumber(int idno)
{
    Query q(m_db, QStringLiteral("SELECT sirano FROM sanalpos WHERE idno = ?"));
    q.bind(idno);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

std::optional<Store::Receipt> Store::receipt(int sirano)
{
    Query q(m_db,
            QStringLiteral("SELECT p.sirano, h.carino, c.cariadi, p.kartsahibi, p.kartson4, h.evrak, p.tutar,"
                           " p.tarih, p.pdf FROM sanalpos p JOIN hareketler h ON h.idno = p.idno"
                           " JOIN cariler c ON c.carino = h.carino WHERE p.sirano = ?"));
    q.bind(sirano);
    if (!q.exec() || !q.next())
        return std::nullopt;
    Receipt r;
    r.sirano = q.value(0).toInt();
    r.carino = q.value(1).toInt();
    r.cariAdi = q.value(2).toString();
    r.kartSahibi = q.value(3).toString();
    r.kartSon4 = q.value(4).toString();
    r.evrak = q.value(5).toString();
    r.tutar = q.value(6).toDouble();
    r.tarih = q.value(7).toDouble();
    r.pdf = q.value(8).toByteArray();
    return r;
}

void Store::cacheReceiptPdf(int sirano, const QByteArray& pdf)
{
    Query q(m_db, QStringLiteral("UPDATE sanalpos SET pdf = ? WHERE sirano = ? AND pdf IS NULL"));
    q.bind(pdf).bind(sirano);
    q.exec();
}

Outcome<Store::CardPayment> Store::recordCardPayment(int carino, double amount, const QString& holder,
                                                     const QString& last4, double dayCount)
{
    using Result = Outcome<CardPayment>;
    WriteTransaction tx(m_db);
    if (!tx.ok())
        return Result::failure(tx.error());
    Query move(
        m_db,
        QStringLiteral(
            "INSERT INTO hareketler (carino, tarih, turadi, evrak, borc, alacak, aciklama, cins, vadetarihi)"
            " VALUES (?, ?, 'Tahsilat', 'SPOS' || strftime('%Y%m%d%H%M%S', 'now') || abs(random() % 1000), "
            "0, ?,"
            " 'Sanal Pos tahsilatı', 'Sanal Pos', ?)"));
    move.bind(carino).bind(dayCount).bind(amount).bind(dayCount);
    if (!move.exec())
        return failed<CardPayment>(move);
    const int idno = move.lastInsertId().toInt();
    Query receipt(
        m_db,
        QStringLiteral("INSERT INTO sanalpos (idno, kartsahibi, kartson4, tutar, tarih) VALUES (?,?,?,?,?)"));
    receipt.bind(idno).bind(holder).bind(last4).bind(amount).bind(dayCount);
    if (!receipt.exec())
        return failed<CardPayment>(receipt);
    CardPayment paid;
    paid.sirano = receipt.lastInsertId().toInt();
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    paid.token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    Query token(m_db, QStringLiteral("INSERT INTO makbuzbelirtecleri (belirtec, sirano) VALUES (?, ?)"));
    token.bind(paid.token).bind(paid.sirano);
    if (!token.exec())
        return failed<CardPayment>(token);
    if (!tx.commit())
        return Result::failure(tx.error());
    return paid;
}

int Store::receiptByToken(const QString& token)
{
    Query q(m_db, QStringLiteral("SELECT sirano FROM makbuzbelirtecleri WHERE belirtec = ?"));
    q.bind(token);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

namespace {

std::optional<int> oneInt(Database& db, const QString& sql, int key)
{
    Query q(db, sql);
    q.bind(key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

} // namespace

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
    return oneInt(
        m_db,
        QStringLiteral("SELECT o.carino FROM siparissatirlari l JOIN siparisler o ON o.idno = l.idno"
                       " WHERE l.stokhar_no = ?"),
        stokharNo);
}

std::optional<int> Store::receiptAccount(int sirano)
{
    return oneInt(m_db,
                  QStringLiteral("SELECT h.carino FROM sanalpos p JOIN hareketler h ON h.idno = p.idno"
                                 " WHERE p.sirano = ?"),
                  sirano);
}

Outcome<MemTable> Store::summaryRows(int carino, int saticiNo, double upTo)
{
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
            " WHERE h.carino = ? AND h.tarih >= ? AND h.tarih < ? GROUP BY s.stokno ORDER BY TUTAR DESC"));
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
    if (q.exec() && q.next())
        return FileRow{q.value(0).toString(), q.value(1).toByteArray()};
    return std::nullopt;
}

int Store::advertCount()
{
    Query q(m_db, QStringLiteral("SELECT COUNT(*) FROM ekranlar WHERE tur = 0"));
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

namespace {
TAcilisEkran readScreen(Query& q)
{
    TAcilisEkran e;
    e.setSiraNo(q.value(0).toInt());
    e.setBaslik(q.value(1).toString());
    e.setArama(q.value(2).toString());
    e.setResim(QString::fromLatin1(q.value(3).toByteArray().toHex().toUpper()));
    return e;
}
} // namespace

std::optional<TAcilisEkran> Store::advert(int position)
{
    Query q(m_db,
            QStringLiteral("SELECT sirano, baslik, arama, jpeg FROM ekranlar WHERE tur = 0 ORDER BY sira"
                           " LIMIT 1 OFFSET ?"));
    q.bind(position);
    if (position >= 0 && q.exec() && q.next())
        return readScreen(q);
    return std::nullopt;
}

QList<TAcilisEkran> Store::announcements()
{
    QList<TAcilisEkran> list;
    Query q(m_db,
            QStringLiteral("SELECT sirano, baslik, arama, jpeg FROM ekranlar WHERE tur = 1 ORDER BY sira"));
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
    if (!q.exec())
        return failed<Done>(q);
    return Done{};
}

} // namespace kestrova::server
