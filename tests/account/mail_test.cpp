// The mail dialog: the body's comma text, the checks before a send, and sends recorded by the
// reference server with all seventeen values.
#include "account/Tmailform.h"
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;

// Each pair is the field list and the exact comma text it must give. A field is wrapped in double
// quotes when it holds a space, a comma, a double quote or a tab, or when it is empty, and any
// inner double quote is doubled: 15" jant becomes "15"" jant". Plain fields and Turkish letters
// stay bare. An empty middle field leaves nothing between two commas, and an empty list gives an
// empty string.
TEST(MailRules, CommaText)
{
    const QList<std::pair<QStringList, QString>> cases = {
        {{"Merhaba dünya", "12 adet"}, R"("Merhaba dünya","12 adet")"},
        {{"a,b", "c"}, R"("a,b",c)"},
        {{R"(15" jant)"}, R"("15"" jant")"},
        {{R"(x"y)"}, R"("x""y")"},
        {{"tek"}, "tek"},
        {{"bir", "", "iki"}, "bir,,iki"},
        {{"sekme\tvar"}, "\"sekme\tvar\""},
        {{"ÇĞİÖŞÜ"}, "ÇĞİÖŞÜ"},
        {{""}, R"("")"},
        {{}, ""},
    };
    for (const auto& [lines, expected] : cases)
        EXPECT_EQ(commaText(lines), expected) << lines.join(u'|').toStdString();
}

// Lines split on \n, and a \r before the break is dropped. A final newline adds no empty line, but
// an empty line between two others is kept. A null string gives no lines at all.
TEST(MailRules, BodyLines)
{
    EXPECT_EQ(bodyLines(QStringLiteral("a\nb")), QStringList({"a", "b"}));
    EXPECT_EQ(bodyLines(QStringLiteral("a\r\nb\n")), QStringList({"a", "b"}));
    EXPECT_EQ(bodyLines(QStringLiteral("a\n\nb")), QStringList({"a", "", "b"}));
    EXPECT_EQ(bodyLines(QString()), QStringList());
}

namespace {

// Each test uses the shared reference server on localhost with this machine id registered to the
// DEMO account. Message dialogs are unattended, so every test reads its messages back through
// MessageDialog::shown().
class MailDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Asserting here stops each test at once if the reference server failed to start, and
        // prints its error.
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        test::prepareClient();
        MessageDialog::setUnattended(true);
        // Connection failures reach the user through this notifier as an error box. That is what
        // the failure test counts as its single MsgKind::Error message. TearDown clears the
        // notifier.
        setConnectionFailureNotifier([](const QString& message) { errorBox(message); });
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server().port);
        bilgi.setBILGISAYARID(kMachine);
        // The registration gives the send an account whose values fill the server's parameters.
        // FailuresKeepTheTexts removes it again.
        ASSERT_TRUE(server().registerMachine(kMachine, QStringLiteral("DEMO")));
    }
    void TearDown() override
    {
        setConnectionFailureNotifier({});
        MessageDialog::setUnattended(false);
        // Clearing the recorded messages makes every message count in the next test start from
        // zero.
        MessageDialog::reset();
    }
    static test::ReferenceServer& server() { return test::ReferenceServer::instance(); }
    static bool waitSent(Tmailform& form)
    {
        // Polls until the form stops sending, for at most 30 s. It returns false on a timeout, and
        // every caller asserts on that.
        return QTest::qWaitFor([&] { return !form.isSending(); }, 30000);
    }

    // The server reports this id back as the idsi parameter.
    static inline const QString kMachine = QStringLiteral("E16-MAIL-PC");
    ServerConnection bagc;
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
};

} // namespace

// An empty or whitespace-only subject (spaces, newlines, tabs) is reported before the body is
// looked at. The warning then focuses the field at fault and selects its whole text. No send
// starts while a check fails.
TEST_F(MailDialog, ChecksSubjectFirstThenBody)
{
    Tmailform form(nullptr, bilgi, bagc);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Mail Gönder"));
    form.show();
    // Focus starts in the subject field once the form is shown.
    EXPECT_EQ(form.focusWidget(), form.baslik);
    struct Case
    {
        const char* name;
        QString subject;
        QString body;
        QString warning;
        QWidget* focused;
    };
    const QList<Case> cases = {
        {"both empty", "", "", "Lütfen Başlık Giriniz !", form.baslik},
        {"subject of blanks", "   ", "gövde", "Lütfen Başlık Giriniz !", form.baslik},
        {"body empty", "Konu", "", "Lütfen Konu Giriniz !", form.konu},
        {"body of blanks", "Konu", "  \n \t ", "Lütfen Konu Giriniz !", form.konu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting per case leaves exactly this case's warning in shown().
        MessageDialog::reset();
        form.baslik->setText(c.subject);
        form.konu->setPlainText(c.body);
        form.Button2Click();
        ASSERT_EQ(MessageDialog::shown().size(), 1);
        EXPECT_EQ(MessageDialog::shown()[0].text, c.warning);
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Warning);
        EXPECT_EQ(form.focusWidget(), c.focused);
        if (c.focused == form.baslik)
            EXPECT_EQ(form.baslik->selectedText(), c.subject);
        else
            EXPECT_EQ(form.konu->textCursor().selectedText().size(), c.body.size());
        EXPECT_FALSE(form.isSending());
    }
    // None of the four failed checks reached the server.
    EXPECT_TRUE(server().mailSubjects().isEmpty());
}

// The send runs without blocking. While it is under way, Button2 is disabled, and both Kapat and
// close() leave the form open. When it ends, an information message appears, Button2 is enabled
// again and both texts stay as typed. The subject keeps its leading blank, which the server shows
// as two spaces after "baslik:".
TEST_F(MailDialog, SendsTwiceWithAllValuesAndIgnoresKapatMeanwhile)
{
    kestrova::testing::PlainHost host(bagc, bilgi);
    // The host must provide MailGonder before the form is built on its window.
    createMailGonder(host);
    EXPECT_TRUE(host.MailGonder.provided());

    Tmailform form(host.window(), bilgi, bagc);
    form.show();
    form.baslik->setText(QStringLiteral(" Sipariş hakkında"));
    form.konu->setPlainText(QStringLiteral("Merhaba dünya\n12 adet"));
    form.Button2Click();
    EXPECT_TRUE(form.isSending());
    EXPECT_FALSE(form.Button2->isEnabled());
    form.Button1Click(); // Kapat does nothing now
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(waitSent(form));
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Mail Gönderildi !"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Information);
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_EQ(form.baslik->text(), QStringLiteral(" Sipariş hakkında")) << "texts stay";

    form.konu->setPlainText(QStringLiteral("a,b\nc"));
    form.Button2Click();
    ASSERT_TRUE(waitSent(form));
    EXPECT_EQ(MessageDialog::shown().size(), 2);

    // Both sends reached the server, each with the untrimmed subject.
    EXPECT_EQ(server().mailSubjects(), QStringList({" Sipariş hakkında", " Sipariş hakkında"}));
    const QStringList contents = server().mailContents();
    ASSERT_EQ(contents.size(), 2);
    // The server writes one "name: value" line per parameter, in order.
    const QStringList first = contents[0].split(u'\n');
    // One line for each of the seventeen parameters, with names in the order listed below.
    ASSERT_EQ(first.size(), 17) << contents[0].toStdString();
    const QStringList names = {"idsi",         "baslik",  "firmaadi", "adres1",     "adres2", "ilce",
                               "sehir",        "telefon", "fax",      "vd",         "vn",     "yetkili",
                               "kullaniciadi", "sifre",   "mail",     "kargoambar", "konu"};
    for (int i = 0; i < 17; ++i)
        EXPECT_TRUE(first[i].startsWith(names[i] + QStringLiteral(": "))) << first[i].toStdString();
    EXPECT_EQ(first[0], QStringLiteral("idsi: E16-MAIL-PC"));
    EXPECT_EQ(first[1], QStringLiteral("baslik:  Sipariş hakkında"));
    // The company name and the other account fields come from the DEMO account registered in
    // SetUp, not from the form.
    EXPECT_GT(first[2].size(), QStringLiteral("firmaadi: ").size()) << "the account's name";
    EXPECT_EQ(first[12], QStringLiteral("kullaniciadi: DEMO"));
    EXPECT_EQ(first[13], QStringLiteral("sifre: 1234"));
    // kargoambar is sent, but with an empty value.
    EXPECT_EQ(first[15], QStringLiteral("kargoambar: "));
    // The body goes out as the comma text of its lines. "Merhaba dünya" and "12 adet" each contain
    // a space, so both are quoted.
    EXPECT_EQ(first[16], QStringLiteral("konu: \"Merhaba dünya\",\"12 adet\""));
    // The second body "a,b\nc" gives "a,b" quoted for its comma and c bare.
    EXPECT_TRUE(contents[1].endsWith(QStringLiteral("konu: \"a,b\",c")));

    // Once no send is running, Kapat closes the form.
    form.Button1Click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MailDialog, FailuresKeepTheTexts)
{
    // An unregistered computer: the server gives no account to send for.
    ASSERT_TRUE(server().unregisterMachine(kMachine));
    {
        // The inner scope destroys this form before the second part starts. Only the send's end is
        // awaited here, and its message is dropped by the reset below.
        Tmailform form(nullptr, bilgi, bagc);
        form.baslik->setText(QStringLiteral("Konu"));
        form.konu->setPlainText(QStringLiteral("Gövde"));
        form.Button2Click();
        ASSERT_TRUE(waitSent(form));
    }
    // The mail count taken after the unregistered send lets the last check show that the
    // unreachable server added no mail.
    const int before = server().mailSubjects().size();
    // No server at all: the connection message says it, once.
    ServerConnection gone;
    gone.setHostName(QStringLiteral("127.0.0.1"));
    // The test expects nothing to be listening on local port 1, so the send's connection fails.
    gone.setPort(1);
    Tmailform form(nullptr, bilgi, gone);
    form.baslik->setText(QStringLiteral("Konu"));
    form.konu->setPlainText(QStringLiteral("Gövde"));
    MessageDialog::reset();
    form.Button2Click();
    ASSERT_TRUE(waitSent(form));
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    // The text arrives through the notifier set in SetUp, as an error.
    EXPECT_EQ(MessageDialog::shown()[0].text, connectionFailureText());
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    // A failed send keeps the body and makes the send button usable again.
    EXPECT_EQ(form.konu->toPlainText(), QStringLiteral("Gövde"));
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_EQ(server().mailSubjects().size(), before);
}
