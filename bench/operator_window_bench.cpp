// Measures the operator window's processor use as chat goes by: the windowed
// server (offscreen without a display) with its chat viewer filled to the brim,
// then 30 users each sending two lines a second.

#include "bench/bench_peer.h"
#include "bench/bench_wait.h"
#include "tests/support/server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Peers = std::vector<std::unique_ptr<BenchPeer>>;

QByteArray nicknameOf(int peer) {
    return "Ow" + QByteArray::number(peer).rightJustified(2, '0');
}

// Signs count peers on, each in a room of three, so no member list grows long.
bool signOn(Peers& peers, int count, quint16 port, const QElapsedTimer& clock) {
    for (int i = 1; i <= count; ++i) {
        auto peer = std::make_unique<BenchPeer>(port, clock);
        if (!peer->waitConnected()) {
            return false;
        }
        peer->send("<LOGIN> " + nicknameOf(i) + "(1 )");
        const QByteArray room = "Room " + QByteArray::number(i % 17);
        if (!waitUntil([&] { return peer->received().contains(nicknameOf(i) + "(1 );"); })) {
            return false;
        }
        peer->send("<NEWROOM:" + room + ">" + nicknameOf(i) + "(1 )");
        peers.push_back(std::move(peer));
    }
    return true;
}

// Every peer says a line every interval, each on its own timer.
std::vector<std::unique_ptr<QTimer>> talk(Peers& peers, int count, int interval, int& lines) {
    std::vector<std::unique_ptr<QTimer>> timers;
    for (int i = 0; i < count; ++i) {
        auto timer = std::make_unique<QTimer>();
        const int number = i + 1;
        BenchPeer* peer = peers[static_cast<std::size_t>(i)].get();
        QObject::connect(timer.get(), &QTimer::timeout, [peer, number, &lines] {
            peer->send("<CURROOM:Room " + QByteArray::number(number % 17) + "><" +
                       nicknameOf(number) + "> line " + QByteArray::number(++lines) + "  <END>");
        });
        timer->start(interval + i % 7);
        timers.push_back(std::move(timer));
    }
    return timers;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        "Measures the operator window's processor use with a full chat viewer.");
    options.addHelpOption();
    options.addOption({"server", "The windowed server program (default tesselserver).", "path",
                       TESSELSERVER_PATH});
    options.addOption({"fill", "Lines to relay before measuring (default 5200).", "N", "5200"});
    options.process(app);

    ServerProcess server(options.value("server"));
    const quint16 port = freePort();
    if (!server.startWindow(port)) {
        std::fprintf(stderr, "tessel_operator_window_bench: the server did not start\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    Peers peers;
    if (!signOn(peers, 49, port, clock)) {
        std::fprintf(stderr, "tessel_operator_window_bench: could not sign on 49 clients\n");
        return 1;
    }

    // Everybody talks until the chat viewer is full.
    int lines = 0;
    const int fill = options.value("fill").toInt();
    {
        const auto timers = talk(peers, 49, 505, lines);
        waitUntil([&] { return lines >= fill; }, 600000);
    }
    pause(2000);
    std::printf("%-52s %7d\n", "lines relayed before measuring", lines);

    // Then 30 users at two lines a second each.
    const auto timers = talk(peers, 30, 505, lines);
    pause(3000);
    const int before = lines;
    const double cpuBefore = server.cpuSeconds();
    pause(20000);
    const double used = server.cpuSeconds() - cpuBefore;
    std::printf("%-52s %7.1f lines/s\n", "chat while measuring", (lines - before) / 20.0);
    std::printf("%-52s %7.1f %%\n", "operator window processor use (20 s)", used / 20.0 * 100.0);
    std::printf("%-52s %7ld KB\n", "operator window resident memory",
                static_cast<long>(server.residentKb()));
    return 0;
}
