// Reading quick-order lists: pasted text, CSV, xlsx and the files that are none of those.

#include "quickorder/SatirOkuyucu.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace kestrova;

namespace {

// The expected messages use Turkish number formats such as "10.000" and "2,5", so each test sets a
// Turkish default locale and TearDown puts the C locale back. The QTemporaryDir and the files in
// it are removed along with the fixture.
struct Turkce : ::testing::Test
{
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    QTemporaryDir dir;

    // A failed open only records a test failure and still returns the path. The QFile closes when
    // it leaves scope, so the bytes are on disk by the time the caller reads the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// "kod=miktar" per valid line, "!satır:kod" per refused one, in order.
QStringList ozet(const OkumaSonucu& s)
{
    QStringList out;
    // Refused entries show satirNo. The tests below show this is the first source line of an
    // entry, so a merged entry that is refused names only the line where its code first appeared.
    for (const OkunanSatir& o : s.satirlar)
        out << (o.gecerli() ? QStringLiteral("%1=%2").arg(o.kod).arg(o.miktar)
                            : QStringLiteral("!%1:%2").arg(o.satirNo).arg(o.kod));
    return out;
}

struct PasteCase
{
    const char* name;
    QString text;
    QStringList lines;
};

} // namespace

// Headings such as "Stok Kodu", "Adet;Barkod" or "Kod" are recognised, skipped and used to place
// the columns, so "4;X9" reads as X9=4. Columns under other headings, such as Açıklama, are
// ignored.
TEST_F(Turkce, PastedTextFormats)
{
    // A point groups thousands and a comma starts the decimals, so "1.000,00" is 1000 and "2,0" is
    // 2, while "2,5" is not whole and "1.5" is not a valid grouping. Quantities must lie between 1
    // and 10000, and a missing one counts as 1. Equal codes merge and add up, so "a-1" joins "A1"
    // and "sise cubuk" joins "ŞİŞE-ÇUBUK", keeping the first spelling. For A1, 9000 + 2000 =
    // 11000, so the merged line is refused.
    const QList<PasteCase> cases = {
        {"tab", "FRN.10001\t5", {"FRN.10001=5"}},
        {"semicolon", "FRN.10001;5", {"FRN.10001=5"}},
        {"comma", "FRN.10001,5", {"FRN.10001=5"}},
        {"comma and blank", "FRN.10001, 5", {"FRN.10001=5"}},
        {"blanks", "FRN.10001   7", {"FRN.10001=7"}},
        {"no quantity", "FRN.10001", {"FRN.10001=1"}},
        {"empty quantity cell", "FRN.10001\t", {"FRN.10001=1"}},
        {"thousands point", "FRN.10001;1.000", {"FRN.10001=1000"}},
        {"decimal comma, whole", "FRN.10001;2,0", {"FRN.10001=2"}},
        {"thousands and comma", "FRN.10001;1.000,00", {"FRN.10001=1000"}},
        {"decimal comma, not whole", "FRN.10001 2,5", {"!1:FRN.10001"}},
        {"decimal point", "FRN.10001;1.5", {"!1:FRN.10001"}},
        {"negative", "FRN.10001;-3", {"!1:FRN.10001"}},
        {"zero", "FRN.10001;0", {"!1:FRN.10001"}},
        {"too many", "FRN.10001;10001", {"!1:FRN.10001"}},
        {"huge", "FRN.10001;99999999999999999999", {"!1:FRN.10001"}},
        {"letters", "FRN.10001;abc", {"!1:FRN.10001"}},
        {"exponent", "FRN.10001;1e9", {"!1:FRN.10001"}},
        {"code with blanks, tab", "77 01 206 343\t2", {"77 01 206 343=2"}},
        {"description-like code", "FREN BALATASI", {"FREN BALATASI=1"}},
        {"blank lines and header", "\n  \nStok Kodu\tMiktar\n\nA1\t2\n\nB2\t3\n", {"A1=2", "B2=3"}},
        {"header, other order", "Adet;Barkod\n4;X9", {"X9=4"}},
        {"header, code only", "Kod\nX9\nY8", {"X9=1", "Y8=1"}},
        {"spreadsheet block", "Stok Kod\tAçıklama\tMiktar\nA1\tFren\t2\nB2\tDisk\t1", {"A1=2", "B2=1"}},
        {"same code twice", "A1 2\nB2 1\na-1 3", {"A1=5", "B2=1"}},
        {"same code over the limit", "A1;9000\nA1;2000", {"!1:A1"}},
        {"control character", QStringLiteral("A\u0001B;2"), {"!1:A B"}},
        {"no letters or digits", "---;2", {"!1:---"}},
        {"quantity without code", "\t4", {"!1:"}},
        {"turkish letters", "ŞİŞE-ÇUBUK;2\nsise cubuk;1", {"ŞİŞE-ÇUBUK=3"}},
    };
    // Refused lines stay in satirlar. hata is only for a source refused as a whole, so it must
    // stay empty even in cases where every line is refused.
    for (const PasteCase& c : cases) {
        const OkumaSonucu s = metniOku(c.text);
        EXPECT_TRUE(s.hata.isEmpty()) << c.name << ": " << s.hata.toStdString();
        EXPECT_EQ(ozet(s), c.lines) << c.name;
    }
}

TEST_F(Turkce, MessagesSayWhyAndHowTheQuantityWasRead)
{
    const OkumaSonucu s = metniOku(QStringLiteral("A1;1.000\nB2;2,5\nC3;-3\nD4;abc\nE5;1.5\nF6;1e9"));
    ASSERT_EQ(s.satirlar.size(), 6);
    EXPECT_EQ(s.satirlar[0].not_, QStringLiteral("“1.000” 1.000 olarak okundu (nokta binlikleri ayırır)."));
    EXPECT_EQ(s.satirlar[1].hata, QStringLiteral("Miktar tam sayı olmalı: “2,5”."));
    EXPECT_EQ(s.satirlar[2].hata, QStringLiteral("Miktar 1 ile 10.000 arasında olmalı: “-3”."));
    EXPECT_EQ(s.satirlar[3].hata, QStringLiteral("Miktar anlaşılamadı: “abc”."));
    EXPECT_TRUE(s.satirlar[4].hata.startsWith(QStringLiteral("Miktar anlaşılamadı: “1.5” (ondalık ayraç virgüldür")));
    EXPECT_EQ(s.satirlar[5].hata, QStringLiteral("Miktar anlaşılamadı: “1e9”."));
    // satirNolari lists every source line merged into an entry, here 1 and 2, even when the sum
    // gets the entry refused.
    EXPECT_EQ(metniOku(QStringLiteral("A1;9000\nA1;2000")).satirlar[0].satirNolari, (QList<int>{1, 2}));
}

TEST_F(Turkce, LineNumbersAreTheSourceLines)
{
    const OkumaSonucu s = metniOku(QStringLiteral("\nStok Kod;Miktar\nA1;1\n\nB2;x\nA1;2\n"));
    ASSERT_EQ(s.satirlar.size(), 2);
    EXPECT_EQ(s.satirlar[0].satirNo, 3);
    EXPECT_EQ(s.satirlar[0].satirNolari, (QList<int>{3, 6}));
    EXPECT_EQ(s.satirlar[0].miktar, 3);
    EXPECT_EQ(s.satirlar[1].satirNo, 5);
    EXPECT_EQ(s.okunanSatir, 3);
}

TEST_F(Turkce, TooManyLinesRefuseTheWholeSource)
{
    QString text;
    // This is ten times the 10000-line limit, so the source is refused whole and no lines come
    // back, rather than being cut after the first 10000.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("K%1;1\n").arg(i);
    const OkumaSonucu s = metniOku(text);
    EXPECT_TRUE(s.satirlar.isEmpty());
    EXPECT_TRUE(s.hata.contains(QStringLiteral("10.000"))) << s.hata.toStdString();

    QString fiveThousand;
    // Every code is distinct, so nothing merges, and i % 7 + 1 keeps each quantity between 1 and
    // 7.
    for (int i = 0; i < 5000; ++i)
        fiveThousand += QStringLiteral("K%1\t%2\n").arg(i).arg(i % 7 + 1);
    const OkumaSonucu ok = metniOku(fiveThousand);
    EXPECT_TRUE(ok.hata.isEmpty());
    EXPECT_EQ(ok.satirlar.size(), 5000);
}

TEST_F(Turkce, CsvFiles)
{
    // UTF-8 with a BOM, semicolons, the columns in another order, a quoted code holding the separator.
    const QString utf8 = write(QStringLiteral("liste.csv"),
                               "\xEF\xBB\xBF"
                               "Açıklama;Adet;Stok Kodu\r\nFren;3;FRN.10001\r\n\"Disk; ön\";2;\"A;1\"\r\n");
    // The BOM must be dropped for the first heading to match. The quotes keep the separator inside
    // a field, so the second code reads as "A;1".
    EXPECT_EQ(ozet(dosyayiOku(utf8)), (QStringList{"FRN.10001=3", "A;1=2"}));

    // Windows-1254 as Turkish Excel writes it, commas.
    QStringEncoder enc("windows-1254");
    // Stops the test if this Qt build cannot encode to windows-1254 at all.
    ASSERT_TRUE(enc.isValid());
    const QByteArray cp1254 = enc.encode(QStringLiteral("Kod,Miktar\nŞİŞE,4\nçğı,1\n"));
    ASSERT_FALSE(enc.hasError());
    // The file has no BOM, so the Turkish letters come back right only if the reader decodes it as
    // windows-1254.
    EXPECT_EQ(ozet(dosyayiOku(write(QStringLiteral("tr.csv"), cp1254))), (QStringList{"ŞİŞE=4", "çğı=1"}));

    // No header and three columns: the columns are asked once, then read with the answer.
    const QString bare = write(QStringLiteral("bare.csv"), "Fren;FRN.10001;2\nDisk;FRN.10002;5\n");
    const OkumaSonucu ask = dosyayiOku(bare);
    // Three unlabelled columns are ambiguous, so nothing is read. Instead sutunSorulmali asks for
    // the columns, with the column count and both rows given as samples in ornek.
    EXPECT_TRUE(ask.sutunSorulmali);
    EXPECT_TRUE(ask.satirlar.isEmpty());
    EXPECT_EQ(ask.sutunSayisi, 3);
    EXPECT_EQ(ask.ornek.size(), 2);
    // The answer is zero-based, with the code in column 1 and the quantity in column 2. With no
    // header, the first row is data too.
    EXPECT_EQ(ozet(dosyayiOku(bare, Sutunlar{1, 2})), (QStringList{"FRN.10001=2", "FRN.10002=5"}));

    // No header, two columns: code then quantity.
    EXPECT_EQ(ozet(dosyayiOku(write(QStringLiteral("two.csv"), "X1;2\nX2;3\n"))), (QStringList{"X1=2", "X2=3"}));
}

TEST_F(Turkce, FilesThatCannotBeReadSayWhy)
{
    struct Bad
    {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    QByteArray many = "Kod;Miktar\n";
    for (int i = 0; i < 100000; ++i)
        many += "K" + QByteArray::number(i) + ";1\n";
    // picture.csv is refused as not a table despite its name, so the content, not the extension,
    // decides how a file is read. An unclosed quote refuses the whole file, because the lines can
    // no longer be split with certainty.
    const QList<Bad> cases = {
        {"empty.csv", "", QStringLiteral("Dosya boş.")},
        {"blank.csv", "  \r\n\r\n", QStringLiteral("Dosya boş.")},
        {"picture.csv", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         QStringLiteral("Dosya bir tablo değil (xlsx, xls veya csv olmalı).")},
        {"broken.xlsx", "PK\x03\x04 this is no zip", QStringLiteral("Dosya bir Excel çalışma kitabı değil ya da bozuk.")},
        {"broken.xls", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, 'x'),
         QStringLiteral("Dosya okunabilir bir Excel 97-2003 (.xls) çalışma kitabı değil.")},
        {"nocode.csv", "Açıklama;Miktar\nFren;2\n",
         QStringLiteral("Başlıkta kod sütunu yok (Stok Kod, Kod, Barkod veya OEM başlıklı bir sütun olmalı).")},
        {"header-only.csv", "Stok Kod;Miktar\n", QStringLiteral("Başlıktan sonra satır yok.")},
        {"quote.csv", "Kod;Miktar\n\"A1;2\n", QStringLiteral("Dosyadaki bir tırnak (\") kapanmamış; satırlar güvenle ayrılamıyor.")},
        {"many.csv", many, QStringLiteral("Dosyada 10.000 satırdan fazla var; en fazla 10.000 satır bir kerede okunur. "
                                          "Listeyi bölüp parça parça yükleyin.")},
    };
    for (const Bad& b : cases) {
        const OkumaSonucu s = dosyayiOku(write(QString::fromLatin1(b.name), b.bytes));
        EXPECT_EQ(s.hata, b.message) << b.name;
        EXPECT_TRUE(s.satirlar.isEmpty()) << b.name;
    }
    EXPECT_FALSE(dosyayiOku(dir.filePath(QStringLiteral("missing.csv"))).hata.isEmpty());
}

namespace {

// A workbook as a spreadsheet program writes it: shared or inline strings, numbers, a date.
void writeWorkbook(const QString& path, bool constantMemory)
{
    // With constant_memory set, libxlsxwriter writes strings inline instead of through the shared
    // string table, so the two modes cover both kinds of text cell.
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    // An ASSERT in a void helper returns only from the helper, so the test goes on and then fails
    // when it reads the file.
    ASSERT_NE(book, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sipariş");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    worksheet_write_string(sheet, 0, 0, "Tarih", nullptr);
    worksheet_write_string(sheet, 0, 1, "Miktar", nullptr);
    worksheet_write_string(sheet, 0, 2, "Açıklama", nullptr);
    worksheet_write_string(sheet, 0, 3, "Stok Kod", nullptr);
    lxw_datetime day = {2026, 12, 1, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 0, &day, date);
    worksheet_write_number(sheet, 1, 1, 3, nullptr);
    worksheet_write_string(sheet, 1, 2, "Fren balatası", nullptr);
    worksheet_write_string(sheet, 1, 3, "FRN.10001", nullptr);
    // row 3 left empty
    worksheet_write_number(sheet, 3, 1, 2.5, nullptr);
    worksheet_write_string(sheet, 3, 3, "ŞİŞE", nullptr);
    worksheet_write_number(sheet, 4, 1, 1, nullptr);
    // The numeric code must come back as the text 12345678, with no decimals.
    worksheet_write_number(sheet, 4, 3, 12345678, nullptr); // a numeric code
    worksheet_write_number(sheet, 5, 1, 1e9, nullptr);
    worksheet_write_string(sheet, 5, 3, "X1", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

} // namespace

TEST_F(Turkce, XlsxWorkbooks)
{
    for (bool constantMemory : {false, true}) {
        // also under an .xls name: the content decides
        for (const char* name : {"liste.xlsx", "liste.xls"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            // Removing the file first means a failed write cannot leave the previous run's
            // workbook behind to be read and pass.
            QFile::remove(path);
            writeWorkbook(path, constantMemory);
            const OkumaSonucu s = dosyayiOku(path);
            ASSERT_TRUE(s.hata.isEmpty()) << s.hata.toStdString();
            EXPECT_TRUE(s.basliktan);
            // Sutunlar holds the zero-based code column first, then the quantity column: Stok Kod
            // is column 3 and Miktar is column 1.
            EXPECT_EQ(s.sutunlar, (Sutunlar{3, 1}));
            EXPECT_EQ(ozet(s), (QStringList{"FRN.10001=3", "!4:ŞİŞE", "12345678=1", "!6:X1"}))
                << name << constantMemory;
            // The cell holds the number 2.5, and the message writes it with the Turkish decimal
            // comma.
            EXPECT_EQ(s.satirlar[1].hata, QStringLiteral("Miktar tam sayı olmalı: “2,5”."));
        }
    }
    // The date cell reads as a date (were it the code column).
    const QString path = dir.filePath(QStringLiteral("dates.xlsx"));
    writeWorkbook(path, false);
    // dosyaTablosu gives the raw cells before any order reading. Row 1, column 0 is the date cell,
    // which must read as text in its dd.mm.yyyy format.
    const Tablo t = dosyaTablosu(path);
    ASSERT_GE(t.satirlar.size(), 2);
    EXPECT_EQ(t.satirlar[1][0].toString(), QStringLiteral("01.12.2026"));
}

// A legacy BIFF8 workbook (tests/quickorder/data/liste.xls, written by make_xls.py there), read through
// FreeXL: header found in another column order, numbers, a numeric code, Turkish letters.
TEST_F(Turkce, LegacyXlsWorkbook)
{
    const QString original = QStringLiteral(KESTROVA_QUICKORDER_DATA "/liste.xls");
    ASSERT_TRUE(QFile::exists(original));
    // under a neutral name too: the content decides
    const QString copy = dir.filePath(QStringLiteral("liste.dat"));
    ASSERT_TRUE(QFile::copy(original, copy));
    for (const QString& path : {original, copy}) {
        const OkumaSonucu s = dosyayiOku(path);
        ASSERT_TRUE(s.hata.isEmpty()) << s.hata.toStdString();
        EXPECT_TRUE(s.basliktan);
        EXPECT_EQ(s.sutunlar, (Sutunlar{2, 1}));
        EXPECT_EQ(ozet(s), (QStringList{"FRN.10001=3", "!3:ŞİŞE-1", "12345678=1", "FLT.10002=1000"}));
        EXPECT_EQ(s.satirlar[1].hata, QStringLiteral("Miktar tam sayı olmalı: “2,5”."));
    }
}
