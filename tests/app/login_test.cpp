// The login dialog on its own: controls, remembered settings, Enter rules. No server is needed.
#include "app/Tgirisform.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "common/Sound.h"
#include "model/identity/Identity.h"
#include "remote/ServerConnection.h"
#include "screen/AppSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Records every sound code instead of playing it; SetUp installs it as the Sound instance, so
// tests can check what the dialog played, such as soundStop on a blank name.
class HeardSounds final : public Sound
{
public:
    void play(int code) override { codes.append(code); }
    QList<int> codes;
};

class LoginDialog : public ::testing::Test
{
protected:
    // Removing the settings file makes every test a first start, unless it calls writeSettings.
    // The dialog reads the file when it is constructed, so this must happen before any Tgirisform
    // is built.
    void SetUp() override
    {
        MessageDialog::reset();
        QFile::remove(SettingsFilePath());
        Sound::setInstance(&sounds);
    }
    // Unhooks the Sound instance before the fixture's sounds member is destroyed, so later code
    // cannot reach it.
    void TearDown() override
    {
        Sound::setInstance(nullptr);
        QFile::remove(SettingsFilePath());
    }
    // Writes a minimal settings file with CRLF line ends: section kullanici, keys isim, sifre and
    // hatırla. remember is "1" or "0". A failing ASSERT_TRUE here returns only from this helper,
    // not from the test.
    void writeSettings(const QString& name, const QString& password, const char* remember)
    {
        QFile file(SettingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[kullanici]\r\nisim=" + name.toUtf8() + "\r\nsifre=" + password.toUtf8() +
                   "\r\nhatırla=" + remember + "\r\n");
    }

    HeardSounds sounds;
    ServerConnection connection;
    TSonucBilgisi record;
};

TEST_F(LoginDialog, ControlsTextsAndTabOrder)
{
    Tgirisform dialog(connection, record);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Giriş"));
    EXPECT_EQ(dialog.size(), QSize(368, 485));
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Giriş"));
    EXPECT_EQ(dialog.Button2->text(), QStringLiteral("Vazgeç"));
    EXPECT_EQ(dialog.tussifreunuttum->text(), QStringLiteral("Şifremi Unuttum"));
    EXPECT_EQ(dialog.benihatirla->text(), QStringLiteral("Beni hatırla"));
    EXPECT_EQ(dialog.sifre->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.RxGIFAnimator1->isVisibleTo(&dialog));
    // idsi() must match GetMachineId().
    EXPECT_EQ(dialog.idsi(), GetMachineId());

    // Tab order, as the dialog reads: name, password, Beni hatırla, Giriş, Vazgeç, Şifremi Unuttum.
    const QList<QWidget*> expected = {dialog.adi,     dialog.sifre,   dialog.benihatirla,
                                      dialog.Button1, dialog.Button2, dialog.tussifreunuttum};
    // The next control Tab reaches (labels take no focus).
    const auto nextTab = [](QWidget* w) {
        // Steps along the focus chain until it reaches a widget whose policy includes the TabFocus
        // bit, skipping labels and other widgets that take no Tab focus.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    // Checks each neighbouring pair: six widgets give five checks. Streaming i names the pair that
    // failed.
    for (int i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(nextTab(expected[i]), expected[i + 1]) << i;
}

TEST_F(LoginDialog, FirstStartWithoutSettingsFile)
{
    Tgirisform dialog(connection, record);
    EXPECT_TRUE(dialog.benihatirla->isChecked());
    EXPECT_TRUE(dialog.adi->text().isEmpty());
    EXPECT_TRUE(dialog.sifre->text().isEmpty());
}

TEST_F(LoginDialog, RememberedSettings)
{
    struct Case
    {
        const char* remember;
        bool ticked;
        QString name;
        QString password;
    };
    // The file holds BAYI/1234 in both cases. With "1" the box is ticked and both fields are
    // filled. With "0" the box is clear and both fields stay empty.
    const Case cases[] = {
        {"1", true, QStringLiteral("BAYI"), QStringLiteral("1234")},
        {"0", false, {}, {}},
    };
    for (const Case& c : cases) {
        // WriteOnly truncates the file, so each case replaces the previous settings. A fresh
        // dialog per case reads them at construction.
        writeSettings(QStringLiteral("BAYI"), QStringLiteral("1234"), c.remember);
        Tgirisform dialog(connection, record);
        EXPECT_EQ(dialog.benihatirla->isChecked(), c.ticked) << c.remember;
        EXPECT_EQ(dialog.adi->text(), c.name) << c.remember;
        EXPECT_EQ(dialog.sifre->text(), c.password) << c.remember;
    }
}

TEST_F(LoginDialog, EnterInAnEmptyNameWarnsAndKeepsTheFocus)
{
    Tgirisform dialog(connection, record);
    dialog.show();
    dialog.adi->setFocus();
    // A name of three spaces counts as empty, so Return warns instead of moving on.
    QTest::keyClicks(dialog.adi, QStringLiteral("   "));
    // Set before the Return key, so the warning that Return raises gets this answer.
    MessageDialog::setNextAnswer(mrOk);
    QTest::keyClick(dialog.adi, Qt::Key_Return);

    const auto shown = MessageDialog::lastShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QStringLiteral("Lütfen kullanıcı adını giriniz !"));
    EXPECT_EQ(shown->kind, MsgKind::Warning);
    EXPECT_TRUE(sounds.codes.contains(soundStop));
    EXPECT_EQ(dialog.focusWidget(), dialog.adi);
    EXPECT_TRUE(dialog.Button1->isEnabled());
    // An unchanged button text shows that no login attempt began.
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Giriş")); // no login started
}

TEST_F(LoginDialog, EnterInTheNameMovesToThePassword)
{
    Tgirisform dialog(connection, record);
    dialog.show();
    dialog.adi->setFocus();
    QTest::keyClicks(dialog.adi, QStringLiteral("temsilci"));
    QTest::keyClick(dialog.adi, Qt::Key_Return);
    // Typed text is upper-cased as it is entered, in both the name and the password.
    EXPECT_EQ(dialog.adi->text(), QStringLiteral("TEMSILCI")); // as the account is written
    QTest::keyClicks(dialog.sifre, QStringLiteral("abi"));
    EXPECT_EQ(dialog.sifre->text(), QStringLiteral("ABI"));
    EXPECT_EQ(dialog.focusWidget(), dialog.sifre);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(LoginDialog, EnterInAnEmptyPasswordWarns)
{
    Tgirisform dialog(connection, record);
    dialog.show();
    dialog.sifre->setFocus();
    MessageDialog::setNextAnswer(mrOk);
    // Key_Enter from the keypad is handled like Key_Return in the other tests.
    QTest::keyClick(dialog.sifre, Qt::Key_Enter);
    const auto shown = MessageDialog::lastShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QStringLiteral("Lütfen kullanıcı şifresini giriniz !"));
    EXPECT_EQ(dialog.focusWidget(), dialog.sifre);
    EXPECT_TRUE(dialog.Button1->isEnabled());
}

TEST_F(LoginDialog, EnterInAFilledPasswordStartsTheLogin)
{
    Tgirisform dialog(connection, record);
    dialog.show();
    dialog.sifre->setFocus();
    QTest::keyClicks(dialog.sifre, QStringLiteral("x"));
    // The name is empty here, yet the login starts: Enter in the password field checks only the
    // password.
    QTest::keyClick(dialog.sifre, Qt::Key_Return);
    // While connecting, the button is disabled and relabelled, and the animation is shown and
    // running. Only this immediate state is checked, so no server is needed.
    EXPECT_FALSE(dialog.Button1->isEnabled());
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Bağlanıyor..."));
    EXPECT_TRUE(dialog.RxGIFAnimator1->isVisible());
    EXPECT_TRUE(dialog.RxGIFAnimator1->isAnimating());
}

} // namespace
