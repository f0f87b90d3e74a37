// Measures the headless server as 49 users see it: how long a relayed line takes
// beyond its half-second pause (and, beside it, this machine's own lateness
// waking from a wait and ngircd's fan-out of the same line), how fast requests
// are answered with and without a flooding connection, memory and processor
// use, and sign-on cycles per second.

#include "bench/bench_peer.h"
#include "bench/bench_wait.h"
#include "bench/irc_server.h"
#include "bench/web_bench_peer.h"
#include "protocol/wire.h"
#include "tests/support/server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPeers = 49;
constexpr qint64 kPauseNs = 500'000'000;

using Peers = std::vector<std::unique_ptr<BenchPeer>>;
using WebPeers = std::vector<std::unique_ptr<WebBenchPeer>>;

QByteArray nicknameOf(int peer) {
    return "Bn" + QByteArray::number(peer).rightJustified(2, '0');
}

QByteArray roomOf(int peer) {
    return "Room " + QByteArray::number(peer % 3);
}

QByteArray roomLine(int peer, int mark) {
    return "<CURROOM:" + roomOf(peer) + "><" + nicknameOf(peer) + "> m" + QByteArray::number(mark) +
           "x  <END>";
}

struct Spread {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
};

std::optional<Spread> spreadOf(std::vector<double> samples) {
    if (samples.empty()) {
        return std::nullopt;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) {
        return samples[std::min(
            samples.size() - 1,
            static_cast<std::size_t>(share * static_cast<double>(samples.size())))];
    };
    return Spread{at(0.5), at(0.95), samples.back()};
}

// Prints the spread of samples in milliseconds; returns it.
std::optional<Spread> printFigures(const char* what, const std::vector<double>& milliseconds) {
    const auto spread = spreadOf(milliseconds);
    if (!spread) {
        std::printf("%-52s no samples\n", what);
        return spread;
    }
    std::printf("%-52s p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms  (%zu samples)\n", what,
                spread->p50, spread->p95, spread->max, milliseconds.size());
    return spread;
}

// How late this machine wakes a program from a bare epoll_wait of half a
// second: the floor under any server's timer.
std::vector<double> epollOvershoot(int samples) {
    std::vector<double> late;
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    QElapsedTimer clock;
    for (int i = 0; i < samples && epoll >= 0; ++i) {
        epoll_event event{};
        clock.start();
        ::epoll_wait(epoll, &event, 1, 500);
        late.push_back(static_cast<double>(clock.nsecsElapsed() - kPauseNs) / 1e6);
    }
    if (epoll >= 0) {
        ::close(epoll);
    }
    return late;
}

// Signs every peer on and moves it out of the Lobby, whose list holds only so many.
bool signOnAll(Peers& peers, quint16 port, const QElapsedTimer& clock, bool tls = false) {
    for (int i = 1; i <= kPeers; ++i) {
        auto peer = std::make_unique<BenchPeer>(port, clock, tls);
        if (!peer->waitConnected()) {
            return false;
        }
        peer->send("<LOGIN> " + nicknameOf(i) + "(1 )");
        if (!waitUntil([&] { return peer->received().contains("=" + nicknameOf(i) + "(1 );"); })) {
            return false;
        }
        peer->send("<NEWROOM:" + roomOf(i) + ">" + nicknameOf(i) + "(1 )");
        if (!waitUntil(
                [&] { return peer->received().contains("<CURROOM:" + roomOf(i) + "><ADDN>"); })) {
            return false;
        }
        peers.push_back(std::move(peer));
    }
    return true;
}

// Whether peer (numbered from 1) hears a line that sender says in its room.
bool inRoomOf(int sender, int peer) {
    return peer != sender && roomOf(peer) == roomOf(sender);
}

// A page saying the numbered mark in its room.
QByteArray pageLine(int mark) {
    return R"({"type":"say","text":"m)" + QByteArray::number(mark) + R"(x"})";
}

// Signs every page on and moves it into its room, as signOnAll does for clients.
bool signOnAllWeb(WebPeers& peers, quint16 port, const QElapsedTimer& clock) {
    for (int i = 1; i <= kPeers; ++i) {
        auto peer = std::make_unique<WebBenchPeer>(port, clock);
        if (!peer->waitOpen()) {
            return false;
        }
        const QByteArray nickname = "Bw" + QByteArray::number(i).rightJustified(2, '0');
        peer->send(R"({"type":"signOn","nickname":")" + nickname + R"(","character":1})");
        if (!waitUntil([&] { return peer->received().contains("\"" + nickname + "\""); })) {
            return false;
        }
        peer->send(R"({"type":"enter","room":")" + roomOf(i) + R"("})");
        if (!waitUntil([&] {
                return peer->received().contains(R"("room":")" + roomOf(i) +
                                                 R"(","type":"people")");
            })) {
            return false;
        }
        peers.push_back(std::move(peer));
    }
    return true;
}

// Lines from sender, each after the sender's own pause, and when every peer
// that hears it (by default those in the sender's room) got them: the time
// beyond the half-second pause, or the whole time.
template <typename PeerList>
std::vector<double> relayTimes(PeerList& peers, int sender, int lines, int& mark, bool beyondPause,
                               const QElapsedTimer& clock,
                               const std::function<QByteArray(int)>& lineOf = {},
                               const std::function<bool(int)>& hears = {}) {
    const auto listens = [&](std::size_t index) {
        const int peer = static_cast<int>(index) + 1;
        return hears ? hears(peer) : inRoomOf(sender, peer);
    };
    std::vector<double> samples;
    for (int line = 0; line < lines; ++line) {
        const int id = ++mark;
        const qint64 sent = clock.nsecsElapsed();
        peers[static_cast<std::size_t>(sender - 1)]->send(lineOf ? lineOf(id)
                                                                 : roomLine(sender, id));
        waitUntil([&] {
            for (std::size_t i = 0; i < peers.size(); ++i) {
                if (listens(i) && peers[i]->arrivalOf(id) < 0) {
                    return false;
                }
            }
            return true;
        });
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const qint64 arrived = peers[i]->arrivalOf(id);
            if (listens(i) && arrived >= 0) {
                samples.push_back(
                    static_cast<double>(arrived - sent - (beyondPause ? kPauseNs : 0)) / 1e6);
            }
        }
        pause(520);
    }
    return samples;
}

// Online queries from asker, one at a time and no faster than the server answers
// one connection's requests: how long each answer takes.
std::vector<double> requestTimes(BenchPeer& asker, int askerNumber, int count, int& mark,
                                 const QElapsedTimer& clock) {
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const QByteArray asked = "m" + QByteArray::number(++mark) + "x";
        const QByteArray answer = "<ONLINE?" + asked + ">" + nicknameOf(askerNumber) + "<NO>";
        const qint64 sent = clock.nsecsElapsed();
        asker.send("<ONLINE?" + asked + ">" + nicknameOf(askerNumber));
        if (waitUntil([&] { return asker.received().contains(answer); })) {
            samples.push_back(static_cast<double>(clock.nsecsElapsed() - sent) / 1e6);
        }
        pause(550);
    }
    return samples;
}

// How late the relay timer fires: one user says lines that one other hears
// first, on a plain blocking socket read by a thread of its own, so that no
// fan-out and not the benchmark's own event loop stand between the server's
// first write and the moment noted (two hops over loopback remain in it).
std::vector<double> timerLateness(quint16 port, int lines, int& mark, const QElapsedTimer& clock) {
    std::vector<double> samples;
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (probe < 0 || ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return samples;
    }
    const std::string login = tessel::protocol::encodeWire("<LOGIN> Bprobe(1 )");
    ::send(probe, login.data(), login.size(), MSG_NOSIGNAL);
    std::mutex guard;
    std::map<int, qint64> arrivals;
    std::thread reader([&] {
        static const QRegularExpression kMark(QStringLiteral("m(\\d+)x"));
        char bytes[4096];
        for (;;) {
            const ssize_t got = ::recv(probe, bytes, sizeof bytes, 0);
            const qint64 now = clock.nsecsElapsed();
            if (got <= 0) {
                return;
            }
            const std::string text = tessel::protocol::decodeWire(
                std::string_view(bytes, static_cast<std::size_t>(got)));
            auto marks = kMark.globalMatch(
                QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
            const std::lock_guard lock(guard);
            while (marks.hasNext()) {
                arrivals.emplace(marks.next().captured(1).toInt(), now);
            }
        }
    });
    pause(300);
    BenchPeer sender(port, clock);
    if (sender.waitConnected()) {
        sender.send("<LOGIN> Bsender(1 )");
        waitUntil([&] { return sender.received().contains("=Bsender(1 );"); });
        pause(300);
        for (int line = 0; line < lines; ++line) {
            const int id = ++mark;
            const qint64 sent = clock.nsecsElapsed();
            sender.send("<CURROOM:The Lobby><Bsender> m" + QByteArray::number(id) + "x  <END>");
            const auto arrivedAt = [&]() -> qint64 {
                const std::lock_guard lock(guard);
                const auto found = arrivals.find(id);
                return found == arrivals.end() ? -1 : found->second;
            };
            if (waitUntil([&] { return arrivedAt() >= 0; }, 3000)) {
                samples.push_back(static_cast<double>(arrivedAt() - sent - kPauseNs) / 1e6);
            }
            pause(520);
        }
        sender.close();
    }
    ::shutdown(probe, SHUT_RDWR);
    reader.join();
    ::close(probe);
    return samples;
}

// The same fan-out on ngircd: 49 IRC users in one channel, one of them saying
// the lines; how long after it was sent each line reached each other user.
std::optional<std::vector<double>> ircFanOut(const QString& program, int lines, int& mark,
                                             const QElapsedTimer& clock) {
    IrcServer irc;
    if (!irc.start(program)) {
        return std::nullopt;
    }
    Peers peers;
    for (int i = 1; i <= kPeers; ++i) {
        auto peer = std::make_unique<BenchPeer>(irc.port(), clock);
        if (!peer->waitConnected() || !ircSignOn(*peer, nicknameOf(i))) {
            return std::nullopt;
        }
        peers.push_back(std::move(peer));
    }
    pause(500);
    // Everyone is in the one channel; an IRC server sends nothing back to the one who spoke.
    return relayTimes(peers, 1, lines, mark, false, clock, ircLine,
                      [](int peer) { return peer != 1; });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        "Measures the headless server with 49 clients on loopback and prints the figures.");
    options.addHelpOption();
    options.addOption(
        {"cycles", "Connect/sign-on/leave cycles to run (default 2000).", "N", "2000"});
    options.addOption({"server", "The server program to measure (default tesselserverd).", "path",
                       TESSELSERVERD_PATH});
    options.addOption(
        {"ngircd", "The IRC server to compare with (default: ngircd on the path).", "path"});
    options.process(app);
    const int cycles = options.value("cycles").toInt();

    ServerProcess server(options.value("server"));
    const quint16 port = server.start();
    if (port == 0) {
        std::fprintf(stderr, "tessel_relay_bench: the server did not start\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();

    // A first sign-on loads what every later one shares (the look-alike tables,
    // for one), which is no cost of a connection.
    {
        BenchPeer first(port, clock);
        first.waitConnected();
        first.send("<LOGIN> Bfirst(1 )");
        waitUntil([&] { return first.received().contains("=Bfirst(1 );"); });
        first.close();
    }
    pause(1000);
    const double idleCpuBefore = server.cpuSeconds();
    pause(2000);
    const qint64 idleKb = server.residentKb();
    std::printf("%-52s %7ld KB\n", "resident memory, idle after a first sign-on",
                static_cast<long>(idleKb));
    std::printf("%-52s %7.2f %%\n", "processor use, idle (2 s)",
                (server.cpuSeconds() - idleCpuBefore) / 2.0 * 100.0);

    int mark = 0;
    // Before anyone else signs on: the probe then holds the first slot, which
    // the relay writes to first.
    printFigures("relay timer late (due moment to first byte read)",
                 timerLateness(port, 20, mark, clock));
    pause(500);

    Peers peers;
    if (!signOnAll(peers, port, clock)) {
        std::fprintf(stderr, "tessel_relay_bench: could not sign on %d clients\n", kPeers);
        return 1;
    }
    pause(500);
    const qint64 plainKb = server.residentKb();
    std::printf("%-52s %7ld KB\n", "resident memory, 49 clients signed on",
                static_cast<long>(plainKb));
    std::printf("%-52s %7.1f KB\n", "  per plain connection",
                static_cast<double>(plainKb - idleKb) / kPeers);

    // A room holds a third of them, and its lines are its own.
    const auto ours = printFigures("fan-out to the 16 others in the room, beyond the pause",
                                   relayTimes(peers, 1, 20, mark, true, clock));
    const auto overshoot =
        printFigures("this machine: epoll_wait of 500 ms, late by", epollOvershoot(20));
    const QString ircProgram = IrcServer::find(options.value("ngircd"));
    if (ircProgram.isEmpty()) {
        std::printf("%-52s not installed; apt-get install ngircd to compare\n", "ngircd");
    } else if (const auto irc = ircFanOut(ircProgram, 20, mark, clock)) {
        const auto theirs = printFigures("ngircd: fan-out to 48 receivers, unpaced", *irc);
        if (ours && theirs && overshoot) {
            const double floor = theirs->p95 + overshoot->p95;
            std::printf("%-52s p95 %7.2f ms against %.2f ms (ngircd + wake-up): %s\n",
                        "relay overhead", ours->p95, floor,
                        ours->p95 <= floor ? "within" : "above");
        }
    } else {
        std::fprintf(stderr, "tessel_relay_bench: ngircd did not start\n");
    }
    printFigures("request answered, no flood", requestTimes(*peers[1], 2, 15, mark, clock));

    // One connection asks to change rooms as fast as it can (until the server
    // gives up on it): the others' requests must not wait for it.
    QTimer requestFlood;
    int floodRoom = 0;
    QObject::connect(&requestFlood, &QTimer::timeout, [&] {
        peers[5]->send("<NEWROOM:Flood" + QByteArray::number(++floodRoom % 50) + ">" +
                       nicknameOf(6) + "(1 )");
    });
    requestFlood.start(1);
    pause(500);
    printFigures("request answered, one connection asking flat out",
                 requestTimes(*peers[1], 2, 15, mark, clock));
    requestFlood.stop();

    // One connection sends as fast as it can for the rest of the measurements.
    QTimer flood;
    int floodMark = 1'000'000;
    QObject::connect(&flood, &QTimer::timeout, [&] { peers[2]->send(roomLine(3, ++floodMark)); });
    flood.start(2);
    pause(1000);
    printFigures("request answered, one connection flooding",
                 requestTimes(*peers[1], 2, 15, mark, clock));
    printFigures("other user's line, arrival to delivery, under flood",
                 relayTimes(peers, 4, 10, mark, false, clock));
    flood.stop();
    pause(6000);

    for (auto& peer : peers) {
        peer->close();
    }
    peers.clear();
    pause(1000);
    const qint64 before = server.residentKb();
    const qint64 started = clock.nsecsElapsed();
    int done = 0;
    for (; done < cycles; ++done) {
        BenchPeer peer(port, clock);
        if (!peer.waitConnected()) {
            break;
        }
        peer.send("<LOGIN> Cycler(2 )");
        if (!waitUntil([&] { return peer.received().contains("U1=Cycler(2 )"); })) {
            break;
        }
        peer.send("<EXIT> Cycler(2 )");
        peer.close();
        waitUntil([&] { return peer.socket().state() == QAbstractSocket::UnconnectedState; });
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed() - started) / 1e9;
    pause(500);
    std::printf("%-52s %7.1f /s  (%d cycles)\n", "connect, sign on and leave", done / seconds,
                done);
    std::printf("%-52s %7ld KB -> %ld KB\n", "resident memory over those cycles",
                static_cast<long>(before), static_cast<long>(server.residentKb()));

    // The same chat over TLS: the fan-out, and what each encrypted connection costs.
    if (server.tlsPort() == 0) {
        std::printf("%-52s\n", "TLS: the server has no TLS port");
        return done == cycles ? 0 : 1;
    }
    pause(1000);
    const qint64 beforeTlsKb = server.residentKb();
    Peers tlsPeers;
    if (!signOnAll(tlsPeers, server.tlsPort(), clock, true)) {
        std::fprintf(stderr, "tessel_relay_bench: could not sign on %d TLS clients\n", kPeers);
        return 1;
    }
    pause(500);
    const qint64 tlsKb = server.residentKb();
    std::printf("%-52s %7ld KB\n", "resident memory, 49 TLS clients signed on",
                static_cast<long>(tlsKb));
    std::printf("%-52s %7.1f KB\n", "  per TLS connection",
                static_cast<double>(tlsKb - beforeTlsKb) / kPeers);
    printFigures("fan-out to the 16 others in the room over TLS",
                 relayTimes(tlsPeers, 1, 20, mark, true, clock));
    for (auto& peer : tlsPeers) {
        peer->close();
    }
    tlsPeers.clear();

    // The same chat from pages, through the web door.
    if (server.webPort() == 0) {
        std::printf("%-52s\n", "web: the server has no web door");
        return done == cycles ? 0 : 1;
    }
    pause(2000);
    const qint64 beforeWebKb = server.privateKb();
    WebPeers webPeers;
    if (!signOnAllWeb(webPeers, server.webPort(), clock)) {
        std::fprintf(stderr, "tessel_relay_bench: could not sign on %d pages\n", kPeers);
        return 1;
    }
    pause(500);
    std::printf("%-52s %7.1f KB\n", "  private memory per page signed on",
                static_cast<double>(server.privateKb() - beforeWebKb) / kPeers);
    const auto web = printFigures(
        "fan-out to the 16 others in the room, pages",
        relayTimes(webPeers, 1, 20, mark, true, clock, [](int id) { return pageLine(id); }));
    if (ours && web) {
        std::printf("%-52s %7.2f x\n", "  page fan-out p95 against plain", web->p95 / ours->p95);
    }
    return done == cycles ? 0 : 1;
}
