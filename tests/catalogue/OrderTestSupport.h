#pragma once

// Shared by the tests of the order balances, previous orders, order detail and order movements:
// a session signed in at the reference server the way the login does it, and a small fake server.

#include "catalogue/Tbakiyesiparisler.h"
#include "common/MessageDialog.h"
#include "model/MemTable.h"
#include "model/Records.h"
#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "tests/app/AppTestSupport.h"

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrova::test {

// Registers this computer for `user` and signs `bagc` in with BuyukGetir; `bilgi` gets the session record.
inline ::testing::AssertionResult signIn(const char* user, ServerConnection& bagc, TSonucBilgisi& bilgi)
{
    ReferenceServer& server = ReferenceServer::instance();
    if (!server.ok)
        return ::testing::AssertionFailure() << server.error.toStdString();
    if (!server.registerMachine(GetMachineId(), QString::fromLatin1(user)))
        return ::testing::AssertionFailure() << "register: " << server.error.toStdString();
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(server.port);
    auto session = callOn<TSonucBilgisi>(
        bagc, Connect::OpenOnce, [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
    if (!session.succeeded())
        return ::testing::AssertionFailure() << "BuyukGetir: " << session.error.toStdString();
    bilgi = session.value;
    return ::testing::AssertionSuccess();
}

// The customer accounts a representative may act for (CariAra with an empty text).
inline QList<int> customerAccounts(ServerConnection& bagc, const TSonucBilgisi& bilgi)
{
    auto list = callOn<MemTable>(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c, MemTable& out) {
        return c.CariAra(bilgi, QString(), out);
    });
    QList<int> accounts;
    const int column = list.value.columnIndex(u"CARINO");
    for (int row = 0; column >= 0 && row < list.value.rowCount(); ++row)
        accounts.append(int(list.value.intAt(row, column)));
    return accounts;
}

// The first row of `table` whose `field` satisfies `pred`; -1 when none.
template <class P> int findRow(const MemTable& table, QStringView field, P pred)
{
    const int column = table.columnIndex(field);
    for (int row = 0; column >= 0 && row < table.rowCount(); ++row) {
        if (pred(table.value(row, column)))
            return row;
    }
    return -1;
}

// Starts the balance list's load and waits for its answer; true when the list came.
inline bool loadBalances(Tbakiyesiparisler& dialog)
{
    return dialog.BakiyeAlalim() && QTest::qWaitFor([&] { return !dialog.yukleniyor(); }, 20000) &&
           dialog.yuklendi();
}

// Tests against the reference server: the client pointed at it, no message left unanswered.
struct ReferenceFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(ReferenceServer::instance().ok) << ReferenceServer::instance().error.toStdString();
        prepareClient();
    }
    void TearDown() override
    {
        cancelDrivers();
        MessageDialog::reset();
    }
    ServerConnection bagc;
    TSonucBilgisi bilgi;
};

// Figures shown under Turkish regional settings for the length of a test.
struct TurkishNumbers
{
    TurkishNumbers() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    ~TurkishNumbers() { QLocale::setDefault(QLocale::c()); }
};

} // namespace kestrova::test
