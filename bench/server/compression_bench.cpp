// The gzip level of the server's answers: each of the three large feeds of the full demo catalogue
// (new stock, campaign stock, announcements, as the DataSnap handler answers them) compressed at
// levels 1 to 9, with the time per answer, the size and what that size costs at 20 Mbit. The level
// worth taking is the one after which a level more saves less on the link than it costs in time.
//
//   compression_bench [--runs 15]

#include "model/RecordJson.h"
#include "protocol/ContentCoding.h"
#include "server/http/DataSnapHandler.h"
#include "server/methods/ServerMethods.h"
#include "server/storage/DemoData.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kestrova;
using namespace kestrova::server;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per level."),
                                        QStringLiteral("n"), QStringLiteral("15"));
    parser.addOption(runsOption);
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("bench.sqlite")));
    QString error;
    if (!db.open(&error) || !generateDemoData(db, DemoOptions{}, &error)) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
        return 1;
    }
    Store(db).registerMachine(QStringLiteral("BENCH-DEALER"), QStringLiteral("DEMO"));
    ServerMethods methods(db, ServerConfig{});
    DataSnapHandler handler(methods, 0);

    auto post = [&](const QByteArray& method, const QByteArray& params, const QByteArray& session) {
        HttpRequest r;
        r.method = "POST";
        r.target = "/datasnap/rest/TServerMethods1/%22" + method + "%22";
        r.body = "{\"_parameters\":[" + params + "]}";
        r.peer = "127.0.0.1";
        r.headers = {{"content-type", "application/json"}};
        if (!session.isEmpty())
            r.headers.append({"pragma", "dssession=" + session});
        return handler.handle(r);
    };
    const HttpResponse signedIn = post("BuyukGetir", "\"BENCH-DEALER\"", {});
    QByteArray session;
    for (const auto& [name, value] : signedIn.headers)
        if (name.toLower() == "pragma")
            session = value.split(',').value(0).mid(10);
    const QJsonObject record = QJsonDocument::fromJson(signedIn.body)
                                   .object()
                                   .value(QStringLiteral("result"))
                                   .toArray()
                                   .at(0)
                                   .toObject();
    std::optional<TSonucBilgisi> bilgi;
    json::recordFromJson(record, bilgi);
    if (signedIn.status != 200 || !bilgi) {
        std::fprintf(stderr, "sign-in failed: %s\n", signedIn.body.constData());
        return 1;
    }
    const QByteArray carino = QByteArray::number(bilgi->CARINO());
    const QByteArray kind = QByteArray::number(bilgi->MusteriTipi());
    struct Feed
    {
        const char* name;
        QByteArray body;
    };
    const std::vector<Feed> feeds = {
        {"new stock (YenilerVer)", post("YenilerVer", carino, session).body},
        {"campaign (KampanyaliVer)", post("KampanyaliVer", carino + ',' + kind, session).body},
        {"announcements (AcilisEkranlarVer2)", post("AcilisEkranlarVer2", {}, session).body},
    };
    std::printf("runs: %d per level (median); link time at 20 Mbit\n", runs);
    for (const Feed& f : feeds) {
        const double plainMs = double(f.body.size()) * 8.0 / 20e6 * 1000.0;
        std::printf("%s: %lld bytes, %.1f ms on the link\n", f.name, qlonglong(f.body.size()), plainMs);
        for (int level = 1; level <= 9; ++level) {
            QList<qint64> times;
            QByteArray out;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer t;
                t.start();
                out = coding::gzip(f.body, level);
                times << t.nsecsElapsed();
            }
            std::sort(times.begin(), times.end());
            const double ms = double(times[times.size() / 2]) / 1e6;
            const double linkMs = double(out.size()) * 8.0 / 20e6 * 1000.0;
            std::printf("  level %d: %8lld bytes (%4.1f %%), %6.2f ms to compress, %5.1f ms on the link, "
                        "total %5.1f ms (ratio to plain %.2f)\n",
                        level, qlonglong(out.size()), 100.0 * double(out.size()) / double(f.body.size()), ms,
                        linkMs, ms + linkMs, (ms + linkMs) / plainMs);
        }
    }
    return 0;
}
