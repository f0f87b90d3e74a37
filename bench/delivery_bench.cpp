// Measures the work the headless server does per delivered line: 30 users in one
// room, each sending a line every 0.55 s (the most the relay pause lets through),
// for a while; then the server's processor time per line delivered to another
// user, and its memory per signed-on connection. When ngircd is installed the
// same load runs against it, 30 IRC users in one channel, for a figure beside ours.

#include "bench/bench_peer.h"
#include "bench/bench_wait.h"
#include "tests/support/server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int kSendEveryMs = 550;

struct Load {
    int clients = 30;
    int seconds = 40;
};

// One chat system under the load: how its peers sign on and say a line.
struct System {
    const char* name;
    qint64 pid = 0;
    std::function<bool(BenchPeer&, int number)> signOn;
    std::function<QByteArray(int number, int mark)> line;
};

struct Figures {
    double cpuSeconds = 0;
    long deliveries = 0;
    double kbPerConnection = 0;
};

QByteArray nicknameOf(int number) {
    return "Bn" + QByteArray::number(number).rightJustified(2, '0');
}

// A user of the load: its connection and its talking live in a thread of its own.
struct User {
    User() {
        thread.start();
        home.moveToThread(&thread);
    }
    ~User() {
        thread.quit();
        thread.wait();
    }
    // Runs work in the user's thread and waits for it.
    void run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&home, work, Qt::BlockingQueuedConnection);
    }

    QThread thread;
    QObject home;
    std::unique_ptr<BenchPeer> peer;
    std::unique_ptr<QTimer> talker;
    std::set<int> said;
};

// Signs the clients on, lets each say a line every 0.55 s (spread evenly over the
// period), and counts the lines that reached another user.
std::optional<Figures> runLoad(const System& system, quint16 port, const Load& load,
                               const QElapsedTimer& clock) {
    // A first sign-on loads what every later one shares (the look-alike tables,
    // for one), which is no cost of a connection.
    {
        BenchPeer first(port, clock);
        if (!first.waitConnected() || !system.signOn(first, load.clients + 1)) {
            std::fprintf(stderr, "%s: the first client could not sign on\n", system.name);
            return std::nullopt;
        }
        first.close();
        pause(1000);
    }
    const qint64 idleKb = residentKbOf(system.pid);
    // Each user has a thread of its own, as users have their own machines: a line
    // reaching a user wakes that user up, as it would on a real network.
    std::vector<std::unique_ptr<User>> users;
    for (int number = 1; number <= load.clients; ++number) {
        auto user = std::make_unique<User>();
        bool signedOn = false;
        user->run([&] {
            user->peer = std::make_unique<BenchPeer>(port, clock);
            signedOn = user->peer->waitConnected() && system.signOn(*user->peer, number);
        });
        if (!signedOn) {
            std::fprintf(stderr, "%s: client %d could not sign on\n", system.name, number);
            return std::nullopt;
        }
        users.push_back(std::move(user));
    }
    pause(1000);
    Figures figures;
    figures.kbPerConnection = static_cast<double>(residentKbOf(system.pid) - idleKb) / load.clients;

    std::atomic<int> mark = 0;
    const double cpuBefore = cpuSecondsOf(system.pid);
    for (std::size_t i = 0; i < users.size(); ++i) {
        User& user = *users[i];
        user.run([&, i] {
            user.talker = std::make_unique<QTimer>();
            user.talker->setInterval(kSendEveryMs);
            user.talker->setTimerType(Qt::PreciseTimer);
            QObject::connect(user.talker.get(), &QTimer::timeout, [&, i] {
                const int said = ++mark;
                user.said.insert(said);
                user.peer->send(system.line(static_cast<int>(i) + 1, said));
            });
            QTimer::singleShot(static_cast<int>(i) * kSendEveryMs / load.clients, user.talker.get(),
                               [t = user.talker.get()] { t->start(); });
        });
    }
    pause(load.seconds * 1000);
    for (auto& user : users) {
        user->run([&user] { user->talker.reset(); });
    }
    // The last lines' pause and delivery.
    pause(1500);
    figures.cpuSeconds = cpuSecondsOf(system.pid) - cpuBefore;
    for (auto& user : users) {
        user->run([&] {
            for (const auto& [arrived, at] : user->peer->arrivals()) {
                if (user->said.count(arrived) == 0) {
                    ++figures.deliveries;
                }
            }
            user->peer.reset();
        });
    }
    return figures;
}

void printFigures(const char* name, const Figures& figures) {
    std::printf("%-12s %9ld deliveries  %7.2f s processor  %6.2f us per delivery  %6.1f KB per "
                "connection\n",
                name, figures.deliveries, figures.cpuSeconds,
                figures.deliveries == 0 ? 0.0 : figures.cpuSeconds * 1e6 / figures.deliveries,
                figures.kbPerConnection);
}

System tesselSystem(qint64 pid) {
    return {"tesselserverd", pid,
            [](BenchPeer& peer, int number) {
                peer.send("<LOGIN> " + nicknameOf(number) + "(1 )");
                return waitUntil(
                    [&] { return peer.received().contains("=" + nicknameOf(number) + "(1 );"); });
            },
            [](int number, int mark) {
                return "<CURROOM:The Lobby><" + nicknameOf(number) + "> m" +
                       QByteArray::number(mark) + "x  <END>";
            }};
}

System ircSystem(qint64 pid) {
    return {"ngircd", pid,
            [](BenchPeer& peer, int number) {
                peer.setRaw(true);
                const QByteArray nickname = nicknameOf(number);
                peer.send("NICK " + nickname + "\r\nUSER " + nickname + " 0 * :bench\r\n");
                if (!waitUntil([&] { return peer.received().contains(" 001 " + nickname); })) {
                    return false;
                }
                peer.send("JOIN #bench\r\n");
                return waitUntil([&] { return peer.received().contains(" 366 " + nickname); });
            },
            [](int, int mark) {
                return "PRIVMSG #bench :m" + QByteArray::number(mark) + "x\r\n";
            }};
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// ngircd on a free loopback port with flood penalties off; nothing when it does not start.
bool startIrcServer(QProcess& process, const QString& program, const QTemporaryDir& folder,
                    quint16 port) {
    QFile config(folder.filePath(QStringLiteral("ngircd.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        return false;
    }
    config.write("[Global]\nName = bench.invalid\nInfo = bench\nListen = 127.0.0.1\nPorts = " +
                 QByteArray::number(port) +
                 "\nPidFile = " + folder.filePath(QStringLiteral("ngircd.pid")).toUtf8() +
                 "\nMotdPhrase = bench\n[Limits]\nMaxConnectionsIP = 0\nMaxPenaltyTime = 0\n"
                 "MaxJoins = 0\n[Options]\nDNS = no\nIdent = no\nPAM = no\n");
    config.close();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {"--nodaemon", "--config", config.fileName()});
    if (!process.waitForStarted(3000)) {
        return false;
    }
    return waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        },
        5000);
}

// One round of the load against tesselserverd, in a server of its own.
std::optional<Figures> measureOurs(const QString& program, const Load& load,
                                   const QElapsedTimer& clock) {
    ServerProcess server(program);
    const quint16 port = server.start();
    if (port == 0) {
        std::fprintf(stderr, "tessel_delivery_bench: the server did not start\n");
        return std::nullopt;
    }
    pause(1000);
    return runLoad(tesselSystem(server.processId()), port, load, clock);
}

// One round of the same load against ngircd, in a server of its own.
std::optional<Figures> measureIrc(const QString& program, const Load& load,
                                  const QElapsedTimer& clock) {
    QTemporaryDir folder;
    QProcess irc;
    const quint16 port = freePort();
    if (!startIrcServer(irc, program, folder, port)) {
        std::fprintf(stderr, "tessel_delivery_bench: ngircd did not start\n");
        return std::nullopt;
    }
    pause(1000);
    const auto figures = runLoad(ircSystem(irc.processId()), port, load, clock);
    irc.terminate();
    irc.waitForFinished(3000);
    return figures;
}

// The round whose processor time per delivery is the middle one.
Figures median(std::vector<Figures> rounds) {
    const auto perDelivery = [](const Figures& figures) {
        return figures.deliveries == 0 ? 0.0 : figures.cpuSeconds / figures.deliveries;
    };
    std::sort(rounds.begin(), rounds.end(),
              [&](const Figures& a, const Figures& b) { return perDelivery(a) < perDelivery(b); });
    return rounds[rounds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        "Measures processor time per delivered line and memory per connection of the headless "
        "server under 30 users talking in one room, and of ngircd under the same load when it "
        "is installed.");
    options.addHelpOption();
    options.addOption(
        {"seconds", "How long the users talk in each round (default 40).", "N", "40"});
    options.addOption({"clients", "How many users talk (default 30).", "N", "30"});
    options.addOption({"rounds",
                       "How many rounds, the two servers taking turns; with more than one the "
                       "middle round of each is printed too (default 1).",
                       "N", "1"});
    options.addOption({"server", "The server program to measure (default tesselserverd).", "path",
                       TESSELSERVERD_PATH});
    options.addOption(
        {"ngircd", "The IRC server to compare with (default: ngircd on the path).", "path"});
    options.process(app);
    const Load load{options.value("clients").toInt(), options.value("seconds").toInt()};
    const int rounds = std::max(1, options.value("rounds").toInt());
    std::printf("%d users in one room, a line each every %d ms, for %d s\n", load.clients,
                kSendEveryMs, load.seconds);
    QElapsedTimer clock;
    clock.start();

    QString ircProgram = options.value("ngircd");
    if (ircProgram.isEmpty()) {
        ircProgram = QStandardPaths::findExecutable(
            QStringLiteral("ngircd"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    }
    // The servers take turns, so a machine that grows busier or quieter during
    // the run weighs on both alike.
    std::vector<Figures> ours;
    std::vector<Figures> theirs;
    for (int round = 0; round < rounds; ++round) {
        const auto figures = measureOurs(options.value("server"), load, clock);
        if (!figures) {
            return 1;
        }
        printFigures("tesselserverd", *figures);
        ours.push_back(*figures);
        if (ircProgram.isEmpty()) {
            continue;
        }
        const auto irc = measureIrc(ircProgram, load, clock);
        if (!irc) {
            return 1;
        }
        printFigures("ngircd", *irc);
        theirs.push_back(*irc);
    }
    if (ircProgram.isEmpty()) {
        std::printf("%-12s not installed; apt-get install ngircd to compare\n", "ngircd");
    }
    if (rounds > 1) {
        std::printf("middle round of %d:\n", rounds);
        printFigures("tesselserverd", median(ours));
        if (!theirs.empty()) {
            printFigures("ngircd", median(theirs));
        }
    }
    return 0;
}
