// Measures the work the headless server does per delivered line: 30 users in one
// room, each saying a line every 0.55 s (the most the relay pause lets through),
// either each at a moment of their own (spread) or all in the same instant
// (burst), over plain connections and over TLS; then the server's processor time
// per line delivered to another user, and its private memory idle and per
// signed-on connection. When ngircd is installed the same loads run against it,
// 30 IRC users in one channel, for figures beside ours.

#include "bench/bench_peer.h"
#include "bench/bench_wait.h"
#include "bench/irc_server.h"
#include "tests/support/server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

enum class Pattern { Spread, Burst };

struct Load {
    int clients = 30;
    int seconds = 40;
    Pattern pattern = Pattern::Spread;
    bool tls = false;
};

// One chat system under the load: where it listens, how its peers sign on and
// say a line.
struct System {
    const char* name;
    qint64 pid = 0;
    quint16 port = 0;
    quint16 tlsPort = 0;
    std::function<bool(BenchPeer&, int number)> signOn;
    std::function<QByteArray(int number, int mark)> line;
};

struct Figures {
    double cpuSeconds = 0;
    long deliveries = 0;
    double idleKb = 0;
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

// Lets every user say a line every 0.55 s: spread evenly over the period, each
// on a timer of its own; or all at once, told by one timer here.
void startTalking(std::vector<std::unique_ptr<User>>& users, const System& system, const Load& load,
                  std::atomic<int>& mark, QTimer& together) {
    const auto say = [&system, &mark](User& user, int number) {
        const int said = ++mark;
        user.said.insert(said);
        user.peer->send(system.line(number, said));
    };
    if (load.pattern == Pattern::Burst) {
        together.setInterval(kSendEveryMs);
        together.setTimerType(Qt::PreciseTimer);
        QObject::connect(&together, &QTimer::timeout, [&users, say] {
            for (std::size_t i = 0; i < users.size(); ++i) {
                User& user = *users[i];
                QMetaObject::invokeMethod(
                    &user.home, [&user, i, say] { say(user, static_cast<int>(i) + 1); },
                    Qt::QueuedConnection);
            }
        });
        together.start();
        return;
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
        User& user = *users[i];
        user.run([&user, i, say, &load] {
            user.talker = std::make_unique<QTimer>();
            user.talker->setInterval(kSendEveryMs);
            user.talker->setTimerType(Qt::PreciseTimer);
            QObject::connect(user.talker.get(), &QTimer::timeout,
                             [&user, i, say] { say(user, static_cast<int>(i) + 1); });
            QTimer::singleShot(static_cast<int>(i) * kSendEveryMs / load.clients, user.talker.get(),
                               [t = user.talker.get()] { t->start(); });
        });
    }
}

// Signs the clients on, lets them talk, and counts the lines that reached another user.
std::optional<Figures> runLoad(const System& system, const Load& load, const QElapsedTimer& clock) {
    const quint16 port = load.tls ? system.tlsPort : system.port;
    // A first sign-on loads what every later one shares (the look-alike tables,
    // for one), which is no cost of a connection.
    {
        BenchPeer first(port, clock, load.tls);
        if (!first.waitConnected() || !system.signOn(first, load.clients + 1)) {
            std::fprintf(stderr, "%s: the first client could not sign on\n", system.name);
            return std::nullopt;
        }
        first.close();
        pause(1000);
    }
    Figures figures;
    const qint64 idleKb = privateKbOf(system.pid);
    figures.idleKb = static_cast<double>(idleKb);
    // Each user has a thread of its own, as users have their own machines: a line
    // reaching a user wakes that user up, as it would on a real network.
    std::vector<std::unique_ptr<User>> users;
    for (int number = 1; number <= load.clients; ++number) {
        auto user = std::make_unique<User>();
        bool signedOn = false;
        user->run([&] {
            user->peer = std::make_unique<BenchPeer>(port, clock, load.tls);
            signedOn = user->peer->waitConnected() && system.signOn(*user->peer, number);
        });
        if (!signedOn) {
            std::fprintf(stderr, "%s: client %d could not sign on\n", system.name, number);
            return std::nullopt;
        }
        users.push_back(std::move(user));
    }
    pause(1000);
    figures.kbPerConnection = static_cast<double>(privateKbOf(system.pid) - idleKb) / load.clients;

    std::atomic<int> mark = 0;
    QTimer together;
    const double cpuBefore = cpuSecondsOf(system.pid);
    startTalking(users, system, load, mark, together);
    pause(load.seconds * 1000);
    together.stop();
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

const char* nameOf(const Load& load) {
    if (load.pattern == Pattern::Spread) {
        return load.tls ? "spread TLS" : "spread plain";
    }
    return load.tls ? "burst TLS" : "burst plain";
}

void printFigures(const Load& load, const char* name, const Figures& figures) {
    std::printf("%-13s %-13s %8ld deliveries %6.2f s processor %6.2f us per delivery  "
                "%6.0f KB idle %5.1f KB per connection\n",
                nameOf(load), name, figures.deliveries, figures.cpuSeconds,
                figures.deliveries == 0 ? 0.0 : figures.cpuSeconds * 1e6 / figures.deliveries,
                figures.idleKb, figures.kbPerConnection);
}

System tesselSystem(const ServerProcess& server, quint16 port) {
    return {"tesselserverd",
            server.processId(),
            port,
            server.tlsPort(),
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

System ircSystem(const IrcServer& irc) {
    return {"ngircd",
            irc.processId(),
            irc.port(),
            irc.tlsPort(),
            [](BenchPeer& peer, int number) { return ircSignOn(peer, nicknameOf(number)); },
            [](int, int mark) {
                return ircLine(mark);
            }};
}

// One round of the load against tesselserverd, in a server of its own.
std::optional<Figures> measureOurs(const QString& program, const Load& load,
                                   const QElapsedTimer& clock) {
    ServerProcess server(program);
    const quint16 port = server.start();
    if (port == 0 || server.tlsPort() == 0) {
        std::fprintf(stderr, "tessel_delivery_bench: the server did not start\n");
        return std::nullopt;
    }
    pause(1000);
    return runLoad(tesselSystem(server, port), load, clock);
}

// One round of the same load against ngircd, in a server of its own.
std::optional<Figures> measureIrc(const QString& program, const Load& load,
                                  const QElapsedTimer& clock) {
    IrcServer irc;
    if (!irc.start(program)) {
        std::fprintf(stderr, "tessel_delivery_bench: ngircd did not start\n");
        return std::nullopt;
    }
    pause(1000);
    return runLoad(ircSystem(irc), load, clock);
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
        "Measures processor time per delivered line and private memory of the headless server "
        "under 30 users talking in one room (spread and in bursts, plain and over TLS), and of "
        "ngircd under the same loads when it is installed.");
    options.addHelpOption();
    options.addOption(
        {"seconds", "How long the users talk in each round (default 40).", "N", "40"});
    options.addOption({"clients", "How many users talk (default 30).", "N", "30"});
    options.addOption({"rounds",
                       "How many rounds of each load, the two servers taking turns; with more "
                       "than one the middle round of each is printed too (default 1).",
                       "N", "1"});
    options.addOption(
        {"only", "Only one load: spread-plain, spread-tls, burst-plain, burst-tls.", "load"});
    options.addOption({"server", "The server program to measure (default tesselserverd).", "path",
                       TESSELSERVERD_PATH});
    options.addOption(
        {"ngircd", "The IRC server to compare with (default: ngircd on the path).", "path"});
    options.process(app);
    const int clients = options.value("clients").toInt();
    const int seconds = options.value("seconds").toInt();
    const int rounds = std::max(1, options.value("rounds").toInt());
    std::printf("%d users in one room, a line each every %d ms, for %d s\n", clients, kSendEveryMs,
                seconds);
    QElapsedTimer clock;
    clock.start();
    const QString ircProgram = IrcServer::find(options.value("ngircd"));

    std::vector<Load> loads;
    for (const Pattern pattern : {Pattern::Spread, Pattern::Burst}) {
        for (const bool tls : {false, true}) {
            const Load load{clients, seconds, pattern, tls};
            QString name = QString::fromLatin1(nameOf(load)).replace(' ', '-').toLower();
            if (!options.isSet("only") || options.value("only") == name) {
                loads.push_back(load);
            }
        }
    }
    for (const Load& load : loads) {
        // The servers take turns, so a machine that grows busier or quieter during
        // the run weighs on both alike.
        std::vector<Figures> ours;
        std::vector<Figures> theirs;
        for (int round = 0; round < rounds; ++round) {
            const auto figures = measureOurs(options.value("server"), load, clock);
            if (!figures) {
                return 1;
            }
            printFigures(load, "tesselserverd", *figures);
            ours.push_back(*figures);
            if (ircProgram.isEmpty()) {
                continue;
            }
            const auto irc = measureIrc(ircProgram, load, clock);
            if (!irc) {
                return 1;
            }
            printFigures(load, "ngircd", *irc);
            theirs.push_back(*irc);
        }
        if (rounds > 1) {
            std::printf("middle round of %d:\n", rounds);
            printFigures(load, "tesselserverd", median(ours));
            if (!theirs.empty()) {
                printFigures(load, "ngircd", median(theirs));
            }
        }
    }
    if (ircProgram.isEmpty()) {
        std::printf("ngircd not installed; apt-get install ngircd to compare\n");
    }
    return 0;
}
