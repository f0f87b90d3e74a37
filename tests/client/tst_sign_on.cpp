#include "client/session/sign_on.h"
#include "server/net/chat_listener.h"

#include <QHostInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tessel::client;

class SignOnTest : public QObject {
    Q_OBJECT

private slots:
    void inputIsCheckedInOrder_data();
    void inputIsCheckedInOrder();
    void networkFailuresAreReported_data();
    void networkFailuresAreReported();
    void aGoodAttemptWalksThroughEveryStage();
    void signsOnOverIpv6_data();
    void signsOnOverIpv6();
    void aDropDuringTheLastPausesEndsTheAttempt_data();
    void aDropDuringTheLastPausesEndsTheAttempt();
};

void SignOnTest::inputIsCheckedInOrder_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("error");
    QTest::newRow("both empty") << ""
                                << ""
                                << "error: please enter your hosts ip";
    QTest::newRow("no nickname") << "h"
                                 << ""
                                 << "error: please enter a nickname to use.";
    QTest::newRow("three characters")
        << "h"
        << "abc"
        << "error: nickname must be at least four(4) characters long.";
    QTest::newRow("four characters") << "h"
                                     << "abcd"
                                     << "";
    QTest::newRow("spaces before characters") << "h"
                                              << "Jo-Jo Bo"
                                              << "error: nickname cannot contain spaces.";
    QTest::newRow("refused character") << "h"
                                       << "Jo-Jo"
                                       << "error: nickname contains invalid characters.";
    QTest::newRow("underscore and digits") << "h"
                                           << "Bob_1"
                                           << "";
    for (const char* word : {"Lollipop", "HOSTESS", "Technic", "Clearwater", "Vexer", "Addnan"}) {
        QTest::newRow(word) << "h" << word
                            << "error: the name you have entered is a restricted nickname";
    }
}

void SignOnTest::inputIsCheckedInOrder() {
    QFETCH(QString, host);
    QFETCH(QString, nickname);
    QFETCH(QString, error);
    const auto result = checkSignOnInput(host, nickname);
    QCOMPARE(result ? result->text : QString(), error);
    if (result) {
        QCOMPARE(result->caption, QStringLiteral("Tessel Chat 6.5"));
    }
}

void SignOnTest::networkFailuresAreReported_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown host") << "no-such-host.invalid"
                                  << "error: could not resolve remote host.";
    QTest::newRow("nobody listening") << "127.0.0.1"
                                      << "error: could not connect to remote host.";
}

void SignOnTest::networkFailuresAreReported() {
    QFETCH(QString, host);
    QFETCH(QString, error);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ChatConnection connection;
    SignOnAttempt attempt(connection, closedPort);
    QStringList statuses;
    connect(&attempt, &SignOnAttempt::statusChanged, this,
            [&statuses](const QString& text) { statuses << text; });
    QSignalSpy failures(&attempt, &SignOnAttempt::failed);
    QSignalSpy busy(&attempt, &SignOnAttempt::busyChanged);
    attempt.start(host, "Bobby");
    QVERIFY(failures.wait(20000));
    const auto failure = failures.first().first().value<SignOnError>();
    QCOMPARE(failure.text, error);
    QCOMPARE(failure.caption, QStringLiteral("tessel chat login"));
    QCOMPARE(statuses.last(), QStringLiteral("status: login cancelled"));
    QCOMPARE(statuses.first(), QStringLiteral("Status: Creating Sockets..."));
    QCOMPARE(busy.last().first().toBool(), false);
    QVERIFY(!attempt.isRunning());
}

void SignOnTest::aGoodAttemptWalksThroughEveryStage() {
    tessel::server::ChatListener server;
    QVERIFY(server.start(QHostAddress::LocalHost, 0));
    ChatConnection connection;
    SignOnAttempt attempt(connection, server.port());
    QStringList statuses;
    connect(&attempt, &SignOnAttempt::statusChanged, this,
            [&statuses](const QString& text) { statuses << text; });
    QSignalSpy done(&attempt, &SignOnAttempt::succeeded);
    attempt.start("localhost", "Bobby");
    attempt.start("localhost", "Bobby"); // a second press while running starts nothing
    QVERIFY(done.wait(10000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(statuses, (QStringList{"Status: Creating Sockets...", "Status: Resolving Host...",
                                    "Status: Connecting to Host...", "Status: Processing Login...",
                                    "Status: Connected"}));
    QVERIFY(connection.isConnected());
}

void SignOnTest::signsOnOverIpv6_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("an IPv6 address") << "::1";
    QTest::newRow("an IPv6 address in brackets") << "[::1]";
    // Debian's /etc/hosts names ::1 so; where it does not, the row is skipped.
    QTest::newRow("a name that has only an IPv6 address") << "ip6-localhost";
}

void SignOnTest::signsOnOverIpv6() {
    QFETCH(QString, host);
    if (host == "ip6-localhost") {
        const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
        if (addresses != QList<QHostAddress>{QHostAddress(QHostAddress::LocalHostIPv6)}) {
            QSKIP("ip6-localhost does not name ::1 alone on this machine");
        }
    }
    tessel::server::ChatListener server;
    if (!server.start(QHostAddress::LocalHostIPv6, 0)) {
        QSKIP("this machine has no IPv6 loopback");
    }
    ChatConnection connection;
    SignOnAttempt attempt(connection, server.port());
    QSignalSpy done(&attempt, &SignOnAttempt::succeeded);
    QSignalSpy failures(&attempt, &SignOnAttempt::failed);
    attempt.start(host, "Bobby");
    QVERIFY(done.wait(10000));
    QCOMPARE(failures.count(), 0);
    QVERIFY(connection.isConnected());
    QTRY_VERIFY(server.state().hasSlot(1));
    QCOMPARE(server.state().slotAt(1).address, std::string("::1"));
}

void SignOnTest::aDropDuringTheLastPausesEndsTheAttempt_data() {
    QTest::addColumn<QString>("dropAt");
    QTest::newRow("processing the login") << "Status: Processing Login...";
    QTest::newRow("connected") << "Status: Connected";
}

void SignOnTest::aDropDuringTheLastPausesEndsTheAttempt() {
    QFETCH(QString, dropAt);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    ChatConnection connection;
    SignOnAttempt attempt(connection, server.serverPort());
    QStringList statuses;
    connect(&attempt, &SignOnAttempt::statusChanged, this, [&](const QString& text) {
        statuses << text;
        if (text == dropAt) {
            // The server goes away right when this stage begins.
            delete server.nextPendingConnection();
        }
    });
    QSignalSpy failures(&attempt, &SignOnAttempt::failed);
    QSignalSpy done(&attempt, &SignOnAttempt::succeeded);
    attempt.start("127.0.0.1", "Bobby");
    QVERIFY(failures.wait(10000));
    QCOMPARE(failures.first().first().value<SignOnError>().text,
             QStringLiteral("error: the connection to the remote host was lost."));
    QCOMPARE(statuses.last(), QStringLiteral("status: login cancelled"));
    QTest::qWait(3 * SignOnAttempt::kStagePauseMs);
    QCOMPARE(done.count(), 0);
    QCOMPARE(statuses.last(), QStringLiteral("status: login cancelled"));
    QVERIFY(!attempt.isRunning());
}

QTEST_GUILESS_MAIN(SignOnTest)
#include "tst_sign_on.moc"
