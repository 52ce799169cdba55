// Who may call what: every method of the server against callers of every scope, over HTTP through
// the real client layer. A method the server provides must have its row here, so a new method
// cannot slip in without an access rule that this table checks.

#include "ServerFixture.h"
#include "model/RecordJson.h"

#include <map>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

enum class Who {
    NoSession,
    Unsigned,
    Inactive,
    DealerOwn,
    DealerOther,
    RepOwnSeller,
    RepOtherSeller,
    Manager
};

struct CallerCase
{
    Who who;
    const char* name;
    const char* machine; // signs in with it (nullptr: no sign-in at all)
    int target;          // the account the calls ask for
};

// DEMO's account 1001 belongs to seller 1, TEMSILCI's; 1002 (BAYI3's) to another seller.
const std::vector<CallerCase> kCallers = {
    {Who::NoSession, "no session", nullptr, 1001},
    {Who::Unsigned, "unknown computer", "NO-SUCH-MACHINE", 1001},
    {Who::Inactive, "inactive user", "M-PASIF", 1004},
    {Who::DealerOwn, "dealer, own account", "M-DEMO", 1001},
    {Who::DealerOther, "dealer, another account", "M-DEMO", 1002},
    {Who::RepOwnSeller, "representative, own seller's account", "M-TEMSILCI", 1001},
    {Who::RepOtherSeller, "representative, another seller's account", "M-TEMSILCI", 1002},
    {Who::Manager, "manager, any account", "M-MUDUR", 1002},
};

bool expectedToAnswer(Access access, Who who)
{
    switch (access) {
    case Access::Open:
        return true;
    case Access::SignedIn:
        return who >= Who::DealerOwn;
    case Access::Representative:
        return who >= Who::RepOwnSeller;
    case Access::Account:
        return who == Who::DealerOwn || who == Who::RepOwnSeller || who == Who::Manager;
    }
    return false;
}

// Every method the server provides, with the rule it must have.
const std::map<QString, Access> kRules = {
    {QStringLiteral("BuyukGetir"), Access::Open},
    {QStringLiteral("MailGonserCari"), Access::Open},
    {QStringLiteral("DepartmanlariGetir"), Access::Open},
    {QStringLiteral("ResimVer5"), Access::Open},
    {QStringLiteral("TeslimVer"), Access::Open},
    {QStringLiteral("KargoVer"), Access::Open},
    {QStringLiteral("KargolarVer"), Access::Open},
    {QStringLiteral("KayanYaziGetir"), Access::Open},
    {QStringLiteral("BannerResimVer"), Access::Open},
    {QStringLiteral("AcilisReklamAdet"), Access::Open},
    {QStringLiteral("AcilisREklamVer"), Access::Open},
    {QStringLiteral("AcilisEkranlarVer2"), Access::Open},
    {QStringLiteral("EchoString"), Access::Open},
    {QStringLiteral("ReverseString"), Access::Open},
    {QStringLiteral("CikisGonder"), Access::SignedIn},
    // Before sign-in it signs in with its identifier, as BuyukGetir does (same limits).
    {QStringLiteral("MobilCariBilgisiGetir"), Access::Open},
    {QStringLiteral("MailGonserCariNormal"), Access::SignedIn},
    {QStringLiteral("SepetSayisi"), Access::SignedIn},
    {QStringLiteral("TusSonuclariVer"), Access::SignedIn},
    {QStringLiteral("DosyaListesi2"), Access::SignedIn},
    {QStringLiteral("BelgeIndir"), Access::SignedIn},
    {QStringLiteral("CariAra"), Access::Representative},
    {QStringLiteral("CariSepetVer"), Access::Representative},
    {QStringLiteral("BalonGetir"), Access::Account},
    {QStringLiteral("RaporGetir"), Access::Account},
    {QStringLiteral("StokAraDulvane"), Access::Account},
    {QStringLiteral("YenilerVer"), Access::Account},
    {QStringLiteral("KampanyaliVer"), Access::Account},
    {QStringLiteral("TumSiparislerVer"), Access::Account},
    {QStringLiteral("SepetVer"), Access::Account},
    {QStringLiteral("SepetEkle"), Access::Account},
    {QStringLiteral("SepetGuncelle"), Access::Account},
    {QStringLiteral("SepetSatirSil"), Access::Account},
    {QStringLiteral("SepetHepsiniSil"), Access::Account},
    {QStringLiteral("SepetSecimGuncelle"), Access::Account},
    {QStringLiteral("SiparisKaydet"), Access::Account},
    {QStringLiteral("BakiyelerVer"), Access::Account},
    {QStringLiteral("BakiyeDuzenle"), Access::Account},
    {QStringLiteral("BakiyeDegistir"), Access::Account},
    {QStringLiteral("BakiyeFiyatDegistir"), Access::Account},
    {QStringLiteral("SiparisAytintisiDip"), Access::Account},
    {QStringLiteral("OncekiSiparisler2"), Access::Account},
    {QStringLiteral("SiparisAyrintisi"), Access::Account},
    {QStringLiteral("CariEkstreVer2"), Access::Account},
    {QStringLiteral("CariEkstreVer2Baslik"), Access::Account},
    {QStringLiteral("FaturaGetir"), Access::Account},
    {QStringLiteral("FaturaAltGetir"), Access::Account},
    {QStringLiteral("Tahsilat"), Access::Account},
    {QStringLiteral("SanalposSiranoVer"), Access::Account},
    {QStringLiteral("SAnalPosPdfVer"), Access::Account},
};

class AccessTest : public SharedServerTest
{
protected:
    int firstInt(const QString& sql, int account)
    {
        Query q(s_server->db(), sql);
        q.bind(account);
        return q.first() ? q.value(0).toInt() : 0;
    }
    // Documents of `account`, made where the demo has none, read again before every call (an allowed
    // call before may have deleted them).
    int basketLine(int account)
    {
        int line = firstInt(QStringLiteral("SELECT sirano FROM sepet WHERE carino = ?"), account);
        if (!line) {
            BasketLine b;
            b.carino = account;
            b.stokno = 1;
            b.miktar = 1;
            line = Store(s_server->db()).addBasketLine(b, 45000, QStringLiteral("10:00")).value();
        }
        return line;
    }
    int receipt(int account)
    {
        const QString sql = QStringLiteral(
            "SELECT p.sirano FROM sanalpos p JOIN hareketler h ON h.idno = p.idno WHERE h.carino = ?");
        if (!firstInt(sql, account))
            Store(s_server->db())
                .recordCardPayment(account, 10, QStringLiteral("X"), QStringLiteral("1111"), 45000);
        return firstInt(sql, account);
    }

    // The inputs of `spec` for a caller holding `record`, asking for `account`.
    std::vector<wire::Value> inputsFor(const MethodSpec& spec, const QByteArray& record,
                                       const QString& machine, int account)
    {
        std::vector<wire::Value> inputs;
        const QString& m = spec.name;
        for (const ParamSpec* p : spec.inputs()) {
            const QString& n = p->name;
            switch (p->kind) {
            case ValueKind::Record:
                inputs.push_back(wire::JsonText{record});
                break;
            case ValueKind::Double:
                inputs.push_back(n == QLatin1String("Bakiye") ? 99999.0 : 1.0);
                break;
            case ValueKind::Text:
                inputs.push_back(n.endsWith(u"idsi") ? machine : QStringLiteral("FREN"));
                break;
            case ValueKind::Int32: {
                int v = 1;
                if (n == u"carino" || n == u"cario" || n == u"_carino")
                    v = m == u"SiparisAytintisiDip" ? 0 : account;
                else if (n == u"siranosu" || (n == u"idnosu" && m == u"SiparisAyrintisi"))
                    v = firstInt(QStringLiteral("SELECT idno FROM siparisler WHERE carino = ?"), account);
                else if (n == u"idnosu")
                    v = firstInt(QStringLiteral("SELECT idno FROM hareketler WHERE carino = ? AND turadi "
                                                "LIKE '%Fatura%'"),
                                 account);
                else if (n == u"siparissirano")
                    v = firstInt(
                        QStringLiteral("SELECT l.stokhar_no FROM siparissatirlari l JOIN siparisler o"
                                       " ON o.idno = l.idno WHERE o.carino = ? AND l.kalan > 0"),
                        account);
                else if (n == u"sirano" && m == u"SepetSecimGuncelle")
                    v = basketLine(account);
                else if (n == u"sirano" && m == u"SAnalPosPdfVer")
                    v = receipt(account);
                else if (n == u"raporno")
                    v = 7;
                else if (n == u"_teslim" || n == u"sirano")
                    v = 0; // no such delivery kind: the order is refused as a value, not stored
                inputs.push_back(qint32(v));
                break;
            }
            default:
                inputs.push_back(std::monostate{});
            }
        }
        return inputs;
    }
};

TEST_F(AccessTest, EveryMethodHasItsRule)
{
    for (const MethodSpec& spec : allMethods()) {
        if (!s_server->methods->provides(spec.name))
            continue;
        const auto it = kRules.find(spec.name);
        ASSERT_NE(it, kRules.end()) << spec.name.toStdString() << " has no row in this table";
        EXPECT_EQ(int(s_server->methods->access(spec.name)), int(it->second)) << spec.name.toStdString();
    }
    for (const auto& [name, access] : kRules)
        EXPECT_TRUE(s_server->methods->provides(name)) << name.toStdString();
}

TEST_F(AccessTest, EachMethodAnswersOnlyCallersOfItsScope)
{
    // The record a dealer's client holds; callers without a session of their own present it too.
    auto dealerConnection = s_server->connect();
    TServerMethods1Client dealerClient(*dealerConnection);
    const TSonucBilgisi dealerRecord = signIn(dealerClient, QStringLiteral("M-DEMO"));
    int checked = 0;
    for (const CallerCase& caller : kCallers) {
        auto connection = s_server->connect();
        TServerMethods1Client client(*connection);
        TSonucBilgisi record = dealerRecord;
        QString machine = QStringLiteral("M-DEMO");
        if (caller.machine) {
            machine = QString::fromLatin1(caller.machine);
            const auto answer = client.BuyukGetir(machine);
            ASSERT_TRUE(answer) << client.lastError().toStdString();
            if (answer->Varmi()) {
                record = *answer;
                record.setBILGISAYARID(machine);
            }
        }
        record.setCARINO(caller.target);
        const QByteArray recordJson = json::recordToJsonText(&record);
        for (const auto& [name, access] : kRules) {
            if (name == QLatin1String("BuyukGetir") || name == QLatin1String("MobilCariBilgisiGetir"))
                continue; // they sign the session in (below)
            const MethodSpec* spec = findMethod(name);
            ASSERT_TRUE(spec);
            const auto inputs = inputsFor(*spec, recordJson, machine, caller.target);
            std::vector<wire::Value> outputs;
            const bool answered = client.call(*spec, inputs, outputs);
            bool expected = expectedToAnswer(access, caller.who);
            if (name == QLatin1String("BakiyeFiyatDegistir"))
                expected = caller.who == Who::Manager; // only the manager changes balance prices
            EXPECT_EQ(answered, expected)
                << name.toStdString() << " for " << caller.name << ": " << client.lastError().toStdString();
            if (!answered) {
                EXPECT_EQ(client.lastHttpStatus(), 500) << name.toStdString() << " for " << caller.name;
            }
            // The exit notice signs the session out: the methods after it run signed in again.
            if (name == QLatin1String("CikisGonder") && answered)
                ASSERT_TRUE(client.BuyukGetir(machine)) << client.lastError().toStdString();
            ++checked;
        }
    }
    EXPECT_EQ(checked, int(kCallers.size() * (kRules.size() - 2)));
}

// A session record must speak for the session's own user: a dealer's session cannot carry the
// manager's record, and a record of another computer is refused too.
TEST_F(AccessTest, ASessionRecordMustAgreeWithTheSessionsUser)
{
    auto managerConnection = s_server->connect();
    TServerMethods1Client managerClient(*managerConnection);
    TSonucBilgisi manager = signIn(managerClient, QStringLiteral("M-MUDUR"));
    manager.setCARINO(1001);
    TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable t;
    EXPECT_FALSE(client().StokAraDulvane(QStringLiteral("FREN"), manager, t));
    EXPECT_TRUE(client().lastError().contains(QStringLiteral("oturumun kullanıcısına ait değil")))
        << client().lastError().toStdString();
    TSonucBilgisi otherComputer = dealer;
    otherComputer.setBILGISAYARID(QStringLiteral("M-BAYI3"));
    EXPECT_FALSE(client().StokAraDulvane(QStringLiteral("FREN"), otherComputer, t));
    EXPECT_TRUE(client().StokAraDulvane(QStringLiteral("FREN"), dealer, t))
        << client().lastError().toStdString();
    // Signing in with an unknown computer afterwards signs the session out.
    ASSERT_TRUE(client().BuyukGetir(QStringLiteral("NO-SUCH-MACHINE")));
    EXPECT_FALSE(client().StokAraDulvane(QStringLiteral("FREN"), dealer, t));
    EXPECT_TRUE(client().lastError().contains(QStringLiteral("Oturum açılmamış")));
}

// The forgotten-password request asks for the account card before signing in: that signs the session
// in with the identifier, as BuyukGetir does; a signed-in session gets no other computer's card.
TEST_F(AccessTest, TheAccountCardSignsInLikeBuyukGetir)
{
    const auto unknown = client().MobilCariBilgisiGetir(0, QStringLiteral("NO-SUCH-MACHINE"));
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->KULLANICIADI().isEmpty());
    MemTable t;
    EXPECT_FALSE(client().SepetVer(1001, t)); // still not signed in
    const auto card = client().MobilCariBilgisiGetir(0, QStringLiteral("M-DEMO"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->KULLANICIADI(), QStringLiteral("DEMO"));
    EXPECT_TRUE(client().SepetVer(1001, t)) << client().lastError().toStdString();
    EXPECT_FALSE(client().MobilCariBilgisiGetir(0, QStringLiteral("M-BAYI3")));
    ASSERT_TRUE(client().BuyukGetir(QStringLiteral("M-PASIF")));
    EXPECT_FALSE(client().SepetVer(1001, t)); // an inactive user's sign-in signs the session out
}

// A dealer's order counts are its own account's; the representative's cover his seller's accounts.
TEST_F(AccessTest, OrderCountsCoverTheCallersScope)
{
    auto counted = [](const TTusSonuclari& c) {
        return c.Alindi() + c.Onaylandi() + c.ParcaliHazirlandi() + c.SevkEdildi() + c.Hazirlandi() +
               c.Goruldu();
    };
    Store store(s_server->db());
    const TTusSonuclari own = store.orderStatusCounts(0, 1001);
    const auto dealer = client().TusSonuclariVer(signIn(client(), QStringLiteral("M-DEMO")));
    ASSERT_TRUE(dealer) << client().lastError().toStdString();
    EXPECT_EQ(counted(*dealer), counted(own));
    const auto rep = client().TusSonuclariVer(signIn(client(), QStringLiteral("M-TEMSILCI")));
    ASSERT_TRUE(rep);
    EXPECT_GT(counted(*rep), counted(*dealer));
}

} // namespace
