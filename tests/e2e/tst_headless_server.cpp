#include "tests/support/raw_peer.h"
#include "tests/support/server_program.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
constexpr int kWait = 10000;
}

class HeadlessServerTest : public QObject {
    Q_OBJECT

private slots:
    void servesLogsEventsAndSaysGoodbyeOnTerminate();
    void helpNamesEveryOption();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
};

void HeadlessServerTest::servesLogsEventsAndSaysGoodbyeOnTerminate() {
    QProcess server;
    server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    QVERIFY(server.waitForStarted(kWait));
    QByteArray out;
    quint16 port = 0;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += server.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(out));
            port = match.hasMatch() ? match.captured(1).toUShort() : 0;
            return port != 0;
        }(),
        kWait);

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
    for (const char* option : {"--headless", "--port", "--bind", "SIGTERM"}) {
        QVERIFY2(help.contains(option), option);
    }
}

void HeadlessServerTest::badOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList{"--headless", "--port", "abc"};
    QTest::newRow("port too large") << QStringList{"--headless", "--port", "70000"};
    QTest::newRow("bind not an address") << QStringList{"--headless", "--bind", "nowhere"};
}

void HeadlessServerTest::badOptionsAreRefused() {
    QFETCH(QStringList, arguments);
    QProcess server;
    server.start(serverProgram(), arguments);
    QVERIFY(server.waitForFinished(kWait));
    QCOMPARE(server.exitCode(), 2);
    QVERIFY(!server.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(HeadlessServerTest)
#include "tst_headless_server.moc"
