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
#include <atomic>
#include <gtest/gtest.h>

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

class Requests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        setConnectSleeper([](std::chrono::milliseconds) {});
        server.pointAt(connection);
    }
    void TearDown() override { MessageDialog::setUnattended(false); }

    RequestServer server;
    ServerConnection connection;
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
        EXPECT_EQ(SifremiUnuttumGonder(connection, QStringLiteral("MAKINE-1")), c.sent) << c.name;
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
    EXPECT_FALSE(SifremiUnuttumGonder(nowhere, QStringLiteral("MAKINE-1")));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(Requests, AFailedForgottenPasswordKeepsTheLoginOpen)
{
    server.mail = Answer::Error;
    TSonucBilgisi record;
    Tgirisform login(connection, record);
    login.show();
    login.tussifreunuttum->click(); // a process end here would end this test program
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.Button1->isEnabled());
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
        EXPECT_EQ(dialog->adres1->text(), c.address) << c.name;
        EXPECT_EQ(dialog->kullaniciadi->text(), QStringLiteral("DEMO")) << c.name;
        EXPECT_EQ(dialog->firmaadi->text(), QStringLiteral("ÖRNEK OTOMOTİV")) << c.name;
        EXPECT_EQ(MessageDialog::shown().size(), c.messages) << c.name;
    }
}

} // namespace
