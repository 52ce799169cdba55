// Hostile clients against the reference server on loopback, and what they cost it in memory: the
// server's resident memory (VmRSS) before, during and after each attack, and whether it still serves
// its signed-in users. Every attack is bounded in count and time; the program stops by itself.
//
//   memory_attack <path of kestrova-server>
//
// 1. held bodies: 300 connections each holding a 4 MB body one byte short (from one address, then
//    from 300 loopback addresses);
// 2. large requests: 24 requests of nearly 4 MB, eight at a time;
// 3. guessed machine identifiers: 30 from one address, then one from each of 12,000 addresses;
// 4. anonymous requests: 120,000 requests without a session (the session table holds 100,000).

#include "bench/BenchServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrova::bench;

namespace {

const QByteArray kBase = "/datasnap/rest/TServerMethods1/";

long rssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A blocking loopback connection, from `source` (127.x.y.z) when given; -1 when it fails.
int connectTo(quint16 port, const char* source = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads one answer with a Content-Length body; its status, 0 when none came.
int readAnswer(int fd, QByteArray* body = nullptr)
{
    QByteArray data;
    char chunk[65536];
    qsizetype headerEnd = -1;
    qsizetype length = 0;
    for (;;) {
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = data.toLower().indexOf("content-length:");
            length = at < 0 ? 0 : data.mid(at + 15, data.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
            break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return 0;
        data.append(chunk, n);
    }
    if (body)
        *body = data.mid(headerEnd + 4, length);
    return data.mid(9, 3).toInt();
}

QByteArray post(const QByteArray& method, const QByteArray& body, const QByteArray& session = {})
{
    return "POST " + kBase + "%22" + method + "%22 HTTP/1.1\r\nHost: x\r\n" +
           (session.isEmpty() ? QByteArray() : "Pragma: dssession=" + session + "\r\n") +
           "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

struct Figures
{
    const char* attack;
    long before = 0, during = 0, after = 0;
    QString note;
};

void settle()
{
    QThread::msleep(1500);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: memory_attack <kestrova-server>\n");
        return 2;
    }
    BenchServer server(QString::fromLocal8Bit(argv[1]));
    if (!server.start(QStringLiteral("small"))) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // A registered computer for the signed-in session that must survive the attacks.
    if (!server.registerMachine(QStringLiteral("BENCH-DEMO"), QStringLiteral("DEMO"))) {
        std::fprintf(stderr, "register failed\n");
        return 1;
    }
    const qint64 pid = server.pid();
    const quint16 port = server.port();
    QList<Figures> figures;

    // The signed-in session, and a call on it that must keep answering.
    QByteArray session, record;
    {
        const int fd = connectTo(port);
        QByteArray body;
        sendAll(fd, post("BuyukGetir", "{\"_parameters\":[\"BENCH-DEMO\"]}"));
        QByteArray raw;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        raw = n > 0 ? QByteArray(chunk, n) : QByteArray();
        const qsizetype at = raw.indexOf("dssession=");
        session = at < 0 ? QByteArray() : raw.mid(at + 10, 32);
        const qsizetype start = raw.indexOf("{\"result\":[");
        record = start < 0 ? QByteArray() : raw.mid(start + 11, raw.lastIndexOf("]}") - start - 11);
        ::close(fd);
    }
    auto signedInStillAnswers = [&] {
        const int fd = connectTo(port);
        if (fd < 0)
            return false;
        sendAll(fd, post("SepetSayisi", "{\"_parameters\":[" + record + "]}", session));
        const int status = readAnswer(fd);
        ::close(fd);
        return status == 200;
    };
    std::printf("signed-in session before the attacks answers: %s\n", signedInStillAnswers() ? "yes" : "no");
    const long idle = rssKb(pid);
    std::printf("idle VmRSS: %ld kB\n\n", idle);

    // 1. Held bodies ------------------------------------------------------------------------------
    for (const bool manyAddresses : {false, true}) {
        Figures f{manyAddresses ? "300 held 4 MB bodies, 300 addresses" : "300 held 4 MB bodies, one address",
                  0,
                  0,
                  0,
                  {}};
        f.before = rssKb(pid);
        const qsizetype size = 4 * 1024 * 1024;
        const QByteArray head = "POST " + kBase + "%22EchoString%22 HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                QByteArray::number(size) + "\r\n\r\n";
        const QByteArray body(size - 1, 'a');
        std::vector<int> held(300, -1);
        std::vector<char> refused(300, 0);
        std::vector<std::thread> senders;
        for (int t = 0; t < 6; ++t)
            senders.emplace_back([&, t] {
                for (int i = t; i < 300; i += 6) {
                    const QByteArray source =
                        "127.2." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250 + 1);
                    const int fd = connectTo(port, manyAddresses ? source.constData() : nullptr);
                    held[size_t(i)] = fd;
                    if (fd < 0 || !sendAll(fd, head) || !sendAll(fd, body))
                        refused[size_t(i)] = 1; // closed by the server before the whole body went
                }
            });
        for (auto& s : senders)
            s.join();
        QThread::msleep(500);
        f.during = rssKb(pid);
        // Those refused got a 503 (or were reset after it); the others are still held by the server.
        for (size_t i = 0; i < held.size(); ++i) {
            char answer[32] = {};
            if (held[i] >= 0 && ::recv(held[i], answer, sizeof answer - 1, MSG_DONTWAIT) > 0 &&
                QByteArray(answer).startsWith("HTTP/1.1 503"))
                refused[i] = 1;
        }
        for (const int fd : held)
            if (fd >= 0)
                ::close(fd);
        settle();
        f.after = rssKb(pid);
        f.note = QStringLiteral("%1 of 300 answered 503 or closed before their body went")
                     .arg(std::count(refused.begin(), refused.end(), 1));
        figures.append(f);
    }

    // 2. Large requests ---------------------------------------------------------------------------
    {
        Figures f{"24 requests of ~4 MB", 0, 0, 0, {}};
        f.before = rssKb(pid);
        const QByteArray text(4 * 1024 * 1024 - 64, 'b');
        const QByteArray request = post("EchoString", "{\"_parameters\":[\"" + text + "\"]}");
        std::atomic<int> answered{0};
        std::atomic<long> peak{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < 8; ++t)
            senders.emplace_back([&] {
                for (int i = 0; i < 3; ++i) {
                    const int fd = connectTo(port);
                    if (fd >= 0 && sendAll(fd, request) && readAnswer(fd) == 200)
                        ++answered;
                    peak = std::max(peak.load(), rssKb(pid));
                    if (fd >= 0)
                        ::close(fd);
                }
            });
        for (auto& s : senders)
            s.join();
        f.during = peak;
        settle();
        f.after = rssKb(pid);
        f.note = QStringLiteral("%1 of 24 answered 200").arg(answered.load());
        figures.append(f);
    }

    // 3. Guessed identifiers ----------------------------------------------------------------------
    {
        Figures f{"unknown identifiers: 30 + 12,000 addresses", 0, 0, 0, {}};
        f.before = rssKb(pid);
        auto guess = [&](const char* source, int n) {
            const int fd = connectTo(port, source);
            if (fd < 0)
                return 0;
            QByteArray body;
            sendAll(fd, post("BuyukGetir", "{\"_parameters\":[\"GUESS-" + QByteArray::number(n) + "\"]}"));
            const int status = readAnswer(fd, &body);
            ::close(fd);
            return status;
        };
        for (int i = 0; i < 30; ++i)
            guess("127.3.0.1", i);
        std::atomic<int> refused{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back([&, t] {
                for (int i = t; i < 12000; i += 4) {
                    const QByteArray source =
                        "127.4." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250 + 1);
                    if (guess(source.constData(), 1000 + i) != 200)
                        ++refused;
                }
            });
        for (auto& s : senders)
            s.join();
        f.during = rssKb(pid);
        const bool firstStillRefused = guess("127.3.0.1", 99) == 500;
        settle();
        f.after = rssKb(pid);
        f.note = QStringLiteral("%1 of 12,000 refused; the first address still refused: %2")
                     .arg(refused.load())
                     .arg(firstStillRefused ? QStringLiteral("yes") : QStringLiteral("no"));
        figures.append(f);
    }

    // 4. Anonymous requests -----------------------------------------------------------------------
    {
        Figures f{"120,000 anonymous requests", 0, 0, 0, {}};
        f.before = rssKb(pid);
        const QByteArray request =
            "GET " + kBase + "EchoString/x HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
        std::atomic<int> answered{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back([&] {
                int fd = connectTo(port);
                for (int i = 0; i < 30000 && fd >= 0; ++i) {
                    if (!sendAll(fd, request) || readAnswer(fd) != 200) {
                        ::close(fd);
                        fd = connectTo(port);
                        continue;
                    }
                    ++answered;
                }
                if (fd >= 0)
                    ::close(fd);
            });
        for (auto& s : senders)
            s.join();
        f.during = rssKb(pid);
        settle();
        f.after = rssKb(pid);
        f.note = QStringLiteral("%1 answered").arg(answered.load());
        figures.append(f);
    }

    std::printf("%-42s %12s %12s %12s  %s\n", "attack", "before kB", "during kB", "after kB", "note");
    for (const Figures& f : figures)
        std::printf("%-42s %12ld %12ld %12ld  %s\n", f.attack, f.before, f.during, f.after,
                    f.note.toLocal8Bit().constData());
    const bool survived = signedInStillAnswers();
    std::printf("\nidle VmRSS %ld kB, at the end %ld kB (%.2fx)\n", idle, rssKb(pid),
                idle > 0 ? double(rssKb(pid)) / double(idle) : 0.0);
    std::printf("signed-in session after the attacks answers: %s\n", survived ? "yes" : "no");
    return 0;
}
