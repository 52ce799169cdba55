#pragma once

// What the screens of this folder use from the lower layers, in one place.

#include "common/Folders.h"
#include "common/MessageDialog.h"
#include "common/TableHelpers.h"
#include "model/MemTable.h"
#include "model/Records.h"
#include "model/identity/Identity.h"
#include "remote/BackgroundJob.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/ServerAddress.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

namespace kestrova {

// The application server and its web host for this run: the production default, overridden by
// KESTROVA_SERVER / KESTROVA_WEB and by --server / --web on the command line. An option that does
// not parse leaves the default in place (main() reports it before any window opens).
ServerAddress productionServer();

} // namespace kestrova
