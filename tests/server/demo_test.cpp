// The seeded demo data: what it holds, and that the same seed gives the same data.

#include "server/media/Media.h"
#include "server/methods/CatalogueIndex.h"
#include "server/storage/DemoData.h"
#include "server/storage/Schema.h"
#include "server/storage/Store.h"
#include "tests/server/TestDatabase.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

// Runs the query and returns the first column of its first row as an int, or -1 when there is no
// row. Every bound checked below is at least 0, so a query that yields nothing fails its check
// instead of passing quietly.
int scalar(Database& db, const QString& sql)
{
    Query q(db, sql);
    return q.first() ? q.value(0).toInt() : -1;
}

// Hashes the first eight columns of every row in query order with SHA-256, appending "|" after
// each value so that values "ab","c" and "a","bc" hash differently. If the query fails to run, it
// returns an empty array.
QByteArray digest(Database& db, const QString& sql)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Query q(db, sql);
    if (!q.exec())
        return {};
    // The column count 8 matches both queries in SameSeedSameData, which each select exactly eight
    // columns in a fixed ORDER BY, so equal digests mean equal rows in equal order.
    while (q.next())
        for (int c = 0; c < 8; ++c)
            hash.addData(QByteArray(q.value(c).toString().toUtf8() + "|"));
    return hash.result();
}

// Builds the full demo set with 3000 stock items and checks that each kind of row a screen lists
// is present, within an inclusive range per query.
TEST(ServerDemoData, HoldsEveryKindOfThingTheScreensShow)
{
    TestDatabase where;
    ASSERT_TRUE(where.ok) << where.error.toStdString();
    Database db(where.address);
    QString error;
    // ASSERT ends the test here when generation fails and prints its error text, since every count
    // below would be meaningless without data.
    ASSERT_TRUE(generateDemoData(db, DemoOptions{3000, 24}, &error)) << error.toStdString();
    EXPECT_TRUE(hasDemoData(db));
    // One check: a SQL query returning a single number and its inclusive bounds. When least equals
    // most, the count must be exact, as with the 3000 stock rows.
    struct Count
    {
        const char* sql;
        int least;
        int most;
    };
    // Worked bounds: resim 1501..2999 means more than half of the 3000 items have a picture but
    // not all of them. The tarih span of 700..800 counts whole units of tarih, so it brackets the
    // 730 of two years. The last query needs every row's aranan to contain its barkod and
    // upper-cased oem1 and to be wholly upper case.
    const std::vector<Count> counts = {
        {"SELECT COUNT(*) FROM departmanlar", 20, 100},
        {"SELECT COUNT(*) FROM stoklar", 3000, 3000},
        {"SELECT COUNT(DISTINCT durum) FROM stoklar", 6, 6}, // all six stock statuses
        {"SELECT COUNT(DISTINCT kdv) FROM stoklar WHERE kdv IN (8, 18)", 2, 2},
        {"SELECT COUNT(*) FROM stoklar WHERE yeni = 1", 1, 3000},
        {"SELECT COUNT(*) FROM stoklar WHERE kampanyali = 1 AND kampfiyat < listefiyat", 1, 3000},
        {"SELECT COUNT(*) FROM stoklar WHERE resim = 1", 1501, 2999}, // a good share has a picture
        {"SELECT COUNT(DISTINCT musteritipi) FROM kullanicilar", 5, 5},
        {"SELECT COUNT(*) FROM cariler", 20, 1000},
        {"SELECT COUNT(*) FROM sepet", 1, 1000},
        {"SELECT COUNT(*) FROM siparissatirlari WHERE kalan > 0", 1, 100000},
        {"SELECT COUNT(DISTINCT durum) FROM siparisler", 6, 6},
        {"SELECT COUNT(*) FROM hareketler WHERE turadi = 'Tediye'", 1, 100000},
        {"SELECT COUNT(*) FROM sanalpos", 1, 100000},
        {"SELECT CAST(MAX(tarih) - MIN(tarih) AS INTEGER) FROM hareketler", 700, 800}, // two years
        {"SELECT COUNT(*) FROM dosyalar", 7, 100},
        {"SELECT COUNT(*) FROM ekranlar WHERE tur = 0", 3, 100},
        {"SELECT COUNT(*) FROM kargofirmalari WHERE uyari <> ''", 1, 100},
        // Every stock item has its folded search text: code, OEM numbers, description in upper case.
        {"SELECT COUNT(*) FROM stoklar WHERE aranan LIKE '%' || barkod || '%' AND aranan LIKE '%' || "
         "UPPER(oem1) || '%'"
         " AND aranan = UPPER(aranan)",
         3000, 3000},
    };
    // Each query is read as UTF-8, and any failing bound prints the SQL that broke it.
    for (const Count& c : counts) {
        const int n = scalar(db, QString::fromUtf8(c.sql));
        EXPECT_GE(n, c.least) << c.sql;
        EXPECT_LE(n, c.most) << c.sql;
    }
}

// At first start each screen shows real rows for the demo users: the dealers' own accounts hold
// orders in every status and, in their recent months, every kind of movement; every cargo kind has
// firms, and an order's firm is one of its cargo kind.
TEST(ServerDemoData, TheDemoUsersScreensAllHaveRows)
{
    TestDatabase where;
    ASSERT_TRUE(where.ok) << where.error.toStdString();
    Database db(where.address);
    QString error;
    // A smaller set of 500 items is enough here, because these checks concern accounts, orders and
    // movements rather than stock size.
    ASSERT_TRUE(generateDemoData(db, DemoOptions{500, 24}, &error)) << error.toStdString();
    const QStringList kinds = {QStringLiteral("Satış Faturası"), QStringLiteral("İade Faturası"),
                               QStringLiteral("Tahsilat"), QStringLiteral("Tediye")};
    const QStringList collections = {QStringLiteral("Nakit"), QStringLiteral("Çek"), QStringLiteral("Havale"),
                                     QStringLiteral("Kredi Kartı"), QStringLiteral("Sanal Pos")};
    // The dealer's own account and accounts 1002 and 1003 must each fill every screen on their
    // own.
    for (const int carino : {demo::kDealerAccount, 1002, 1003}) {
        // Statuses 2 to 7 are the six order statuses, matching the six distinct durum values the
        // previous test requires.
        for (int status = 2; status <= 7; ++status)
            EXPECT_GE(
                scalar(db, QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE carino = %1 AND durum = %2")
                               .arg(carino)
                               .arg(status)),
                1)
                << carino << " status " << status;
        // "Recent" means within 250 tarih units of the latest movement of any account. The text
        // ends in "AND " so that each check below appends exactly one condition.
        const QString recent =
            QStringLiteral("SELECT COUNT(*) FROM hareketler WHERE carino = %1 AND tarih >= "
                           "(SELECT MAX(tarih) FROM hareketler) - 250 AND ")
                .arg(carino);
        for (const QString& kind : kinds)
            EXPECT_GE(scalar(db, recent + QStringLiteral("turadi = '%1'").arg(kind)), 1)
                << carino << ' ' << kind.toStdString();
        // Collection kinds are checked only on Tahsilat movements, because cins tells collections
        // apart. None of these names holds a quote, so inserting them into the SQL text is sound.
        for (const QString& cins : collections)
            EXPECT_GE(scalar(db, recent + QStringLiteral("turadi = 'Tahsilat' AND cins = '%1'").arg(cins)), 1)
                << carino << ' ' << cins.toStdString();
    }
    // Every cargo kind code must have at least one firm whose tur points back to it.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM kargoturleri t WHERE NOT EXISTS"
                                        " (SELECT 1 FROM kargofirmalari f WHERE f.tur = t.kod)")),
              0);
    // No order may use a firm of a cargo kind other than its own kargoid. The 0 rules out both a
    // mismatch and, through scalar, a failed query.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM siparisler o JOIN kargofirmalari f"
                                        " ON f.sirano = o.kargofirma WHERE f.tur <> o.kargoid")),
              0);
    // Every account kind signs in as a demo user: dealers (0, 3, 4), representative (1), manager (2).
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_GE(scalar(db, QStringLiteral(
                                 "SELECT COUNT(*) FROM kullanicilar WHERE aktif = 1 AND musteritipi = %1")
                                 .arg(kind)),
                  1)
            << kind;
}

TEST(ServerDemoData, SameSeedSameData)
{
    // Three separate database files keep the runs from sharing any rows.
    TestDatabase whereA(QStringLiteral("a.sqlite")), whereB(QStringLiteral("b.sqlite")),
        whereC(QStringLiteral("c.sqlite"));
    ASSERT_TRUE(whereA.ok && whereB.ok && whereC.ok) << whereA.error.toStdString();
    Database a(whereA.address);
    Database b(whereB.address);
    Database c(whereC.address);
    QString error;
    // a and b get identical options. c differs only in the second value, so any difference in c's
    // data comes from that value alone.
    ASSERT_TRUE(generateDemoData(a, DemoOptions{500, 24}, &error)) << error.toStdString();
    ASSERT_TRUE(generateDemoData(b, DemoOptions{500, 24}, &error)) << error.toStdString();
    ASSERT_TRUE(generateDemoData(c, DemoOptions{500, 25}, &error)) << error.toStdString();
    // Both queries select eight columns and order by their key, so the row order is fixed for
    // digest.
    const QString stock = QStringLiteral(
        "SELECT stokno, barkod, adi, oem1, listefiyat, durum, resim, kampfiyat FROM stoklar ORDER BY stokno");
    const QString moves = QStringLiteral(
        "SELECT idno, carino, turadi, evrak, borc, alacak, aciklama, cins FROM hareketler ORDER BY idno");
    EXPECT_EQ(digest(a, stock), digest(b, stock));
    EXPECT_EQ(digest(a, moves), digest(b, moves));
    // Only the stock list is compared for c. A changed second value must change at least the
    // items.
    EXPECT_NE(digest(a, stock), digest(c, stock));
}

TEST(ServerMedia, PicturesAndDocumentsDecode)
{
    // The same inputs drawn twice must give identical bytes, so pictures can be produced again on
    // demand.
    const QByteArray jpeg = media::stockPictureJpeg(42, QStringLiteral("FREN DİSKİ ÖN FIAT DOBLO"),
                                                    QStringLiteral("FR.10042"), QStringLiteral("FIAT"));
    EXPECT_EQ(jpeg, media::stockPictureJpeg(42, QStringLiteral("FREN DİSKİ ÖN FIAT DOBLO"),
                                            QStringLiteral("FR.10042"), QStringLiteral("FIAT")));
    // Decoding as JPEG checks the bytes are a valid image of 320 by 240.
    EXPECT_EQ(QImage::fromData(jpeg, "JPG").size(), QSize(320, 240));

    // A GIF of two 2x2 frames in a four-colour palette reads back pixel for pixel.
    QList<quint32> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Each frame lists palette indices row by row. In the first frame, (0,0) is red, (1,0) green,
    // (0,1) blue and (1,1) white. In the second, (0,0) is white and (1,1) is red.
    QList<media::GifFrame> frames = {{{0, 1, 2, 3}}, {{3, 3, 0, 0}}};
    const QByteArray gif = media::encodeGif(2, 2, palette, frames, 10);
    QBuffer buffer;
    buffer.setData(gif);
    QImageReader reader(&buffer, "gif");
    // The frame count is read before any frame, so a wrong count stops the test before pixel
    // checks on missing frames.
    ASSERT_EQ(reader.imageCount(), 2);
    const QImage first = reader.read();
    EXPECT_EQ(first.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(first.pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(first.pixel(0, 1) & 0xFFFFFF, 0x0000FFu);
    const QImage second = reader.read();
    EXPECT_EQ(second.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(second.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    // A long frame runs the LZW table past its 4096 codes (clear codes) and still reads back.
    QList<quint8> noise;
    // A fixed start value gives the same sequence on every run. Taking (x >> 16) % 4 keeps each
    // value a valid index into the four-colour palette.
    quint32 x = 1;
    for (int i = 0; i < 200 * 100; ++i) {
        x = x * 1103515245u + 12345u;
        noise.append(quint8((x >> 16) % 4));
    }
    // 200 by 100 gives 20000 pixels in a single frame, passed as a list of one frame.
    const QByteArray big = media::encodeGif(200, 100, palette, {{noise}}, 10);
    const QImage decoded = QImage::fromData(big, "GIF");
    ASSERT_EQ(decoded.size(), QSize(200, 100));
    bool same = true;
    // Pixel i sits at column i % 200 and row i / 200. For example, i = 450 is (50, 2). The loop
    // stops at the first mismatch.
    for (int i = 0; i < noise.size() && same; ++i)
        same = (decoded.pixel(i % 200, i / 200) & 0xFFFFFF) == palette[noise[i]];
    EXPECT_TRUE(same);

    // A title, one text line, one table row of two cells, and two empty parts. Only the PDF header
    // is checked.
    media::PdfDocument doc{QStringLiteral("Deneme"),
                           {QStringLiteral("Satır")},
                           {{QStringLiteral("A"), QStringLiteral("B")}},
                           {},
                           {}};
    EXPECT_TRUE(media::renderPdf(doc).startsWith("%PDF-"));
    const QByteArray docx =
        media::docxDocument(QStringLiteral("Başlık"), {QStringLiteral("<özel> & karakter")});
    // DOCX files are ZIP archives, and "PK\x03\x04" is the ZIP local file header signature.
    EXPECT_TRUE(docx.startsWith("PK\x03\x04"));
    // The text is found in the raw archive bytes with <, > and & written as XML entities.
    EXPECT_TRUE(docx.contains("&lt;özel&gt; &amp; karakter"));
}

} // namespace

namespace {

// Checks search results against six short names with known word overlaps. Only the item number
// column of each result is compared.
TEST(ServerCatalogueIndex, FindsExactlyTheItemsContainingEveryWord)
{
    MemTable rows;
    rows.setColumns(
        {{QStringLiteral("STOK_STOKNO"), FieldType::Int32}, {QStringLiteral("ADI"), FieldType::Text}});
    // The search texts are given apart from the table, one per row and in row order.
    std::vector<QString> texts;
    const QStringList names = {QStringLiteral("FREN BALATASI ON FIAT"), QStringLiteral("FREN DISKI RENAULT"),
                               QStringLiteral("FAR SAG FIAT DOBLO"),    QStringLiteral("AMORTISOR ARKA FIAT"),
                               QStringLiteral("KAFA CONTASI"),          QStringLiteral("FA")};
    for (int i = 0; i < names.size(); ++i) {
        rows.appendRow();
        rows.setInt(i, 0, i + 1);
        rows.setText(i, 1, names[i]);
        texts.push_back(names[i]);
    }
    const CatalogueIndex index(rows, texts);
    // Returns the item numbers of a search, in the order returned, and checks that results keep
    // both table columns.
    auto numbers = [&](const QStringList& tokens, int limit = 100) {
        const MemTable t = index.search(tokens, limit);
        QList<qint64> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out.append(t.intAt(r, 0));
        EXPECT_EQ(t.columnCount(), 2);
        return out;
    };
    EXPECT_EQ(numbers({QStringLiteral("FREN")}), (QList<qint64>{1, 2}));
    // All words must match: item 2 has FREN but not FIAT, so only item 1 is left.
    EXPECT_EQ(numbers({QStringLiteral("FREN"), QStringLiteral("FIAT")}), (QList<qint64>{1}));
    // FIAT occurs in items 1, 3 and 4. A limit of 2 keeps the first two in catalogue order, which
    // are 1 and 3.
    EXPECT_EQ(numbers({QStringLiteral("FIAT")}, 2), (QList<qint64>{1, 3})); // the limit, in catalogue order
    // Short words: every item looked at; those where the word starts a word first.
    EXPECT_EQ(numbers({QStringLiteral("FA")}), (QList<qint64>{3, 6, 5}));
    EXPECT_EQ(numbers({QStringLiteral("FA"), QStringLiteral("DOBLO")}), (QList<qint64>{3}));
    EXPECT_EQ(numbers({QStringLiteral("XYZ")}), QList<qint64>{});
    // ISKI matches inside DISKI, so longer words are also found mid-word.
    EXPECT_EQ(numbers({QStringLiteral("ISKI")}), (QList<qint64>{2})); // inside a word
}

} // namespace
