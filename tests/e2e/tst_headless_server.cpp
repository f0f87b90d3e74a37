#include "tests/support/raw_peer.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {
constexpr int kWait = 10000;
}

class HeadlessServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesLogsEventsAndSaysGoodbyeOnTerminate();
    void helpNamesEveryOption();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void aConfigurationFileIsReadAndReloaded();
    void standardInputNeverHoldsUpAStop_data();
    void standardInputNeverHoldsUpAStop();

private:
    QTemporaryDir state_;
};

namespace {

// Waits for the server's "listening on 127.0.0.1:PORT" line, keeping what it
// wrote in out; the port, or 0 when the line does not come.
quint16 listeningPort(QProcess& server, QByteArray& out) {
    static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
        if (const auto match = listening.match(QString::fromUtf8(out)); match.hasMatch()) {
            return match.captured(1).toUShort();
        }
    }
    return 0;
}

} // namespace

void HeadlessServerTest::initTestCase() {
    // The servers these tests start keep their rooms and bans apart from the user's.
    QVERIFY(state_.isValid());
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", state_.path().toUtf8());
}

void HeadlessServerTest::servesLogsEventsAndSaysGoodbyeOnTerminate() {
    QProcess server;
    server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    const quint16 port = listeningPort(server, out);
    QVERIFY(port != 0);

    RawPeer bob(port);
    QVERIFY(bob.waitConnected());
    bob.send("<LOGIN> Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("U1=Bobby(3 )"), kWait);
    bob.send("<CURROOM:The Lobby><Bobby> hello  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("<Bobby> hello  <END>"), kWait);

    server.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().endsWith("<Vorovaz> connection closed.  "), kWait);
    QVERIFY(server.waitForFinished(kWait));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);

    out += server.readAllStandardOutput();
    for (const char* event :
         {"connection from 127.0.0.1 on slot 1", "slot 1 signed on as Bobby(3 )",
          "<Bobby> hello  <END>", "shutting down"}) {
        QVERIFY2(out.contains(event), event);
    }
}

void HeadlessServerTest::helpNamesEveryOption() {
    QProcess server;
    server.start(serverProgram(), {"--help"});
    QVERIFY(server.waitForFinished(kWait));
    const QByteArray help = server.readAllStandardOutput();
    for (const char* option :
         {"--headless", "--port", "--bind", "--max-per-address", "--config", "SIGTERM"}) {
        QVERIFY2(help.contains(option), option);
    }
}

void HeadlessServerTest::badOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList{"--headless", "--port", "abc"};
    QTest::newRow("port too large") << QStringList{"--headless", "--port", "70000"};
    QTest::newRow("bind not an address") << QStringList{"--headless", "--bind", "nowhere"};
    QTest::newRow("a configuration file that is not there")
        << QStringList{"--headless", "--config", "/nonexistent/tesselserver.conf"};
}

void HeadlessServerTest::badOptionsAreRefused() {
    QFETCH(QStringList, arguments);
    QProcess server;
    server.start(serverProgram(), arguments);
    QVERIFY(server.waitForFinished(kWait));
    QCOMPARE(server.exitCode(), 2);
    QVERIFY(!server.readAllStandardError().isEmpty());
}

void HeadlessServerTest::aConfigurationFileIsReadAndReloaded() {
    QTemporaryDir folder;
    const QString path = folder.filePath("tesselserver.conf");
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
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
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains(";R1=The Lobby;R2=Games;>"), kWait);

    // A new welcome and a new room, applied without dropping anyone.
    write("port = 0\nbind = 127.0.0.1\nrooms = Games\nrooms = Coffee\n"
          "welcome = Second welcome.\n");
    ::kill(static_cast<pid_t>(server.processId()), SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            return out.contains("applied welcome line, rooms; needs a restart: nothing");
        }(),
        kWait);
    RawPeer annie(port);
    QVERIFY(annie.waitConnected());
    annie.send("<LOGIN> Annie(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(annie.received().contains("<vexhost> message: Second welcome.  "),
                             kWait);
    QVERIFY(!annie.received().contains("Welcome to the office"));
    annie.send("<GETROOMS:Annie(5)>");
    QTRY_VERIFY_WITH_TIMEOUT(annie.received().contains(";R3=Coffee;>"), kWait);
    QCOMPARE(bob.socket().state(), QAbstractSocket::ConnectedState);
    QVERIFY(bob.received().contains("U2=Annie(5 )"));

    // A broken file on reload changes nothing and says why.
    write("colour = red\n");
    ::kill(static_cast<pid_t>(server.processId()), SIGHUP);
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
            server.setStandardInputFile(QProcess::nullDevice());
        } else if (input == "closed") {
            server.setChildProcessModifier([] { ::close(STDIN_FILENO); });
        }
        server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
        QVERIFY(server.waitForStarted(kWait));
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
        QVERIFY(server.readAllStandardOutput().contains("shutting down"));
    }
}

QTEST_GUILESS_MAIN(HeadlessServerTest)
#include "tst_headless_server.moc"
