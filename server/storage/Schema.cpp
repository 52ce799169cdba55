#include "server/storage/Schema.h"

#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

namespace kestrova::server {

namespace {

// Written for SQLite; Dialect::schemaStatement gives the same in the other engine's types.
// Dates are stored as the platform's day count (days since 1899-12-30) so they travel unchanged.
const char* const kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS ayarlar (anahtar TEXT PRIMARY KEY, deger TEXT, veri BLOB))",
    R"(CREATE TABLE IF NOT EXISTS departmanlar (sirano INTEGER PRIMARY KEY, adi TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS saticilar (saticino INTEGER PRIMARY KEY, adi TEXT NOT NULL,
        telefon TEXT NOT NULL DEFAULT '', mail TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE IF NOT EXISTS cariler (carino INTEGER PRIMARY KEY, carikod TEXT NOT NULL, cariadi TEXT NOT NULL,
        saticino INTEGER REFERENCES saticilar(saticino), ozelkod TEXT DEFAULT '', kod1 TEXT DEFAULT '',
        kod2 TEXT DEFAULT '', kod3 TEXT DEFAULT '', kod4 TEXT DEFAULT '', kod5 TEXT DEFAULT '', tel1 TEXT DEFAULT '',
        tel2 TEXT DEFAULT '', ilce TEXT DEFAULT '', il TEXT DEFAULT '', gsm TEXT DEFAULT '', yetkili TEXT DEFAULT '',
        indirim REAL NOT NULL DEFAULT 0, vade INTEGER NOT NULL DEFAULT 0, vadekontrolgun INTEGER DEFAULT 0,
        vadekontrolay INTEGER DEFAULT 0, vergidairesi TEXT DEFAULT '', vergino TEXT DEFAULT '', adres1 TEXT DEFAULT '',
        adres2 TEXT DEFAULT '', anagrup TEXT DEFAULT '', altgrup TEXT DEFAULT '', fax1 TEXT DEFAULT '',
        fax2 TEXT DEFAULT '', email TEXT DEFAULT '', ulke TEXT DEFAULT 'TÜRKİYE', aranan TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE IF NOT EXISTS kullanicilar (sirano INTEGER PRIMARY KEY, adi TEXT NOT NULL UNIQUE,
        sifre TEXT NOT NULL, aktif INTEGER NOT NULL DEFAULT 1, musteritipi INTEGER NOT NULL,
        carino INTEGER REFERENCES cariler(carino), saticino INTEGER REFERENCES saticilar(saticino),
        mail TEXT NOT NULL DEFAULT ''))",
    R"(CREATE TABLE IF NOT EXISTS bilgisayarlar (bilgisayarid TEXT PRIMARY KEY,
        kullanici INTEGER NOT NULL REFERENCES kullanicilar(sirano) ON DELETE CASCADE, kayittarihi REAL))",
    R"(CREATE TABLE IF NOT EXISTS stoklar (stokno INTEGER PRIMARY KEY, barkod TEXT NOT NULL, barkodno INTEGER,
        finishkod TEXT, ureticikodu TEXT, oem1 TEXT, oem2 TEXT, oem3 TEXT, oem4 TEXT, oemno TEXT, adi TEXT NOT NULL,
        digeradi TEXT, dpkod TEXT, pkod TEXT, birim TEXT NOT NULL DEFAULT 'ADET', marka TEXT, model TEXT,
        anagrup TEXT, altgrup TEXT, ozelkod TEXT, departman INTEGER REFERENCES departmanlar(sirano),
        kdv REAL NOT NULL DEFAULT 18, listefiyat REAL NOT NULL, kampfiyat REAL NOT NULL DEFAULT 0,
        indirim REAL NOT NULL DEFAULT 0, durum INTEGER NOT NULL DEFAULT 1, yeni INTEGER NOT NULL DEFAULT 0,
        kampanyali INTEGER NOT NULL DEFAULT 0, resim INTEGER NOT NULL DEFAULT 0, kalan REAL NOT NULL DEFAULT 0,
        alinansiparis REAL NOT NULL DEFAULT 0, verilensiparis REAL NOT NULL DEFAULT 0,
        aranan TEXT NOT NULL DEFAULT ''))", // folded code, OEM numbers, description: what a search matches
    R"(CREATE INDEX IF NOT EXISTS stoklar_yeni ON stoklar(yeni) WHERE yeni = 1)",
    R"(CREATE INDEX IF NOT EXISTS stoklar_kamp ON stoklar(kampanyali) WHERE kampanyali = 1)",
    R"(CREATE TABLE IF NOT EXISTS resimler (stokno INTEGER PRIMARY KEY, jpeg BLOB NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS sepet (sirano INTEGER PRIMARY KEY AUTOINCREMENT,
        carino INTEGER NOT NULL REFERENCES cariler(carino), stokno INTEGER NOT NULL REFERENCES stoklar(stokno),
        barkod TEXT, stokadi TEXT, miktar REAL NOT NULL, kdv REAL NOT NULL, birimfiyat REAL NOT NULL,
        indirimorani1 REAL NOT NULL DEFAULT 0, indirimorani2 REAL NOT NULL DEFAULT 0,
        indirimorani3 REAL NOT NULL DEFAULT 0, tutar REAL NOT NULL, indirimtutar REAL NOT NULL,
        netbirimfiyat REAL NOT NULL, nettutar REAL NOT NULL, vergitutari REAL NOT NULL, kdvlitutar REAL NOT NULL,
        sec INTEGER NOT NULL DEFAULT 1, verilistarihi REAL NOT NULL, saat TEXT, verenidno INTEGER, veren TEXT,
        kampanyali INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE INDEX IF NOT EXISTS sepet_cari ON sepet(carino))",
    R"(CREATE TABLE IF NOT EXISTS teslimler (kod INTEGER PRIMARY KEY, adi TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS kargoturleri (kod INTEGER PRIMARY KEY, adi TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS kargofirmalari (sirano INTEGER PRIMARY KEY, tur INTEGER NOT NULL,
        adi TEXT NOT NULL, uyari TEXT NOT NULL DEFAULT ''))",
    // Order status: 2 received, 3 approved, 4 seen, 5 partly prepared, 6 prepared, 7 shipped.
    R"(CREATE TABLE IF NOT EXISTS siparisler (idno INTEGER PRIMARY KEY AUTOINCREMENT,
        carino INTEGER NOT NULL REFERENCES cariler(carino), tarih REAL NOT NULL, teslimid INTEGER, kargoid INTEGER,
        kargofirma INTEGER, aciklama TEXT NOT NULL DEFAULT '', verenidno INTEGER, veren TEXT,
        durum INTEGER NOT NULL DEFAULT 2, alannotu TEXT NOT NULL DEFAULT '', saticinotu TEXT NOT NULL DEFAULT '',
        kur TEXT NOT NULL DEFAULT 'TL', kurtl REAL NOT NULL DEFAULT 1))",
    R"(CREATE INDEX IF NOT EXISTS siparisler_cari ON siparisler(carino))",
    R"(CREATE TABLE IF NOT EXISTS siparissatirlari (stokhar_no INTEGER PRIMARY KEY AUTOINCREMENT,
        idno INTEGER NOT NULL REFERENCES siparisler(idno), sepetsirano INTEGER, stokno INTEGER NOT NULL,
        barkod TEXT, stokadi TEXT, miktar REAL NOT NULL, kdv REAL NOT NULL, birimfiyat REAL NOT NULL,
        ilkfiyat REAL NOT NULL, indirimorani1 REAL NOT NULL DEFAULT 0, indirimorani2 REAL NOT NULL DEFAULT 0,
        indirimorani3 REAL NOT NULL DEFAULT 0, tutar REAL NOT NULL, indirimtutar REAL NOT NULL,
        netbirimfiyat REAL NOT NULL, nettutar REAL NOT NULL, vergitutari REAL NOT NULL,
        teslimedilen REAL NOT NULL DEFAULT 0, kalan REAL NOT NULL DEFAULT 0, verilistarihi REAL NOT NULL,
        saat TEXT, verenidno INTEGER, veren TEXT))",
    R"(CREATE INDEX IF NOT EXISTS siparissatirlari_siparis ON siparissatirlari(idno))",
    R"(CREATE INDEX IF NOT EXISTS siparissatirlari_stok ON siparissatirlari(stokno))",
    // Statement movements: invoices (tur 'Satış Faturası' ...), collections and payments.
    R"(CREATE TABLE IF NOT EXISTS hareketler (idno INTEGER PRIMARY KEY AUTOINCREMENT,
        carino INTEGER NOT NULL REFERENCES cariler(carino), tarih REAL NOT NULL, turadi TEXT NOT NULL,
        evrak TEXT NOT NULL, borc REAL NOT NULL DEFAULT 0, alacak REAL NOT NULL DEFAULT 0,
        kur TEXT NOT NULL DEFAULT 'TL', aciklama TEXT NOT NULL DEFAULT '', vade INTEGER NOT NULL DEFAULT 0,
        satici TEXT NOT NULL DEFAULT '', cins TEXT NOT NULL DEFAULT '', vadetarihi REAL))",
    R"(CREATE INDEX IF NOT EXISTS hareketler_cari ON hareketler(carino, tarih))",
    R"(CREATE TABLE IF NOT EXISTS faturasatirlari (sirano INTEGER PRIMARY KEY AUTOINCREMENT,
        idno INTEGER NOT NULL REFERENCES hareketler(idno), stokno INTEGER NOT NULL, miktar REAL NOT NULL,
        birimfiyat REAL NOT NULL, indirim1 REAL NOT NULL DEFAULT 0, indirim2 REAL NOT NULL DEFAULT 0,
        kdv REAL NOT NULL, tutar REAL NOT NULL, toplamindirim REAL NOT NULL, netbirimfiyat REAL NOT NULL,
        nettutar REAL NOT NULL, vergi REAL NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS faturasatirlari_fatura ON faturasatirlari(idno))",
    R"(CREATE TABLE IF NOT EXISTS sanalpos (sirano INTEGER PRIMARY KEY AUTOINCREMENT,
        idno INTEGER NOT NULL UNIQUE REFERENCES hareketler(idno), kartsahibi TEXT NOT NULL, kartson4 TEXT NOT NULL,
        tutar REAL NOT NULL, tarih REAL NOT NULL, pdf BLOB))",
    // The web page hands a receipt out by a token that cannot be guessed, not by its number.
    R"(CREATE TABLE IF NOT EXISTS makbuzbelirtecleri (belirtec TEXT PRIMARY KEY,
        sirano INTEGER NOT NULL REFERENCES sanalpos(sirano)))",
    R"(CREATE TABLE IF NOT EXISTS dosyalar (sirano INTEGER PRIMARY KEY, aciklama TEXT NOT NULL,
        dosyayol TEXT NOT NULL, icerik BLOB NOT NULL))",
    // tur 0 = opening advert, 1 = announcement.
    R"(CREATE TABLE IF NOT EXISTS ekranlar (sirano INTEGER PRIMARY KEY, tur INTEGER NOT NULL, sira INTEGER NOT NULL,
        baslik TEXT NOT NULL, arama TEXT NOT NULL DEFAULT '', jpeg BLOB))",
    R"(CREATE TABLE IF NOT EXISTS mailler (sirano INTEGER PRIMARY KEY AUTOINCREMENT, tarih REAL NOT NULL,
        yontem TEXT NOT NULL, bilgisayarid TEXT, baslik TEXT, icerik TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS oturumlar (sirano INTEGER PRIMARY KEY AUTOINCREMENT, tarih REAL NOT NULL,
        olay TEXT NOT NULL, kullanici INTEGER, bilgisayarid TEXT, bilgisayaradi TEXT, ip TEXT))",
    // What every server process must see alike: the DataSnap sessions (times in milliseconds since
    // 1970, the machine empty while not signed in), the counters of the rate limits (per key and
    // fixed window), and which session a receipt token was handed to, until when.
    R"(CREATE TABLE IF NOT EXISTS dsoturumlar (kimlik TEXT PRIMARY KEY, bilgisayarid TEXT NOT NULL DEFAULT '',
        kullanici INTEGER NOT NULL DEFAULT 0, acilis BIGINT NOT NULL, sonkullanim BIGINT NOT NULL))",
    R"(CREATE INDEX IF NOT EXISTS dsoturumlar_anonim ON dsoturumlar(acilis) WHERE bilgisayarid = '')",
    R"(CREATE INDEX IF NOT EXISTS dsoturumlar_kullanim ON dsoturumlar(sonkullanim))",
    R"(CREATE TABLE IF NOT EXISTS sayaclar (anahtar TEXT PRIMARY KEY, pencere BIGINT NOT NULL,
        sayi INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS makbuzteslimleri (belirtec TEXT PRIMARY KEY, oturum TEXT NOT NULL,
        bitis BIGINT NOT NULL))",
};

} // namespace

bool createSchema(Database& db, QString* error)
{
    QSqlDatabase connection = db.connection();
    if (!connection.isOpen()) {
        if (error)
            *error = connection.lastError().text();
        return false;
    }
    QSqlQuery q(connection);
    QStringList statements = db.dialect().schemaPrelude();
    for (const char* sql : kSchema)
        statements.append(db.dialect().schemaStatement(QString::fromUtf8(sql)));
    for (const QString& sql : std::as_const(statements)) {
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool dropSchema(Database& db, QString* error)
{
    // The tables in the reverse order of their creation, so that none is dropped before one that
    // refers to it.
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE IF NOT EXISTS (\\w+)"));
    QStringList tables;
    for (const char* sql : kSchema) {
        const auto m = table.match(QString::fromUtf8(sql));
        if (m.hasMatch())
            tables.prepend(m.captured(1));
    }
    QSqlQuery q(db.connection());
    for (const QString& name : std::as_const(tables)) {
        if (!q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + name)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool hasDemoData(Database& db)
{
    Query q(db, QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'demo'"));
    return q.first() && q.value(0).toString() == QLatin1String("tamam");
}

} // namespace kestrova::server
