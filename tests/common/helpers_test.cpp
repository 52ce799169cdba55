/*
 * Tests the shared helpers. FormatFloatFields gives Double columns a money display picture.
 * HasRows and AnySelected walk a MemTable cursor. SettingsFolder and the other folder lookups name
 * and create per-user paths. IniFile reads, edits and saves the login settings. The MemTable tests
 * rely on recNo being a zero-based row index, which equals the row count once eof is reached. The
 * IniFile tests either round-trip through a QTemporaryDir or call parse and serialize directly on
 * bytes.
 */
#include "common/Folders.h"
#include "common/IniFile.h"
#include "common/TableHelpers.h"
#include "model/MemTable.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

TEST(FormatFloatFields, OnlyPlainFloatColumnsGetTheMoneyPicture)
{
    MemTable table;
    table.setColumns({{u"ADET"_qs, FieldType::Int32},
                      {u"STOKADI"_qs, FieldType::Text},
                      {u"TUTAR"_qs, FieldType::Currency},
                      {u"FIYAT"_qs, FieldType::Double},
                      {u"KDV"_qs, FieldType::Double}});
    // Column 2 is Currency with a preset picture, and the test expects that picture kept. Int32
    // and Text columns stay without one.
    table.setDisplayFormat(2, u"0.0000"_qs);
    FormatFloatFields(table);
    EXPECT_EQ(table.displayFormat(0), QString());
    EXPECT_EQ(table.displayFormat(1), QString());
    EXPECT_EQ(table.displayFormat(2), u"0.0000");
    EXPECT_EQ(table.displayFormat(3), u"#,###,##0.00");
    EXPECT_EQ(table.displayFormat(4), u"#,###,##0.00");
}

class BasketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_basket.setColumns({{u"STOKKODU"_qs, FieldType::Text}, {u"SEC"_qs, FieldType::Int32}});
        // Builds four rows with SEC 0, 1, 0, 1, and each row stores its own index as STOKKODU
        // text.
        for (int sec : {0, 1, 0, 1}) {
            const int row = m_basket.appendRow();
            m_basket.setText(row, 0, QString::number(row));
            m_basket.setInt(row, 1, sec);
        }
    }
    MemTable m_basket;
};

TEST_F(BasketTest, AnySelectedStopsOnTheFirstMarkedRow)
{
    // Starting the cursor at the last row shows that AnySelected scans from the top. It lands on
    // row 1, the first with SEC 1, not on row 3.
    m_basket.setRecNo(3);
    EXPECT_TRUE(HasRows(m_basket));
    EXPECT_TRUE(AnySelected(m_basket));
    EXPECT_EQ(m_basket.recNo(), 1);
}

TEST_F(BasketTest, AnySelectedWithoutMarkedRowsEndsPastTheLastRow)
{
    // After these edits SEC reads 0, 0, null, 2. Neither null nor 2 counts as marked, so the scan
    // runs off the end and recNo equals the row count, 4.
    m_basket.setInt(1, 1, 0);
    m_basket.setInt(3, 1, 2);
    m_basket.setNull(2, 1);
    EXPECT_FALSE(AnySelected(m_basket));
    EXPECT_TRUE(m_basket.eof());
    EXPECT_EQ(m_basket.recNo(), 4);
}

TEST_F(BasketTest, EmptyOrClosedTablesHaveNoRowsAndDoNotMove)
{
    MemTable empty;
    empty.setColumns(m_basket.columns());
    EXPECT_FALSE(HasRows(empty));
    EXPECT_FALSE(AnySelected(empty));

    // A closed table reports no rows, and AnySelected leaves recNo at 0 instead of walking.
    m_basket.close();
    EXPECT_FALSE(HasRows(m_basket));
    EXPECT_FALSE(AnySelected(m_basket));
    EXPECT_EQ(m_basket.recNo(), 0);
    m_basket.open();
    EXPECT_FALSE(HasRows(m_basket)); // closing dropped the rows
}

TEST(Folders, SettingsFolderIsCreatedOnTheFirstRunOnly)
{
    QTemporaryDir base;
    const QString expected = QDir(base.path()).filePath(u"kestrova"_qs);
    // The folder is the base path joined with kestrova, and it is made on the first call.
    EXPECT_EQ(SettingsFolder(base.path()), expected);
    EXPECT_TRUE(QDir(expected).exists());
    QFile marker(QDir(expected).filePath(u"ayar.ini"_qs));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // A second call returns the same path and leaves the existing folder and its contents alone,
    // which the marker file proves.
    EXPECT_EQ(SettingsFolder(base.path()), expected);
    EXPECT_TRUE(marker.exists()); // later runs leave the folder alone
}

TEST(Folders, UnknownBaseGivesTheBareFolderName)
{
    // With an empty base, the join gives just the separator and the folder name.
    EXPECT_EQ(SettingsFolder(QString()), u"/kestrova");
}

TEST(Folders, UseTheUserLocations)
{
    EXPECT_EQ(SettingsFolder(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/kestrova");
    EXPECT_TRUE(QDir(SettingsFolder()).exists());
    EXPECT_EQ(SettingsFilePath(), SettingsFolder() + u"/ayar.ini");
    EXPECT_EQ(DocumentsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

TEST(IniFile, WritesTheKeyLiterallyInUtf8WithOneAndZero)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(u"ayar.ini"_qs));
    // Loading a file that does not exist succeeds and leaves the table empty; exists then reports
    // false.
    ASSERT_TRUE(ini.load());
    EXPECT_FALSE(ini.exists());
    EXPECT_TRUE(ini.writeString(kLoginSection, kLoginNameKey, u"ŞÜKRÜ"_qs));
    EXPECT_TRUE(ini.writeString(kLoginSection, kLoginPasswordKey, u" gizli1 "_qs));
    EXPECT_TRUE(ini.writeBool(kLoginSection, kLoginRememberKey, false));
    QString error;
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();

    QFile file(ini.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved bytes use CRLF line ends, UTF-8 text, a lower-case section name and 0 for false. A
    // value with leading or trailing spaces is wrapped in double quotes so the spaces survive
    // reading back.
    EXPECT_EQ(file.readAll(),
              QByteArray("[kullanici]\r\nisim=\xC5\x9E\xC3\x9CKR\xC3\x9C\r\nsifre=\" gizli1 \"\r\n"
                         "hat\xC4\xB1rla=0\r\n"));

    IniFile back(ini.path());
    ASSERT_TRUE(back.load());
    EXPECT_FALSE(back.wasLegacyEncoded());
    EXPECT_EQ(back.readString(kLoginSection, kLoginNameKey), u"ŞÜKRÜ");
    EXPECT_EQ(back.readString(kLoginSection, kLoginPasswordKey), u" gizli1 ");
    EXPECT_FALSE(back.readBool(kLoginSection, kLoginRememberKey, true));
}

TEST(IniFile, ReadsWindows1254FilesOfTheOlderClient)
{
    IniFile ini;
    // "[kullanici]" "isim=ŞÜKRÜ" "hatırla=1" in code page 1254.
    ini.parse(QByteArray("[KULLANICI]\r\nisim=\xDE\xDCKR\xDC\r\nhat\xFDrla=1\r\n"));
    // wasLegacyEncoded reports that these bytes went through the legacy code page. The upper-case
    // section header still matches, so section lookup ignores case.
    EXPECT_TRUE(ini.wasLegacyEncoded());
    EXPECT_EQ(ini.readString(kLoginSection, kLoginNameKey), u"ŞÜKRÜ");
    EXPECT_TRUE(ini.readBool(kLoginSection, kLoginRememberKey, false));
    // A key absent from the file returns the supplied default.
    EXPECT_EQ(ini.readString(kLoginSection, kLoginPasswordKey, u"yok"_qs), u"yok");
}

struct BoolCase
{
    const char* value;
    bool defaultValue;
    bool expected;
};

class IniBoolTest : public ::testing::TestWithParam<BoolCase>
{
};

TEST_P(IniBoolTest, ReadsIntegersAndWords)
{
    IniFile ini;
    ini.parse(QByteArray("[kullanici]\nhatırla=") + GetParam().value + '\n');
    EXPECT_EQ(ini.readBool(kLoginSection, kLoginRememberKey, GetParam().defaultValue), GetParam().expected);
}

// Integers are trimmed, and any nonzero value counts as true, as with " 2 ". The words true and
// false match without regard to case. A word such as evet, or an empty value, falls back to the
// default.
INSTANTIATE_TEST_SUITE_P(Values, IniBoolTest,
                         ::testing::Values(BoolCase{"1", false, true}, BoolCase{"0", true, false},
                                           BoolCase{" 2 ", false, true}, BoolCase{"true", false, true},
                                           BoolCase{"False", true, false}, BoolCase{"evet", true, true},
                                           BoolCase{"evet", false, false}, BoolCase{"", true, true}));

TEST(IniFile, KeepsOtherContentAndUpdatesInPlace)
{
    IniFile ini;
    // The input has a comment, another section, a blank line, LF line ends, and a key written in
    // upper case with spaces around the equals sign.
    ini.parse("; eski ayarlar\n[genel]\nsunucu=10.0.0.1\n\n[kullanici]\nISIM = ali\n");
    EXPECT_EQ(ini.readString(kLoginSection, kLoginNameKey), u"ali");
    EXPECT_TRUE(ini.writeString(kLoginSection, kLoginNameKey, u"veli"_qs));
    EXPECT_TRUE(ini.writeBool(u"genel", u"yeni", true));
    // All other content is kept, and lines are rewritten with CRLF. The existing ISIM line keeps
    // its spelling but loses the spaces. The new genel key goes after that section's last key,
    // ahead of the blank line.
    EXPECT_EQ(
        ini.serialize(),
        QByteArray(
            "; eski ayarlar\r\n[genel]\r\nsunucu=10.0.0.1\r\nyeni=1\r\n\r\n[kullanici]\r\nISIM=veli\r\n"));
}

TEST(IniFile, RefusesLineBreaksThatWouldInjectKeys)
{
    IniFile ini;
    // A value containing a line break is refused outright, so nothing reaches the table and
    // serialize stays empty.
    EXPECT_FALSE(ini.writeString(kLoginSection, kLoginNameKey, u"ali\r\nsifre=x"_qs));
    EXPECT_FALSE(ini.contains(kLoginSection, kLoginNameKey));
    EXPECT_TRUE(ini.serialize().isEmpty());
}

TEST(IniFile, UnwritableFileFailsWithAReason)
{
    IniFile ini(u"/nonexistent-folder/kestrova/ayar.ini"_qs);
    ASSERT_TRUE(ini.load()); // missing is not an error
    // The write succeeds in memory. Only save fails, since the folder does not exist, and its
    // message names the file.
    ini.writeBool(kLoginSection, kLoginRememberKey, true);
    QString error;
    EXPECT_FALSE(ini.save(&error));
    EXPECT_TRUE(error.contains(u"ayar.ini")) << error.toStdString();
}

} // namespace
