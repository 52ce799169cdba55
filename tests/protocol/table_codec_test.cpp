/*
 * Checks that MemTable values survive encodeTable and decodeTable, and that decoding refuses bad
 * input without touching the target table. A table travels as one JSON object: a "table" key holds
 * one description array per column, and each column's name maps to an array of its cells. Date
 * cells are day counts from 1899-12-30 and are written as text. The same tables are checked
 * wrapped inside a method's response, under cuts and random damage. Text column sizes are counted
 * in UTF-16 units.
 */
#include "protocol/TableCodec.h"
#include "protocol/WireCodec.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::wire;

namespace {

// Builds eight columns, one per FieldType. Row 0 holds edge values, row 1 is left entirely unset
// as nulls, and row 2 holds zero or empty values, which must stay distinct from null.
MemTable sampleTable()
{
    MemTable t;
    t.setColumns({{"STOKKODU", FieldType::Text},
                  {"MIKTAR", FieldType::Int32},
                  {"IDNO", FieldType::Int64},
                  {"FIYAT", FieldType::Double},
                  {"TUTAR", FieldType::Currency},
                  {"SEC", FieldType::Boolean},
                  {"TARIH", FieldType::DateTime},
                  {"RESIM", FieldType::Bytes}});
    t.appendRow();
    t.setText(0, 0, QStringLiteral("ÇĞİÖŞÜ çğıöşü \"tırnak\" \\ \t"));
    // The minimum int32 is written this way because 2147483648 does not fit an int literal before
    // negation.
    t.setInt(0, 1, -2147483647 - 1);
    // This is 2^53 + 1, which no double can hold, so reading it back exactly shows 64-bit ints do
    // not go through a double.
    t.setInt(0, 2, 9007199254740993LL);
    // This sum is 0.30000000000000004, so it only compares equal if the text keeps every needed
    // digit.
    t.setDouble(0, 3, 0.1 + 0.2);
    t.setDouble(0, 4, 1234.5678);
    t.setBool(0, 5, true);
    t.setDouble(0, 6, 45291.5); // 2023-12-31 12:00
    t.setBytes(0, 7, QByteArray("\x00\xff", 2));
    t.appendRow(); // all null
    t.appendRow();
    t.setText(2, 0, QString());
    t.setInt(2, 1, 0);
    t.setBool(2, 5, false);
    // A negative day count keeps its fraction forward from the day's start: day -1 is 1899-12-29,
    // and .25 of a day is 06:00, as the checks below expect.
    t.setDouble(2, 6, -1.25); // 1899-12-29 06:00
    t.setBytes(2, 7, QByteArray());
    return t;
}

} // namespace

TEST(TableCodec, RoundTripKeepsTypesValuesAndNulls)
{
    const MemTable source = sampleTable();
    const QByteArray json = encodeTable(source);
    MemTable back;
    QString error;
    ASSERT_TRUE(decodeTable(json, back, &error)) << error.toStdString();
    ASSERT_EQ(back.columnCount(), source.columnCount());
    ASSERT_EQ(back.rowCount(), 3);
    for (int c = 0; c < source.columnCount(); ++c) {
        EXPECT_EQ(back.columnName(c), source.columnName(c));
        EXPECT_EQ(back.columnType(c), source.columnType(c));
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(back.isNull(r, c), source.isNull(r, c)) << r << "," << c;
            EXPECT_EQ(back.value(r, c), source.value(r, c)) << r << "," << c;
        }
    }
    EXPECT_EQ(back.doubleAt(0, 3), 0.1 + 0.2); // shortest text reads back exactly
    EXPECT_EQ(back.intAt(0, 2), 9007199254740993LL);
    EXPECT_TRUE(back.isOpen());
    // The TARIH description starts with type code 11 and column index 6.
    EXPECT_NE(json.indexOf("[\"TARIH\",11,6,"), -1);
    EXPECT_NE(json.indexOf("\"2023-12-31 12:00:00.000\""), -1);
    EXPECT_NE(json.indexOf("\"1899-12-29 06:00:00.000\""), -1);
}

TEST(TableCodec, ZeroRowForms)
{
    MemTable t;
    QString error;
    // An empty description list decodes to a table with no columns and no rows.
    ASSERT_TRUE(decodeTable("{\"table\":[]}", t, &error)) << error.toStdString();
    EXPECT_EQ(t.columnCount(), 0);
    EXPECT_EQ(t.rowCount(), 0);

    MemTable empty;
    empty.setColumns({{"KOD", FieldType::Text}, {"ADI", FieldType::Text}});
    const QByteArray json = encodeTable(empty);
    // Each description has thirteen entries, and a zero-row column still maps to an empty array.
    EXPECT_EQ(json, "{\"table\":[[\"KOD\",26,0,0,0,0,0,0,true,false,0,false,false],"
                    "[\"ADI\",26,1,0,0,0,0,0,true,false,0,false,false]],\"KOD\":[],\"ADI\":[]}");
    ASSERT_TRUE(decodeTable(json, t, &error));
    EXPECT_EQ(t.columnCount(), 2);
    EXPECT_EQ(t.rowCount(), 0);
}

TEST(TableCodec, ColumnOrderComesFromTheDescriptions)
{
    // Cell arrays come before and after "table" in a different order. EXTRA has no description and
    // is skipped, so column order and types come only from the descriptions.
    const QByteArray json = "{\"QTY\":[3,null],\"PRICE\":[9.5,120],"
                            "\"table\":[[\"CODE\",1,0,0,0,20,0,0,false,false,0,false,false],"
                            "[\"QTY\",5,1,0,0,4,0,0,true,false,0,false,false],"
                            "[\"PRICE\",8,2,0,0,8,0,0,true,false,0,false,false]],"
                            "\"CODE\":[\"X-1\",\"Y-22\"],\"EXTRA\":{\"ignored\":1}}";
    MemTable t;
    QString error;
    ASSERT_TRUE(decodeTable(json, t, &error)) << error.toStdString();
    ASSERT_EQ(t.columnCount(), 3);
    EXPECT_EQ(t.columnName(0), "CODE");
    // Per these assertions, description code 5 reads as Int32 and code 8 as Currency.
    EXPECT_EQ(t.columnType(1), FieldType::Int32);
    EXPECT_EQ(t.columnType(2), FieldType::Currency);
    EXPECT_EQ(t.textAt(1, 0), "Y-22");
    EXPECT_TRUE(t.isNull(1, 1));
    EXPECT_EQ(t.doubleAt(1, 2), 120.0);
}

TEST(TableCodec, BadTablesAreRefusedWhole)
{
    const char* head = "{\"table\":[[\"A\",6,0,0,0,4,0,0,true,false,0,false,false],"
                       "[\"B\",26,1,0,0,4,0,0,true,false,0,false,false]],";
    struct Case
    {
        const char* name;
        QByteArray json;
    };
    // "duplicate names" shows names are compared without case. -693594 days is 0000-12-31, one day
    // before 0001-01-01, since 0001-01-01 lies 693593 days before 1899-12-30.
    const Case cases[] = {
        {"length mismatch", QByteArray(head) + "\"A\":[1,2,3],\"B\":[\"x\",\"y\"]}"},
        {"missing column", QByteArray(head) + "\"A\":[1]}"},
        {"column twice", QByteArray(head) + "\"A\":[1],\"B\":[\"x\"],\"A\":[2]}"},
        {"wrong cell type", QByteArray(head) + "\"A\":[1,\"2\"],\"B\":[\"x\",\"y\"]}"},
        {"text for int", QByteArray(head) + "\"A\":[1],\"B\":[2]}"},
        {"column not array", QByteArray(head) + "\"A\":1,\"B\":[\"x\"]}"},
        {"truncated", QByteArray(head) + "\"A\":[1],\"B\":[\"x\""},
        {"no descriptions", "{\"A\":[1]}"},
        {"short description", "{\"table\":[[\"A\"]],\"A\":[1]}"},
        {"duplicate names", "{\"table\":[[\"A\",6],[\"a\",6]],\"A\":[1],\"a\":[1]}"},
        {"bad date", "{\"table\":[[\"D\",11,0]],\"D\":[\"2023-13-01 00:00:00.000\"]}"},
        {"day count past 9999", "{\"table\":[[\"D\",11,0]],\"D\":[1e308]}"},
        {"day count before year 1", "{\"table\":[[\"D\",11,0]],\"D\":[-693594]}"},
        {"not an object", "[1,2]"},
    };
    for (const Case& c : cases) {
        // Decoding goes into a filled table, so the row and column checks below show a refused
        // decode leaves it as it was.
        MemTable t = sampleTable();
        QString error;
        EXPECT_FALSE(decodeTable(c.json, t, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(t.rowCount(), 3) << c.name << ": table touched";
        EXPECT_EQ(t.columnCount(), 8) << c.name;
    }
}

TEST(TableCodec, OneUnexpectedValueDoesNotEmptyTheList)
{
    // A type code the codec does not know is read as text, whatever its values are; a date in the
    // day-first form is a date.
    const QByteArray json = "{\"table\":[[\"KOD\",26,0],[\"YENI\",99,1],[\"TARIH\",11,2]],"
                            "\"KOD\":[\"A\",\"B\",\"C\",\"D\",\"E\"],"
                            "\"YENI\":[\"metin\",12.50,true,null,{\"a\":[1,2]}],"
                            "\"TARIH\":[\"31.12.2023 12:00:00\",\"2023-12-31\",45291.5,null,\"01.01.2024\"]}";
    MemTable t;
    QString error;
    ASSERT_TRUE(decodeTable(json, t, &error)) << error.toStdString();
    ASSERT_EQ(t.rowCount(), 5);
    EXPECT_EQ(t.columnType(1), FieldType::Text);
    EXPECT_EQ(t.textAt(0, 1), QStringLiteral("metin"));
    // The number's own text is kept, so 12.50 does not become 12.5.
    EXPECT_EQ(t.textAt(1, 1), QStringLiteral("12.50"));
    EXPECT_EQ(t.textAt(2, 1), QStringLiteral("true"));
    EXPECT_TRUE(t.isNull(3, 1));
    // An object cell is kept as compact JSON text.
    EXPECT_EQ(t.textAt(4, 1), QStringLiteral("{\"a\":[1,2]}"));
    EXPECT_EQ(t.columnType(2), FieldType::DateTime);
    EXPECT_EQ(t.doubleAt(0, 2), 45291.5);
    // A date with no time is midnight of that day.
    EXPECT_EQ(t.doubleAt(1, 2), 45291.0);
    EXPECT_EQ(t.doubleAt(2, 2), 45291.5);
    EXPECT_TRUE(t.isNull(3, 2));
    // 01.01.2024 is one day after 45291, which is 2023-12-31.
    EXPECT_EQ(t.doubleAt(4, 2), 45292.0);
}

TEST(TableCodec, DateTexts)
{
    struct Case
    {
        const char* text;
        double days;
    };
    // Zero is 1899-12-30 at midnight, and a time alone is a fraction of day zero. The 2024-02-29
    // cases check leap days and fractional seconds.
    const Case cases[] = {
        {"1899-12-30 00:00:00.000", 0.0},
        {"1899-12-30", 0.0},
        {"2023-12-31 12:00:00", 45291.5},
        {"2023-12-31T18:00:00.000", 45291.75},
        {"12:00:00", 0.5},
        {"1899-12-29 06:00:00.000", -1.25},
        {"2024-02-29 00:00:01.5", 45351.0 + 1.5 / 86400.0},
        // As a server under Turkish settings writes them.
        {"31.12.2023", 45291.0},
        {"31.12.2023 12:00:00", 45291.5},
        {"29.02.2024 00:00:01.5", 45351.0 + 1.5 / 86400.0},
        {"30.12.1899", 0.0},
    };
    for (const Case& c : cases) {
        const auto days = parseDateTimeText(c.text);
        ASSERT_TRUE(days.has_value()) << c.text;
        EXPECT_NEAR(*days, c.days, 1e-9) << c.text;
    }
    // Refused forms include an impossible day, unpadded or two-digit fields, 24:00, missing
    // seconds, and a T or dashes with day-first dates.
    for (const char* bad :
         {"", "2023-02-30", "2023-1-01", "24:00:00", "2023-01-01 10:00", "abc", "30.02.2023", "1.12.2023",
          "31.12.23", "31.12.2023T12:00:00", "31.12.2023 12:00", "31-12-2023"})
        EXPECT_FALSE(parseDateTimeText(bad).has_value()) << bad;
    EXPECT_EQ(formatDateTimeText(45291.5), "2023-12-31 12:00:00.000");
    EXPECT_EQ(formatDateTimeText(-1.25), "1899-12-29 06:00:00.000");
    // 0.99999999999 falls short of a full day by under a microsecond, so at millisecond precision
    // it rounds up to the next midnight.
    EXPECT_EQ(formatDateTimeText(0.99999999999), "1899-12-31 00:00:00.000");
}

TEST(TableCodec, TableInsideAResponse)
{
    const MethodSpec* m = findMethod(u"SepetVer");
    QByteArray body;
    // The method is assumed to exist. The pointer is used without a check.
    ASSERT_TRUE(encodeResponse(*m, {sampleTable()}, false, body));
    std::vector<Value> out;
    QString error;
    ASSERT_TRUE(decodeResponse(*m, body, out, &error)) << error.toStdString();
    EXPECT_EQ(std::get<MemTable>(out[0]).rowCount(), 3);

    // A bad table anywhere fails the whole answer.
    const QByteArray broken = "{\"result\":[{\"table\":[[\"A\",6]],\"A\":[1,\"x\"]}]}";
    // Column A is described as type 6 but holds "x". The failure message must name the column.
    EXPECT_FALSE(decodeResponse(*m, broken, out, &error));
    EXPECT_NE(error.indexOf("A"), -1);
}

TEST(TableCodec, EveryTruncationAndRandomDamageFailsCleanly)
{
    const MethodSpec* m = findMethod(u"SepetVer");
    QByteArray body;
    ASSERT_TRUE(encodeResponse(*m, {sampleTable()}, false, body));
    // Every cut of the answer short of the whole is an error, never a crash or a partial table.
    for (qsizetype cut = 0; cut < body.size(); ++cut) {
        std::vector<Value> out;
        QString error;
        EXPECT_FALSE(decodeResponse(*m, body.left(cut), out, &error)) << "cut at " << cut;
        EXPECT_TRUE(out.empty());
    }
    // Damaged bytes: either a clean error or a whole table of the original shape.
    QRandomGenerator rng(1234);
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged = body;
        for (int k = 0; k < 1 + int(rng.bounded(3)); ++k)
            damaged[qsizetype(rng.bounded(quint32(damaged.size())))] = char(rng.bounded(256));
        std::vector<Value> out;
        QString error;
        if (decodeResponse(*m, damaged, out, &error)) {
            const MemTable& t = std::get<MemTable>(out[0]);
            for (int c = 0; c < t.columnCount(); ++c)
                EXPECT_EQ(int(t.nullColumn(c).size()), t.rowCount());
        } else {
            EXPECT_FALSE(error.isEmpty());
            ++failures;
        }
    }
    // At least one damaged body must be refused, or the damage would not be reaching the decoder.
    EXPECT_GT(failures, 0);
}

TEST(TableCodec, TextSizesCountUtf16Units)
{
    // The description size of a text column is its longest cell in UTF-16 code units.
    MemTable t;
    t.setColumns({{"ADI", FieldType::Text}});
    for (const QString& text :
         {QStringLiteral("ÇĞİ"), QStringLiteral("a😀b"), QString(), QStringLiteral("xy")}) {
        const int r = t.appendRow();
        if (!text.isNull())
            t.setText(r, 0, text);
    }
    // The cells hold 3 units for "ÇĞİ", 4 for "a😀b" because the emoji is a surrogate pair, and 2
    // for "xy". The null cell counts as nothing, so the longest is 4.
    EXPECT_EQ(columnDescriptionSize(t, 0), 4);
    // The size of 4 appears in both the sixth and seventh description entries.
    EXPECT_TRUE(encodeTable(t).startsWith("{\"table\":[[\"ADI\",26,0,0,0,4,4,0,true,false,0,false,false]]"));
    // Well-formed or not, a cell counts as Qt's decoder counts it.
    for (const QByteArray& bytes :
         {QByteArray("plain"), QByteArray("\xc3\x87\xc4\x9e"), QByteArray("\xf0\x9f\x98\x80"),
          QByteArray("\xff\xfe"), QByteArray("\xc3"), QByteArray("\xe0\x80\x80"), QByteArray("\xed\xa0\x80"),
          QByteArray("\xf4\x90\x80\x80"), QByteArray("\xc0\xaf"),
          QByteArray("a\x80"
                     "b"),
          QByteArray("\xe2\x82"), QByteArray()})
        EXPECT_EQ(textCellSize(std::string_view(bytes.constData(), size_t(bytes.size()))),
                  QString::fromUtf8(bytes).size())
            << bytes.toHex().constData();
}
