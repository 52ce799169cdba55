#include "Folders.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrova {

QString RoamingDataFolder()
{
#ifdef Q_OS_WIN
    // Qt's generic locations on Windows are the local (not roaming) ones.
    const QString roaming = qEnvironmentVariable("APPDATA");
    if (!roaming.isEmpty() && !QStandardPaths::isTestModeEnabled())
        return QDir::fromNativeSeparators(roaming);
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString SettingsFolder()
{
    return SettingsFolder(RoamingDataFolder());
}

QString SettingsFolder(const QString& base)
{
    if (base.isEmpty())
        return u'/' + kProgramFolderName.toString();
    const QString folder = QDir(base).filePath(kProgramFolderName.toString());
    // The base itself may be missing on a fresh Linux account (~/.config), so create it too.
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return folder;
}

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString CacheFolder()
{
    // The generic location, so that the folder does not depend on the application's name.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(kProgramFolderName.toString());
}

} // namespace kestrova
