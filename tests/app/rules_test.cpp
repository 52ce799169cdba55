// Rules of the start-up screens that need no server: file names, captions, progress text, dates,
// upper-case input, the theme.
#include "app/TForm1.h"
#include "app/Tdosyaindir.h"
#include "app/Theme.h"
#include "app/Tseccari.h"
#include "remote/ServerConnection.h"
#include "screen/AppSupport.h"
#include "screen/ScreenHost.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;

// The table expects rejection for an empty name, "." and "..", any forward or back slash, a drive
// prefix with a colon, an absolute path and an embedded newline, while digits and a hyphen in an
// ordinary name are accepted.
TEST(AppRules, PlainFileNames)
{
    struct Case
    {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"rapor127.pdf", true},
        {"KestrovaSetup.exe", true},
        {"rapor-5.pdf", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../rapor6.pdf", false},
        {"a/b.pdf", false},
        {"a\\b.pdf", false},
        {"C:rapor.pdf", false},
        {"/etc/passwd", false},
        {"x\ny.pdf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
}

TEST(AppRules, ReportFileNameIsReportPlusCustomer)
{
    // The number in the file name is the sum of the last two arguments: 6 + 0 gives rapor6.pdf and
    // 7 + 120 gives rapor127.pdf, always under the given folder.
    EXPECT_EQ(Tseccari::reportPath(QStringLiteral("/docs"), 6, 0), QStringLiteral("/docs/rapor6.pdf"));
    EXPECT_EQ(Tseccari::reportPath(QStringLiteral("/docs"), 7, 120), QStringLiteral("/docs/rapor127.pdf"));
}

TEST(AppRules, DayNumbersCountFrom1899)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2 and 2024-01-01 is day 45292, returned as a
    // double.
    EXPECT_EQ(Tseccari::dayNumber(QDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(Tseccari::dayNumber(QDate(1900, 1, 1)), 2.0);
    EXPECT_EQ(Tseccari::dayNumber(QDate(2024, 1, 1)), 45292.0);
}

TEST(AppRules, TabCounterCaption)
{
    // The count is put in front of a caption that already begins with '=', and a zero count is
    // still shown.
    EXPECT_EQ(counterCaption(3, QStringLiteral("=Sepet")), QStringLiteral("3=Sepet"));
    EXPECT_EQ(counterCaption(0, QStringLiteral("=Stok Listesi")), QStringLiteral("0=Stok Listesi"));
    EXPECT_EQ(counterCaption(57, QStringLiteral("=Kampanyalı")), QStringLiteral("57=Kampanyalı"));
}

TEST(AppRules, DownloadProgressText)
{
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 1024 * 1024 bytes make one Mb here, so 1572864 of 3145728 bytes reads as 50 percent and
    // 1.50/3.00 Mb; the locale only picks the decimal separator, comma for Turkish and point for
    // English, always with two decimals.
    const qint64 mb = 1024 * 1024;
    EXPECT_EQ(Tdosyaindir::progressText(mb * 3 / 2, mb * 3, turkish),
              QStringLiteral("Bilgi: %50,00  İndirilen: 1,50/3,00 Mb"));
    EXPECT_EQ(Tdosyaindir::progressText(mb * 3 / 2, mb * 3, english),
              QStringLiteral("Bilgi: %50.00  İndirilen: 1.50/3.00 Mb"));
    // No thousands separator, as the number template has none.
    EXPECT_EQ(Tdosyaindir::progressText(2000 * mb, 2000 * mb, english),
              QStringLiteral("Bilgi: %100.00  İndirilen: 2000.00/2000.00 Mb"));
}

TEST(AppRules, DownloadProgressNeedsALength)
{
    // The dialog's figures follow the default locale, so it is set to Turkish here and put back to
    // C at the end so later tests see plain separators.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // The 25 given to the constructor shows up in the version line of the label.
    Tdosyaindir dialog(nullptr, 25);
    EXPECT_EQ(dialog.sLabel1->text(),
              QStringLiteral("Kestrova Online Sipariş Programı Programının\r\n"
                             "Yeni versiyonu indirilecektir\r\nLütfen Bekleyiniz...!\r\n"
                             "Version: 25-24"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dosya İndir"));
    EXPECT_FALSE(dialog.basladi());
    // A total of -1 or 0 is not a length: the info text stays empty and the bar stays at 0 instead
    // of dividing by it.
    dialog.downloadProgress(1000, -1); // no length sent
    dialog.downloadProgress(1000, 0);
    EXPECT_TRUE(dialog.bilgi->text().isEmpty());
    EXPECT_EQ(dialog.ProgressBar1->value(), 0);
    const qint64 mb = 1024 * 1024;
    dialog.downloadProgress(mb * 3 / 2, mb * 3);
    EXPECT_EQ(dialog.bilgi->text(), QStringLiteral("Bilgi: %50,00  İndirilen: 1,50/3,00 Mb"));
    // Half the bytes put the bar at half of one less than its maximum, for example 50 when the
    // maximum is 101.
    EXPECT_EQ(dialog.ProgressBar1->value() * 2, dialog.ProgressBar1->maximum() - 1);
    QLocale::setDefault(QLocale::c());
}

TEST(AppRules, InstallerAddressOnTheWebHost)
{
    // Scheme, host and port of the web host are kept, and the fixed installer path is added after
    // them.
    EXPECT_EQ(Tdosyaindir::installerUrl(QUrl(QStringLiteral("http://127.0.0.1:8080"))).toString(),
              QStringLiteral("http://127.0.0.1:8080/exe/KestrovaSetup.exe"));
}

// Each character maps on its own: both i and ı become a plain I, the Turkish letters take their
// own capitals, and an empty string stays empty.
TEST(AppRules, UpperCaseIsThatOfAWindowsUpperCaseEdit)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"temsilci", "TEMSILCI"}, // the demo accounts are written with a dotless capital I
        {"bayi3", "BAYI3"},         {"ışık", "IŞIK"},
        {"İzmir", "İZMIR"},                               // a dotted capital is kept as typed
        {"ğüşöç", "ĞÜŞÖÇ"},         {"straße", "STRAßE"}, // nothing changes length
        {"1234 ab-c", "1234 AB-C"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsUpperCase(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
}

TEST(AppRules, UpperCaseInputIsForcedWhileTyping)
{
    QLineEdit edit;
    forceUpperCase(&edit);
    edit.setFocus();
    // Typed key by key (QTest only knows ASCII keys).
    for (const QChar c : QStringLiteral("bayi ışık")) {
        // Key_unknown with the character as text means the upper-casing has to act on the text the
        // event carries, not on a key code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
    // The typed result matches windowsUpperCase of the same text, so typing and the function
    // agree.
    EXPECT_EQ(edit.text(), QStringLiteral("BAYI IŞIK"));
}

namespace {

// The ink of a picture of dark text on a light ground: the number of separate bands from top to
// bottom (dots apart from the letters' bodies give two), and the number of separate blobs across
// the topmost band (the dots).
struct Ink
{
    int bands = 0;
    int topBlobs = 0;
};

Ink inkOf(const QImage& picture)
{
    // Grey 8-bit pixels let a single threshold work for any source format: a pixel counts as ink
    // when its grey value is below 128 of 255.
    const QImage image = picture.convertToFormat(QImage::Format_Grayscale8);
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Counts the runs of true values by counting each true that opens the list or follows a false:
    // [false, true, true, false, true] gives 2.
    const auto runs = [](const QList<bool>& line) {
        int count = 0;
        for (qsizetype i = 0; i < line.size(); ++i)
            count += line[i] && (i == 0 || !line[i - 1]);
        return count;
    };
    QList<bool> rows;
    // One flag per pixel row tells whether the row has any ink; the inner loop stops at the first
    // dark pixel.
    for (int y = 0; y < image.height(); ++y) {
        bool any = false;
        for (int x = 0; x < image.width() && !any; ++x)
            any = dark(x, y);
        rows << any;
    }
    Ink ink;
    ink.bands = runs(rows);
    const qsizetype top = rows.indexOf(true);
    // A picture without ink returns 0 bands and 0 blobs.
    if (top < 0)
        return ink;
    QList<bool> columns(image.width(), false);
    // Only the rows of the topmost band are merged into the column flags: the loop stops at the
    // first row without ink, so letter bodies below it do not join the count.
    for (qsizetype y = top; y < rows.size() && rows[y]; ++y) {
        for (int x = 0; x < image.width(); ++x)
            columns[x] = columns[x] || dark(x, int(y));
    }
    ink.topBlobs = runs(columns);
    return ink;
}

} // namespace

// Each label of the details panel shows "İÖÜ" in turn, and it must draw two bands with five
// separate marks across the top (1 + 2 + 2); a font or size that merges the dots into the capitals
// fails here.
TEST(AppRules, CustomerDetailsKeepTheDotsOfTheirCapitals)
{
    ServerConnection connection;
    TSonucBilgisi session;
    Tseccari dialog(nullptr, connection, session);
    dialog.show();
    dialog.detay->show();
    const QList<QLabel*> labels = dialog.detay->findChildren<QLabel*>();
    // Stops early if the panel did not build its labels, because an empty loop would pass without
    // checking anything.
    ASSERT_GT(labels.size(), 30); // the captions and the values
    for (QLabel* label : labels) {
        if (label->text() == QStringLiteral("Cari Bilgileri"))
            continue; // the title, white on a coloured band
        const QString text = label->text();
        label->setText(QStringLiteral("İÖÜ"));
        // Lets pending layout and paint events run before the label is grabbed, so the picture
        // shows the new text.
        QApplication::processEvents();
        // As the screen shows it: one dot for İ and two each for Ö and Ü, all apart from the letters.
        const Ink ink = inkOf(label->grab().toImage());
        EXPECT_EQ(ink.bands, 2) << text.toStdString();
        EXPECT_EQ(ink.topBlobs, 5) << text.toStdString();
        // Puts the label's own text back before the next one is checked.
        label->setText(text);
    }
}

TEST(AppRules, ThemeIsAppliedAppWide)
{
    // applyTheme needs a QApplication, not just a QCoreApplication, so the test stops if the test
    // program did not create one.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    applyTheme(*app);
    EXPECT_EQ(app->palette().color(QPalette::Highlight), QColor(0x6a, 0x35, 0x95));
    EXPECT_FALSE(app->styleSheet().isEmpty());
    // A Tahoma font of the screens resolves to the free substitute.
    QFont tahoma(QStringLiteral("Tahoma"));
    // QFontInfo gives the family that was actually resolved, so this checks that the substitution
    // takes effect and not only that it is registered; names are compared without regard to case.
    EXPECT_EQ(QFontInfo(tahoma).family().compare(u"DejaVu Sans", Qt::CaseInsensitive), 0);
    EXPECT_EQ(QFont::substitute(QStringLiteral("Tahoma")).compare(u"DejaVu Sans", Qt::CaseInsensitive), 0);
    EXPECT_EQ(QFont::substitute(QStringLiteral("Arial")).compare(u"Liberation Sans", Qt::CaseInsensitive), 0);
    EXPECT_EQ(
        QFont::substitute(QStringLiteral("Courier New")).compare(u"Liberation Mono", Qt::CaseInsensitive), 0);
}

TEST(AppRules, PicturesAreInTheResources)
{
    for (const char* name :
         {"logo", "login_background", "spinner", "banner", "status_all", "status_basket", "status_received",
          "status_approved", "status_seen", "status_partial", "status_prepared", "status_shipped"}) {
        // ":/" reads from the resources built into the program, so the check does not depend on
        // any file on disk.
        const QIcon icon(QStringLiteral(":/kestrova/%1.svg").arg(QLatin1String(name)));
        // A null pixmap at 48x48 means the picture is missing or could not be rendered.
        EXPECT_FALSE(icon.pixmap(48, 48).isNull()) << name;
    }
}
