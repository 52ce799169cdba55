#pragma once

#include <QString>

namespace kestrova {

// The program's folder name under the user's roaming application data.
inline constexpr QStringView kProgramFolderName = u"kestrova";

// The user's roaming application-data folder followed by "/kestrova", created when missing. A failed
// creation is not reported here: the later write into it fails and says so.
// When the system folder cannot be determined the result is "/kestrova" and nothing is created.
QString SettingsFolder();
// The same under `base` (the roaming application-data folder).
QString SettingsFolder(const QString& base);
// The user's roaming application-data folder; empty when unknown.
QString RoamingDataFolder();

// The user's documents folder, or empty when it cannot be determined.
QString DocumentsFolder();

// The program's folder in the user's cache (~/.cache/kestrova: downloaded update packages), not
// created here; empty when the system cache folder is unknown.
QString CacheFolder();

} // namespace kestrova
