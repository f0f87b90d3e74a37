// A real headless server against peers that misbehave. After each, the server
// still serves: two well-behaved users sign on, chat (every line arrives once),
// ask who is online and leave, the server goes idle and its memory settles.

#include "tests/support/raw_peer.h"
#include "tests/support/server_process.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Milliseconds that a wait for the server or a peer may take before the test gives up. It serves
// both as a deadline and as a QTRY timeout.
constexpr int kWait = 10000;

// How far the server's memory may stay above where it started. AddressSanitizer
// holds freed memory back on purpose to catch late uses, so it gets more room.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kMemoryToleranceKb = 16 * 1024;
// It also makes every call cost several times more.
constexpr double kMostProcessorShare = 0.9;
#else
// Allowed growth of resident memory in KB, between the reading taken before the misbehaviour and
// the one taken after every peer has left. Here 4 * 1024 KB is 4 MB.
constexpr qint64 kMemoryToleranceKb = 4 * 1024;
// Most processor seconds the server may spend per second of the TLS connection storm. With 0.5 and
// a 10 s storm, it must use under 5 s.
constexpr double kMostProcessorShare = 0.5;
#endif

using Peers = std::vector<std::unique_ptr<RawPeer>>;
using Hostility = std::function<void(quint16 port, Peers& peers)>;

// Opens a raw connection and waits for it. A failed connect only logs a warning and the peer is
// returned anyway, so the misbehaviour still goes ahead on that socket.
std::unique_ptr<RawPeer> connectedPeer(quint16 port) {
    auto peer = std::make_unique<RawPeer>(port);
    if (!peer->waitConnected()) {
        qWarning("could not connect");
    }
    return peer;
}

// Connects, sends a login line, then polls every 10 ms until the server's "=<nickname>(3 );" shows
// up or kWait passes. It never fails the test itself, so a sign-on that never comes shows up later
// as a missing chat line.
std::unique_ptr<RawPeer> signedOn(quint16 port, const QByteArray& nickname) {
    auto peer = connectedPeer(port);
    peer->send("<LOGIN> " + nickname + "(3 )");
    QDeadlineTimer deadline(kWait);
    while (!peer->received().contains("=" + nickname + "(3 );") && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    return peer;
}

// Frames one chat line for The Lobby as a client sends it: the room tag in front, two blanks and
// <END> behind. The checks below count these frames to see that each line arrives once.
QByteArray line(const QByteArray& nickname, const QByteArray& text) {
    return "<CURROOM:The Lobby><" + nickname + "> " + text + "  <END>";
}

} // namespace

// Lets QTest carry a std::function in a data column, so each row holds the misbehaviour to run.
Q_DECLARE_METATYPE(Hostility)

class HostilePeersTest : public QObject {
    Q_OBJECT

private slots:
    void theServerShrugsItOff_data();
    void theServerShrugsItOff();
    void silentTlsConnectionsLeaveRoomForOthers();
};

// Each row is a lambda that misbehaves against the given port. Any socket it pushes into peers
// stays open while the well-behaved users are checked afterwards.
void HostilePeersTest::theServerShrugsItOff_data() {
    QTest::addColumn<Hostility>("hostility");

    QTest::newRow("random bytes") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(connectedPeer(port));
        // The fixed seed gives the same 8192 bytes on each run, so a failing row can be repeated
        // exactly.
        std::mt19937 random(7);
        QByteArray bytes;
        for (int i = 0; i < 8192; ++i) {
            bytes.append(static_cast<char>(random() % 256));
        }
        peers.back()->sendRaw(bytes);
    });
    QTest::newRow("a 512-byte message") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        // Framing Mallory's text takes 36 bytes (20 before the nickname, 2 after it, 7 at the
        // end). So 472 x's make a 508-byte line, and left(512) keeps all of it.
        QByteArray text = line("Mallory", QByteArray(512 - 40, 'x'));
        peers.back()->send(text.left(512));
    });
    QTest::newRow("a 10 KB message") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        peers.back()->send(line("Mallory", QByteArray(10 * 1024, 'x')));
    });
    QTest::newRow("NUL and 0xFC bytes") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        // The explicit length 17 keeps the NUL inside the array, where a plain literal would end
        // at it. This second login comes on a connection that has already signed on.
        peers.back()->sendRaw(QByteArray("<LOGIN> \0Evil(3 )", 17));
        // Three 0xFC bytes and two NULs, sent with no framing at all.
        peers.back()->sendRaw(QByteArray("\xfc\xfc\xfc\0\0", 5));
        // Length 3 keeps the NUL between a and b inside the chat text.
        peers.back()->send(line("Mallory", QByteArray("a\0b", 3)));
    });
    QTest::newRow("a message split over two sends") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        const QByteArray text = line("Mallory", "split in two");
        // "<CURROOM:The Lobby><" is exactly 20 bytes, so the first send stops just before the
        // nickname. The 100 ms pause lets that part reach the server on its own, so the server
        // must hold an unfinished line until the rest comes.
        peers.back()->send(text.left(20));
        QTest::qWait(100);
        peers.back()->send(text.mid(20));
    });
    QTest::newRow("two messages in one send") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        // Both framed lines go in one write, so the server has to find two messages in one read.
        peers.back()->send(line("Mallory", "one") + line("Mallory", "two"));
    });
    QTest::newRow("half a message, then silence") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(connectedPeer(port));
        // A login cut off inside the nickname, with no end. The socket stays open in peers, so the
        // server holds the fragment for as long as the peer is there.
        peers.back()->send("<LOGIN> Mall");
    });
    QTest::newRow("100 connections beyond the slots") << Hostility([](quint16 port, Peers& peers) {
        // Opens 149 connections back to back, without waiting for any of them to connect or sign
        // on.
        for (int i = 0; i < 149; ++i) {
            peers.push_back(std::make_unique<RawPeer>(port));
        }
        // Gives the server a second to take or turn away the connections before all of them close
        // at once.
        QTest::qWait(1000);
        // They go again; the slots they held must come free.
        peers.clear();
    });
    // The peer is not put in peers, so it is destroyed when the lambda returns, right after the
    // abort.
    QTest::newRow("a reset mid-session") << Hostility([](quint16 port, Peers&) {
        auto peer = signedOn(port, "Mallory");
        peer->send(line("Mallory", "bye"));
        // abort() drops the connection at once, with no orderly close, just after a chat line was
        // queued.
        peer->socket().abort();
    });
    QTest::newRow("a peer that never reads") << Hostility([](quint16 port, Peers& peers) {
        auto stuck = std::make_unique<RawPeer>(port);
        // A 16-byte read buffer makes the test socket take almost nothing off the wire, so the
        // server's output to this peer piles up. A QVERIFY failing here ends the row from inside
        // the lambda.
        stuck->socket().setReadBufferSize(16);
        QVERIFY(stuck->waitConnected());
        stuck->send("<LOGIN> Stucky(3 )");
        peers.push_back(std::move(stuck));
    });
    QTest::newRow("a flood of lines") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        QByteArray flood;
        // Concatenates 500 framed lines, numbered 0 to 499, into a single send.
        for (int i = 0; i < 500; ++i) {
            flood += line("Mallory", "flood " + QByteArray::number(i));
        }
        peers.back()->send(flood);
    });
    QTest::newRow("a flood of requests") << Hostility([](quint16 port, Peers& peers) {
        peers.push_back(signedOn(port, "Mallory"));
        for (int i = 0; i < 500; ++i) {
            // 500 who-is-online questions about a name nobody uses. flush() hands each one to the
            // socket before the next is queued.
            peers.back()->send("<ONLINE?Nobody>Mallory");
            peers.back()->socket().flush();
        }
    });
}

void HostilePeersTest::theServerShrugsItOff() {
    // Each row gets a fresh server process, so no row inherits another row's connections or
    // memory.
    QFETCH(Hostility, hostility);
    ServerProcess server(serverProgram());
    const quint16 port = server.start();
    QVERIFY(port != 0);
    // Lets the server settle first, so its start-up allocations are part of the baseline rather
    // than counted as growth.
    QTest::qWait(300);
    const qint64 memoryBefore = server.residentKb();

    Peers peers;
    // Runs the row's misbehaviour. Sockets it left in peers stay open through the well-behaved
    // part below.
    hostility(port, peers);
    // Gives the server half a second to deal with the misbehaviour before checking that the
    // process is still alive.
    QTest::qWait(500);
    QVERIFY(server.isRunning());

    auto alpha = signedOn(port, "Alpha1");
    auto bravo = signedOn(port, "Bravo1");
    for (const char* text : {"first", "second", "third"}) {
        alpha->send(line("Alpha1", text));
    }
    // Waits for the last of the three lines. The loop after it then requires each framed line
    // exactly once, so a lost or duplicated line fails.
    QTRY_VERIFY_WITH_TIMEOUT(bravo->received().contains("<Alpha1> third"), kWait);
    for (const char* text : {"first", "second", "third"}) {
        QCOMPARE(bravo->received().count("<Alpha1> " + QByteArray(text) + "  <END>"), 1);
    }
    // The question spells the name in lower case, while the expected reply echoes the question
    // with <YES> added. So the lookup must ignore letter case.
    bravo->send("<ONLINE?alpha1>Bravo1");
    QTRY_VERIFY_WITH_TIMEOUT(bravo->received().contains("<ONLINE?alpha1>Bravo1<YES>"), kWait);
    bravo->send("<EXIT> Bravo1(3 )");
    // Alpha seeing Bravo's departure notice shows the exit was handled and passed on to the other
    // user.
    QTRY_VERIFY_WITH_TIMEOUT(alpha->received().contains("<vexhost> Bravo1 has disconnected."),
                             kWait);
    alpha->send("<EXIT> Alpha1(3 )");
    // Closes every socket the misbehaviour kept, then both users, so the readings below see a
    // server with nobody connected.
    peers.clear();
    alpha.reset();
    bravo.reset();

    // Idle again within a few seconds, and no memory held for what happened.
    QTest::qWait(1500);
    // After 1.5 s of quiet, the server may spend under 0.05 s of processor time in the next
    // second. Otherwise something kept it busy after everyone left.
    const double cpuBefore = server.cpuSeconds();
    QTest::qWait(1000);
    QVERIFY2(server.cpuSeconds() - cpuBefore < 0.05,
             "the server keeps working after the peers left");
    // Resident memory must end less than kMemoryToleranceKb above the baseline. For example, 20000
    // KB before allows up to 24095 KB after.
    QVERIFY2(
        server.residentKb() - memoryBefore < kMemoryToleranceKb,
        qPrintable(
            QString("memory grew from %1 KB to %2 KB").arg(memoryBefore).arg(server.residentKb())));
    // The server must still be running after all the checks.
    QVERIFY(server.isRunning());
}

namespace {

// The server's open descriptors, from /proc.
int openDescriptors(qint64 pid) {
    // Counts the entries in /proc/<pid>/fd, one for each descriptor the server has open. This
    // works only on Linux.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size());
}

} // namespace

// Floods the TLS port with connections that never speak, while the server is capped at 1024
// descriptors. A plain-port user must still sign on within 3 s, processor use must stay bounded,
// and descriptors must return to idle afterwards.
void HostilePeersTest::silentTlsConnectionsLeaveRoomForOthers() {
    // This test holds more connections than the usual 1,024 descriptors.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    // Raises this process's own soft limit to 8192, or to the hard limit if that is lower, because
    // the test itself may hold up to 4000 sockets.
    own.rlim_cur = std::min<rlim_t>(own.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &own);
    QTemporaryDir state;
    QProcess server;
    // The server may have no more than 1,024 descriptors, however high it asks.
    server.setChildProcessModifier([] {
        // The modifier runs in the child between fork and exec, so only the server gets the 1024
        // cap, not the test.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the server pick its ports. Both real ports are read back from its start-up
    // output.
    server.start(serverProgram(),
                 {"--headless", "--bind", "127.0.0.1", "--port", "0", "--no-announce",
                  "--state-directory", state.path(), "--control-socket", state.path() + "/c"});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    const QRegularExpression plain("listening on 127\\.0\\.0\\.1:(\\d+)");
    const QRegularExpression tls("listening for TLS on 127\\.0\\.0\\.1:(\\d+)");
    // Each poll appends newly printed output to out until that line appears. The listening lines
    // are then searched for in everything collected.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += server.readAllStandardOutput()).contains("the operator's controls are kept"),
        kWait);
    // From here on, standard output is read and thrown away, so the server never stalls on a full
    // pipe during the storm.
    QObject::connect(&server, &QProcess::readyReadStandardOutput, &server,
                     [&server] { server.readAllStandardOutput(); });
    // A missing line gives an empty capture, which converts to 0 and fails the check below.
    const auto port = plain.match(QString::fromUtf8(out)).captured(1).toUShort();
    const auto tlsPort = tls.match(QString::fromUtf8(out)).captured(1).toUShort();
    QVERIFY(port != 0 && tlsPort != 0);
    QTest::qWait(300);
    // Descriptor count with nobody connected, taken after a pause. The count after the storm is
    // compared against it.
    const int idleDescriptors = openDescriptors(server.processId());

    // Four hosts open connections to the TLS port as fast as they can and say
    // nothing, for ten seconds; meanwhile a fifth signs on in the clear.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    const double cpuBefore = cpuSecondsOf(server.processId());
    QElapsedTimer attack;
    attack.start();
    std::unique_ptr<RawPeer> fifth;
    qint64 fifthAskedAt = -1;
    qint64 fifthInAt = -1;
    // Each pass opens four sockets that never send a byte. The loop ends after 10 s or at 4000
    // sockets, which is at most 1000 passes.
    while (attack.elapsed() < 10000 && silent.size() < 4000) {
        for (int host = 2; host <= 5; ++host) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(host)), 0);
            socket->connectToHost(QHostAddress::LocalHost, tlsPort);
            silent.push_back(std::move(socket));
        }
        // The fifth peer is only asked for after 2 s, when silent connections are already piling
        // up.
        if (!fifth && attack.elapsed() > 2000) {
            fifth = std::make_unique<RawPeer>(port);
            fifthAskedAt = attack.elapsed();
        }
        // fifthInAt acts as a state: -1 means not signed on yet, 0 means the login was sent, and a
        // positive value is the ms at which the sign-on echo arrived. It is checked once per pass.
        if (fifth && fifthInAt < 0 && fifth->socket().state() == QAbstractSocket::ConnectedState) {
            fifth->send("<LOGIN> Fifth(3 )");
            fifthInAt = 0;
        }
        if (fifth && fifthInAt == 0 && fifth->received().contains("U1=Fifth(3 )")) {
            fifthInAt = attack.elapsed();
        }
        QTest::qWait(5);
    }
    // Actual length of the storm in seconds, which may run a little past 10.
    const double attackSeconds = static_cast<double>(attack.elapsed()) / 1000.0;
    // Processor seconds the server used during the storm, read from its process statistics before
    // and after.
    const double cpu = cpuSecondsOf(server.processId()) - cpuBefore;
    QVERIFY(server.state() == QProcess::Running);
    // For example, asked at 2005 ms and signed on at 4100 ms is 2095 ms, which passes. Never
    // signing on leaves fifthInAt at -1 or 0 and fails.
    QVERIFY2(fifthInAt > 0 && fifthInAt - fifthAskedAt <= 3000,
             qPrintable(QStringLiteral("signed on after %1 ms").arg(fifthInAt - fifthAskedAt)));
    // With a 10.2 s storm and a share of 0.5, the server may use under 5.1 s of processor time.
    QVERIFY2(cpu < kMostProcessorShare * attackSeconds,
             qPrintable(QStringLiteral("%1 s of processor in %2 s").arg(cpu).arg(attackSeconds)));

    // Once they stop, the server's descriptors go back to what they were.
    silent.clear();
    // Closing every silent socket and the fifth peer should let the server release the descriptors
    // they held.
    fifth.reset();
    // The server gets up to 15 s to close its side. Two descriptors over the idle count are
    // allowed.
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptors(server.processId()) <= idleDescriptors + 2, 15000);
    // Ends the server with a signal. It must exit within kWait.
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
}

// Builds main() to run each private slot as a test without a GUI application.
QTEST_GUILESS_MAIN(HostilePeersTest)
#include "tst_hostile_peers.moc"
