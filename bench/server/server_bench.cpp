// Load benchmark of the reference server: N keep-alive clients on loopback against the full demo
// catalogue, one scenario after the other in the same run, each reported as requests per second
// with median and 99th-percentile latency, and the search figures as ratios to EchoString's. The
// search behind the answer cache repeats one text (--search); without the cache every client cycles
// through 40 typical 3-letter texts, and each search is one sample.
//
//   server_bench [--clients 50] [--seconds 3] [--turns 3] [--threads 8] [--search FAR]

#include "bench/CpuTime.h"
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
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

using kestrova::bench::processCpuSeconds;
using kestrova::bench::threadCpuSeconds;

namespace {

long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage); // every thread of the process
    return usage.ru_nvcsw;
}

struct Call
{
    std::string target;
    std::string body;
};

// One keep-alive connection that sends prepared requests and reads whole answers.
class Client
{
public:
    explicit Client(quint16 port) : m_stream(m_io)
    {
        net::ip::tcp::resolver resolver(m_io);
        m_stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
        m_stream.socket().set_option(net::ip::tcp::no_delay(true));
    }
    // Status of the answer, or -1 on a transport failure; `bytes` is the answer's body size.
    int send(const Call& call, std::size_t& bytes)
    {
        http::request<http::string_body> req{http::verb::post, call.target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        req.keep_alive(true);
        if (!m_session.empty())
            req.set(http::field::pragma, "dssession=" + m_session); // as the real client does
        req.body() = call.body;
        req.prepare_payload();
        beast::error_code ec;
        http::write(m_stream, req, ec);
        if (ec)
            return -1;
        http::response<http::string_body> res;
        http::read(m_stream, m_buffer, res, ec);
        if (ec)
            return -1;
        bytes = res.body().size();
        const auto pragma = res[http::field::pragma];
        const auto start = pragma.find("dssession=");
        if (start != beast::string_view::npos) {
            const auto value = pragma.substr(start + 10);
            m_session = std::string(value.substr(0, value.find(',')));
        }
        return res.result_int();
    }

private:
    net::io_context m_io;
    std::string m_session;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
};

struct Figures
{
    double clientCpuUs = 0; // CPU per sample spent in the load's own threads
    double serverCpuUs = 0; // and in the rest of the process (the server) in the same time
    double switches = 0;    // threads that went to sleep and were woken, per sample, whole process
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    long long failures = 0;
    std::size_t answerBytes = 0;
};

// What one or more turns of a scenario measured.
struct Samples
{
    std::vector<double> latencies; // ms
    double elapsed = 0;
    double processCpu = 0;
    double loadCpu = 0;
    long switches = 0;
    long long failures = 0;
    std::size_t answerBytes = 0;

    void add(const Samples& turn)
    {
        latencies.insert(latencies.end(), turn.latencies.begin(), turn.latencies.end());
        elapsed += turn.elapsed;
        processCpu += turn.processCpu;
        loadCpu += turn.loadCpu;
        switches += turn.switches;
        failures += turn.failures;
        answerBytes = turn.answerBytes;
    }

    Figures figures() const
    {
        Figures f;
        f.failures = failures;
        f.answerBytes = answerBytes;
        if (latencies.empty())
            return f;
        std::vector<double> all = latencies;
        std::sort(all.begin(), all.end());
        const double n = double(all.size());
        f.perSecond = n / elapsed;
        f.clientCpuUs = 1e6 * loadCpu / n;
        f.serverCpuUs = 1e6 * std::max(0.0, processCpu - loadCpu) / n;
        f.switches = double(switches) / n;
        f.p50 = all[all.size() / 2];
        f.p99 = all[std::min(all.size() - 1, size_t(n * 0.99))];
        return f;
    }
};

enum class Pace {
    WholeCycle, // each sample is all the calls of the cycle in a row
    OneCall,    // each sample is one call, the next of the cycle in turn
};

// Every client runs `steps` (one cycle) again and again for `seconds`; the latency of a cycle (or of
// one call) is recorded. `between` runs untimed after every 20 samples (used to keep baskets small).
// `signIn` (untimed, first): the sign-in call of a client, whose session the account calls need.
Samples runScenario(quint16 port, int clients, double seconds,
                    const std::function<std::vector<Call>(int client)>& steps,
                    const std::function<std::vector<Call>(int client)>& between = {},
                    Pace pace = Pace::WholeCycle, const std::function<Call(int client)>& signIn = {})
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<double> clientCpu(static_cast<size_t>(clients), 0.0);
    std::atomic<long long> failures{0};
    std::atomic<std::size_t> answerBytes{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            try {
                Client client(port);
                if (signIn) {
                    std::size_t bytes = 0;
                    if (client.send(signIn(c), bytes) != 200)
                        ++failures;
                }
                const std::vector<Call> cycle = steps(c);
                const std::vector<Call> cleanup = between ? between(c) : std::vector<Call>{};
                auto& mine = latencies[size_t(c)];
                mine.reserve(100000);
                while (!go)
                    std::this_thread::yield();
                int n = 0;
                size_t next = 0;
                const double cpuStart = threadCpuSeconds();
                while (!stop) {
                    const auto start = Clock::now();
                    bool ok = true;
                    std::size_t bytes = 0;
                    if (pace == Pace::OneCall) {
                        ok = client.send(cycle[next], bytes) == 200;
                        next = (next + 1) % cycle.size();
                    } else {
                        for (const Call& call : cycle)
                            ok = client.send(call, bytes) == 200 && ok;
                    }
                    const auto end = Clock::now();
                    if (!ok)
                        ++failures;
                    mine.push_back(std::chrono::duration<double, std::milli>(end - start).count());
                    answerBytes = bytes;
                    if (++n % 20 == 0)
                        for (const Call& call : cleanup)
                            client.send(call, bytes);
                }
                clientCpu[size_t(c)] = threadCpuSeconds() - cpuStart;
            } catch (const std::exception&) {
                ++failures;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // all connected
    const auto start = Clock::now();
    const double processStart = processCpuSeconds();
    const long switchesStart = voluntarySwitches();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& t : threads)
        t.join();
    Samples turn;
    turn.processCpu = processCpuSeconds() - processStart;
    turn.switches = voluntarySwitches() - switchesStart;
    turn.elapsed = elapsed;
    for (const auto& l : latencies)
        turn.latencies.insert(turn.latencies.end(), l.begin(), l.end());
    for (const double c : clientCpu)
        turn.loadCpu += c;
    turn.failures = failures;
    turn.answerBytes = answerBytes;
    return turn;
}

void print(const char* name, const Figures& f, const char* unit)
{
    std::printf(
        "%-34s %9.0f %s/s   p50 %7.2f ms   p99 %7.2f ms   answer %7zu bytes   failures %lld   CPU per "
        "%s: server %.0f us, load %.0f us   sleeps per %s %.1f\n",
        name, f.perSecond, unit, f.p50, f.p99, f.answerBytes, f.failures, unit, f.serverCpuUs, f.clientCpuUs,
        unit, f.switches);
}

std::string params(const QByteArray& inner)
{
    return QByteArray("{\"_parameters\":[" + inner + "]}").toStdString();
}

} // namespace

int main(int argc, char** argv)
{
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
    const int clients = std::max(1, parser.value(clientsOption).toInt());
    const double seconds = std::max(0.5, parser.value(secondsOption).toDouble());
    const int turns = std::max(1, parser.value(turnsOption).toInt());

    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("bench.sqlite")));
    QString error;
    const auto genStart = Clock::now();
    if (!db.open(&error) || !generateDemoData(db, DemoOptions{}, &error)) {
        std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
        return 1;
    }
    const double genSeconds = std::chrono::duration<double>(Clock::now() - genStart).count();
    Store store(db);
    store.registerMachine(QStringLiteral("BENCH-DEALER"), QStringLiteral("DEMO"));
    store.registerMachine(QStringLiteral("BENCH-BAYI3"), QStringLiteral("BAYI3"));
    store.registerMachine(QStringLiteral("BENCH-BAYI4"), QStringLiteral("BAYI4"));
    store.registerMachine(QStringLiteral("BENCH-MANAGER"), QStringLiteral("MUDUR"));
    ServerMethods methods(db, ServerConfig{});
    DataSnapHandler handler(methods);
    DataSnapHandler uncachedHandler(methods, 0);
    HttpServer server;
    HttpServer uncachedServer;
    HttpServerOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.threads = std::max(1, parser.value(threadsOption).toInt());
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
    const QStringList dealerMachines = {QStringLiteral("BENCH-DEALER"), QStringLiteral("BENCH-BAYI3"),
                                        QStringLiteral("BENCH-BAYI4")};
    // The calls straight to the methods run for the same users, signed in.
    std::vector<Caller> dealerCallers;
    for (const QString& machine : dealerMachines) {
        Caller caller;
        methods.call(QStringLiteral("BuyukGetir"), {machine}, caller);
        dealerCallers.push_back(caller);
    }
    const QString searchText = parser.value(searchOption);
    const std::string base = "/datasnap/rest/TServerMethods1/%22";
    auto signInAs = [&](const QString& machine) {
        return Call{base + "BuyukGetir%22", params("\"" + machine.toUtf8() + "\"")};
    };

    // Typical 3-letter searches of a parts catalogue: parts, makers, models and suppliers.
    const QStringList texts = {
        QStringLiteral("FRE"), QStringLiteral("FIL"), QStringLiteral("BOS"), QStringLiteral("AMO"),
        QStringLiteral("DIS"), QStringLiteral("BAL"), QStringLiteral("HOR"), QStringLiteral("DEB"),
        QStringLiteral("CON"), QStringLiteral("ROT"), QStringLiteral("POM"), QStringLiteral("MOT"),
        QStringLiteral("FAR"), QStringLiteral("LAM"), QStringLiteral("YAG"), QStringLiteral("RAD"),
        QStringLiteral("EGZ"), QStringLiteral("SAN"), QStringLiteral("AKS"), QStringLiteral("RUL"),
        QStringLiteral("KAY"), QStringLiteral("BUJ"), QStringLiteral("KLI"), QStringLiteral("SIL"),
        QStringLiteral("AKU"), QStringLiteral("TAK"), QStringLiteral("VAL"), QStringLiteral("SAC"),
        QStringLiteral("MAN"), QStringLiteral("GAT"), QStringLiteral("HEL"), QStringLiteral("BRE"),
        QStringLiteral("FIA"), QStringLiteral("REN"), QStringLiteral("FOR"), QStringLiteral("TOY"),
        QStringLiteral("OPE"), QStringLiteral("HYU"), QStringLiteral("DOB"), QStringLiteral("COR")};
    {
        // Where one search's time goes, single-threaded, over the texts above: the method with its rows
        // as a table and the shared encoder, against the answer written from the cells encoded at start
        // (which must be the same bytes).
        const MethodSpec* spec = findMethod(u"StokAraDulvane");
        std::vector<std::vector<wire::Value>> inputs(size_t(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i)
            wire::decodeRequest(*spec, {},
                                QByteArray("{\"_parameters\":[\"") + texts[i].toUtf8() + "\"," +
                                    dealers[i % dealers.size()] + "]}",
                                inputs[size_t(i)]);
        const int rounds = 5;
        long long rows = 0;
        double methodMs = 0, encodeMs = 0, writerMs = 0;
        int identical = 0;
        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < inputs.size(); ++i) {
                const auto t0 = Clock::now();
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
                if (round == 0) {
                    rows += std::get<MemTable>(out.value()[0]).rowCount();
                    identical += written && written.value().body == body ? 1 : 0;
                }
            }
        }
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
    const double turnSeconds = seconds / turns;
    Samples echoSamples, searchSamples, uncachedSamples, basketSamples;
    for (int turn = 0; turn < turns; ++turn) {
        echoSamples.add(runScenario(server.port(), clients, turnSeconds, [&](int) {
            return std::vector<Call>{{base + "EchoString%22", params("\"kestrova\"")}};
        }));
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
                const int carino = 1001 + c % 40;
                const QByteArray manager = session(QStringLiteral("BENCH-MANAGER"), carino);
                const QByteArray add = manager + "," + QByteArray::number(carino) + "," +
                                       QByteArray::number(1 + c * 37 % 20000) +
                                       ",\"\",\"\",2,18,125.5,10,5,0";
                return std::vector<Call>{{base + "SepetEkle%22", params(add)},
                                         {base + "SepetVer%22", params(QByteArray::number(carino))}};
            },
            [&](int c) {
                const QByteArray manager = session(QStringLiteral("BENCH-MANAGER"), 1001 + c % 40);
                return std::vector<Call>{{base + "SepetHepsiniSil%22", params(manager)}};
            },
            Pace::WholeCycle, [&](int) { return signInAs(QStringLiteral("BENCH-MANAGER")); }));
    }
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
        const double throughputRatio = echo.perSecond > 0 ? f.perSecond / echo.perSecond : 0;
        const double tailRatio = f.p50 > 0 ? f.p99 / f.p50 : 0;
        std::printf("%-14s search/EchoString throughput = %.3f (target >= 0.25: %s)   p99/p50 = %.2f (target "
                    "<= 10: %s)\n",
                    name, throughputRatio, throughputRatio >= 0.25 ? "met" : "NOT met", tailRatio,
                    tailRatio <= 10 ? "met" : "NOT met");
    };
    ratios("answer cache:", search);
    ratios("no cache:", searchNoCache);
    server.stop();
    uncachedServer.stop();
    return echo.failures + search.failures + searchNoCache.failures + basket.failures == 0 ? 0 : 2;
}
