// Session and account: signing in and out, the account card, the customer lists and counters.

#include "server/methods/ServerMethods.h"
#include "server/storage/Schema.h"

namespace kestrova::server {

using namespace methods;

namespace {

// Customers a user sees: a manager every account, a representative his seller's.
int sellerScope(const UserRow& u)
{
    return kindOf(u) == AccountKind::PricingRepresentative ? 0 : u.saticiNo;
}

} // namespace

Outcome<std::optional<UserRow>> ServerMethods::signIn(Caller& caller, const QString& machineId)
{
    using Result = Outcome<std::optional<UserRow>>;
    const int limit = m_config.unknownMachinesPerMinute;
    if (m_unknownMachines.exhausted(caller.address, limit))
        return Result::failure(QStringLiteral(
            "Çok fazla tanınmayan bilgisayar denemesi: lütfen bir dakika sonra tekrar deneyin"));
    const auto user = machineId.trimmed().isEmpty() ? std::nullopt : m_store.userByMachine(machineId);
    caller.machineId.clear();
    caller.sirano = 0;
    if (!user) {
        m_unknownMachines.allow(caller.address, limit);
        return Result(std::nullopt);
    }
    if (user->aktif == 1) {
        caller.machineId = machineId;
        caller.sirano = user->sirano;
    }
    return Result(user);
}

void ServerMethods::registerSessionMethods()
{
    Store& store = m_store;

    // Signing in: the session carries the user of a registered machine of an active user from now
    // on; any other answer leaves the session signed out. The identifier is the credential, so one
    // address may try only a few unknown ones a minute.
    add("BuyukGetir", open(), [this, &store](MethodCall& c) -> Outcome<Outputs> {
        const QString id = c.text(u"idsi");
        if (c.failed())
            return fail(c.error());
        const auto user = signIn(c.caller(), id);
        if (!user)
            return fail(user.error());
        TSonucBilgisi r;
        r.setBILGISAYARID(id);
        r.setVersion(m_config.clientVersion);
        r.setDisip(QStringLiteral("127.0.0.1"));
        if (!user.value()) {
            r.setMusteriTipi(0);
            return one(recordValue(std::optional<TSonucBilgisi>(r)));
        }
        const UserRow* u = &*user.value();
        r.setVarmi(true);
        r.setSirano(u->sirano);
        r.setADI(u->adi);
        r.setSIFRE(u->sifre);
        r.setAKTIF(u->aktif);
        r.setMusteriTipi(u->musteriTipi);
        r.setKullanicimail(u->mail);
        r.setSaticiNo(u->saticiNo);
        if (const auto seller = store.seller(u->saticiNo)) {
            r.setSaticiAdi(seller->adi);
            r.setSaticiTelefon(seller->telefon);
            r.setSaticiMail(seller->mail);
        }
        if (!isRepresentative(kindOf(*u))) {
            if (const auto card = store.accountCard(u->carino)) {
                r.setCARINO(card->CARINO());
                r.setCariAdi(card->CARIADI());
                r.setcarikod(card->CARIKOD());
            }
        }
        store.logSession(QStringLiteral("giriş"), u->sirano, id, {}, {});
        return one(recordValue(std::optional<TSonucBilgisi>(r)));
    });
    add("CikisGonder", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(u"bilgi");
        store.logSession(QStringLiteral("çıkış"), c.user().sirano, c.caller().machineId, b.BilgiSayarAdi(),
                         b.Icip());
        // The program is closing: its session is signed in no longer.
        c.caller().machineId.clear();
        c.caller().sirano = 0;
        return Outputs{};
    });
    // The card of the computer's own account (the password included: the program compares it
    // itself). Before sign-in (the forgotten-password request) it signs the session in with the
    // identifier, as BuyukGetir would, with the same limits; a signed-in session gets only its own
    // computer's card.
    add("MobilCariBilgisiGetir", open(), [this, &store](MethodCall& c) -> Outcome<Outputs> {
        c.int32(u"sirano");
        const QString id = c.text(u"_idsi");
        if (c.failed())
            return fail(c.error());
        if (c.caller().signedIn() && id != c.caller().machineId)
            return fail(QStringLiteral("Bu bilgisayarın bilgileri verilemez"));
        TMobilCariBilgisi card;
        card.setBILGISAYARID(id);
        const auto signedIn = signIn(c.caller(), id);
        if (!signedIn)
            return fail(signedIn.error());
        if (!signedIn.value() || signedIn.value()->aktif != 1)
            return one(recordValue(std::optional<TMobilCariBilgisi>(card)));
        const UserRow& user = *signedIn.value();
        if (!isRepresentative(kindOf(user))) {
            if (const auto found = store.accountCard(user.carino))
                card = *found;
        } else if (const auto seller = store.seller(user.saticiNo)) {
            // A representative has no account of his own: his card carries his own contact data.
            card.setCARIADI(seller->adi);
            card.setTEL1(seller->telefon);
            card.setMAIL(seller->mail);
            card.setEMAIL(seller->mail);
            card.setSATICIADI(seller->adi);
            card.setSATICITELEFON(seller->telefon);
            card.setSATICIMAIL(seller->mail);
        }
        card.setKULLANICIADI(user.adi);
        card.setSIFRE(user.sifre);
        return one(recordValue(std::optional<TMobilCariBilgisi>(card)));
    });
    add("CariAra", representative(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const QString text = c.text(u"aranan");
        if (c.failed())
            return fail(c.error());
        return tableResult(store.customers(sellerScope(c.user()), foldForSearch(text.trimmed()), -1));
    });
    add("CariSepetVer", representative(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const int n = c.int32(u"n");
        if (c.failed())
            return fail(c.error());
        if (n < 1 || n > 7)
            return fail(QStringLiteral("CariSepetVer: liste kodu 1 ile 7 arasında olmalı"));
        return tableResult(store.customers(sellerScope(c.user()), QString(), n));
    });
    add("SepetSayisi", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const UserRow& user = c.user();
        if (!isRepresentative(kindOf(user)))
            return one(qint32(store.basketLineCount(user.carino)));
        return one(qint32(store.customersWithBasket(sellerScope(user))));
    });
    // Order counts over the user's scope: a dealer's own account only.
    add("TusSonuclariVer", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const UserRow& user = c.user();
        const TTusSonuclari counts = isRepresentative(kindOf(user))
                                         ? store.orderStatusCounts(sellerScope(user))
                                         : store.orderStatusCounts(0, user.carino);
        return one(recordValue(std::optional<TTusSonuclari>(counts)));
    });
    add("BalonGetir", sessionAccount("bil"), [&store](MethodCall& c) -> Outcome<Outputs> {
        const int carino = c.account();
        MemTable t;
        t.setColumns({{QStringLiteral("SEPET"), FieldType::Int32},
                      {QStringLiteral("YENI"), FieldType::Int32},
                      {QStringLiteral("KAMPANYALI"), FieldType::Int32},
                      {QStringLiteral("DUYURU"), FieldType::Int32},
                      {QStringLiteral("BAKIYE"), FieldType::Double}});
        t.appendRow();
        t.setInt(0, 0, store.basketLineCount(carino));
        t.setInt(0, 1, store.newStockCount());
        t.setInt(0, 2, store.campaignStockCount());
        t.setInt(0, 3, qint64(store.announcements().size()));
        t.setDouble(0, 4, round2(store.openBalanceAmount(carino)));
        return one(std::move(t));
    });
}

} // namespace kestrova::server
