// Basket and orders: basket lines, sending the order, open balances and their changes, the order
// footer. Every method acts for one account in the signed-in user's scope.

#include "server/methods/ServerMethods.h"

#include <cmath>

namespace kestrova::server {

using namespace methods;

// Registers the basket, order and balance methods with their access rules. Each handler reads its
// parameters from the call, validates them, calls the store, and turns a store error into fail.
void ServerMethods::registerBasketMethods()
{
    Store& store = m_store;

    add("SepetVer", accountParam("carino"),
        [&store](MethodCall& c) { return tableResult(store.basket(c.account())); });

    // Shared by add and change: the line as the server will store it. Dealers order at the server's own
    // price and discount; only representatives may set them. Quantities are 1 to 10000.
    auto buildLine = [&store](MethodCall& c, int stokno, BasketLine& line) -> QString {
        // Every parameter is read, even ones whose value is ignored, so the single failed check
        // below covers a missing or malformed one.
        const double quantity = c.number(u"miktar");
        c.number(u"kdv"); // the VAT rate comes from the catalogue
        const double price = c.number(u"fiyat");
        const double discount = c.number(u"indirim");
        c.text(u"barkod");
        c.text(u"stokadi");
        c.int32(u"verenid");
        if (c.failed())
            return c.error();
        // Fractions are refused too: 2.5 fails the floor check and 0 fails the lower bound.
        if (quantity < 1 || quantity > 10000 || quantity != std::floor(quantity))
            return QStringLiteral("Miktar 1 ile 10000 arasında bir tamsayı olmalı");
        // Barcode, name and VAT rate come from the catalogue, not from the caller.
        const auto stock = store.stock(stokno);
        if (!stock)
            return QStringLiteral("Stok bulunamadı: ") + QString::number(stokno);
        const UserRow& user = c.user();
        line.carino = c.account();
        line.stokno = stokno;
        line.barkod = stock->barkod;
        line.stokadi = stock->adi;
        line.kdv = stock->kdv;
        line.miktar = quantity;
        if (isRepresentative(kindOf(user))) {
            // A representative's values are only range-checked: price from 0 to 1e9, discount from
            // 0 to 100.
            if (price < 0 || price > 1e9 || discount < 0 || discount > 100)
                return QStringLiteral("Fiyat sıfırdan küçük, indirim 0 ile 100 dışında olamaz");
            line.birimFiyat = price;
            line.indirim = discount;
        } else {
            // A campaign item gets the campaign price with no discount. Otherwise the list price
            // applies, with the item's own discount if positive, else the account's. For example,
            // list price 100, item discount 0 and account discount 10 give 100 at 10 percent.
            line.birimFiyat = stock->kampanyali ? stock->kampFiyat : stock->listeFiyat;
            line.indirim = stock->kampanyali
                               ? 0.0
                               : (stock->indirim > 0 ? stock->indirim : store.accountDiscount(line.carino));
        }
        line.kampanyali = stock->kampanyali ? 1 : 0;
        // All money fields come from one lineAmounts call, so they stay consistent with quantity,
        // price, discount and VAT.
        const LineAmounts a = server::lineAmounts(line.miktar, line.birimFiyat, line.indirim, line.kdv);
        line.tutar = a.tutar;
        line.indirimTutar = a.indirimTutar;
        line.netBirimFiyat = a.netBirimFiyat;
        line.netTutar = a.netTutar;
        line.vergi = a.vergi;
        line.kdvliTutar = a.kdvliTutar;
        // The line records the user who entered it.
        line.verenId = user.sirano;
        line.veren = user.adi;
        return {};
    };
    // Adds a new line stamped with the current day and time and returns 1 on success.
    add("SepetEkle", accountParam("carino"), [&store, buildLine](MethodCall& c) -> Outcome<Outputs> {
        const int stokno = c.int32(u"stokno");
        // Read and ignored.
        c.int32(u"k");
        BasketLine line;
        const QString why = buildLine(c, stokno, line);
        if (!why.isEmpty())
            return fail(why);
        const auto added = store.addBasketLine(line, nowDayCount(), nowTime());
        if (!added)
            return fail(added.error());
        return one(qint32(1));
    });
    add("SepetGuncelle", accountParam("carino"), [&store, buildLine](MethodCall& c) -> Outcome<Outputs> {
        c.int32(u"stokno");
        // The stock number for the update comes from the stored line, so a different stokno in the
        // call has no effect.
        const int lineNo = c.int32(u"_sepetsirano");
        if (c.failed())
            return fail(c.error());
        const auto existing = store.basketLine(lineNo);
        // A line of another account returns 0 rather than an error, and nothing changes.
        if (!existing || existing->carino != c.account())
            return one(qint32(0)); // no such line in this basket
        // Starting from the stored line keeps the fields buildLine does not set.
        BasketLine line = *existing;
        const QString why = buildLine(c, existing->stokno, line);
        if (!why.isEmpty())
            return fail(why);
        const auto changed = store.updateBasketLine(line);
        if (!changed)
            return fail(changed.error());
        return one(qint32(changed.value() ? 1 : 0));
    });
    // Deletion is limited to the session account, so a line number from another basket removes
    // nothing; 1 means a line was deleted.
    add("SepetSatirSil", sessionAccount("bilgi"), [&store](MethodCall& c) -> Outcome<Outputs> {
        const int lineNo = c.int32(u"satirno");
        c.text(u"aciklamam");
        if (c.failed())
            return fail(c.error());
        const auto deleted = store.deleteBasketLine(lineNo, c.account());
        if (!deleted)
            return fail(deleted.error());
        return one(qint32(deleted.value() ? 1 : 0));
    });
    add("SepetHepsiniSil", sessionAccount("bilgi"), [&store](MethodCall& c) -> Outcome<Outputs> {
        // Passes on as a number what the store reports for the cleared basket.
        const auto cleared = store.clearBasket(c.account());
        if (!cleared)
            return fail(cleared.error());
        return one(qint32(cleared.value()));
    });
    // Access is checked against the account that owns the line. Any mark other than 1 is stored as
    // 0, and the reply is empty.
    add("SepetSecimGuncelle", ownerOf("sirano", &Store::basketLineAccount),
        [&store](MethodCall& c) -> Outcome<Outputs> {
            const int lineNo = c.int32(u"sirano");
            const int mark = c.int32(u"secim");
            if (c.failed())
                return fail(c.error());
            const auto set = store.setBasketMark(lineNo, mark == 1 ? 1 : 0);
            if (!set)
                return fail(set.error());
            return Outputs{};
        });
    add("SiparisKaydet", accountParam("_carino"), [&store](MethodCall& c) -> Outcome<Outputs> {
        OrderHeader order;
        order.carino = c.account();
        order.teslim = c.int32(u"_teslim");
        order.kargo = c.int32(u"_kargo");
        order.aciklama = c.text(u"_aciklama");
        // Read and ignored; the entering user comes from the session below.
        c.int32(u"_verenid");
        order.kargoFirma = c.int32(u"_kargoyeni");
        if (c.failed())
            return fail(c.error());
        // An order with an unknown delivery, cargo kind or a firm of another kind is refused (false).
        if (!store.deliveryKindExists(order.teslim) || !store.cargoKindExists(order.kargo) ||
            !store.cargoFirmOfKind(order.kargoFirma, order.kargo))
            return one(false);
        order.verenId = c.user().sirano;
        order.veren = c.user().adi;
        const auto stored = store.storeOrder(order, nowDayCount(), nowTime());
        if (!stored)
            return fail(stored.error());
        // true only when the store returned a positive number.
        return one(stored.value() > 0);
    });

    // Open balances --------------------------------------------------------------------------------------
    add("BakiyelerVer", accountParam("carino"),
        [&store](MethodCall& c) { return tableResult(store.openBalances(c.account())); });
    // The balance line of a change: its account has passed the access check.
    auto balanceLine = [&store](MethodCall& c) -> Outcome<OrderLineRow> {
        // Reads every parameter so one failed check covers them all; only siparissirano is used,
        // to find the line.
        c.int32(u"stokno");
        c.int32(u"sepetsirano");
        const int stokhar = c.int32(u"siparissirano");
        c.number(u"Adet");
        c.number(u"Bakiye");
        c.text(u"barkod");
        if (c.failed())
            return Outcome<OrderLineRow>::failure(c.error());
        // Looks the line up by the order line number the rule has already checked.
        const auto line = store.orderLine(stokhar);
        if (!line)
            return Outcome<OrderLineRow>::failure(QStringLiteral("Sipariş satırı bulunamadı"));
        return *line;
    };
    const Rule balanceRule = ownerOf("siparissirano", &Store::orderLineAccount);
    // Sets the line's open balance to 0.
    add("BakiyeDuzenle", balanceRule, [&store, balanceLine](MethodCall& c) -> Outcome<Outputs> {
        const auto line = balanceLine(c);
        if (!line)
            return fail(line.error());
        const auto set = store.setOrderLineBalance(line.value().stokharNo, 0);
        if (!set)
            return fail(set.error());
        return one(qint32(set.value() ? 1 : 0));
    });
    add("BakiyeDegistir", balanceRule, [&store, balanceLine](MethodCall& c) -> Outcome<Outputs> {
        const auto line = balanceLine(c);
        if (!line)
            return fail(line.error());
        // For example, ordered 10 and delivered 4 leaves 6 open: 3 is accepted, while 7 or 2.5
        // returns 0 with no change.
        const double balance = c.number(u"Bakiye");
        // A balance cannot exceed what is still undelivered, nor go below zero.
        const double open = line.value().miktar - line.value().teslimEdilen;
        if (balance < 0 || balance > open || balance != std::floor(balance))
            return one(qint32(0));
        const auto set = store.setOrderLineBalance(line.value().stokharNo, balance);
        if (!set)
            return fail(set.error());
        return one(qint32(set.value() ? 1 : 0));
    });
    add("BakiyeFiyatDegistir", balanceRule, [&store, balanceLine](MethodCall& c) -> Outcome<Outputs> {
        const auto line = balanceLine(c);
        if (!line)
            return fail(line.error());
        const double price = c.number(u"fiyat");
        const double discount = c.number(u"ind");
        if (c.failed())
            return fail(c.error());
        // Permission is checked after the parameters, so a malformed call fails on its parameters
        // first. An out-of-range price or discount returns 0 rather than an error.
        if (!mayRepriceBalances(kindOf(c.user())))
            return fail(QStringLiteral("Fiyat değiştirme yetkiniz yok"));
        if (price < 0 || price > 1e9 || discount < 0 || discount > 100)
            return one(qint32(0));
        const auto set = store.setOrderLinePrice(line.value().stokharNo, price, discount);
        if (!set)
            return fail(set.error());
        return one(qint32(set.value() ? 1 : 0));
    });
    // The screens pass 0 for carino: the order's own account is the one checked.
    add("SiparisAytintisiDip", ownerOf("siranosu", &Store::orderAccount),
        [&store](MethodCall& c) -> Outcome<Outputs> {
            // Read only; the footer is looked up by siranosu.
            c.int32(u"carino");
            return one(recordValue(store.orderFooter(c.int32(u"siranosu"))));
        });
}

} // namespace kestrova::server
