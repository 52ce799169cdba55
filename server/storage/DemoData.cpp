/*
 * Fills the schema made by createSchema with a demo distributor: departments and stock items,
 * sellers, customer accounts and users, baskets, two years of orders and account movements, stored
 * files, screens and settings. generateDemoData opens one WriteTransaction and runs the DemoWriter
 * steps in a fixed order, stopping at the first that fails, so nothing is committed unless every
 * step succeeds. Every random choice comes from one seeded Rng shared by all steps, so the data
 * depends on the seed, the step order and the current date. Each table is written through an
 * Inserter, which keeps plain inserts on PostgreSQL and sends them as one COPY at ok(), and runs
 * everything else row by row. departmentsAndStock fills the catalogue that later steps draw their
 * lines from.
 */
#include "server/storage/DemoData.h"

#include "model/MemTable.h"
#include "server/Money.h"
#include "server/media/Media.h"
#include "server/storage/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrova::server {

namespace {

// splitmix64: small, fast and the same on every platform (unlike the standard distributions).
class Rng
{
public:
    // The whole generator state is this one number; two Rng objects built with the same seed
    // return the same sequence of values.
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // Each call advances the state by a fixed step and scrambles a copy of it with shifts and
        // multiplications; the state itself only ever grows by that step, wrapping around at 2^64.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Any n of zero or less gives 0; otherwise the remainder of one 64-bit draw, so below(10) is
    // one of 0 to 9.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    // Both ends are included: between(1, 5) is 1 + below(5), so 1 to 5, and between(480, 1080)
    // gives a minute of the day from 08:00 to 18:00.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Keeps the top 53 bits of a draw and divides by 2^53, so the result lies in [0, 1) and every
    // value is exactly representable as a double.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    // True with probability p: chance(0.6) is true when unit() falls below 0.6; a p of 0 is never
    // true, a p of 1 or more is always true.
    bool chance(double p) { return unit() < p; }
    // Draws one index with below(), so each element is equally likely; the reference returned
    // points into `list`.
    template <class T> const T& pick(const QList<T>& list) { return list[below(int(list.size()))]; }

private:
    quint64 m_state;
};

// A department of the catalogue: its display name, the code that starts its stock codes ("FR"
// gives "FR.10007"), and the part names its stock items are made from.
struct Department
{
    const char* name;
    const char* code;
    QList<const char*> parts;
};

// Built once, on the first call, as a function-local static; a department's position in this list
// plus one is its number in departmanlar and in each stock row.
const QList<Department>& departments()
{
    static const QList<Department> list = {
        {"FREN SİSTEMİ",
         "FR",
         {"FREN BALATASI ÖN", "FREN BALATASI ARKA", "FREN DİSKİ ÖN", "FREN KAMPANASI", "FREN KALİPERİ",
          "FREN HORTUMU", "ABS SENSÖRÜ"}},
        {"DEBRİYAJ", "DB", {"DEBRİYAJ SETİ", "DEBRİYAJ BASKISI", "DEBRİYAJ RULMANI", "DEBRİYAJ MERKEZİ"}},
        {"MOTOR PARÇALARI",
         "MT",
         {"SEGMAN TAKIMI", "PİSTON", "SİLİNDİR KAPAK CONTASI", "KRANK KEÇESİ", "SUPAP", "EKSANTRİK MİLİ"}},
        {"SÜSPANSİYON",
         "SP",
         {"AMORTİSÖR ÖN", "AMORTİSÖR ARKA", "HELEZON YAY", "Z ROT", "SALINCAK", "ROTİL"}},
        {"DİREKSİYON", "DR", {"ROT BAŞI", "ROT MİLİ", "DİREKSİYON KUTUSU", "HİDROLİK POMPASI"}},
        {"ELEKTRİK", "EL", {"MARŞ MOTORU", "ŞARJ DİNAMOSU", "SİGORTA KUTUSU", "CAM KRİKO MOTORU"}},
        {"AYDINLATMA", "AY", {"FAR SAĞ", "FAR SOL", "STOP LAMBASI", "SİS LAMBASI", "SİNYAL LAMBASI"}},
        {"FİLTRELER", "FL", {"YAĞ FİLTRESİ", "HAVA FİLTRESİ", "YAKIT FİLTRESİ", "POLEN FİLTRESİ"}},
        {"SOĞUTMA", "SG", {"RADYATÖR", "SU POMPASI", "TERMOSTAT", "FAN MOTORU", "RADYATÖR HORTUMU"}},
        {"EGZOZ",
         "EG",
         {"EGZOZ SUSTURUCU", "KATALİTİK KONVERTÖR", "EGZOZ MANİFOLD CONTASI", "LAMBDA SENSÖRÜ"}},
        {"ŞANZIMAN", "SZ", {"ŞANZIMAN TAKOZU", "VİTES HALATI", "AKS KÖRÜĞÜ", "AKS MİLİ"}},
        {"YAKIT SİSTEMİ", "YK", {"YAKIT POMPASI", "ENJEKTÖR", "GAZ KELEBEĞİ", "YAKIT DEPOSU KAPAĞI"}},
        {"KAPORTA", "KP", {"ÖN TAMPON", "ARKA TAMPON", "KAPUT", "ÇAMURLUK SAĞ", "DİKİZ AYNASI SOL"}},
        {"İÇ AKSESUAR", "IA", {"PASPAS TAKIMI", "VİTES TOPUZU", "KOLTUK KILIFI", "TORPİDO KİLİDİ"}},
        {"RULMAN", "RL", {"ÖN TEKER RULMANI", "ARKA TEKER RULMANI", "BOYUNDURUK RULMANI"}},
        {"KAYIŞ VE GERGİ", "KY", {"TRİGER SETİ", "V KAYIŞI", "GERGİ RULMANI", "ALTERNATÖR KAYIŞI"}},
        {"CONTA VE KEÇE", "CT", {"KARTER CONTASI", "SUBAP KAPAK CONTASI", "ÜST TAKIM CONTA"}},
        {"ATEŞLEME", "AT", {"BUJİ", "ATEŞLEME BOBİNİ", "BUJİ KABLOSU", "KIZDIRMA BUJİSİ"}},
        {"KLİMA", "KL", {"KLİMA KOMPRESÖRÜ", "KLİMA KONDENSERİ", "KLİMA KURUTUCU"}},
        {"SİLECEK", "SL", {"SİLECEK SÜPÜRGESİ", "SİLECEK MOTORU", "CAM SUYU POMPASI"}},
        {"MADENİ YAĞLAR",
         "YG",
         {"MOTOR YAĞI 5W-30 4L", "MOTOR YAĞI 10W-40 4L", "ŞANZIMAN YAĞI", "FREN HİDROLİĞİ"}},
        {"AKÜ", "AK", {"AKÜ 60 AH", "AKÜ 72 AH", "AKÜ KUTUP BAŞI"}},
        {"TAKOZ VE BURÇ", "TK", {"MOTOR TAKOZU", "SALINCAK BURCU", "AMORTİSÖR TAKOZU"}},
    };
    return list;
}

// A vehicle make and its models; each stock item names one make and one of that make's models.
struct Vehicle
{
    const char* make;
    QList<const char*> models;
};

// Built once on the first call; oemNumber compares the make text with some of these names, so a
// make spelled differently here falls back to eight plain digits there.
const QList<Vehicle>& vehicles()
{
    static const QList<Vehicle> list = {
        {"FIAT", {"DOBLO 1.3 MJT", "LINEA 1.3 MJT", "EGEA 1.4", "PALIO 1.2", "FIORINO 1.3 MJT"}},
        {"RENAULT", {"CLIO IV 1.5 DCI", "MEGANE III 1.5 DCI", "FLUENCE 1.6", "KANGOO 1.5 DCI"}},
        {"FORD", {"FOCUS II 1.6 TDCI", "FIESTA 1.4", "TRANSIT CONNECT 1.8", "COURIER 1.5 TDCI"}},
        {"VOLKSWAGEN", {"GOLF VII 1.6 TDI", "PASSAT B7 2.0 TDI", "POLO 1.4", "CADDY 1.6 TDI"}},
        {"TOYOTA", {"COROLLA 1.4 D4D", "YARIS 1.33", "AURIS 1.6", "HILUX 2.5 D4D"}},
        {"OPEL", {"ASTRA J 1.3 CDTI", "CORSA D 1.2", "INSIGNIA 2.0 CDTI"}},
        {"HYUNDAI", {"I20 1.4", "ACCENT BLUE 1.6 CRDI", "TUCSON 2.0 CRDI"}},
        {"PEUGEOT", {"301 1.6 HDI", "PARTNER 1.6 HDI", "308 1.6 HDI"}},
        {"DACIA", {"DUSTER 1.5 DCI", "SANDERO 1.2", "LOGAN 1.5 DCI"}},
        {"HONDA", {"CIVIC 1.6", "CITY 1.4", "JAZZ 1.4"}},
    };
    return list;
}

// Each stock item takes one of these at random, written as its special code, in its second name
// and in its search text.
const QList<const char*> kSuppliers = {"BOSCH",     "VALEO",  "SACHS",  "TRW",       "MANN FILTER", "FEBI",
                                       "LEMFÖRDER", "NGK",    "GATES",  "SKF",       "MAHLE",       "DELPHI",
                                       "CORTECO",   "ELRING", "BREMBO", "MONROE",    "KALE",        "OSRAM",
                                       "HELLA",     "MOTUL",  "VARTA",  "ÖZTÜRK OTO"};

// Exactly `count` random decimal digits with leading zeros kept: digits(rng, 3) may give "047".
// Phone, tax and OEM numbers are built from these as text.
QString digits(Rng& rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + rng.below(10));
    return s;
}

// Exactly `count` random capital letters from A to Z only, none of the Turkish letters.
QString letters(Rng& rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'A' + rng.below(26));
    return s;
}

// OEM numbers in the maker's usual shape.
QString oemNumber(Rng& rng, const QString& make)
{
    // Each recognised make gets its own grouping of digits and letters; for the first two the
    // shape is groups of 2, 2, 3 and 3 digits, e.g. "12 34 567 890". The branches use different
    // numbers of draws, so the make also shifts every later random value.
    if (make == QLatin1String("RENAULT") || make == QLatin1String("DACIA"))
        return digits(rng, 2) + u' ' + digits(rng, 2) + u' ' + digits(rng, 3) + u' ' + digits(rng, 3);
    if (make == QLatin1String("VOLKSWAGEN"))
        return digits(rng, 1) + letters(rng, 1) + digits(rng, 1) + u' ' + digits(rng, 3) + u' ' +
               digits(rng, 3) + u' ' + letters(rng, 2);
    if (make == QLatin1String("TOYOTA") || make == QLatin1String("HONDA"))
        return digits(rng, 5) + u'-' + digits(rng, 1) + letters(rng, 1) + digits(rng, 3);
    if (make == QLatin1String("HYUNDAI"))
        return digits(rng, 5) + u'-' + digits(rng, 5);
    if (make == QLatin1String("FORD"))
        return digits(rng, 1) + letters(rng, 1) + digits(rng, 1) + letters(rng, 1) + u'-' + digits(rng, 4) +
               u'-' + letters(rng, 2);
    // Any other make, including one not listed in vehicles(), gets eight plain digits.
    return digits(rng, 8);
}

double dayCount(const QDate& date, int minutes = 0)
{
    // The date's day number from dateToDayCount plus the minutes as a fraction of a day: 720
    // minutes add 0.5, 600 add about 0.4167; with the default of 0 the value is the start of that
    // day.
    return dateToDayCount(date) + minutes / 1440.0;
}

// A null QString is bound as SQL NULL; text columns hold empty texts instead.
QVariant emptyNotNull(const QVariant& v)
{
    // Only a null QString is changed; a null of another type, such as a null int, passes through
    // unchanged.
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QStringLiteral(""));
    return v;
}

// Writes the rows of one INSERT statement. On PostgreSQL the rows of a plain
// "INSERT INTO t (…) VALUES (?, …)" are kept and sent at once with COPY by ok(), so that generating
// the demo costs a few round trips to the database server instead of one per row; ok() is asked
// before anything reads or refers to the rows. A statement that returns the row's number
// (RETURNING), any other, and every statement on SQLite (in the process) runs row by row.
class Inserter
{
public:
    // Decides once between the two ways of writing: a COPY text built from the statement, or a
    // QSqlQuery prepared on the calling thread's own connection and reused for every row. A failed
    // prepare marks the inserter failed, so every later run() returns false at once.
    Inserter(Database& db, const QString& sql) : m_db(db), m_sql(sql)
    {
        // Position of the last " VALUES (", so that the table and column list before it can be cut
        // out; -1 when missing, which the test below refuses.
        const qsizetype values = sql.lastIndexOf(QLatin1String(" VALUES ("));
        // Each condition keeps out of COPY a statement it cannot express: one returning a value,
        // one with an ON CONFLICT clause, or one not shaped as INSERT INTO … VALUES (…).
        if (db.address().engine == Engine::PostgreSQL && sql.startsWith(QLatin1String("INSERT INTO ")) &&
            values > 0 && sql.endsWith(u')') && !sql.contains(QLatin1String("RETURNING")) &&
            !sql.contains(QLatin1String("ON CONFLICT"))) {
            // "INSERT INTO " is 12 characters, so the middle is the table with its column list:
            // "INSERT INTO teslimler (kod, adi) VALUES (?, ?)" becomes "COPY teslimler (kod, adi)
            // FROM STDIN". The column order is kept, so each row's values still match the
            // statement's columns.
            m_copy = QStringLiteral("COPY ") + sql.mid(12, values - 12) + QStringLiteral(" FROM STDIN");
            return;
        }
        m_query = std::make_unique<QSqlQuery>(db.connection());
        if (!m_query->prepare(sql))
            fail(m_query->lastError().text());
    }
    // Adds one row with its values in the order of the statement's columns. On the COPY path the
    // values are only appended to the kept text and nothing reaches the database until ok();
    // otherwise the row is executed now.
    bool run(const QVariantList& values)
    {
        // After the first failure every later row is dropped, so error() keeps the reason of the
        // first failing row.
        if (!m_ok)
            return false;
        if (!m_copy.isEmpty()) {
            Database::appendCopyRow(m_rows, values);
            return true;
        }
        // Values are bound by position in the order given, with null texts turned into empty ones.
        for (const QVariant& v : values)
            m_query->addBindValue(emptyNotNull(v));
        if (!m_query->exec()) {
            fail(m_query->lastError().text());
        } else if (m_query->isSelect() && m_query->next()) {
            m_lastId = m_query->value(0).toLongLong();
            while (m_query->next()) { // done with, so that nothing is left in progress
            }
        }
        return m_ok;
    }
    // The number the last row got, of a statement ending in "RETURNING <its number>".
    qint64 lastId() const { return m_lastId; }
    // Sends the rows still kept; false when a row could not be written (see error()).
    bool ok()
    {
        // Nothing is sent after a failure, nor when no row is kept, which is also the case for
        // every row-by-row inserter, so ok() can be called more than once and only adds work when
        // rows are waiting.
        if (m_ok && !m_rows.isEmpty()) {
            QString why;
            if (!m_db.copyIn(m_copy, m_rows, &why))
                fail(why);
            // The kept rows are dropped whether or not the COPY succeeded, so a later ok() never
            // sends them a second time.
            m_rows.clear();
        }
        return m_ok;
    }
    QString error() const { return m_error; }

private:
    // Marks the inserter failed; the message joins the database's reason and the statement, e.g.
    // "<reason> / INSERT INTO teslimler …", so a failing step shows which table it was writing.
    void fail(const QString& why)
    {
        m_ok = false;
        m_error = why + QStringLiteral(" / ") + m_sql;
    }

    Database& m_db;
    QString m_sql;
    QString m_copy; // "COPY t (…) FROM STDIN" of a statement whose rows are copied
    // The COPY data of the rows kept since the last ok(), in the text built by
    // Database::appendCopyRow.
    QByteArray m_rows;
    // Null on the COPY path; only the row-by-row path creates it.
    std::unique_ptr<QSqlQuery> m_query;
    // Stays 0 until a RETURNING statement returns a row, then holds the number read last.
    qint64 m_lastId = 0;
    bool m_ok = true;
    QString m_error;
};

// What later steps need of a stock item to price a line; price and discount are the ones a
// customer pays: the campaign price with no discount for a campaign item, the list price with the
// item's discount otherwise.
struct StockInfo
{
    int stokno;
    QString code;
    QString name;
    double price;
    double kdv;
    double discount;
};

const QList<const char*> surnames = {"ÖZKAN", "YILMAZ",  "KAYA",   "DEMİR",  "ŞAHİN",  "ÇELİK", "YILDIZ",
                                     "AYDIN", "ÖZDEMİR", "ARSLAN", "DOĞAN",  "KILIÇ",  "ASLAN", "ÇETİN",
                                     "KARA",  "KOÇ",     "KURT",   "ÖZTÜRK", "ŞİMŞEK", "POLAT"};
// Customer accounts are carino 1001 to 1040; orders and statements walk all of them, baskets only
// the first 12.
constexpr int accountCount = 40;

// Writes the demo distributor, one part after the other, into one transaction.
class DemoWriter
{
public:
    // rng starts from options.seed and today from the system date, so every row's date is relative
    // to the day the demo is generated.
    DemoWriter(Database& db, const DemoOptions& options)
        : db(db), options(options), rng(options.seed), today(QDate::currentDate())
    {
    }
    // The departments and the stock items.
    bool departmentsAndStock();
    // Salespeople, customer accounts and the demo users.
    bool people();
    // The baskets of the first accounts.
    bool baskets();
    // Delivery kinds, cargo kinds and cargo firms.
    bool deliveryAndCargo();
    // Two years of orders with their lines; the recent ones in every status, with open balances.
    bool orders();
    // Statements: invoices with lines, collections (some by virtual POS) and payments.
    bool statements();
    // Files of every type the program opens.
    bool files();
    // Opening adverts, announcements, the banner, the news text and the settings.
    bool screensAndSettings();
    // The failing step's reason, empty while every step has succeeded; generateDemoData reads it.
    QString error;

private:
    // Stores the reason and returns false, so a step can end with return fail(…) and stop the &&
    // chain in generateDemoData.
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    Database& db;
    const DemoOptions& options;
    // One generator shared by all steps: a step that draws more or fewer values shifts everything
    // generated after it.
    Rng rng;
    // Fixed at construction, so all steps agree on the day even when generation runs past
    // midnight.
    const QDate today;
    // Filled by departmentsAndStock and read by baskets, orders, statements and files, so that
    // step has to run before them.
    QList<StockInfo> catalogue;
};

} // namespace

// Writes the departments numbered from 1, then stock items 1 to options.stockCount; each item
// picks a department, a vehicle, a part and a supplier and builds its codes, prices, status and
// search text from those picks.
bool DemoWriter::departmentsAndStock()
{
    Inserter dep(db, QStringLiteral("INSERT INTO departmanlar (sirano, adi) VALUES (?, ?)"));
    for (int i = 0; i < departments().size(); ++i)
        dep.run({i + 1, QString::fromUtf8(departments()[i].name)});
    // The department rows are sent before any stock row refers to their numbers.
    if (!dep.ok())
        return fail(dep.error());

    Inserter stock(
        db, QStringLiteral("INSERT INTO stoklar (stokno, barkod, barkodno, finishkod, ureticikodu, oem1, "
                           "oem2, oem3, oem4, oemno, adi,"
                           " digeradi, dpkod, pkod, birim, marka, model, anagrup, altgrup, ozelkod, "
                           "departman, kdv, listefiyat,"
                           " kampfiyat, indirim, durum, yeni, kampanyali, resim, kalan, alinansiparis, "
                           "verilensiparis, aranan)"
                           " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    catalogue.reserve(options.stockCount);
    // The weights add up to 100, so a roll of 0 to 99 takes status 0 for 0–7, status 1 for 8–67,
    // status 2 for 68–75, status 3 for 76–84, status 4 for 85–91 and status 5 for 92–99.
    const int statusWeights[6] = {8, 60, 8, 9, 7, 8}; // 0..5, in percent
    for (int n = 1; n <= options.stockCount; ++n) {
        const int d = rng.below(int(departments().size()));
        const Department& department = departments()[d];
        const Vehicle& vehicle = vehicles()[rng.below(int(vehicles().size()))];
        const QString make = QString::fromUtf8(vehicle.make);
        const QString model = QString::fromUtf8(vehicle.models[rng.below(int(vehicle.models.size()))]);
        const QString part = QString::fromUtf8(department.parts[rng.below(int(department.parts.size()))]);
        const QString supplier = QString::fromUtf8(kSuppliers[rng.below(int(kSuppliers.size()))]);
        // Unique per item because n is: item 7 in the department coded FR gets "FR.10007".
        const QString code = QString::fromLatin1(department.code) + u'.' + QString::number(10000 + n);
        const QString name = part + u' ' + make + u' ' + model;
        const QString oem1 = oemNumber(rng, make);
        // Later OEM numbers are present less and less often (60%, 30%, 15%); a missing one is a
        // null text.
        const QString oem2 = rng.chance(0.6) ? oemNumber(rng, make) : QString();
        const QString oem3 = rng.chance(0.3) ? oemNumber(rng, make) : QString();
        const QString oem4 = rng.chance(0.15) ? oemNumber(rng, make) : QString();
        const QString producerCode = letters(rng, 2) + digits(rng, 5);
        // The logarithm of the price is spread evenly, so cheap parts are far more common than
        // dear ones; round2 keeps the price at two decimals.
        const double price = round2(std::exp(3.0 + rng.unit() * 5.5)); // about 20 to 5,000 TL
        const double kdv = rng.chance(0.12) ? 8.0 : 18.0;
        const bool campaign = rng.chance(0.06);
        // A campaign price is 70% to 90% of the list price; an item without campaign stores 0.
        const double campaignPrice = campaign ? round2(price * (0.70 + 0.2 * rng.unit())) : 0.0;
        // Ten appears twice, so a 10% discount is twice as likely as each other value.
        const double discount = QList<double>{0, 5, 10, 10, 15, 20, 25}[rng.below(7)];
        // Walks the weights, subtracting each from the roll until the roll falls inside one: a
        // roll of 70 passes status 0 (70 − 8 = 62) and status 1 (62 − 60 = 2) and stops at status
        // 2.
        int roll = rng.below(100), status = 0;
        for (int s = 0; s < 6; ++s) {
            if (roll < statusWeights[s]) {
                status = s;
                break;
            }
            roll -= statusWeights[s];
        }
        const bool isNew = rng.chance(0.05);
        const bool picture = rng.chance(0.6);
        // Part names containing TAKIM or SETİ are counted in sets, all others by the piece.
        const QString unit = part.contains(QStringLiteral("TAKIM")) || part.contains(QStringLiteral("SETİ"))
                                 ? QStringLiteral("TAKIM")
                                 : QStringLiteral("ADET");
        // Only items in status 1 have stock on hand, between 1 and 250.
        const double onHand = status == 1 ? rng.between(1, 250) : 0;
        // Strips spaces, hyphens and dots, so that a code can also be found when typed without
        // them: "FR.10007" adds "FR10007".
        auto compact = [](QString s) { return s.remove(u' ').remove(u'-').remove(u'.'); };
        // Each code appears twice, as written and compacted; a missing OEM number adds only empty
        // pieces between spaces.
        const QString text = foldForSearch(
            QString(code + u' ' + compact(code) + u' ' + oem1 + u' ' + compact(oem1) + u' ' + oem2 + u' ' +
                    compact(oem2) + u' ' + oem3 + u' ' + compact(oem3) + u' ' + oem4 + u' ' + compact(oem4) +
                    u' ' + producerCode + u' ' + name + u' ' + supplier));
        // The values follow the statement's column list one for one; oem1 fills oemno too, and a
        // campaign item stores a discount of 0.
        stock.run({n,
                   code,
                   100000 + n,
                   QString(QStringLiteral("F") + digits(rng, 6)),
                   producerCode,
                   oem1,
                   oem2,
                   oem3,
                   oem4,
                   oem1,
                   name,
                   QString(supplier + u' ' + producerCode),
                   QString::fromLatin1(department.code),
                   QString::number(d + 1),
                   unit,
                   make,
                   model,
                   QString::fromUtf8(department.name),
                   part,
                   supplier,
                   d + 1,
                   kdv,
                   price,
                   campaignPrice,
                   campaign ? 0.0 : discount,
                   status,
                   isNew ? 1 : 0,
                   campaign ? 1 : 0,
                   picture ? 1 : 0,
                   onHand,
                   double(rng.below(40)),
                   double(rng.below(30)),
                   text});
        // Keeps, for later lines, the price and discount a customer actually gets.
        catalogue.append({n, code, name, campaign ? campaignPrice : price, kdv, campaign ? 0.0 : discount});
    }
    if (!stock.ok())
        return fail(stock.error());
    return true;
}

// Sellers 1 to 3, accounts 1001 to 1040, then the demo users, each table sent with ok() before the
// next refers to it.
bool DemoWriter::people()
{
    Inserter seller(db,
                    QStringLiteral("INSERT INTO saticilar (saticino, adi, telefon, mail) VALUES (?,?,?,?)"));
    seller.run({1, QStringLiteral("MEHMET YILDIRIM"), QStringLiteral("0532 411 22 33"),
                QStringLiteral("mehmet.yildirim@kestrova.com.tr")});
    seller.run({2, QStringLiteral("AYŞE KAPLAN"), QStringLiteral("0533 512 44 55"),
                QStringLiteral("ayse.kaplan@kestrova.com.tr")});
    seller.run({3, QStringLiteral("HAKAN ÖZTÜRK"), QStringLiteral("0535 613 66 77"),
                QStringLiteral("hakan.ozturk@kestrova.com.tr")});
    if (!seller.ok())
        return fail(seller.error());

    // Company forms appended to a surname; the index (i * 7) % 5 spreads them over the accounts.
    const QList<const char*> kinds = {"OTO YEDEK PARÇA LTD. ŞTİ.", "OTOMOTİV SAN. VE TİC. A.Ş.", "OTO SERVİS",
                                      "YEDEK PARÇA TİC. LTD. ŞTİ.", "OTOMOTİV"};
    struct City
    {
        const char* il;
        QList<const char*> ilce;
        const char* vd;
    };
    // Each city with its districts and tax office; accounts take the cities in turn and a district
    // at random.
    const QList<City> cities = {{"İSTANBUL", {"İKİTELLİ", "KARTAL", "BAYRAMPAŞA", "ÜMRANİYE"}, "İKİTELLİ"},
                                {"ANKARA", {"OSTİM", "SİTELER", "YENİMAHALLE"}, "OSTİM"},
                                {"İZMİR", {"BORNOVA", "KARŞIYAKA", "GAZİEMİR"}, "KARŞIYAKA"},
                                {"BURSA", {"NİLÜFER", "OSMANGAZİ"}, "NİLÜFER"},
                                {"KONYA", {"SELÇUKLU", "KARATAY"}, "SELÇUK"},
                                {"ADANA", {"SEYHAN", "ÇUKUROVA"}, "SEYHAN"},
                                {"KAYSERİ", {"MELİKGAZİ", "KOCASİNAN"}, "ERCİYES"},
                                {"GAZİANTEP", {"ŞEHİTKAMİL", "ŞAHİNBEY"}, "ŞEHİTKAMİL"}};
    Inserter account(db, QStringLiteral("INSERT INTO cariler (carino, carikod, cariadi, saticino, ozelkod, "
                                        "kod1, kod2, tel1, tel2, ilce, il, gsm,"
                                        " yetkili, indirim, vade, vadekontrolgun, vadekontrolay, "
                                        "vergidairesi, vergino, adres1, adres2, anagrup,"
                                        " altgrup, fax1, fax2, email, aranan) VALUES "
                                        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < accountCount; ++i) {
        const int carino = 1001 + i;
        // Only 20 surnames exist, so accounts from i = 20 reuse them and get a branch suffix: i =
        // 25 takes the sixth surname and " ŞUBE 2" (25 / 20 + 1).
        const QString surname = QString::fromUtf8(surnames[i % surnames.size()]);
        const QString name =
            surname + u' ' + QString::fromUtf8(kinds[(i * 7) % kinds.size()]) +
            (i >= surnames.size() ? QString(QStringLiteral(" ŞUBE ") + QString::number(i / 20 + 1))
                                  : QString());
        const City& city = cities[i % cities.size()];
        const QString ilce = QString::fromUtf8(city.ilce[rng.below(int(city.ilce.size()))]);
        // The middle group counts tens of accounts, two digits wide: i = 25, carino 1026, gives
        // "120.03.1026".
        const QString code = QStringLiteral("120.%1.%2").arg(i / 10 + 1, 2, 10, QChar(u'0')).arg(carino);
        const QString contact =
            QString::fromUtf8(QList<const char*>{"ALİ", "VELİ", "HASAN", "MUSTAFA", "EMRE", "MURAT", "SELİM",
                                                 "KEMAL"}[i % 8]) +
            u' ' + surname;
        // The seller cycles 1, 2, 3; discount and term cycle by i % 5 and i % 4, and the term
        // check days are the term plus 15: i = 2 gives a 10% discount, a 60-day term and 75 check
        // days.
        account.run({carino,
                     code,
                     name,
                     i % 3 + 1,
                     QString(QStringLiteral("BAYİ-") + QChar(u'A' + i % 4)),
                     QStringLiteral("BÖLGE %1").arg(i % 5 + 1),
                     QString(),
                     QStringLiteral("0%1 %2 %3 %4")
                         .arg(rng.between(212, 488))
                         .arg(digits(rng, 3), digits(rng, 2), digits(rng, 2)),
                     QString(),
                     ilce,
                     QString::fromUtf8(city.il),
                     QStringLiteral("05%1 %2 %3 %4")
                         .arg(rng.between(30, 55))
                         .arg(digits(rng, 3), digits(rng, 2), digits(rng, 2)),
                     contact,
                     double(QList<int>{0, 5, 10, 12, 15}[i % 5]),
                     QList<int>{30, 45, 60, 90}[i % 4],
                     QList<int>{30, 45, 60, 90}[i % 4] + 15,
                     0,
                     QString::fromUtf8(city.vd),
                     digits(rng, 10),
                     QStringLiteral("%1 SANAYİ SİTESİ %2. BLOK NO:%3")
                         .arg(ilce)
                         .arg(rng.between(1, 12))
                         .arg(rng.between(1, 80)),
                     QStringLiteral("%1 / %2").arg(ilce, QString::fromUtf8(city.il)),
                     i % 2 ? QStringLiteral("SERVİS") : QStringLiteral("PERAKENDE"),
                     QStringLiteral("OTOMOTİV"),
                     QStringLiteral("0%1 %2 %3 %4")
                         .arg(rng.between(212, 488))
                         .arg(digits(rng, 3), digits(rng, 2), digits(rng, 2)),
                     QString(),
                     QStringLiteral("info%1@bayi%1.com.tr").arg(carino),
                     foldForSearch(QString(code + u' ' + name + u' ' + contact + u' ' + ilce + u' ' +
                                           QString::fromUtf8(city.il)))});
    }
    if (!account.ok())
        return fail(account.error());

    Inserter user(db,
                  QStringLiteral("INSERT INTO kullanicilar (sirano, adi, sifre, aktif, musteritipi, carino,"
                                 " saticino, mail) VALUES (?,?,?,?,?,?,?,?)"));
    // A null value of int type: the representative and the manager belong to no account.
    const QVariant noAccount(QMetaType(QMetaType::Int));
    // The dealer users take accounts 1001 to 1003 and the inactive user (aktif 0) account 1004,
    // all written above.
    user.run({demo::kDealerUser, QStringLiteral("DEMO"), QStringLiteral("1234"), 1, 0, 1001, 1,
              QStringLiteral("bayi@ozkanoto.com.tr")});
    user.run({demo::kDealer3User, QStringLiteral("BAYI3"), QStringLiteral("1234"), 1, 3, 1002, 2,
              QStringLiteral("bayi3@yilmaz.com.tr")});
    user.run({demo::kDealer4User, QStringLiteral("BAYI4"), QStringLiteral("1234"), 1, 4, 1003, 3,
              QStringLiteral("bayi4@kaya.com.tr")});
    user.run({demo::kRepresentativeUser, QStringLiteral("TEMSILCI"), QStringLiteral("1234"), 1, 1, noAccount,
              1, QStringLiteral("mehmet.yildirim@kestrova.com.tr")});
    user.run({demo::kManagerUser, QStringLiteral("MUDUR"), QStringLiteral("1234"), 1, 2, noAccount, 2,
              QStringLiteral("ayse.kaplan@kestrova.com.tr")});
    user.run({demo::kInactiveUser, QStringLiteral("PASIF"), QStringLiteral("1234"), 0, 0, 1004, 1,
              QStringLiteral("pasif@demir.com.tr")});
    if (!user.ok())
        return fail(user.error());
    return true;
}

// Baskets for accounts 1001 to 1012: the first gets exactly three lines, the others one to five,
// each a random catalogue item.
bool DemoWriter::baskets()
{
    Inserter basket(db,
                    QStringLiteral("INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, kdv, "
                                   "birimfiyat, indirimorani1, tutar,"
                                   " indirimtutar, netbirimfiyat, nettutar, vergitutari, kdvlitutar, sec, "
                                   "verilistarihi, saat, verenidno,"
                                   " veren, kampanyali) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < 12; ++i) {
        const int carino = 1001 + i;
        const int lines = i == 0 ? 3 : rng.between(1, 5);
        for (int l = 0; l < lines; ++l) {
            const StockInfo& s = catalogue[rng.below(int(catalogue.size()))];
            const double qty = rng.between(1, 10);
            // The amounts stored with the line are written as lineAmounts returns them for this
            // quantity, price, discount and VAT rate.
            const auto a = lineAmounts(qty, s.price, s.discount, s.kdv);
            // A time between 08:00 and 18:00, written as hours and minutes below: 545 minutes
            // become "09:05".
            const int minutes = rng.between(480, 1080);
            // In a basket of two or more lines the last one is left unselected (sec 0), while a
            // single line stays selected; lines are dated 0 to 4 days back, the first account's by
            // the dealer user, the others by the representative.
            basket.run({carino,
                        s.stokno,
                        s.code,
                        s.name,
                        qty,
                        s.kdv,
                        s.price,
                        s.discount,
                        a.tutar,
                        a.indirimTutar,
                        a.netBirimFiyat,
                        a.netTutar,
                        a.vergi,
                        a.kdvliTutar,
                        l == lines - 1 && lines > 1 ? 0 : 1,
                        dayCount(today.addDays(-rng.below(5)), minutes),
                        QStringLiteral("%1:%2")
                            .arg(minutes / 60, 2, 10, QChar(u'0'))
                            .arg(minutes % 60, 2, 10, QChar(u'0')),
                        i == 0 ? demo::kDealerUser : demo::kRepresentativeUser,
                        i == 0 ? QStringLiteral("DEMO") : QStringLiteral("TEMSILCI"),
                        0});
        }
    }
    if (!basket.ok())
        return fail(basket.error());
    return true;
}

// Delivery kinds and cargo kinds are numbered 1 to 3; each cargo firm's tur names its cargo kind,
// the pairing orders() relies on.
bool DemoWriter::deliveryAndCargo()
{
    Inserter teslim(db, QStringLiteral("INSERT INTO teslimler (kod, adi) VALUES (?, ?)"));
    teslim.run({1, QStringLiteral("Mağazadan Teslim")});
    teslim.run({2, QStringLiteral("Kargo ile Gönderim")});
    teslim.run({3, QStringLiteral("Servis Aracı ile Teslim")});
    Inserter kargoTur(db, QStringLiteral("INSERT INTO kargoturleri (kod, adi) VALUES (?, ?)"));
    kargoTur.run({1, QStringLiteral("Anlaşmalı Kargo")});
    kargoTur.run({2, QStringLiteral("Ambar")});
    kargoTur.run({3, QStringLiteral("Alıcı Ödemeli Kargo")});
    Inserter kargo(db,
                   QStringLiteral("INSERT INTO kargofirmalari (sirano, tur, adi, uyari) VALUES (?,?,?,?)"));
    kargo.run({1, 1, QStringLiteral("YURTİÇİ KARGO"), QString()});
    kargo.run(
        {2, 1, QStringLiteral("ARAS KARGO"), QStringLiteral("Aras Kargo ile gönderimler ertesi gün çıkar.")});
    kargo.run({3, 1, QStringLiteral("MNG KARGO"), QString()});
    kargo.run(
        {4, 2, QStringLiteral("ÖZ AKDENİZ AMBARI"), QStringLiteral("Ambar teslimleri yalnız Salı ve Cuma.")});
    kargo.run({5, 2, QStringLiteral("KARADENİZ NAKLİYAT"), QStringLiteral("Ağır parçalar için uygundur.")});
    kargo.run({6, 3, QStringLiteral("SÜRAT KARGO"),
               QStringLiteral("Alıcı ödemeli gönderimde kargo ücreti size aittir.")});
    kargo.run({7, 3, QStringLiteral("PTT KARGO"), QString()});
    // Error texts of inserters that did not fail are empty, so the joined text holds only the
    // failing ones.
    if (!teslim.ok() || !kargoTur.ok() || !kargo.ok())
        return fail(teslim.error() + kargoTur.error() + kargo.error());
    return true;
}

// Orders are written row by row to learn each new number; their lines are kept and sent together
// at the end.
bool DemoWriter::orders()
{
    // RETURNING keeps this inserter on the row-by-row path on every engine, so lastId() holds the
    // new order's number right after run().
    Inserter order(db, QStringLiteral("INSERT INTO siparisler (carino, tarih, teslimid, kargoid, kargofirma, "
                                      "aciklama, verenidno, veren, durum,"
                                      " alannotu, saticinotu) VALUES (?,?,?,?,?,?,?,?,?,?,?) RETURNING idno"));
    // No RETURNING: on PostgreSQL these lines are kept and copied at the end, after all their
    // orders exist.
    Inserter orderLine(
        db,
        QStringLiteral(
            "INSERT INTO siparissatirlari (idno, sepetsirano, stokno, barkod, stokadi, miktar, kdv, "
            "birimfiyat, ilkfiyat,"
            " indirimorani1, tutar, indirimtutar, netbirimfiyat, nettutar, vergitutari, teslimedilen, kalan,"
            " verilistarihi, saat, verenidno, veren) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QList<const char*> messages = {"Acil gönderim rica ederiz.", "Faturayı şirket adına kesiniz.", "",
                                         "Eksik parçaları sonra gönderebilirsiniz.",
                                         "Cuma gününe kadar lazım."};
    const QList<const char*> notes = {"Siparişiniz hazırlanıyor.", "Eksik ürünler tedarik sürecindedir.", "",
                                      "Kargoya verildi.", "Onaylandı, depoya iletildi."};
    // Line serials run from 50001 upward across all orders of all accounts.
    int basketSerial = 50000;
    for (int i = 0; i < accountCount; ++i) {
        const int carino = 1001 + i;
        // Accounts 1001 to 1006 get 8 to 14 orders, the others 2 to 6.
        const int orders = i < 6 ? rng.between(8, 14) : rng.between(2, 6);
        for (int o = 0; o < orders; ++o) {
            // The first accounts each have recent orders in every status (all six for the first six,
            // the demo dealers' among them), with open balances.
            const bool recent = i < 12 && o < 6;
            const int age = recent ? rng.between(1, 25) : rng.between(26, 720);
            const QDate date = today.addDays(-age);
            const int minutes = rng.between(480, 1080);
            // Recent orders take status 2 to 7 by (i + o) % 6, so account i = 0 gets 2, 3, 4, 5,
            // 6, 7 for o = 0 to 5; older orders are status 7. Accounts i = 6 to 11 may have fewer
            // than six orders and then show fewer statuses.
            const int status = recent ? 2 + (i + o) % 6 : 7;
            // The cargo firm is one of the order's cargo kind.
            const int cargoKind = rng.between(1, 3);
            // The firms listed here are the ones written with that tur in deliveryAndCargo.
            const QList<int> firmsOfKind = cargoKind == 1   ? QList<int>{1, 2, 3}
                                           : cargoKind == 2 ? QList<int>{4, 5}
                                                            : QList<int>{6, 7};
            order.run({carino, dayCount(date, minutes), rng.between(1, 3), cargoKind,
                       firmsOfKind[rng.below(int(firmsOfKind.size()))], QString::fromUtf8(rng.pick(messages)),
                       i == 0 ? demo::kDealerUser : demo::kRepresentativeUser,
                       i == 0 ? QStringLiteral("DEMO") : QStringLiteral("TEMSILCI"), status,
                       QString::fromUtf8(rng.pick(notes)),
                       rng.chance(0.4) ? QStringLiteral("Müşteri ile telefonda görüşüldü.") : QString()});
            // The number just returned for this order, written first in each of its lines.
            const qint64 idno = order.lastId();
            const int lines = rng.between(1, 6);
            for (int l = 0; l < lines; ++l) {
                const StockInfo& s = catalogue[rng.below(int(catalogue.size()))];
                const double qty = rng.between(1, 12);
                const auto a = lineAmounts(qty, s.price, s.discount, s.kdv);
                // Recent or partly prepared orders keep open balances.
                double remaining = 0;
                // Recent orders below status 7 keep 1 to qty open on every line; status 7 lines
                // keep some open half the time when recent and 3% of the time otherwise. Delivered
                // plus remaining always equals qty.
                if ((recent && status < 7) || (status == 7 && rng.chance(recent ? 0.5 : 0.03)))
                    remaining = rng.between(1, int(qty));
                orderLine.run({idno,
                               ++basketSerial,
                               s.stokno,
                               s.code,
                               s.name,
                               qty,
                               s.kdv,
                               s.price,
                               s.price,
                               s.discount,
                               a.tutar,
                               a.indirimTutar,
                               a.netBirimFiyat,
                               a.netTutar,
                               a.vergi,
                               qty - remaining,
                               remaining,
                               dayCount(date, minutes),
                               QStringLiteral("%1:%2")
                                   .arg(minutes / 60, 2, 10, QChar(u'0'))
                                   .arg(minutes % 60, 2, 10, QChar(u'0')),
                               i == 0 ? demo::kDealerUser : demo::kRepresentativeUser,
                               i == 0 ? QStringLiteral("DEMO") : QStringLiteral("TEMSILCI")});
            }
        }
    }
    if (!order.ok() || !orderLine.ok())
        return fail(order.error() + orderLine.error());
    return true;
}

// For every account, walks from 730 days ago to today in steps of 6 to 20 days, writing one
// movement at each stop; a running balance decides which kinds are allowed.
bool DemoWriter::statements()
{
    // RETURNING: an invoice needs its number for its lines, a virtual POS collection for its
    // sanalpos row.
    Inserter move(db, QStringLiteral("INSERT INTO hareketler (carino, tarih, turadi, evrak, borc, alacak, "
                                     "aciklama, vade, satici, cins, vadetarihi)"
                                     " VALUES (?,?,?,?,?,?,?,?,?,?,?) RETURNING idno"));
    Inserter invoiceLine(db,
                         QStringLiteral("INSERT INTO faturasatirlari (idno, stokno, miktar, birimfiyat, "
                                        "indirim1, indirim2, kdv, tutar, toplamindirim,"
                                        " netbirimfiyat, nettutar, vergi) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    Inserter vpos(
        db,
        QStringLiteral("INSERT INTO sanalpos (idno, kartsahibi, kartson4, tutar, tarih) VALUES (?,?,?,?,?)"));
    const QStringList sellers = {QStringLiteral("MEHMET YILDIRIM"), QStringLiteral("AYŞE KAPLAN"),
                                 QStringLiteral("HAKAN ÖZTÜRK")};
    // One counter for every document number of every account and kind, so the numbers are
    // distinct; the first is "KST00001001".
    int evrak = 1000;
    for (int i = 0; i < accountCount; ++i) {
        const int carino = 1001 + i;
        const int first = 730;
        double balance = 0;
        // The accounts the demo users see first show every kind of movement in their recent months:
        // a refund, a collection of every kind, a payment (-1 refund, 0-4 the collection kinds, 5 payment).
        QList<int> everyKind = i < 12 ? QList<int>{0, -1, 1, 2, 5, 3, 4} : QList<int>{};
        // The collection kind forced at this stop, or -1 when the kind is drawn at random.
        int collectionKind = -1;
        // The step length is drawn again at each stop, so the number of movements differs per
        // account.
        for (int day = first; day >= 0; day -= rng.between(6, 20)) {
            const QDate date = today.addDays(-day);
            const int minutes = rng.between(540, 1020);
            int roll = rng.below(100);
            collectionKind = -1;
            // Within the last 240 days and with something owed, the first 12 accounts take the
            // next forced kind instead of a random roll: -1 sets the roll to 0 (a refund), 5 to 97
            // (a payment), 0 to 4 to 60 (a collection of that kind).
            if (day <= 240 && balance > 0 && !everyKind.isEmpty()) {
                const int kind = everyKind.takeFirst();
                roll = kind == -1 ? 0 : kind == 5 ? 97 : 60;
                collectionKind = kind >= 0 && kind < 5 ? kind : -1;
            }
            // Rolls 0 to 54 write an invoice, 55 to 94 a collection, 95 to 99 a payment; with no
            // positive balance only an invoice is written, so each account's first movement is a
            // sale.
            if (roll < 55 || balance <= 0) {
                // A refund needs a roll below 5 and something owed; it has one line and lowers the
                // balance.
                const bool refund = roll < 5 && balance > 0;
                // The lines first, so that the invoice is written with its total; then the lines
                // with the invoice's number.
                QList<QVariantList> lineRows;
                double total = 0;
                const int lines = refund ? 1 : rng.between(2, 8);
                for (int l = 0; l < lines; ++l) {
                    const StockInfo& s = catalogue[rng.below(int(catalogue.size()))];
                    const double qty = rng.between(1, 10);
                    const double d2 = rng.chance(0.2) ? 5.0 : 0.0;
                    // Two discounts in a row, each rounded: qty 3, price 100, discount 10, second
                    // discount 5 give tutar 300, net unit 90 then 85.50, net 256.50, total
                    // discount 43.50 and, at 18%, VAT 46.17.
                    const double tutar = round2(qty * s.price);
                    const double net1 = round2(s.price * (1 - s.discount / 100.0));
                    const double netUnit = round2(net1 * (1 - d2 / 100.0));
                    const double net = round2(qty * netUnit);
                    const double vat = round2(net * s.kdv / 100.0);
                    lineRows.append({s.stokno, qty, s.price, s.discount, d2, s.kdv, tutar, round2(tutar - net),
                                     netUnit, net, vat});
                    // The movement's total is net plus VAT summed line by line, rounded at each
                    // addition.
                    total = round2(total + net + vat);
                }
                // A sale is a debit (borc), a refund a credit (alacak); the term cycles by i % 4
                // and the seller by i % 3 as for the accounts, and no due date is set.
                move.run({carino, dayCount(date, minutes),
                          refund ? QStringLiteral("İade Faturası") : QStringLiteral("Satış Faturası"),
                          QStringLiteral("KST%1").arg(++evrak, 8, 10, QChar(u'0')), refund ? 0.0 : total,
                          refund ? total : 0.0,
                          refund ? QStringLiteral("İade edilen parçalar") : QStringLiteral("Parça satışı"),
                          QList<int>{30, 45, 60, 90}[i % 4], sellers[i % 3], QString(), QVariant()});
                const qint64 idno = move.lastId();
                // Each kept line gets the invoice's number put in front, matching idno as the
                // first column of the line statement.
                for (QVariantList& row : lineRows) {
                    row.prepend(idno);
                    invoiceLine.run(row);
                }
                balance += refund ? -total : total;
            } else if (roll < 95) {
                // Between 30% and 100% of the balance, and std::min caps it at the balance: with
                // 1,000 owed the amount is 300 to 1,000.
                const double amount = round2(std::min(balance, balance * (0.3 + 0.7 * rng.unit())));
                // A forced kind picks from this list by index, 4 being the virtual POS; otherwise
                // the kind is random.
                const QString cins = QList<QString>{
                    QStringLiteral("Nakit"), QStringLiteral("Çek"), QStringLiteral("Havale"),
                    QStringLiteral("Kredi Kartı"),
                    QStringLiteral("Sanal Pos")}[collectionKind >= 0 ? collectionKind : rng.below(5)];
                // A cheque falls due 30 to 120 days after the collection, every other kind on the
                // collection's own date.
                const bool cheque = cins == QStringLiteral("Çek");
                move.run({carino, dayCount(date, minutes), QStringLiteral("Tahsilat"),
                          QStringLiteral("THS%1").arg(++evrak, 8, 10, QChar(u'0')), 0.0, amount,
                          QString(cins + QStringLiteral(" tahsilatı")), 0, sellers[i % 3], cins,
                          cheque ? QVariant(dayCount(date.addDays(rng.between(30, 120))))
                                 : QVariant(dayCount(date))});
                // A virtual POS collection also gets a card row tied to the movement's number;
                // that inserter has no RETURNING and is copied at ok() on PostgreSQL.
                if (cins == QLatin1String("Sanal Pos"))
                    vpos.run({move.lastId(),
                              QStringLiteral("%1 KART SAHİBİ")
                                  .arg(QString::fromUtf8(surnames[i % surnames.size()])),
                              digits(rng, 4), amount, dayCount(date, minutes)});
                balance -= amount;
            } else {
                // A payment to the customer of 50 to 550 raises the balance.
                const double amount = round2(50 + rng.unit() * 500);
                move.run({carino, dayCount(date, minutes), QStringLiteral("Tediye"),
                          QStringLiteral("TED%1").arg(++evrak, 8, 10, QChar(u'0')), amount, 0.0,
                          QStringLiteral("Fazla tahsilat iadesi"), 0, sellers[i % 3], QStringLiteral("Nakit"),
                          QVariant(dayCount(date))});
                balance += amount;
            }
        }
        // Some customers paid more than they owed: their balance is a credit.
        if (i % 10 == 9) {
            // Accounts i = 9, 19, 29 and 39 (carino 1010, 1020, 1030, 1040) get a collection dated
            // yesterday at 10:00 for the whole positive balance plus 100 to 600.
            const double amount = round2(std::max(0.0, balance) + 100 + rng.unit() * 500);
            const QDate date = today.addDays(-1);
            move.run({carino, dayCount(date, 600), QStringLiteral("Tahsilat"),
                      QStringLiteral("THS%1").arg(++evrak, 8, 10, QChar(u'0')), 0.0, amount,
                      QStringLiteral("Havale tahsilatı"), 0, sellers[i % 3], QStringLiteral("Havale"),
                      QVariant(dayCount(date))});
        }
    }
    if (!move.ok() || !invoiceLine.ok() || !vpos.ok())
        return fail(move.error() + invoiceLine.error() + vpos.error());
    return true;
}

// Writes one stored file of each kind, built in memory from the first catalogue items; the numbers
// 1 to 8 are the rows' serials.
bool DemoWriter::files()
{
    Inserter file(
        db, QStringLiteral("INSERT INTO dosyalar (sirano, aciklama, dosyayol, icerik) VALUES (?,?,?,?)"));
    // A header row and up to 200 items, every cell as text and prices with two decimals.
    QList<QStringList> priceRows = {{QStringLiteral("Stok Kod"), QStringLiteral("Açıklama"),
                                     QStringLiteral("Liste Fiyatı"), QStringLiteral("KDV")}};
    for (int k = 0; k < std::min<qsizetype>(200, catalogue.size()); ++k)
        priceRows.append({catalogue[k].code, catalogue[k].name, QString::number(catalogue[k].price, 'f', 2),
                          QString::number(catalogue[k].kdv)});
    // The PDF carries the header and the first 44 items, rows 0 to 44 of priceRows.
    media::PdfDocument pricePdf{QStringLiteral("Kestrova Genel Fiyat Listesi"),
                                {QStringLiteral("Fiyatlar KDV hariç Türk lirasıdır.")},
                                priceRows.mid(0, 45),
                                {QStringLiteral("Kestrova Otomotiv Yedek Parça")},
                                {2, 6, 2, 1}};
    QString xlsxError;
    // An empty result counts as failure and stops the step before any file is written.
    const QByteArray xlsx = media::xlsxPriceList(priceRows, &xlsxError);
    if (xlsx.isEmpty())
        return fail(xlsxError);
    const QByteArray pdf = media::renderPdf(pricePdf);
    // Semicolon-separated lines in UTF-8, each ending in CR LF.
    QByteArray csv;
    for (const QStringList& row : priceRows)
        csv += row.join(u';').toUtf8() + "\r\n";
    // A small database file with the price list (SQLite format; the extension marks a database).
    QByteArray databaseFile;
    {
        // The directory and the file in it are removed when dir leaves scope at the end of this
        // block, after the file has been read.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.db"));
        {
            // A separate connection under its own name, so the server's own connections are not
            // touched.
            QSqlDatabase side =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kestrova-demo-side"));
            side.setDatabaseName(path);
            // If the side database cannot be opened, nothing is read below and file 5 is stored
            // with empty content.
            if (side.open()) {
                QSqlQuery q(side);
                q.exec(QStringLiteral(
                    "CREATE TABLE fiyatlar (stokkod TEXT, aciklama TEXT, fiyat REAL, kdv REAL)"));
                // One transaction for all rows, so the side file is written in one go rather than
                // once per row.
                q.exec(QStringLiteral("BEGIN"));
                q.prepare(QStringLiteral("INSERT INTO fiyatlar VALUES (?,?,?,?)"));
                // Starts at 1 to leave out the header row.
                for (qsizetype r = 1; r < priceRows.size(); ++r) {
                    for (const QString& v : priceRows[r])
                        q.addBindValue(v);
                    q.exec();
                }
                QSqlQuery(side).exec(QStringLiteral("COMMIT"));
                side.close();
            }
        }
        // Called only after side and q have left scope, as Qt expects no handles to a connection
        // to be alive when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("kestrova-demo-side"));
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            databaseFile = f.readAll();
    }
    const QByteArray photo =
        media::advertJpeg(7, QStringLiteral("KESTROVA"), QStringLiteral("Depomuzdan bir görünüm"), 800, 500);
    file.run({1, QStringLiteral("Genel Fiyat Listesi (PDF)"),
              QStringLiteral("D:\\B2B\\Dosyalar\\FiyatListesi.pdf"), pdf});
    file.run({2, QStringLiteral("Genel Fiyat Listesi (Excel)"),
              QStringLiteral("D:\\B2B\\Dosyalar\\FiyatListesi.xlsx"), xlsx});
    file.run({3, QStringLiteral("Bayi Sözleşmesi"), QStringLiteral("D:\\B2B\\Dosyalar\\BayiSozlesmesi.docx"),
              media::docxDocument(
                  QStringLiteral("Bayi Sözleşmesi"),
                  {QStringLiteral(
                       "Bu sözleşme Kestrova Otomotiv ile bayi arasındaki çalışma esaslarını düzenler."),
                   QStringLiteral("Siparişler B2B sistemi üzerinden verilir ve onaylanır."),
                   QStringLiteral("Ödemeler cari vade gününe göre yapılır.")})});
    file.run({4, QStringLiteral("Depo Fotoğrafı"), QStringLiteral("D:\\B2B\\Dosyalar\\Depo.jpg"), photo});
    file.run({5, QStringLiteral("Fiyat Listesi Veritabanı"),
              QStringLiteral("D:\\B2B\\Dosyalar\\FiyatListesi.mdb"), databaseFile});
    file.run({6, QStringLiteral("Sipariş Formu (Metin)"),
              QStringLiteral("D:\\B2B\\Dosyalar\\SiparisFormu.txt"),
              QStringLiteral("KESTROVA SİPARİŞ FORMU\r\nCari Kod:\r\nStok Kod;Miktar\r\n").toUtf8()});
    file.run({8, QStringLiteral("Bayi Toplantısı Sunumu"),
              QStringLiteral("D:\\B2B\\Dosyalar\\BayiToplantisi.pptx"),
              media::pptxPresentation(QStringLiteral("Kestrova Bayi Toplantısı"),
                                      {QStringLiteral("Yeni ürün grupları ve kampanyalar"),
                                       QStringLiteral("Sipariş ve kargo süreçleri"),
                                       QStringLiteral("B2B sistemindeki yenilikler")})});
    // The archive holds the CSV and the PDF built above.
    file.run({7, QStringLiteral("Fiyat Listesi Arşivi (ZIP)"),
              QStringLiteral("D:\\B2B\\Dosyalar\\FiyatListesi.zip"),
              media::zipStore(
                  {{QStringLiteral("fiyatlistesi.csv"), csv}, {QStringLiteral("fiyatlistesi.pdf"), pdf}})});
    if (!file.ok())
        return fail(file.error());
    return true;
}

// Opening screens of two kinds, then the settings rows.
bool DemoWriter::screensAndSettings()
{
    Inserter screen(
        db,
        QStringLiteral("INSERT INTO ekranlar (sirano, tur, sira, baslik, arama, jpeg) VALUES (?,?,?,?,?,?)"));
    struct Screen
    {
        int tur;
        const char* title;
        const char* sub;
        const char* action;
    };
    const QList<Screen> screens = {
        {0, "KIŞ KAMPANYASI", "Seçili ürünlerde %30'a varan indirim", "#KAMPANYA#"},
        {0, "YENİ ÜRÜNLER", "Bu ay kataloğa eklenen parçalar", "#YENİ#"},
        {0, "FREN BALATALARI", "Tüm markalar için stokta", "FREN BALATASI"},
        {0, "WEB SİTEMİZ", "Kataloğumuza internetten ulaşın", "https://www.kestrova.com.tr"},
        {1, "Kış Kampanyası Başladı", "Kampanyalı ürünleri inceleyin", "#KAMPANYA#"},
        {1, "Yeni Ürünler Eklendi", "Yeni stoklar sekmesine göz atın", "#YENİ#"},
        {1, "Amortisörlerde Fırsat", "SACHS ve MONROE amortisörler", "AMORTISOR"},
        {1, "Bayi Toplantısı", "Yıllık bayi toplantımız Ocak ayında", "http://www.kestrova.com.tr/toplanti"},
        {1, "Kargo Bilgilendirmesi", "Saat 15:00'e kadar verilen siparişler aynı gün kargoda", ""},
    };
    // Each kind is ordered on its own from 0: the four tur 0 screens get 0 to 3, the five tur 1
    // screens 0 to 4.
    int order0 = 0, order1 = 0;
    for (int k = 0; k < screens.size(); ++k) {
        const Screen& s = screens[k];
        screen.run(
            {k + 1, s.tur, s.tur == 0 ? order0++ : order1++, QString::fromUtf8(s.title),
             QString::fromUtf8(s.action),
             media::advertJpeg(k + 3, QString::fromUtf8(s.title), QString::fromUtf8(s.sub), 600, 400)});
    }
    if (!screen.ok())
        return fail(screen.error());

    // ON CONFLICT keeps this statement on the row-by-row path; a key already present takes the new
    // values instead of failing.
    Inserter setting(db,
                     QStringLiteral("INSERT INTO ayarlar (anahtar, deger, veri) VALUES (?,?,?) ON CONFLICT (anahtar)"
                                    " DO UPDATE SET deger = excluded.deger, veri = excluded.veri"));
    setting.run({QStringLiteral("version"), QStringLiteral("24"), QVariant()});
    setting.run({QStringLiteral("haber"),
                 QStringLiteral("<b>Kestrova Otomotiv</b> B2B sistemine hoş geldiniz &bull; "
                                "<font color=\"#FF0000\">Kış kampanyası başladı!</font> &bull; "
                                "Saat 15:00'e kadar verilen siparişler <i>aynı gün</i> kargoda &bull; "
                                "<a href=\"https://www.kestrova.com.tr\">www.kestrova.com.tr</a>"),
                 QVariant()});
    setting.run(
        {QStringLiteral("banner"), QString(), media::bannerGif(QStringLiteral("KESTROVA KIŞ KAMPANYASI"))});
    // Written in the same transaction as all demo rows, so it is committed only together with
    // them.
    setting.run({QStringLiteral("demo"), QStringLiteral("tamam"), QVariant()});
    if (!setting.ok())
        return fail(setting.error());
    return true;
}

// Creates the schema, then writes the whole demo in one write transaction; true only when the
// commit succeeded, otherwise the reason goes to *error when error is not null.
bool generateDemoData(Database& db, const DemoOptions& options, QString* error)
{
    // createSchema runs before, and outside, the transaction.
    if (!createSchema(db, error))
        return false;
    // Held until this function returns; destroyed without commit() it rolls the demo rows back.
    WriteTransaction tx(db);
    DemoWriter demo(db, options);
    // && runs the steps in this order and stops at the first false, so commit() is reached only
    // after every step; the steps also share rng and catalogue, so this order fixes the data.
    const bool written = tx.ok() && demo.departmentsAndStock() && demo.people() && demo.baskets() &&
                         demo.deliveryAndCargo() && demo.orders() && demo.statements() && demo.files() &&
                         demo.screensAndSettings() && tx.commit();
    // An empty step error means the failure came from beginning or committing the transaction, so
    // the transaction's reason is taken.
    if (!written && error)
        *error = !tx.ok() || demo.error.isEmpty() ? tx.error() : demo.error;
    return written;
}

} // namespace kestrova::server
