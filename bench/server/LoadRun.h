#pragma once

// The load the server benchmarks put on a server: keep-alive clients on loopback, each sending
// prepared DataSnap requests in a loop for a while, and what they measured (requests per second,
// median and 99th-percentile latency, CPU per request).

#include "bench/CpuTime.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace kestrova::bench::load {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

inline long voluntarySwitches()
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
        if (m_keepBody)
            m_body = std::move(res.body());
        return res.result_int();
    }
    // The body of the answer to `call` (empty on a failure): for the set-up calls, not the timed ones.
    std::string fetch(const Call& call)
    {
        std::size_t bytes = 0;
        m_keepBody = true;
        const int status = send(call, bytes);
        m_keepBody = false;
        return status == 200 ? std::move(m_body) : std::string();
    }

private:
    net::io_context m_io;
    std::string m_session;
    std::string m_body;
    bool m_keepBody = false;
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
inline Samples runScenario(quint16 port, int clients, double seconds,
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

inline void print(const char* name, const Figures& f, const char* unit)
{
    std::printf(
        "%-34s %9.0f %s/s   p50 %7.2f ms   p99 %7.2f ms   answer %7zu bytes   failures %lld   CPU per "
        "%s: server %.0f us, load %.0f us   sleeps per %s %.1f\n",
        name, f.perSecond, unit, f.p50, f.p99, f.answerBytes, f.failures, unit, f.serverCpuUs, f.clientCpuUs,
        unit, f.switches);
}

inline std::string params(const QByteArray& inner)
{
    return QByteArray("{\"_parameters\":[" + inner + "]}").toStdString();
}


// Typical 3-letter searches of a parts catalogue: parts, makers, models and suppliers.
inline const QStringList& searchTexts()
{
    static const QStringList texts = {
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
    return texts;
}

} // namespace kestrova::bench::load
