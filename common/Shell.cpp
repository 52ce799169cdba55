/*
 * Sends open requests through a replaceable Shell. An existing executable file is started detached
 * with the arguments. Other existing files open as file URLs with their default handler, and
 * anything else is read as user input, such as a web address.
 */
#include "Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace kestrova {

namespace {

class SystemShell final : public Shell {
public:
    bool open(const QString& target, const QStringList& arguments) override
    {
        const QFileInfo file(target);
        if (file.exists() && file.isFile() && file.isExecutable() && !file.isDir())
            return QProcess::startDetached(file.absoluteFilePath(), arguments);
        const QUrl url = file.exists() ? QUrl::fromLocalFile(file.absoluteFilePath())
                                       : QUrl::fromUserInput(target);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
};

Shell* g_override = nullptr;

} // namespace

Shell& Shell::instance()
{
    static SystemShell system;
    return g_override ? *g_override : system;
}

void Shell::setInstance(Shell* shell) { g_override = shell; }

} // namespace kestrova
