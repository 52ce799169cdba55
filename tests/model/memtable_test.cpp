/*
 * Exercises MemTable, an in-memory table with typed columns, a record cursor and observers, and
 * TextColumn, a text store that shares and reclaims bytes. basket() builds the three-row fixture
 * most tests start from. Recorder turns every observer callback into a string so tests can compare
 * the exact sequence of notifications. The tests cover case-insensitive lookup, nulls and type
 * conversion, the day-count form of date-times, cursor walking and insertion, deep copy, event
 * order, closing and bounds checks.
 */
#include "model/MemTable.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {
// Rows get SIRANO 100 to 102, only row 1 has SEC set to 1, and TUTAR is 10.5, 21 and 31.5.
MemTable basket()
{
    MemTable t;
    t.setColumns({{"SIRANO", FieldType::Int32}, {"STOKADI", FieldType::Text}, {"SEC", FieldType::Int32},
                  {"TUTAR", FieldType::Double}});
    const char* names[] = {"FREN BALATASI", "YAĞ FİLTRESİ", "ŞANZIMAN YAĞI"};
    for (int i = 0; i < 3; ++i) {
        const int r = t.appendRow();
        t.setInt(r, 0, 100 + i);
        t.setText(r, 1, QString::fromUtf8(names[i]));
        t.setInt(r, 2, i == 1 ? 1 : 0);
        t.setDouble(r, 3, 10.5 * (i + 1));
    }
    return t;
}

// Each callback appends one line holding its name and its row or column numbers, so the list
// records both the order and the arguments of the events.
struct Recorder : TableObserver {
    QStringList events;
    void tableAboutToReset() override { events << "aboutToReset"; }
    void tableReset() override { events << "reset"; }
    void rowsAboutToBeInserted(int f, int n) override { events << QString("aboutToInsert %1 %2").arg(f).arg(n); }
    void rowsInserted(int f, int n) override { events << QString("inserted %1 %2").arg(f).arg(n); }
    void rowsRemoved(int f, int n) override { events << QString("removed %1 %2").arg(f).arg(n); }
    void cellChanged(int r, int c) override { events << QString("cell %1 %2").arg(r).arg(c); }
};
} // namespace

TEST(MemTable, ColumnLookupIgnoresCaseAndReportsMissing)
{
    MemTable t = basket();
    EXPECT_EQ(t.columnIndex(u"STOKADI"), 1);
    EXPECT_EQ(t.columnIndex(u"stokadi"), 1);
    EXPECT_EQ(t.columnIndex(u"YOK"), -1);
    EXPECT_EQ(t.value(1, u"stokadi").toString(), QString::fromUtf8("YAĞ FİLTRESİ"));
    EXPECT_FALSE(t.value(1, u"YOK").isValid());
}

TEST(MemTable, NullsAndConversions)
{
    MemTable t;
    t.setColumns({{"N", FieldType::Int32}, {"D", FieldType::Double}, {"B", FieldType::Boolean},
                  {"T", FieldType::Text}, {"DT", FieldType::DateTime}});
    const int r = t.appendRow();
    // A fresh row has every column null, and the typed getters then return 0 and a null QString
    // rather than failing.
    for (int c = 0; c < t.columnCount(); ++c)
        EXPECT_TRUE(t.isNull(r, c)) << c;
    EXPECT_EQ(t.intAt(r, 0), 0);
    EXPECT_EQ(t.textAt(r, 3), QString());

    EXPECT_TRUE(t.setValue(r, 0, QVariant(3.0)));  // a whole double fits an integer column
    EXPECT_EQ(t.intAt(r, 0), 3);
    EXPECT_FALSE(t.setValue(r, 0, QVariant(3.5))); // a fraction does not
    // After the rejected 3.5 the cell reads null, not the 3 stored just before, so a failed
    // setValue clears the cell instead of keeping the old value.
    EXPECT_TRUE(t.isNull(r, 0));
    EXPECT_FALSE(t.setValue(r, 0, QVariant(qint64(1) << 40))); // out of int32 range
    EXPECT_TRUE(t.isNull(r, 0));
    EXPECT_FALSE(t.setValue(r, 1, QVariant("abc")));
    EXPECT_TRUE(t.isNull(r, 1));
    EXPECT_TRUE(t.setValue(r, 2, QVariant(true)));
    EXPECT_TRUE(t.boolAt(r, 2));

    const QDateTime when(QDate(2024, 3, 1), QTime(12, 0));
    EXPECT_TRUE(t.setValue(r, 4, when));
    // A date-time column stores a day count: noon adds the .5 fraction, and dateTimeAt converts it
    // back to the same QDateTime.
    EXPECT_DOUBLE_EQ(t.doubleAt(r, 4), 45352.5);
    EXPECT_EQ(t.dateTimeAt(r, 4), when);
}

TEST(MemTable, DayCountMatchesTheServerEpoch)
{
    EXPECT_DOUBLE_EQ(dateTimeToDayCount(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // 2.75 is two days after day zero plus 18 hours, since 18/24 = 0.75.
    EXPECT_DOUBLE_EQ(dateTimeToDayCount(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    EXPECT_EQ(dayCountToDateTime(2.75), QDateTime(QDate(1900, 1, 1), QTime(18, 0)));
    // For a negative count the whole part picks the day and the size of the fraction picks the
    // time, so -1.25 is the day before day zero at 06:00, not 18:00 two days back.
    EXPECT_EQ(dayCountToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(MemTable, CursorWalkLocateAndInsertBeforeCurrent)
{
    MemTable t = basket();
    t.first();
    int seen = 0;
    // eof turns true only after next moves past the last row, so the loop visits all three rows
    // and leaves recNo at 3, one past the end.
    while (!t.eof()) {
        ++seen;
        t.next();
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(t.recNo(), 3);

    // locate moves the cursor to the row holding SIRANO 102, which is index 2.
    ASSERT_TRUE(t.locate(u"SIRANO", 102));
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_FALSE(t.locate(u"SIRANO", 999));
    EXPECT_EQ(t.recNo(), 2) << "a failed locate does not move";

    t.setRecNo(1);
    // insert opens a new row at the current position 1 and pushes the old row 1 down; the row is
    // filled through setField and committed by post.
    t.insert();
    EXPECT_TRUE(t.isEditing());
    t.setField(u"STOKADI", "YENİ");
    t.post();
    EXPECT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.textAt(1, 1), "YENİ");
    EXPECT_EQ(t.intAt(2, 0), 101) << "old row 1 moved down";
}

TEST(MemTable, CopyReplacesColumnsAndRowsAndKeepsFormats)
{
    MemTable src = basket();
    src.setDisplayFormat(3, "#,###,##0.00");
    MemTable dst;
    dst.setColumns({{"ESKI", FieldType::Text}});
    dst.appendRow();
    Recorder rec;
    dst.addObserver(&rec);
    // copyFrom replaces columns, rows and display formats at once, so observers get one reset pair
    // and no row or cell events.
    dst.copyFrom(src);
    EXPECT_EQ(rec.events, QStringList({"aboutToReset", "reset"}));
    EXPECT_EQ(dst.columnCount(), 4);
    EXPECT_EQ(dst.columnIndex(u"ESKI"), -1);
    EXPECT_EQ(dst.rowCount(), 3);
    EXPECT_EQ(dst.displayFormat(3), "#,###,##0.00");
    // a deep copy: changing the copy leaves the source alone
    dst.setText(0, 1, "X");
    EXPECT_EQ(src.textAt(0, 1), "FREN BALATASI");
    // rec is declared after dst and so is destroyed first; removing it here leaves dst holding no
    // pointer to a destroyed observer.
    dst.removeObserver(&rec);
}

TEST(MemTable, ObserversSeeRowChangesInOrder)
{
    MemTable t = basket();
    Recorder rec;
    t.addObserver(&rec);
    // Each event carries the first row and a count; after the insert at 0, index 3 is the last of
    // the original rows.
    t.insertRow(0);
    t.setInt(0, 2, 1);
    t.removeRow(3);
    EXPECT_EQ(rec.events,
              QStringList({"aboutToInsert 0 1", "inserted 0 1", "cell 0 2", "removed 3 1"}));
    t.removeObserver(&rec);
}

TEST(MemTable, CloseDropsRowsKeepsColumns)
{
    MemTable t = basket();
    // close keeps the column definitions, so open can bring the table back without another
    // setColumns call.
    t.close();
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(t.columnCount(), 4);
    t.open();
    EXPECT_TRUE(t.isOpen());
}

TEST(MemTable, OutOfRangeCellsThrowInsteadOfCorrupting)
{
    MemTable t = basket();
    // Row 3 is one past the last of the three rows.
    EXPECT_THROW(t.value(3, 0), std::out_of_range);
    EXPECT_THROW(t.setInt(0, 9, 1), std::out_of_range);
    EXPECT_THROW(t.removeRow(-1), std::out_of_range);
}

TEST(TextColumn, EditsAppendAndCompactionKeepsEveryRow)
{
    TextColumn col;
    col.push_back(u"FREN");
    col.pushUtf8("YAĞ");
    col.pushCopyOf(0); // shares the bytes of row 0
    col.push_back(u"");
    EXPECT_EQ(col.at(1), QString::fromUtf8("YAĞ"));
    EXPECT_EQ(col.at(2), "FREN");
    EXPECT_TRUE(col.isEmptyAt(3));

    // pushCopyOf made row 2 share row 0's bytes; setting row 0 gives it new text and leaves row 2
    // reading the old text.
    col.set(0, u"BALATA"); // the shared row keeps its old text
    EXPECT_EQ(col.at(0), "BALATA");
    EXPECT_EQ(col.at(2), "FREN");

    // Rewriting one row many times leaves dead bytes behind until the buffer is compacted.
    const QString big(1000, QChar(u'Ş'));
    // Each rewrite is about a thousand characters, so keeping all two hundred old values would
    // pass the 200 000-byte bound checked below.
    for (int i = 0; i < 200; ++i)
        col.set(1, QString(big + QString::number(i)));
    EXPECT_EQ(col.at(1), big + "199");
    EXPECT_EQ(col.at(0), "BALATA");
    EXPECT_EQ(col.at(2), "FREN");
    EXPECT_LT(col.memoryBytes(), size_t(200 * 1000)) << "dead text was never reclaimed";

    // Trace: after insert(1) the rows are BALATA, empty, the long text, FREN and empty; erase(0)
    // leaves four rows with the long text at index 1.
    col.insert(1);
    EXPECT_TRUE(col.isEmptyAt(1));
    col.erase(0);
    EXPECT_EQ(col.size(), 4u);
    EXPECT_EQ(col.at(1), big + "199");
}

TEST(TextColumn, InternerSharesRepeatedTexts)
{
    TextColumn shared;
    TextColumn plain;
    TextColumnInterner interner;
    const std::string brands[] = {"BOSCH", "VALEO", "BOSCH", "MANN", "BOSCH", "VALEO"};
    // Three distinct names repeat over 1000 rows. Every row must read the same bytes through
    // either column, and the interned column must still use less memory.
    for (int i = 0; i < 1000; ++i) {
        interner.push(shared, brands[i % 6]);
        plain.pushUtf8(brands[i % 6]);
    }
    for (size_t r = 0; r < shared.size(); ++r)
        ASSERT_EQ(shared.utf8(r), plain.utf8(r)) << r;
    EXPECT_LT(shared.memoryBytes(), plain.memoryBytes());
}
