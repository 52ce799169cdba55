#pragma once

#include "protocol/SearchText.h" // foldForSearch: the form the search index holds and the client sends
#include "server/storage/Database.h"

namespace kestrova::server {

// Creates the tables and indexes when they are missing. Returns false with the reason otherwise.
bool createSchema(Database& db, QString* error);
// Drops every table of the schema (--reset of a database that is not a file).
bool dropSchema(Database& db, QString* error);
// True when the demo data has been written completely (the last step of the generator marks it).
bool hasDemoData(Database& db);

} // namespace kestrova::server
