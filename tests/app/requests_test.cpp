// The password requests against a server that answers badly on purpose: a card that cannot be read,
// a card that does not exist, a mail request that is refused.
#include "app/Tgirisform.h"
#include "app/Tkullanicikayit.h"
#include "common/MessageDialog.h"
#include "model/RecordJson.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

enum class Answer { Fine, Null, Error };

// Answers the two methods of the requests as told; counts the mails it took.
class RequestServer
{
public:
    std::atomic<Answer> card{Answer::Fine};
    std::atomic<Answer> mail{Answer::Fine};
    std::atomic<int> mails{0};

    RequestServer()
        : m_responder(methodHandler([this](const MethodSpec& m, const std::vector<wire::Value>&,
                                           std::vector<wire::Value>& out, QString& error) {
              if (m.name == u"MobilCariBilgisiGetir") {
                  if (card == Answer::Error) {
                      error = QStringLiteral("cari kart okunamadı");
                      return false;
                  }
                  if (card == Answer::Null) {
                      out.emplace_back(std::monostate{});
                      return true;
                  }
                  TMobilCariBilgisi c;
                  c.setCARIADI(QStringLiteral("ÖRNEK OTOMOTİV"));
                  c.setADRES1(QStringLiteral("SANAYİ SİTESİ 4. BLOK"));
                  c.setILCE(QStringLiteral("ÇANKAYA"));
                  c.setKULLANICIADI(QStringLiteral("DEMO"));
                  c.setSIFRE(QStringLiteral("1234"));
                  out.emplace_back(wire::JsonText{json::recordToJsonText(&c)});
                  return true;
              }
              if (m.name == u"MailGonserCari") {
                  if (mail == Answer::Error) {
                      error = QStringLiteral("posta gönderilemedi");
                      return false;
                  }
                  ++mails;
                  out.emplace_back(qint32(1));
                  return true;
              }
              error = QStringLiteral("beklenmeyen yöntem");
              return false;
          }))
    {
    }
    void pointAt(ServerConnection& connection) const
    {
        connection.setHostName(QStringLiteral("127.0.0.1"));
        connection.setPort(m_responder.port());
    }

private:
    LocalResponder m_responder;
};

// A port nothing listens on (taken from the system, then released): a stopped server.
quint16 closedPort()
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    return listener.serverPort();
}

// The forgotten-password request to its end: whether it was sent (nothing when no answer came).
std::optional<bool> forgottenPassword(const ServerConnection& connection)
{
    QObject owner;
    std::optional<bool> sent;
    SifremiUnuttumGonder(&owner, connection, QStringLiteral("MAKINE-1"), [&](bool s) { sent = s; });
    if (!QTest::qWaitFor([&] { return sent.has_value(); }, 60000))
        return std::nullopt;
    return sent;
}

class Requests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        setConnectSleeper([](std::chrono::milliseconds) {});
        m_oldNotifier = setConnectionFailureNotifier(
            [](const QString& message) { ShowMessageDialog(message, MsgKind::Error, mbOK); });
        server.pointAt(connection);
    }
    void TearDown() override
    {
        setConnectionFailureNotifier(m_oldNotifier);
        MessageDialog::setUnattended(false);
    }

    RequestServer server;
    ServerConnection connection;

private:
    FailureNotifier m_oldNotifier;
};

TEST_F(Requests, ForgottenPasswordReportsEveryFailure)
{
    struct Case
    {
        const char* name;
        Answer card;
        Answer mail;
        bool sent;
        MsgKind kind;
        QString message; // the start of the one message shown
    };
    const Case cases[] = {
        {"sent", Answer::Fine, Answer::Fine, true, MsgKind::Information,
         QStringLiteral("İsteğiniz işleme alındı !")},
        {"card unreadable", Answer::Error, Answer::Fine, false, MsgKind::Error,
         QStringLiteral("Hesap bilgileriniz alınamadı, isteğiniz gönderilmedi !\r\nHata: ")},
        {"no card", Answer::Null, Answer::Fine, false, MsgKind::Error,
         QStringLiteral("Hesap bilgileriniz alınamadı, isteğiniz gönderilmedi !\r\nHata: Bu bilgisayar")},
        {"mail refused", Answer::Fine, Answer::Error, false, MsgKind::Error,
         QStringLiteral("İsteğiniz gönderilemedi !\r\nHata: ")},
    };
    for (const Case& c : cases) {
        MessageDialog::reset();
        server.card = c.card;
        server.mail = c.mail;
        const int before = server.mails;
        EXPECT_EQ(forgottenPassword(connection), std::optional<bool>(c.sent)) << c.name;
        EXPECT_EQ(server.mails - before, c.sent ? 1 : 0) << c.name;
        const auto shown = MessageDialog::shown();
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(shown[0].kind, c.kind) << c.name;
        EXPECT_TRUE(shown[0].text.startsWith(c.message)) << c.name << ": " << shown[0].text.toStdString();
    }
}

TEST_F(Requests, ForgottenPasswordWithoutAServerSaysNothing)
{
    ServerConnection nowhere;
    nowhere.setHostName(QStringLiteral("127.0.0.1"));
    nowhere.setPort(1);
    EXPECT_EQ(forgottenPassword(nowhere), std::optional<bool>(false));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(Requests, AFailedForgottenPasswordKeepsTheLoginOpen)
{
    server.mail = Answer::Error;
    TSonucBilgisi record;
    Tgirisform login(connection, record);
    login.show();
    login.tussifreunuttum->click(); // a process end here would end this test program
    // The request is out: the login waits for it without taking input, and a second press does nothing.
    EXPECT_FALSE(login.Button1->isEnabled());
    EXPECT_FALSE(login.tussifreunuttum->isEnabled());
    login.tussifreunuttumClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login.Button1->isEnabled(); }, 60000));
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.tussifreunuttum->isEnabled());
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(server.mails, 0);
}

TEST_F(Requests, PasswordChangeFillsWhatTheCardHolds)
{
    struct Case
    {
        const char* name;
        Answer card;
        QString address;
        int messages;
    };
    const Case cases[] = {
        {"card", Answer::Fine, QStringLiteral("SANAYİ SİTESİ 4. BLOK"), 0},
        {"no card: the fields just stay empty", Answer::Null, QString(), 0},
        {"card unreadable", Answer::Error, QString(), 1},
    };
    TSonucBilgisi session;
    session.setADI(QStringLiteral("DEMO"));
    session.setCariAdi(QStringLiteral("ÖRNEK OTOMOTİV"));
    for (const Case& c : cases) {
        MessageDialog::reset();
        server.card = c.card;
        const auto dialog = Tkullanicikayit::Ac(nullptr, connection, session);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 60000)) << c.name;
        EXPECT_EQ(dialog->adres1->text(), c.address) << c.name;
        EXPECT_EQ(dialog->kullaniciadi->text(), QStringLiteral("DEMO")) << c.name;
        EXPECT_EQ(dialog->firmaadi->text(), QStringLiteral("ÖRNEK OTOMOTİV")) << c.name;
        EXPECT_EQ(MessageDialog::shown().size(), c.messages) << c.name;
    }
}

// A stopped server: the dialog's call (the password change's card, the account request's send) waits
// for the connection off the UI thread. Meanwhile the dialog is busy, answers events and does not close
// on Escape; afterwards the connection's failure has been shown once and what was typed is still there.
TEST_F(Requests, StoppedServerLeavesTheRequestDialogResponsive)
{
    ServerConnection stopped;
    stopped.setHostName(QStringLiteral("127.0.0.1"));
    stopped.setPort(closedPort());
    TSonucBilgisi session;
    session.setADI(QStringLiteral("DEMO"));
    session.setCariAdi(QStringLiteral("ÖRNEK OTOMOTİV"));
    struct Case
    {
        const char* name;
        Tkullanicikayit::TIstek kind;
    };
    const Case cases[] = {
        {"password change: the card", Tkullanicikayit::teski},
        {"account request: the send", Tkullanicikayit::tyeni},
    };
    for (const Case& c : cases) {
        MessageDialog::reset();
        Tkullanicikayit dialog(nullptr, c.kind, stopped, session);
        dialog.show();
        for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
            field->setText(QStringLiteral("YAZILAN ") + field->objectName());
        // At every pause between the attempts, the UI thread is asked to look at the dialog and to press
        // Escape on it; the limit only keeps a fault from hanging the test.
        std::atomic_int pauses = 0;
        std::atomic_int answered = 0;
        std::atomic_int busyAndOpen = 0;
        setConnectSleeper([&](std::chrono::milliseconds) {
            ++pauses;
            std::atomic_bool done = false;
            QMetaObject::invokeMethod(
                &dialog,
                [&] {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                    if (dialog.busy() && dialog.isVisible() && !dialog.gonder->isEnabled())
                        ++busyAndOpen;
                    ++answered;
                    done = true;
                },
                Qt::QueuedConnection);
            for (int i = 0; i < 1000 && !done; ++i)
                QThread::msleep(10);
        });
        if (c.kind == Tkullanicikayit::teski)
            dialog.prepare();
        else
            dialog.GonderClick();
        // The press has returned before the first attempt's answer.
        EXPECT_TRUE(dialog.busy()) << c.name;
        EXPECT_TRUE(MessageDialog::shown().isEmpty()) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 60000)) << c.name;
        setConnectSleeper([](std::chrono::milliseconds) {});
        EXPECT_EQ(pauses, kConnectAttempts) << c.name;
        EXPECT_EQ(answered, kConnectAttempts)
            << c.name << ": the UI thread did not answer during the attempts";
        EXPECT_EQ(busyAndOpen, kConnectAttempts) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        EXPECT_TRUE(dialog.gonder->isEnabled()) << c.name;
        EXPECT_EQ(dialog.adres1->text(), QStringLiteral("YAZILAN adres1")) << c.name;
        ASSERT_EQ(MessageDialog::shown().size(), 1) << c.name;
        EXPECT_EQ(MessageDialog::shown()[0].text, connectionFailureText()) << c.name;
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error) << c.name;
        EXPECT_EQ(server.mails, 0) << c.name;
        // Idle again, Escape closes it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible()) << c.name;
    }
}

} // namespace
