// kestrova-call: support staff's check of a server, one method call at a time.
#include "CallTool.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = kestrova::runCallTool(args, out, err);
    out.flush();
    err.flush();
    return code;
}
