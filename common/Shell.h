#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The operating system's "open" action (web addresses, PDF files, documents, the installer),
// behind an interface so that tests can record what would have been opened.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens `target` (a URL or a local file) with its default handler; an executable is started
    // with `arguments`. Answers whether the request was handed to the system.
    virtual bool open(const QString& target, const QStringList& arguments = {}) = 0;

    static Shell& instance();
    // Replaces the process-wide shell (tests); nullptr restores the system one. Not owned.
    static void setInstance(Shell* shell);
};

} // namespace kestrova
