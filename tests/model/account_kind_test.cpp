// The account kind's rules, the same table for the screens and the server.

#include "model/AccountKind.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(AccountKind, WhatEachKindMayDo)
{
    struct Case
    {
        qint32 musteriTipi;
        bool representative;
        bool reprices;
        bool campaigns;
    };
    // Each row is a musteriTipi value followed by the expected representative, repricing and
    // campaign answers. Values 0 through 4 must also map back to the same number through
    // musteriTipiOf.
    const Case cases[] = {
        {0, false, false, true}, {1, true, false, true},   {2, true, true, true},
        {3, false, false, true}, {4, false, false, false},
    };
    for (const Case& c : cases) {
        const AccountKind kind = accountKindOf(c.musteriTipi);
        EXPECT_EQ(musteriTipiOf(kind), c.musteriTipi);
        EXPECT_EQ(isRepresentative(kind), c.representative) << c.musteriTipi;
        EXPECT_EQ(mayRepriceBalances(kind), c.reprices) << c.musteriTipi;
        EXPECT_EQ(seesCampaigns(kind), c.campaigns) << c.musteriTipi;
    }
}

TEST(AccountKind, AnUnknownValueIsNoRepresentative)
{
    // Values outside 0..4, negatives included, must grant neither representative status nor
    // repricing.
    for (qint32 v : {-1, 5, 99}) {
        EXPECT_FALSE(isRepresentative(accountKindOf(v))) << v;
        EXPECT_FALSE(mayRepriceBalances(accountKindOf(v))) << v;
    }
}
