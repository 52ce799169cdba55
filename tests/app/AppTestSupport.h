#pragma once

// Helpers of the start-up end-to-end tests: the reference server on a free port with a fresh
// database, a shell that writes down what it was asked to open, and drivers for modal dialogs.
//
// Exit paths run inside gtest death tests (a re-executed child of the test binary). The child
// reuses what the parent prepared through environment variables, so both see one server and one
// output folder.

#include "common/Shell.h"
#include "tests/support/WhenShown.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kestrova::test {

// The reference server of this test process (started once, shared with death-test children).
struct ReferenceServer
{
    // The shared server of the tests, and further named ones with their own database and options
    // (for instance another published client version).
    static ReferenceServer& instance();
    static ReferenceServer& shared(const char* name, const QStringList& extraArgs);
    bool ok = false;
    QString error;
    quint16 port = 0;
    quint16 webPort = 0;
    QString database;
    QString setupFile; // what the server hands out as the installer
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    QString webBase() const { return QStringLiteral("http://127.0.0.1:%1/").arg(webPort); }

    // Registers `machineId` for the demo user `user` (BAYI, TEMSILCI, ...), replacing any earlier one.
    bool registerMachine(const QString& machineId, const QString& user);
    bool unregisterMachine(const QString& machineId);
    // Number of logged session events of a kind ("giriş", "çıkış").
    int sessionEvents(const QString& event);
    // Subjects of the mails the server recorded, oldest first.
    QStringList mailSubjects();
    QStringList mailContents();

private:
    QStringList mailColumn(const QString& column);
    bool start(const char* name, const QStringList& extraArgs);
    bool runAdmin(const QStringList& args);
};

// A folder shared by the test and its death-test child (same path in both).
QString sharedFolder(const char* name);

// Records every open request as a line "target|arg1|arg2" in `file`.
class RecordingShell final : public Shell
{
public:
    explicit RecordingShell(QString file) : m_file(std::move(file)) {}
    bool open(const QString& target, const QStringList& arguments) override;
    QStringList lines() const;

private:
    QString m_file;
};

// The parent of the pending drivers below.
QObject* driverParent();
// Drops the drivers that have not fired (so they cannot act in a later test).
void cancelDrivers();
// Fails the running test, and closes the box, when a message box waits for an answer nobody queued.
void failOnUnansweredMessages();

// Calls `action` with the first visible top-level widget of type T, as soon as there is one, from the
// event loop (modal dialogs included). Gives up after `timeoutMs`; cancelDrivers() drops it.
template <class T> void whenShown(std::function<void(T*)> action, int timeoutMs = 30000)
{
    whenShown<T>(driverParent(), std::move(action), timeoutMs);
}

// A window's control by its object name ("cariadilbl"); nullptr when it has none of that type.
template <class W = QWidget> W* part(const QWidget& window, const char* name)
{
    return window.findChild<W*>(QLatin1String(name));
}

// Points the client at the reference server, empties the settings and the documents folder's
// outputs, answers no messages yet, makes connection retries instant.
void prepareClient();

} // namespace kestrova::test
