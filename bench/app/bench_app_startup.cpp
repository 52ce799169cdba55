// Start-up figures against a local reference server:
//   1. process start to the login dialog on screen, against a bare Qt program showing an empty dialog;
//   2. "Giriş" to the main window with its header and tab counters filled, against the same five
//      server calls made one after another without any window.
// Each figure is the median of several runs. Usage: bench_app_startup [runs]
#include "app/TForm1.h"
#include "app/Tgirisform.h"
#include "app/Theme.h"
#include "bench/MainWindowSession.h"
#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kestrova;

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Child modes: print "shown <epoch ms>" (and "filled <ms>") and end.
int childLogin(int argc, char** argv, bool signIn)
{
    QApplication app(argc, argv);
    applyTheme(app);
    bench::whenShown<Tgirisform>([signIn](Tgirisform* d) {
        std::printf("shown %lld\n", nowMs());
        std::fflush(stdout);
        if (!signIn)
            std::_Exit(0);
        auto* clock = new QElapsedTimer;
        clock->start();
        d->Button1Click();
        bench::whenStartedUp([clock](TForm1&) {
            std::printf("filled %lld\n", clock->elapsed());
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
    TForm1 form;
    form.showMaximized();
    return app.exec();
}

int childBaseline(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(368, 485);
    bench::whenShown<QDialog>([](QDialog*) {
        std::printf("shown %lld\n", nowMs());
        std::fflush(stdout);
        std::_Exit(0);
    });
    dialog.show();
    return app.exec();
}

// Runs this program in a child mode; answers the printed value of `key` relative to `since` (or as is).
qint64 runChild(const QString& mode, const char* key, bool relative)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels); // the children's warnings are not figures
    const qint64 start = nowMs();
    p.start(QCoreApplication::applicationFilePath(), {mode});
    if (!p.waitForFinished(120000))
        return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("%1 (\\d+)").arg(QLatin1String(key))).match(out);
    if (!m.hasMatch())
        return -1;
    const qint64 value = m.captured(1).toLongLong();
    return relative ? value - start : value;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 1 && qstrcmp(argv[1], "--child-login") == 0)
        return childLogin(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--child-signin") == 0)
        return childLogin(argc, argv, true);
    if (argc > 1 && qstrcmp(argv[1], "--child-baseline") == 0)
        return childBaseline(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 7;
#ifndef KESTROVA_SERVER_PROGRAM
    std::fprintf(stderr, "built without the reference server\n");
    return 1;
#else
    bench::BenchServer server(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    if (!server.start(QStringLiteral("small"))) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    const quint16 port = server.port();
    const QString machine = GetMachineId();
    // The children sign in with the remembered name and password, in a settings folder of their own.
    if (!bench::prepareSignIn(server)) {
        std::fprintf(stderr, "could not register this computer with the reference server\n");
        return 1;
    }

    QList<qint64> baseline, login, signIn, calls;
    for (int i = 0; i < runs; ++i) {
        baseline << runChild(QStringLiteral("--child-baseline"), "shown", true);
        login << runChild(QStringLiteral("--child-login"), "shown", true);
        signIn << runChild(QStringLiteral("--child-signin"), "filled", false);

        QElapsedTimer t;
        t.start();
        ServerConnection c;
        c.setHostName(server.host());
        c.setPort(port);
        // The sign-in's and the start-up job's calls, one after the other on one connection.
        const auto r = callOn(c, Connect::OpenOnce, [&](TServerMethods1Client& client) {
            const auto session = client.BuyukGetir(machine);
            qint64 size = 0;
            MemTable counters;
            return session && client.KayanYaziGetir() && client.BannerResimVer(size) &&
                   client.AcilisReklamAdet() && client.BalonGetir(*session, counters);
        });
        calls << (r.succeeded() ? t.elapsed() : -1);
    }

    using bench::median;
    const qint64 b = median(baseline), l = median(login), s = median(signIn), c = median(calls);
    std::printf("runs: %d (median)\n", runs);
    std::printf("process start to login dialog shown:  %5lld ms   (bare Qt dialog: %lld ms, ratio %.2f)\n", l,
                b, b > 0 ? double(l) / double(b) : 0.0);
    std::printf("Giriş to main window filled:          %5lld ms   (the same 5 calls, no window: %lld ms, "
                "ratio %.2f)\n",
                s, c, c > 0 ? double(s) / double(c) : 0.0);
    return (l < 0 || s < 0 || c < 0) ? 1 : 0;
#endif
}
