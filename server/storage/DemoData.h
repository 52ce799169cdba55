#pragma once

#include "server/storage/Database.h"

namespace kestrova::server {

struct DemoOptions
{
    int stockCount = 20000; // the small demo for tests has fewer items, the same of everything else
    quint32 seed = 24;
};

// Fills an empty database with the demo distributor: departments, catalogue, accounts, users,
// baskets, orders, statements, files, adverts, banner and news. Deterministic for the same options.
bool generateDemoData(Database& db, const DemoOptions& options, QString* error);

// The demo users, for the run command and the tests.
namespace demo {
inline constexpr int kDealerUser = 1;         // DEMO, account kind 0
inline constexpr int kDealer3User = 2;        // BAYI3, kind 3
inline constexpr int kDealer4User = 3;        // BAYI4, kind 4
inline constexpr int kRepresentativeUser = 4; // TEMSILCI, kind 1
inline constexpr int kManagerUser = 5;        // MUDUR, kind 2
inline constexpr int kInactiveUser = 6;       // PASIF, kind 0, inactive
inline constexpr int kDealerAccount = 1001;
} // namespace demo

} // namespace kestrova::server
