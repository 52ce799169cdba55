// Session and account: signing in and out, the account card, the customer lists and counters.

#include "server/methods/ServerMethods.h"
#include "server/storage/Schema.h"

namespace kestrova::server {

using namespace methods;

namespace {

// Customers a user sees: a manager every account, a representative his seller's.
int sellerScope(const UserRow& u)
{
    return u.musteriTipi == 2 ? 0 : u.saticiNo;
}

} // namespace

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
        Caller& caller = c.caller();
        const int limit = m_config.unknownMachinesPerMinute;
        if (m_unknownMachines.exhausted(caller.address, limit))
            return fail(QStringLiteral("Çok fazla tanınmayan bilgisayar denemesi: lütfen bir dakika sonra "
                                       "tekrar deneyin"));
        TSonucBilgisi r;
        r.setBILGISAYARID(id);
        r.setVersion(m_config.clientVersion);
        r.setDisip(QStringLiteral("127.0.0.1"));
        const auto user = id.trimmed().isEmpty() ? std::nullopt : store.userByMachine(id);
        caller.machineId.clear();
        caller.sirano = 0;
        if (!user) {
            m_unknownMachines.allow(caller.address, limit);
            r.setMusteriTipi(0);
            return one(recordValue(std::optional<TSonucBilgisi>(r)));
        }
        r.setVarmi(true);
        r.setSirano(user->sirano);
        r.setADI(user->adi);
        r.setSIFRE(user->sifre);
        r.setAKTIF(user->aktif);
        r.setMusteriTipi(user->musteriTipi);
        r.setKullanicimail(user->mail);
        r.setSaticiNo(user->saticiNo);
        if (const auto seller = store.seller(user->saticiNo)) {
            r.setSaticiAdi(seller->adi);
            r.setSaticiTelefon(seller->telefon);
            r.setSaticiMail(seller->mail);
        }
        if (!isRepresentative(user->musteriTipi)) {
            if (const auto card = store.accountCard(user->carino)) {
                r.setCARINO(card->CARINO());
                r.setCariAdi(card->CARIADI());
                r.setcarikod(card->CARIKOD());
            }
        }
        if (user->aktif == 1) {
            caller.machineId = id;
            caller.sirano = user->sirano;
        }
        store.logSession(QStringLiteral("giriş"), user->sirano, id, {}, {});
        return one(recordValue(std::optional<TSonucBilgisi>(r)));
    });
    add("CikisGonder", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(u"bilgi");
        store.logSession(QStringLiteral("çıkış"), c.user().sirano, c.caller().machineId, b.BilgiSayarAdi(),
                         b.Icip());
        return Outputs{};
    });
    // The card of the signed-in computer's own account (the password included: the program compares
    // it itself); another computer's identifier gets nothing.
    add("MobilCariBilgisiGetir", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        c.int32(u"sirano");
        const QString id = c.text(u"_idsi");
        if (c.failed())
            return fail(c.error());
        if (id != c.caller().machineId)
            return fail(QStringLiteral("Bu bilgisayarın bilgileri verilemez"));
        const UserRow& user = c.user();
        TMobilCariBilgisi card;
        if (!isRepresentative(user.musteriTipi)) {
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
        card.setBILGISAYARID(id);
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
        if (!isRepresentative(user.musteriTipi))
            return one(qint32(store.basketLineCount(user.carino)));
        return one(qint32(store.customersWithBasket(sellerScope(user))));
    });
    // Order counts over the user's scope: a dealer's own account only.
    add("TusSonuclariVer", signedIn(), [&store](MethodCall& c) -> Outcome<Outputs> {
        const UserRow& user = c.user();
        const TTusSonuclari counts = isRepresentative(user.musteriTipi)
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
