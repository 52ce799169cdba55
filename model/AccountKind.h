#pragma once

// The account kind (MusteriTipi of the session record): who signed in, and so which tabs, columns and
// menu items the screens offer and which methods the server lets through. One rule for both sides.

#include <QtGlobal>

namespace kestrova {

enum class AccountKind : qint32 {
    Dealer = 0,                 // signs in as its own customer account
    Representative = 1,         // a sales representative acting for a chosen customer account
    PricingRepresentative = 2,  // a representative who may also reprice order balances
    DealerWithoutStatus = 3,    // a dealer who does not see the order status
    DealerWithoutCampaigns = 4, // a dealer without the campaign tab and prices
};
inline constexpr qint32 kAccountKindCount = 5;

constexpr AccountKind accountKindOf(qint32 musteriTipi)
{
    return static_cast<AccountKind>(musteriTipi);
}

constexpr qint32 musteriTipiOf(AccountKind kind)
{
    return static_cast<qint32>(kind);
}

// Representatives choose the account they act for and see the stock quantities and the seller's note.
constexpr bool isRepresentative(AccountKind kind)
{
    return kind == AccountKind::Representative || kind == AccountKind::PricingRepresentative;
}

constexpr bool mayRepriceBalances(AccountKind kind)
{
    return kind == AccountKind::PricingRepresentative;
}

constexpr bool seesCampaigns(AccountKind kind)
{
    return kind != AccountKind::DealerWithoutCampaigns;
}

} // namespace kestrova
