// Load benchmark of the reference server: N keep-alive clients on loopback against the full demo
// catalogue, one scenario after the other in the same run, each reported as requests per second
// with median and 99th-percentile latency, and the search figures as ratios to EchoString's. The
// search behind the answer cache repeats one text (--search); without the cache every client cycles
// through 40 typical 3-letter texts, and each search is one sample.
//
//   server_bench [--clients 50] [--seconds 3] [--turns 3] [--threads 8] [--search FAR]

#include "bench/server/LoadRun.h"
#include "model/RecordJson.h"
#include "protocol/WireCodec.h"
#include "server/http/DataSnapHandler.h"
#include "server/http/HttpServer.h"
#include "server/methods/ServerMethods.h"
#include "server/storage/DemoData.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::bench::load;

// Runs a loopback load benchmark of the server against the generated demo catalogue. Two HTTP
// servers share one ServerMethods and one database: one runs behind a DataSnapHandler with its
// default setup, and the other behind one built with 0, which the header calls the server without
// the answer cache. Before the load runs, one thread times a search's method call, its encoding
// and the answer written from cells encoded at start, and compares those bytes. Four scenarios
// then take turns through runScenario, and their samples are merged per scenario, printed and
// compared with EchoString. The exit code is 1 for a setup error, 2 if any scenario had failures,
// and 0 otherwise.
int main(int argc, char** argv)
{
    // QGuiApplication needs a platform plugin. Offscreen lets it start without a display, and a
    // value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Keep-alive clients."),
                                           QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds per scenario."),
                                           QStringLiteral("s"), QStringLiteral("3"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Server request threads."), QStringLiteral("n"),
                                           QStringLiteral("8"));
    const QCommandLineOption searchOption(QStringLiteral("search"), QStringLiteral("Search text."),
                                          QStringLiteral("text"), QStringLiteral("FAR"));
    const QCommandLineOption turnsOption(QStringLiteral("turns"),
                                         QStringLiteral("Turns the scenarios take in a row."),
                                         QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions({clientsOption, secondsOption, threadsOption, searchOption, turnsOption});
    parser.process(app);
    // The floors hold even for unreadable input: "abc" reads as 0 and becomes 1 client. --seconds
    // cannot drop below 0.5, and --turns is at least 1, so the division into turnSeconds below
    // never divides by zero.
    const int clients = std::max(1, parser.value(clientsOption).toInt());
    const double seconds = std::max(0.5, parser.value(secondsOption).toDouble());
    const int turns = std::max(1, parser.value(turnsOption).toInt());

    // The temporary directory and the database inside it are removed when main returns.
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("bench.sqlite")));
    QString error;
    // genSeconds covers opening the database and generating the catalogue, and the header line
    // reports it.
    const auto genStart = Clock::now();
    // Generation runs only after a successful open, and error holds the message of whichever step
    // failed.
    if (!db.open(&error) || !generateDemoData(db, DemoOptions{}, &error)) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
        return 1;
    }
    const double genSeconds = std::chrono::duration<double>(Clock::now() - genStart).count();
    Store store(db);
    // These four machines are the ones the sessions and sign-ins below use; the three dealers
    // differ in discount as described further down.
    store.registerMachine(QStringLiteral("BENCH-DEALER"), QStringLiteral("DEMO"));
    store.registerMachine(QStringLiteral("BENCH-BAYI3"), QStringLiteral("BAYI3"));
    store.registerMachine(QStringLiteral("BENCH-BAYI4"), QStringLiteral("BAYI4"));
    store.registerMachine(QStringLiteral("BENCH-MANAGER"), QStringLiteral("MUDUR"));
    // One ServerMethods serves the direct calls and both handlers, so every scenario reads the
    // same database and sessions.
    ServerMethods methods(db, ServerConfig{});
    DataSnapHandler handler(methods);
    // The handler built with 0 backs the server that the header describes as having no answer
    // cache.
    DataSnapHandler uncachedHandler(methods, 0);
    HttpServer server;
    HttpServer uncachedServer;
    HttpServerOptions options;
    options.address = QStringLiteral("127.0.0.1");
    // No port is set, so each server gets its own port at start, and runScenario reads it with
    // port().
    options.threads = std::max(1, parser.value(threadsOption).toInt());
    // If the first server fails to start, the second is never started; error holds the failing
    // server's message and main returns 1.
    if (!server.start(
            options, [&handler](const HttpRequest& r) { return handler.handle(r); }, &error) ||
        !uncachedServer.start(
            options, [&uncachedHandler](const HttpRequest& r) { return uncachedHandler.handle(r); },
            &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }

    // Session records as the client sends them.
    auto session = [&](const QString& machine, int carino) {
        // The lambda signs in with BuyukGetir and parses the first output as a TSonucBilgisi
        // record. It overrides BILGISAYARID and, when carino is not 0, CARINO, and returns the
        // JSON text the client would send. The first output must be JsonText, or std::get throws.
        auto out = methods.call(QStringLiteral("BuyukGetir"), {machine});
        std::optional<TSonucBilgisi> record;
        json::recordFromJson(QJsonDocument::fromJson(std::get<wire::JsonText>(out.value()[0]).text).object(),
                             record);
        record->setBILGISAYARID(machine);
        if (carino)
            record->setCARINO(carino);
        return json::recordToJsonText(&*record);
    };
    const QByteArray dealer = session(QStringLiteral("BENCH-DEALER"), 0);
    // Dealers of accounts without a discount, with 5 % and with 10 %: the last two get part of every
    // answer priced for them.
    const QByteArrayList dealers = {dealer, session(QStringLiteral("BENCH-BAYI3"), 0),
                                    session(QStringLiteral("BENCH-BAYI4"), 0)};
    // The order matches dealers, so index i names the same user in both lists and in
    // dealerCallers.
    const QStringList dealerMachines = {QStringLiteral("BENCH-DEALER"), QStringLiteral("BENCH-BAYI3"),
                                        QStringLiteral("BENCH-BAYI4")};
    // The calls straight to the methods run for the same users, signed in.
    std::vector<Caller> dealerCallers;
    // Each Caller is filled by its own BuyukGetir call, which makes dealerCallers[i] signed in as
    // dealerMachines[i].
    for (const QString& machine : dealerMachines) {
        Caller caller;
        methods.call(QStringLiteral("BuyukGetir"), {machine}, caller);
        dealerCallers.push_back(caller);
    }
    const QString searchText = parser.value(searchOption);
    // %22 is a URL-encoded double quote, so each method name is wrapped in quotes in the path, as
    // in .../TServerMethods1/"EchoString".
    const std::string base = "/datasnap/rest/TServerMethods1/%22";
    // The lambda builds the BuyukGetir call that runScenario receives as its last argument, one
    // per client index.
    auto signInAs = [&](const QString& machine) {
        return Call{base + "BuyukGetir%22", params("\"" + machine.toUtf8() + "\"")};
    };

    const QStringList& texts = searchTexts();
    {
        // Where one search's time goes, single-threaded, over the texts above: the method with its rows
        // as a table and the shared encoder, against the answer written from the cells encoded at start
        // (which must be the same bytes).
        const MethodSpec* spec = findMethod(u"StokAraDulvane");
        // Requests are decoded before any timing, so the figures exclude request parsing. Text i
        // goes with dealer i % 3: with 40 texts, text 4 gets dealers[1].
        std::vector<std::vector<wire::Value>> inputs(size_t(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i)
            wire::decodeRequest(*spec, {},
                                QByteArray("{\"_parameters\":[\"") + texts[i].toUtf8() + "\"," +
                                    dealers[i % dealers.size()] + "]}",
                                inputs[size_t(i)]);
        // Every text runs 5 times, and the printed times are averages over all rounds × texts
        // calls.
        const int rounds = 5;
        long long rows = 0;
        double methodMs = 0, encodeMs = 0, writerMs = 0;
        int identical = 0;
        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < inputs.size(); ++i) {
                // Three timestamps split one search: t0..t1 is the method call, t1..t2 is
                // encodeResponse on its outputs, and t2..t3 is methods.answer writing the same
                // answer from the cells encoded at start.
                const auto t0 = Clock::now();
                // The caller index matches the dealer index used when decoding inputs[i], so the
                // signed-in user and the session in the request agree.
                Caller& caller = dealerCallers[i % dealerCallers.size()];
                Outcome<Outputs> out = methods.call(*spec, inputs[i], caller);
                const auto t1 = Clock::now();
                QByteArray body;
                wire::encodeResponse(*spec, out.value(), false, body);
                const auto t2 = Clock::now();
                Outcome<EncodedAnswer> written = methods.answer(*spec, inputs[i], caller, false, false);
                const auto t3 = Clock::now();
                methodMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
                encodeMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
                writerMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
                // Rows and matches are counted in round 0 only, so they are per text and not
                // multiplied by rounds. A text counts as identical only if answer succeeded and
                // its body equals the encoder's bytes.
                if (round == 0) {
                    rows += std::get<MemTable>(out.value()[0]).rowCount();
                    identical += written && written.value().body == body ? 1 : 0;
                }
            }
        }
        // n is the number of timed calls, for example 5 × 40 = 200, and each average is the summed
        // milliseconds divided by it.
        const double n = double(rounds) * double(inputs.size());
        std::printf("single-thread cost of one search (%lld texts, %.0f rows on average): method %.3f ms + "
                    "answer encoding %.3f ms; answer written from the encoded cells %.3f ms (same bytes for "
                    "%d of %lld texts)\n",
                    (long long)inputs.size(), double(rows) / double(inputs.size()), methodMs / n,
                    encodeMs / n, writerMs / n, identical, (long long)inputs.size());
    }
    std::printf(
        "kestrova-server load benchmark: %d stock items (generated in %.1f s), %d keep-alive clients, "
        "%d server threads, %.1f s per scenario in %d turns\n",
        DemoOptions{}.stockCount, genSeconds, clients, options.threads, seconds, turns);

    // The scenarios take turns (--turns of them, each a share of --seconds), so that a change in the
    // machine's load while the benchmark runs falls on all of them alike.
    const QByteArray searchBody = "\"" + searchText.toUtf8() + "\"," + dealer;
    // Each turn gives every scenario seconds / turns; with the defaults that is 3 / 3 = 1 s, so
    // every scenario totals --seconds.
    const double turnSeconds = seconds / turns;
    // Each Samples object collects its scenario's results across all turns before figures()
    // summarises them.
    Samples echoSamples, searchSamples, uncachedSamples, basketSamples;
    for (int turn = 0; turn < turns; ++turn) {
        // Every client repeats one EchoString call; the client index is unused, so all clients
        // send identical requests.
        echoSamples.add(runScenario(server.port(), clients, turnSeconds, [&](int) {
            return std::vector<Call>{{base + "EchoString%22", params("\"kestrova\"")}};
        }));
        // Every client sends the same text with the undiscounted dealer's session, signed in as
        // that dealer, so after the first answer the cached server can answer from its cache.
        searchSamples.add(runScenario(
            server.port(), clients, turnSeconds,
            [&](int) {
                return std::vector<Call>{{base + "StokAraDulvane%22", params(searchBody)}};
            },
            {}, Pace::WholeCycle, [&](int) { return signInAs(dealerMachines[0]); }));
        // Every client cycles through the 3-letter texts, each from its own place in the list, on a
        // server without the answer cache: each search runs the index, the pricing and the answer.
        uncachedSamples.add(runScenario(
            uncachedServer.port(), clients, turnSeconds,
            [&](int c) {
                std::vector<Call> calls;
                // Client c starts at text c % N and wraps around. With N = 40 and c = 3 the order
                // is 3..39, then 0..2. Its dealer session and sign-in both use c % 3, so they
                // belong to the same user.
                for (qsizetype i = 0; i < texts.size(); ++i)
                    calls.push_back(
                        {base + "StokAraDulvane%22", params("\"" + texts[(c + i) % texts.size()].toUtf8() +
                                                            "\"," + dealers[c % dealers.size()])});
                return calls;
            },
            {}, Pace::OneCall, [&](int c) { return signInAs(dealerMachines[c % dealerMachines.size()]); }));
        basketSamples.add(runScenario(
            server.port(), clients, turnSeconds,
            [&](int c) {
                // Accounts run from 1001 to 1040, and clients 40 apart share one: clients 0 and 40
                // both use 1001.
                const int carino = 1001 + c % 40;
                // The manager session carries the client's CARINO, so the basket calls act on that
                // account.
                const QByteArray manager = session(QStringLiteral("BENCH-MANAGER"), carino);
                // The stock number is 1 + (c * 37 % 20000), in 1..20000. For example, client 2
                // adds stock 75; the remaining fields are fixed for every client.
                const QByteArray add = manager + "," + QByteArray::number(carino) + "," +
                                       QByteArray::number(1 + c * 37 % 20000) +
                                       ",\"\",\"\",2,18,125.5,10,5,0";
                // One cycle adds a line and then reads the account's basket, and it is reported
                // per cycle ("cyc") rather than per request.
                return std::vector<Call>{{base + "SepetEkle%22", params(add)},
                                         {base + "SepetVer%22", params(QByteArray::number(carino))}};
            },
            [&](int c) {
                // This list uses the same session and account as the cycle above, so
                // SepetHepsiniSil empties the basket that the cycle fills.
                const QByteArray manager = session(QStringLiteral("BENCH-MANAGER"), 1001 + c % 40);
                return std::vector<Call>{{base + "SepetHepsiniSil%22", params(manager)}};
            },
            Pace::WholeCycle, [&](int) { return signInAs(QStringLiteral("BENCH-MANAGER")); }));
    }
    // Figures are computed from the samples of all turns together.
    const Figures echo = echoSamples.figures();
    const Figures search = searchSamples.figures();
    const Figures searchNoCache = uncachedSamples.figures();
    const Figures basket = basketSamples.figures();
    print("EchoString", echo, "req");
    print(qPrintable(QStringLiteral("StokAraDulvane \"%1\" (answer cache)").arg(searchText)), search, "req");
    print(qPrintable(QStringLiteral("StokAraDulvane %1 texts (no cache)").arg(texts.size())), searchNoCache,
          "req");
    print("SepetEkle + SepetVer (one cycle)", basket, "cyc");

    auto ratios = [&](const char* name, const Figures& f) {
        // With no EchoString throughput the ratio is 0 and reads as not met. 2000 searches/s
        // against 8000 echoes/s gives 0.25, which is met.
        const double throughputRatio = echo.perSecond > 0 ? f.perSecond / echo.perSecond : 0;
        // The tail ratio compares the 99th percentile with the median: p50 2 ms and p99 15 ms give
        // 7.5, which is within the target of 10.
        const double tailRatio = f.p50 > 0 ? f.p99 / f.p50 : 0;
        std::printf("%-14s search/EchoString throughput = %.3f (target >= 0.25: %s)   p99/p50 = %.2f (target "
                    "<= 10: %s)\n",
                    name, throughputRatio, throughputRatio >= 0.25 ? "met" : "NOT met", tailRatio,
                    tailRatio <= 10 ? "met" : "NOT met");
    };
    ratios("answer cache:", search);
    ratios("no cache:", searchNoCache);
    // Both servers stop before main returns; the temporary directory is removed afterwards.
    server.stop();
    uncachedServer.stop();
    // Only failed requests decide the exit code; missed ratio targets are printed but still exit
    // with 0.
    return echo.failures + search.failures + searchNoCache.failures + basket.failures == 0 ? 0 : 2;
}
