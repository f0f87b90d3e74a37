/*
 * Starts the server program as a child process in headless mode and checks its behaviour from
 * outside. It covers chat over raw sockets, stdout log lines, option and config-file handling,
 * SIGHUP reload and a clean stop on SIGTERM. It also covers service-manager notifications, journal
 * priority prefixes, restricted process settings and IPv4/IPv6 listening. Most tests bind to
 * loopback on port 0, read the chosen port back from the "listening on" line, then drive RawPeer
 * connections and check what they receive. initTestCase sets the state and runtime directories
 * before any server starts, so every child inherits them. Some tests skip when the kernel, the
 * build or the machine lacks what they check.
 */
#include "tests/support/raw_peer.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
// Milliseconds allowed for each wait in these tests.
constexpr int kWait = 10000;
}

class HeadlessServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesLogsEventsAndSaysGoodbyeOnTerminate();
    void theDaemonAsksForLongTurnsOnTheProcessor();
    void helpNamesEveryOption();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void aConfigurationFileIsReadAndReloaded();
    void standardInputNeverHoldsUpAStop_data();
    void standardInputNeverHoldsUpAStop();
    void tellsTheServiceManagerWhenReadyAndStopping_data();
    void tellsTheServiceManagerWhenReadyAndStopping();
    void journalLinesCarryTheirPriority_data();
    void journalLinesCarryTheirPriority();
    void servesUnderTheServicesRestrictions();
    void aTakenWebPortLeavesOnlyThePageOut_data();
    void aTakenWebPortLeavesOnlyThePageOut();
    void ipv6AndIpv4PeersChat_data();
    void ipv6AndIpv4PeersChat();

private:
    // Shared through the environment set in initTestCase; it also holds the notify socket file of
    // the socket-file row.
    QTemporaryDir state_;
};

namespace {

// Waits for the server's "listening on 127.0.0.1:PORT" line, keeping what it
// wrote in out; the port, or 0 when the line does not come.
quint16 listeningPort(QProcess& server, QByteArray& out) {
    // Static, so the pattern is built once for all calls.
    static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        // The whole buffer is matched again on each pass because the line may arrive split across
        // reads; only stdout is read here.
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
        if (const auto match = listening.match(QString::fromUtf8(out)); match.hasMatch()) {
            return match.captured(1).toUShort();
        }
    }
    return 0;
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
public:
    // path: a file name, or "@name" in the abstract namespace.
    explicit NotifySocket(const QByteArray& path) : path_(path) {
        // A datagram socket, since each notification arrives as one message.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The name is copied without a terminator, and the length given to bind counts exactly
        // path.size() bytes after the family field, which is how an abstract name must be sized.
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        // A leading NUL byte marks a Linux abstract-namespace address, which has no file; the
        // bytes after it are the name.
        if (path.startsWith('@')) {
            address.sun_path[0] = '\0';
        }
        // The result is only recorded, so the test can assert isBound and fail with a clear
        // message.
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                               static_cast<std::size_t>(path.size()))) == 0;
    }
    ~NotifySocket() { ::close(fd_); }

    bool isBound() const { return bound_; }

    // The next datagram, or "" when none comes in time.
    QByteArray next(int waitMs = kWait) {
        pollfd ready = {fd_, POLLIN, 0};
        // poll returns 1 only when the one descriptor is readable; a timeout (0) or an error (-1)
        // both give an empty result.
        if (::poll(&ready, 1, waitMs) != 1) {
            return {};
        }
        char buffer[4096];
        // One recv returns one datagram, that is, one whole notification.
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        return got > 0 ? QByteArray(buffer, got) : QByteArray();
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool bound_ = false;
};

// Waits until file holds a line matching pattern; the match, or an empty one.
QRegularExpressionMatch waitInFile(const QString& path, const QRegularExpression& pattern) {
    // Reopens and rereads the whole file each pass because the server appends to it from another
    // process; a file that cannot be opened just means another try.
    QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (auto match = pattern.match(QString::fromUtf8(file.readAll())); match.hasMatch()) {
                return match;
            }
        }
        // qWait keeps the event loop running, so sockets and processes are still serviced between
        // reads.
        QTest::qWait(50);
    }
    return {};
}

} // namespace

void HeadlessServerTest::initTestCase() {
    // The servers these tests start keep their rooms and bans apart from the user's.
    QVERIFY(state_.isValid());
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
    // The runtime directory moves too, so nothing the server puts there lands in the user's own.
    qputenv("XDG_RUNTIME_DIR", state_.path().toUtf8());
}

void HeadlessServerTest::servesLogsEventsAndSaysGoodbyeOnTerminate() {
    QProcess server;
    // Port 0 makes the server choose; listeningPort reads the choice back from its output.
    server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    const quint16 port = listeningPort(server, out);
    QVERIFY(port != 0);

    RawPeer bob(port);
    QVERIFY(bob.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    // The reply must list the peer as U1 with the nickname exactly as it was sent.
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U1=Bobby(3 )"), kWait);
    bob.send("<CURROOM:The Lobby><Bobby> hello  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("<Bobby> hello  <END>"), kWait);

    server.terminate();
    // The goodbye must reach the peer before the process exits, so it is checked on the socket
    // before the wait for the finish.
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().endsWith("<Vorovaz> connection closed.  "), kWait);
    QVERIFY(server.waitForFinished(kWait));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);

    // Adds what the server wrote after the port was found; out already holds the earlier lines.
    out += server.readAllStandardOutput();
    for (const char* event :
         {"connection from 127.0.0.1 on slot 1", "slot 1 signed on as Bobby(3 )",
          "<Bobby> hello  <END>", "shutting down"}) {
        QVERIFY2(out.contains(event), event);
    }
}

void HeadlessServerTest::theDaemonAsksForLongTurnsOnTheProcessor() {
    // Only the program whose name ends in tesselserverd is expected to request a slice.
    if (!serverProgram().endsWith(QLatin1String("tesselserverd"))) {
        QSKIP("only the daemon asks for it");
    }
    if (!TESSEL_LINUX_PARTS) {
        QSKIP("built without the Linux parts, the daemon asks for no slice");
    }
    // Slices of one's own choosing came with Linux 6.12.
    utsname system{};
    ::uname(&system);
    // Only major and minor are used: "6.8.0-45-generic" gives 6 and 8, which is below 6.12, so the
    // test skips; a part that is not a number becomes 0.
    const QStringList release = QString::fromLatin1(system.release).split('.');
    if (QVersionNumber(release.value(0).toInt(), release.value(1).toInt()) <
        QVersionNumber(6, 12)) {
        QSKIP("this kernel takes no request for a slice");
    }
    QProcess server;
    server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    // Waiting for the listening line makes sure the daemon has got past its start before its
    // scheduling is read.
    QVERIFY(listeningPort(server, out) != 0);
    // The kernel's scheduling fields for the process, among them se.slice.
    QFile sched(QStringLiteral("/proc/%1/sched").arg(server.processId()));
    QVERIFY(sched.open(QIODevice::ReadOnly));
    const QRegularExpression slice(QStringLiteral("se\\.slice\\s*:\\s*(\\d+)"));
    const auto match = slice.match(QString::fromLatin1(sched.readAll()));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1).toLongLong(), 10'000'000LL);
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
}

void HeadlessServerTest::aTakenWebPortLeavesOnlyThePageOut_data() {
    QTest::addColumn<bool>("setByOperator");
    QTest::newRow("the port picked beside the chat port") << false;
    QTest::newRow("a port the operator set") << true;
}

void HeadlessServerTest::aTakenWebPortLeavesOnlyThePageOut() {
    QFETCH(bool, setByOperator);
    // Without a TLS port the page's port is the one two after the chat port.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 web = taken.serverPort();
    // With the page port taken by this test, the chat port is put two below it, so the server's
    // own pick of a web port lands on the taken one; for example, if taken gets 40002, chat is
    // 40000.
    const quint16 chat = web - 2;
    {
        // The probe only checks that the chat port is free, and releases it at the closing brace
        // before the server binds it.
        QTcpServer probe;
        // web < 1026 keeps the derived chat port at 1024 or above.
        if (web < 1026 || !probe.listen(QHostAddress::LocalHost, chat)) {
            QSKIP("the port before the taken one is in use");
        }
    }
    QTemporaryDir state;
    // --tls-port 0 is passed so that the spacing described above applies.
    QStringList arguments{"--headless",
                          "--bind",
                          "127.0.0.1",
                          "--port",
                          QString::number(chat),
                          "--tls-port",
                          "0",
                          "--state-directory",
                          state.path(),
                          "--control-socket",
                          state.filePath("control")};
    if (setByOperator) {
        arguments << "--web-port" << QString::number(web);
    }
    QProcess server;
    // Merged channels, because the refusal and the listening line are searched for in one buffer.
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(serverProgram(), arguments);
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    const QByteArray refused =
        "cannot open the web door on 127.0.0.1 port " + QByteArray::number(web);
    // A web port the operator set must open, so a taken one ends the start with exit code 1.
    if (setByOperator) {
        QVERIFY(server.waitForFinished(kWait));
        QCOMPARE(server.exitCode(), 1);
        QVERIFY2(server.readAll().contains(refused), "the start did not say why it stopped");
        return;
    }
    // Waits for the chat port line; the refusal, if any, has been printed by then, and a build
    // without a web door prints none and is skipped.
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += server.readAll();
            return out.contains("listening on 127.0.0.1:" + QByteArray::number(chat));
        },
        kWait));
    if (!out.contains(refused)) {
        server.terminate();
        server.waitForFinished(kWait);
        QSKIP("this build has no web door");
    }
    QVERIFY(out.contains("serving the chat without the page for browsers"));
    QVERIFY(!out.contains("Tessel Chat page at"));
    // The server keeps serving chat without the page.
    QCOMPARE(server.state(), QProcess::Running);
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
}

void HeadlessServerTest::helpNamesEveryOption() {
    QProcess server;
    server.start(serverProgram(), {"--help"});
    QVERIFY(server.waitForFinished(kWait));
    const QByteArray help = server.readAllStandardOutput();
    for (const char* option :
         {"--headless", "--port", "--bind", "--max-per-address", "--config", "SIGTERM"}) {
        // QVERIFY2 names the missing option in the failure message.
        QVERIFY2(help.contains(option), option);
    }
}

void HeadlessServerTest::badOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList{"--headless", "--port", "abc"};
    QTest::newRow("port too large") << QStringList{"--headless", "--port", "70000"};
    QTest::newRow("bind not an address") << QStringList{"--headless", "--bind", "nowhere"};
    QTest::newRow("an announced name with a line break")
        << QStringList{"--headless", "--name", "Chat\nrooted"};
    // 64 characters is more than the announced name may have.
    QTest::newRow("an announced name too long")
        << QStringList{"--headless", "--name", QString(64, 'x')};
    QTest::newRow("a configuration file that is not there")
        << QStringList{"--headless", "--config", "/nonexistent/tesselserver.conf"};
}

void HeadlessServerTest::badOptionsAreRefused() {
    QFETCH(QStringList, arguments);
    QProcess server;
    server.start(serverProgram(), arguments);
    QVERIFY(server.waitForFinished(kWait));
    // Exit code 2 marks a refused command line, and something must explain it on stderr.
    QCOMPARE(server.exitCode(), 2);
    QVERIFY(!server.readAllStandardError().isEmpty());
}

void HeadlessServerTest::aConfigurationFileIsReadAndReloaded() {
    QTemporaryDir folder;
    const QString path = folder.filePath("tesselserver.conf");
    // Truncates on each write so a shorter text leaves nothing of the old one; the file closes
    // when the lambda's QFile goes out of scope, before the server is signalled.
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // port = 0 lets the server choose, as on the command line.
    write("port = 0\nbind = 127.0.0.1\nrooms = Games\nwelcome = Welcome to the office.\n");
    QProcess server;
    server.start(serverProgram(), {"--headless", "--config", path});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    const quint16 port = listeningPort(server, out);
    QVERIFY(port != 0);

    RawPeer bob(port);
    QVERIFY(bob.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("<vexhost> message: Welcome to the office.  "),
                             kWait);
    bob.send("<GETROOMS:Bobby(3)>");
    // The room list has the lobby first and the configured rooms after it.
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains(";R1=The Lobby;R2=Games;>"), kWait);

    // A new welcome and a new room, applied without dropping anyone; a new port
    // waits for a restart.
    write("port = 1\nbind = 127.0.0.1\nrooms = Games\nrooms = Coffee\n"
          "welcome = Second welcome.\n");
    ::kill(static_cast<pid_t>(server.processId()), SIGHUP);
    // The reload report names what took effect, what waits for a restart and the rooms added; the
    // port goes from 0 to 1, so it is listed as needing a restart.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            return out.contains("applied rooms, welcome; needs a restart: port; added the rooms "
                                "Coffee");
        }(),
        kWait);
    // A new peer on the old port shows the listener was kept; it must see only the new welcome and
    // the added room as R3.
    RawPeer annie(port);
    QVERIFY(annie.waitConnected());
    annie.send("<LOGIN> Annie(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(annie.received().contains("<vexhost> message: Second welcome.  "),
                             kWait);
    QVERIFY(!annie.received().contains("Welcome to the office"));
    annie.send("<GETROOMS:Annie(5)>");
    QTRY_VERIFY_WITH_TIMEOUT(annie.received().contains(";R3=Coffee;>"), kWait);
    // Bob stayed connected through the reload and saw Annie join as U2.
    QCOMPARE(bob.socket().state(), QAbstractSocket::ConnectedState);
    QVERIFY(bob.received().contains("U2=Annie(5 )"));

    // A broken file on reload changes nothing and says why.
    write("colour = red\n");
    ::kill(static_cast<pid_t>(server.processId()), SIGHUP);
    // An unknown key refuses the whole reload, naming the file and line; the server keeps running
    // with what it had.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            return out.contains("reload refused, nothing changed: " + path.toUtf8() +
                                ":1: unknown key \"colour\"");
        }(),
        kWait);
    QVERIFY(server.state() == QProcess::Running);
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
}

void HeadlessServerTest::standardInputNeverHoldsUpAStop_data() {
    // "pipe", "null" (the null device) or "closed" (no descriptor at all); when the
    // pipe is closed: "never", "at once" (before the signal), "with the signal".
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pipeClosed");
    // How many times to repeat a row, so a race that only some runs hit gets met.
    QTest::addColumn<int>("runs");
    QTest::newRow("a pipe left open") << "pipe"
                                      << "never" << 1;
    QTest::newRow("a pipe closed at once") << "pipe"
                                           << "at once" << 1;
    // The end of input and the signal racing each other: run it often enough to meet it.
    QTest::newRow("a pipe closed as the signal comes") << "pipe"
                                                       << "with the signal" << 12;
    QTest::newRow("the null device") << "null"
                                     << "never" << 1;
    QTest::newRow("a closed descriptor") << "closed"
                                         << "never" << 1;
}

void HeadlessServerTest::standardInputNeverHoldsUpAStop() {
    QFETCH(QString, input);
    QFETCH(QString, pipeClosed);
    QFETCH(int, runs);
    for (int run = 0; run < runs; ++run) {
        QProcess server;
        if (input == "null") {
            // The child reads end of file from the null device at once.
            server.setStandardInputFile(QProcess::nullDevice());
        } else if (input == "closed") {
            // The modifier runs in the child before exec, so the server starts with descriptor 0
            // not open at all.
            server.setChildProcessModifier([] { ::close(STDIN_FILENO); });
        }
        server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
        QVERIFY(server.waitForStarted(kWait));
        // Closing before the server listens gives it end of input at once; closing just before
        // terminate makes end of input and SIGTERM arrive close together.
        if (pipeClosed == "at once") {
            server.closeWriteChannel();
        }
        QByteArray out;
        QVERIFY(listeningPort(server, out) != 0);
        if (pipeClosed == "with the signal") {
            server.closeWriteChannel();
        }
        server.terminate();
        // A stop that waits on the input would take until the deadline, or for ever.
        QVERIFY2(server.waitForFinished(2000), qPrintable(QString("run %1").arg(run)));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        // The same shutdown line as in a plain stop must be printed.
        QVERIFY(server.readAllStandardOutput().contains("shutting down"));
    }
}

void HeadlessServerTest::tellsTheServiceManagerWhenReadyAndStopping_data() {
    QTest::addColumn<QByteArray>("socketPath");
    // A path the server sees as a socket file in the test's state folder.
    QTest::newRow("a socket file") << state_.filePath("notify").toUtf8();
    // The '@' form binds in the abstract namespace; the process id keeps the name apart per run.
    QTest::newRow("the abstract namespace")
        << QByteArray("@tessel-notify-") + QByteArray::number(::getpid());
}

void HeadlessServerTest::tellsTheServiceManagerWhenReadyAndStopping() {
    QFETCH(QByteArray, socketPath);
    NotifySocket manager(socketPath);
    QVERIFY(manager.isBound());
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // NOTIFY_SOCKET tells the server where to send its notifications; the rest of the environment
    // is inherited.
    environment.insert("NOTIFY_SOCKET", QString::fromUtf8(socketPath));
    server.setProcessEnvironment(environment);
    server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    QVERIFY(server.waitForStarted(kWait));

    // Ready means listening: the port the message names takes a sign-on at once.
    const QByteArray ready = manager.next();
    // The first datagram must begin with READY=1 and carry the port; the test connects to that
    // port instead of parsing stdout.
    QVERIFY2(ready.startsWith("READY=1\n"), ready.constData());
    static const QRegularExpression serving("STATUS=serving on port (\\d+)");
    const auto match = serving.match(QString::fromUtf8(ready));
    QVERIFY(match.hasMatch());
    RawPeer bob(match.captured(1).toUShort());
    QVERIFY(bob.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U1=Bobby(3 )"), kWait);
    QByteArray status;
    // Other status messages may come first; the loop reads until one names the signed-on user, and
    // fails if the socket stays silent for kWait.
    while (!status.contains("1 user signed on")) {
        status = manager.next();
        QVERIFY2(!status.isEmpty(), "no status naming the signed-on user came");
    }

    server.terminate();
    QByteArray stopping;
    // STOPPING=1 must come as a datagram of its own; datagrams before it are passed over.
    while (stopping != "STOPPING=1") {
        stopping = manager.next();
        QVERIFY2(!stopping.isEmpty(), "no STOPPING=1 came");
    }
    QVERIFY(server.waitForFinished(kWait));
    QCOMPARE(server.exitCode(), 0);
}

void HeadlessServerTest::journalLinesCarryTheirPriority_data() {
    // Whether JOURNAL_STREAM names the file standard output goes to, or some
    // other stream a parent left it set for.
    QTest::addColumn<bool>("toJournal");
    QTest::newRow("standard output is the journal") << true;
    QTest::newRow("a journal stream that is not standard output") << false;
}

void HeadlessServerTest::journalLinesCarryTheirPriority() {
    QFETCH(bool, toJournal);
    QTemporaryDir folder;
    const QString outPath = folder.filePath("journal");
    // The file must exist before stat can read its device and inode; the false row stats the
    // folder instead, which has a different inode.
    QFile(outPath).open(QIODevice::WriteOnly);
    struct stat output = {};
    QCOMPARE(::stat(QFile::encodeName(toJournal ? outPath : folder.path()).constData(), &output),
             0);
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // JOURNAL_STREAM holds device:inode, and stdout goes to the journal file in both rows, so only
    // the true row names the server's real stdout.
    environment.insert("JOURNAL_STREAM", QStringLiteral("%1:%2")
                                             .arg(static_cast<qulonglong>(output.st_dev))
                                             .arg(static_cast<qulonglong>(output.st_ino)));
    server.setProcessEnvironment(environment);
    server.setStandardOutputFile(outPath);
    // The ban stays in this test's own state.
    server.start(serverProgram(),
                 {"--headless", "--bind", "127.0.0.1", "--port", "0", "--state-directory",
                  folder.path(), "--control-socket", folder.filePath("control")});
    QVERIFY(server.waitForStarted(kWait));
    const auto listening =
        waitInFile(outPath, QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QVERIFY(listening.hasMatch());

    RawPeer bob(listening.captured(1).toUShort());
    QVERIFY(bob.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U1=Bobby(3 )"), kWait);
    // Bob sends a line under a nickname that is not his, which the server logs as refused.
    bob.send("<CURROOM:The Lobby><Annie> it was me  <END>");
    QVERIFY(waitInFile(outPath, QRegularExpression("refused a message")).hasMatch());
    // Operator commands go in on the server's stdin; the ban also kicks the signed-on Bobby.
    server.write("ban Bobby 1h\n");
    QVERIFY(waitInFile(outPath, QRegularExpression("was kicked")).hasMatch());
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));

    QFile file(outPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // When stdout is not the journal, lines start with a clock time instead of a priority tag.
    const char* clock = "\\d\\d:\\d\\d:\\d\\d ";
    // <6>, <5> and <4> are the syslog levels info, notice and warning, which journald reads from
    // the start of a line.
    const QList<std::pair<const char*, const char*>> lines = {
        {"<6>", "Tessel Chat Server listening on 127\\.0\\.0\\.1:"},
        {"<6>", "slot 1 signed on as Bobby\\(3 \\)"},
        {"<4>", "refused a message from slot 1: "},
        {"<5>", "banned Bobby \\(nickname\\) until "},
        {"<5>", "Bobby\\(3 \\) was kicked by the operator"},
        {"<6>", "shutting down"},
    };
    for (const auto& [priority, text] : lines) {
        // The pattern is anchored at the start of the log or after a newline, so the prefix must
        // open the line.
        const QString pattern =
            QStringLiteral("(^|\\n)%1%2")
                .arg(toJournal ? QString::fromLatin1(priority) : QString::fromLatin1(clock),
                     QString::fromLatin1(text));
        QVERIFY2(log.contains(QRegularExpression(pattern)), qPrintable(pattern + " in\n" + log));
    }
}

void HeadlessServerTest::servesUnderTheServicesRestrictions() {
    // What the service's unit takes away, as far as a test can take it: no new
    // privileges, no capabilities, and no memory both written and run.
    constexpr int kSetMdwe = 65;       // PR_SET_MDWE
    constexpr int kRefuseExecGain = 1; // PR_MDWE_REFUSE_EXEC_GAIN
    // Exit code the child uses when the kernel lacks PR_SET_MDWE, told apart from a server
    // failure.
    constexpr int kUnsupported = 77;
    QTemporaryDir folder;
    QProcess server;
    server.setChildProcessModifier([] {
        // Runs in the child before exec; if the memory rule cannot be set, the child exits with
        // kUnsupported instead of running the server.
        if (::prctl(kSetMdwe, kRefuseExecGain, 0L, 0L, 0L) != 0) {
            ::_exit(kUnsupported);
        }
        ::prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L);
        // Drops bounding-set capabilities one number at a time until prctl fails, which it does
        // past the highest one the kernel knows.
        for (long capability = 0; ::prctl(PR_CAPBSET_DROP, capability, 0L, 0L, 0L) == 0;
             ++capability) {
        }
    });
    server.start(serverProgram(),
                 {"--headless", "--bind", "127.0.0.1", "--port", "0", "--state-directory",
                  folder.path(), "--control-socket", folder.filePath("control")});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    const quint16 port = listeningPort(server, out);
    // A zero port together with kUnsupported means the setup gave up, not the server.
    if (port == 0 && server.waitForFinished(kWait) && server.exitCode() == kUnsupported) {
        QSKIP("this kernel cannot deny memory that is both written and run (PR_SET_MDWE)");
    }
    QVERIFY2(port != 0, out.constData());
    RawPeer bob(port);
    RawPeer annie(port);
    QVERIFY(bob.waitConnected() && annie.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    annie.send("<LOGIN> Annie(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U2=Annie(5 )"), kWait);
    bob.send("<CURROOM:The Lobby><Bobby> still here  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(annie.received().contains("<Bobby> still here  <END>"), kWait);
    // A ban with no duration lasts until lifted and is kept in the state file, whose presence
    // after the stop shows the server could still write under these limits.
    server.write("ban Troll\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            return out.contains("banned Troll until lifted");
        }(),
        kWait);
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
    QCOMPARE(server.exitCode(), 0);
    QVERIFY(QFile::exists(folder.filePath("tesselserver.state")));
}

void HeadlessServerTest::ipv6AndIpv4PeersChat_data() {
    QTest::addColumn<QStringList>("bind");
    QTest::addColumn<QString>("listening");
    QTest::addColumn<QString>("secondPeer");
    // With no --bind the server listens on both families, so an IPv4 peer joins an IPv6 one; with
    // ::1 both peers use IPv6.
    QTest::newRow("every address, by default")
        << QStringList{} << "listening on every IPv4 and IPv6 address, port (\\d+)"
        << "127.0.0.1";
    QTest::newRow("an IPv6 address given")
        << QStringList{"--bind", "::1"} << "listening on \\[::1\\]:(\\d+)"
        << "::1";
}

void HeadlessServerTest::ipv6AndIpv4PeersChat() {
    QFETCH(QStringList, bind);
    QFETCH(QString, listening);
    QFETCH(QString, secondPeer);
    QTemporaryDir folder;
    QProcess server;
    server.start(serverProgram(),
                 QStringList{"--headless", "--port", "0", "--state-directory", folder.path(),
                             "--control-socket", folder.filePath("control")} +
                     bind);
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    quint16 port = 0;
    // The pattern differs per row, so it is built in the lambda from the fetched text.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            const auto match = QRegularExpression(listening).match(QString::fromUtf8(out));
            port = match.hasMatch() ? match.captured(1).toUShort() : 0;
            return port != 0;
        }(),
        kWait);

    // Bob always connects over IPv6 loopback; a machine without it cannot run this test.
    RawPeer bob(port, QHostAddress::LocalHostIPv6);
    if (!bob.waitConnected()) {
        QSKIP("this machine has no IPv6 loopback");
    }
    RawPeer annie(port, QHostAddress(secondPeer));
    QVERIFY(annie.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U1=Bobby(3 )"), kWait);
    annie.send("<LOGIN> Annie(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U2=Annie(5 )"), kWait);
    bob.send("<CURROOM:The Lobby><Bobby> over six  <END>");
    annie.send("<CURROOM:The Lobby><Annie> over four  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(annie.received().contains("<Bobby> over six  <END>"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("<Annie> over four  <END>"), kWait);

    // The operator sees each peer by its own address, an IPv4 one as IPv4.
    server.write("who\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            // The ::ffff: check makes sure an IPv4 peer accepted on a dual-stack socket is shown
            // in plain IPv4 form.
            return out.contains("slot 1  ::1  Bobby(3 )  in The Lobby") &&
                   out.contains("slot 2  " + secondPeer.toUtf8() + "  Annie(5 )  in The Lobby") &&
                   !out.contains("::ffff:");
        }(),
        kWait);
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
}

QTEST_GUILESS_MAIN(HeadlessServerTest)
#include "tst_headless_server.moc"
