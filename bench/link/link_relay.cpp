// A shaped link between two interfaces of a middle network namespace, for machines whose kernel has
// no netem: every Ethernet frame that arrives on one side leaves on the other after half the round
// trip, through a bottleneck of the given rate, and a given share of the IP frames is dropped.
//
//   link_relay IF_A IF_B --rtt-ms 50 [--loss-percent 1] [--rate-mbit 20] [--seed 1]
//   link_relay --offloads-off IF...   (segmentation and checksum offloads off, so that frames are
//                                      whole packets of at most the MTU with their checksums written)
//
// It runs until SIGTERM or SIGINT, then prints per direction the frames and bytes relayed, the frames
// dropped on purpose and by the queue, and the TCP connections opened (SYN without ACK).
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int offloadsOff(int count, char** names)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    // GRO, GSO and TSO give frames past the MTU; without checksum offload the checksums are whole.
    const std::uint32_t commands[] = {ETHTOOL_SGRO, ETHTOOL_SGSO,    ETHTOOL_STSO,
                                      ETHTOOL_SSG,  ETHTOOL_STXCSUM, ETHTOOL_SRXCSUM};
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        for (const std::uint32_t command : commands) {
            ethtool_value value{command, 0};
            ifreq ifr{};
            std::strncpy(ifr.ifr_name, names[i], IFNAMSIZ - 1);
            ifr.ifr_data = reinterpret_cast<char*>(&value);
            if (ioctl(fd, SIOCETHTOOL, &ifr) != 0 && errno != EOPNOTSUPP) {
                std::fprintf(stderr, "%s: ethtool command %u: %s\n", names[i], command, std::strerror(errno));
                ++failed;
            }
        }
    }
    close(fd);
    return failed ? 1 : 0;
}

int openSide(const char* name)
{
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(ETH_P_ALL));
    if (fd < 0) {
        std::perror("packet socket");
        return -1;
    }
    const int index = int(if_nametoindex(name));
    if (index == 0) {
        std::fprintf(stderr, "%s: no such interface\n", name);
        return -1;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = index;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bind");
        return -1;
    }
    packet_mreq promiscuous{};
    promiscuous.mr_ifindex = index;
    promiscuous.mr_type = PACKET_MR_PROMISC;
    setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promiscuous, sizeof promiscuous);
    const int one = 1;
    setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
    const int buffer = 8 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer);
    return fd;
}

struct Frame
{
    std::int64_t due;
    std::vector<unsigned char> bytes;
};

struct Direction
{
    const char* name = "";
    int in = -1, out = -1;
    std::deque<Frame> queue;
    std::int64_t linkFree = 0; // when the bottleneck has sent what it holds
    std::size_t queuedBytes = 0;
    long frames = 0, bytes = 0, lost = 0, overflow = 0, syns = 0;
};

// Whether the frame is IPv4 (only those are dropped: ARP keeps the link alive) and opens a TCP
// connection.
void classify(const unsigned char* f, std::size_t n, bool& ip, bool& syn)
{
    ip = n >= 34 && f[12] == 0x08 && f[13] == 0x00;
    syn = false;
    if (ip && (f[23] == 6)) {
        const std::size_t ihl = std::size_t(f[14] & 0x0f) * 4;
        if (n >= 14 + ihl + 14) {
            const unsigned char flags = f[14 + ihl + 13];
            syn = (flags & 0x02) && !(flags & 0x10);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--offloads-off")
        return offloadsOff(argc - 2, argv + 2);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s IF_A IF_B --rtt-ms N [--loss-percent P] [--rate-mbit R] [--seed S]\n"
                     "       %s --offloads-off IF...\n",
                     argv[0], argv[0]);
        return 2;
    }
    double rttMs = 0, lossPercent = 0, rateMbit = 0;
    unsigned seed = 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (key == "--rtt-ms")
            rttMs = value;
        else if (key == "--loss-percent")
            lossPercent = value;
        else if (key == "--rate-mbit")
            rateMbit = value;
        else if (key == "--seed")
            seed = unsigned(value);
    }
    const std::int64_t delay = std::int64_t(rttMs * 1e6 / 2);
    const double nsPerByte = rateMbit > 0 ? 8e3 / rateMbit : 0;
    // A bottleneck holds about 100 ms of its rate (a home router's buffer), at least 64 KB.
    const std::size_t queueLimit =
        rateMbit > 0 ? std::max<std::size_t>(64 * 1024, std::size_t(rateMbit * 1e6 / 8 / 10)) : SIZE_MAX;

    Direction ab, ba;
    ab.name = "a->b";
    ba.name = "b->a";
    ab.in = ba.out = openSide(argv[1]);
    ab.out = ba.in = openSide(argv[2]);
    if (ab.in < 0 || ab.out < 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 100.0);
    std::vector<unsigned char> buffer(65536 + 64);
    std::fprintf(stderr, "link_relay: %s <-> %s, rtt %.1f ms, loss %.2f %%, rate %s\n", argv[1], argv[2],
                 rttMs, lossPercent,
                 rateMbit > 0 ? (std::to_string(rateMbit) + " Mbit").c_str() : "unlimited");

    Direction* directions[] = {&ab, &ba};
    while (!g_stop) {
        std::int64_t now = nowNs();
        std::int64_t next = -1;
        for (Direction* d : directions) {
            while (!d->queue.empty() && d->queue.front().due <= now) {
                Frame& f = d->queue.front();
                send(d->out, f.bytes.data(), f.bytes.size(), 0);
                d->queuedBytes -= f.bytes.size();
                d->queue.pop_front();
            }
            if (!d->queue.empty() && (next < 0 || d->queue.front().due < next))
                next = d->queue.front().due;
        }
        pollfd fds[2] = {{ab.in, POLLIN, 0}, {ba.in, POLLIN, 0}};
        timespec wait{};
        timespec* waitFor = nullptr;
        if (next >= 0) {
            const std::int64_t left = std::max<std::int64_t>(0, next - now);
            wait.tv_sec = left / 1000000000;
            wait.tv_nsec = left % 1000000000;
            waitFor = &wait;
        }
        const int ready = ppoll(fds, 2, waitFor, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::perror("ppoll");
            break;
        }
        now = nowNs();
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            Direction& d = *directions[i];
            for (;;) {
                sockaddr_ll from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n = recvfrom(d.in, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n <= 0)
                    break;
                if (from.sll_pkttype == PACKET_OUTGOING)
                    continue;
                bool ip = false, syn = false;
                classify(buffer.data(), std::size_t(n), ip, syn);
                if (ip && lossPercent > 0 && chance(random) < lossPercent) {
                    ++d.lost;
                    continue;
                }
                std::int64_t due = now + delay;
                if (nsPerByte > 0) {
                    if (d.queuedBytes + std::size_t(n) > queueLimit && ip) {
                        ++d.overflow;
                        continue;
                    }
                    // Frames leave the bottleneck one after the other at its rate (with the
                    // Ethernet preamble and gap), then travel for half the round trip.
                    const std::int64_t start = std::max(now, d.linkFree);
                    d.linkFree = start + std::int64_t(double(n + 24) * nsPerByte);
                    due = d.linkFree + delay;
                }
                if (syn)
                    ++d.syns;
                ++d.frames;
                d.bytes += long(n);
                d.queuedBytes += std::size_t(n);
                d.queue.push_back({due, std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
            }
        }
    }
    for (Direction* d : directions)
        std::printf("%s frames %ld bytes %ld lost %ld overflow %ld syn %ld\n", d->name, d->frames, d->bytes,
                    d->lost, d->overflow, d->syns);
    return 0;
}
