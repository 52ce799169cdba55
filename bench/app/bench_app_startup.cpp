// Start-up figures against a local reference server:
//   1. process start to the login dialog on screen, against a bare Qt program showing an empty dialog;
//   2. "Giriş" to the main window with its header and tab counters filled, against the same five
//      server calls made one after another without any window.
// Each figure is the median of several runs. Usage: bench_app_startup [runs]
#include "app/TForm1.h"
#include "app/Tgirisform.h"
#include "app/Theme.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// Polls for the first visible widget of type T and calls `f` with it.
template <class T, class F> void whenShown(F f)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                f(t);
                return;
            }
        }
    });
    timer->start();
}

// Child modes: print "shown <epoch ms>" (and "filled <ms>") and end.
int childLogin(int argc, char** argv, bool signIn)
{
    QApplication app(argc, argv);
    applyTheme(app);
    whenShown<Tgirisform>([signIn](Tgirisform* d) {
        std::printf("shown %lld\n", nowMs());
        std::fflush(stdout);
        if (!signIn)
            std::_Exit(0);
        auto* clock = new QElapsedTimer;
        clock->start();
        d->Button1Click();
        auto* poll = new QTimer(qApp);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, [clock] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* f = dynamic_cast<TForm1*>(w); f && f->startupDone()) {
                    std::printf("filled %lld\n", clock->elapsed());
                    std::fflush(stdout);
                    std::_Exit(0);
                }
            }
        });
        poll->start();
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
    whenShown<QDialog>([](QDialog*) {
        std::printf("shown %lld\n", nowMs());
        std::fflush(stdout);
        std::_Exit(0);
    });
    dialog.show();
    return app.exec();
}

qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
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
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    const QString log = dir.filePath(QStringLiteral("server.log"));
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(log);
    server.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                 {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--web-port"), QStringLiteral("0"), QStringLiteral("--bind"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("--db"), db, QStringLiteral("--demo-size"),
                  QStringLiteral("small")});
    server.waitForStarted(10000);
    quint16 port = 0;
    QElapsedTimer waited;
    waited.start();
    while (port == 0 && waited.elapsed() < 180000 && server.state() == QProcess::Running) {
        server.waitForFinished(50);
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) {
            const auto m = QRegularExpression(QStringLiteral("datasnap-port: (\\d+)"))
                               .match(QString::fromUtf8(f.readAll()));
            if (m.hasMatch())
                port = quint16(m.captured(1).toUInt());
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    const QString machine = GetMachineId();
    QProcess admin;
    admin.start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                {QStringLiteral("register"), QStringLiteral("--db"), db, QStringLiteral("--machine-id"),
                 machine, QStringLiteral("--user"), QStringLiteral("DEMO")});
    if (!admin.waitForFinished(60000) || admin.exitCode() != 0) {
        std::fprintf(stderr, "could not register this computer with the reference server\n");
        return 1;
    }
    qputenv("KESTROVA_SERVER", QStringLiteral("127.0.0.1:%1").arg(port).toUtf8());
    // The children sign in with the remembered name and password, in a settings folder of their own.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    {
        const QString folder = dir.filePath(QStringLiteral("config/kestrova"));
        QDir().mkpath(folder);
        IniFile ini(QDir(folder).filePath(QStringLiteral("ayar.ini")));
        ini.writeString(kLoginSection, kLoginNameKey, QStringLiteral("DEMO"));
        ini.writeString(kLoginSection, kLoginPasswordKey, QStringLiteral("1234"));
        ini.writeBool(kLoginSection, kLoginRememberKey, true);
        ini.save();
    }

    QList<qint64> baseline, login, signIn, calls;
    for (int i = 0; i < runs; ++i) {
        baseline << runChild(QStringLiteral("--child-baseline"), "shown", true);
        login << runChild(QStringLiteral("--child-login"), "shown", true);
        signIn << runChild(QStringLiteral("--child-signin"), "filled", false);

        QElapsedTimer t;
        t.start();
        ServerConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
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
    server.terminate();
    server.waitForFinished(5000);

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
