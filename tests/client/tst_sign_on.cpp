/*
 * Drives the client's sign-on code against real sockets on the loopback, covering input checks,
 * host and port splitting, failure reports, the order of stage statuses and the rules for
 * encryption and a pinned server identity. Most tests build a ChatConnection and a SignOnAttempt
 * bound to a port, listen to its statusChanged, succeeded, failed and busyChanged signals, call
 * start, and then wait through a QSignalSpy or a QTRY macro for one outcome. A ChatListener stands
 * in for a chat host. Bare QTcpServers play a closed port, a TLS port that never answers, or a
 * server that drops the link part way. The identity tests point XDG_CONFIG_HOME at a temporary
 * folder, so every pin the client reads or writes stays inside that folder.
 */
#include "client/session/client_settings.h"
#include "client/session/sign_on.h"
#include "platform/tls_fingerprint.h"
#include "server/net/chat_listener.h"
#include "server/net/tls_identity.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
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
    void hostsAndPorts_data();
    void hostsAndPorts();
    void encryptionAndTheServersIdentity_data();
    void encryptionAndTheServersIdentity();
    void aSilentTlsPortCostsAtMostASecond();
    void aDropDuringTheLastPausesEndsTheAttempt_data();
    void aDropDuringTheLastPausesEndsTheAttempt();
};

// Each row is built so that two checks could fail and only the earlier one may be reported. Both
// empty gives the host message, not the nickname one. "Jo-Jo Bo" holds both a space and a hyphen,
// and the space message is expected. The restricted names include the all-capital HOSTESS, and it
// gets the same message as the others.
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

// An empty error column means no error. QString() and "" compare equal, so a missing result
// matches it. Every error also carries the caption.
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

// The closed port is only known at run time, so the refused row holds %1 and the test fills it in.
void SignOnTest::networkFailuresAreReported_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");
    // The words the chat has always said come first; what to check follows.
    QTest::newRow("unknown host") << "no-such-host.invalid"
                                  << "error: could not resolve remote host.\nNo address was found "
                                     "for no-such-host.invalid: check how the host's name is "
                                     "written, or give its address.";
    QTest::newRow("nobody listening") << "127.0.0.1"
                                      << "error: could not connect to remote host.\n127.0.0.1 port "
                                         "%1 refused the connection: is the chat server running "
                                         "there, on that port?";
}

void SignOnTest::networkFailuresAreReported() {
    QFETCH(QString, host);
    QFETCH(QString, error);
    // A listener takes a free port from the system and is destroyed when the block ends, which
    // leaves a port number where nobody is listening.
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
    // The long wait leaves time for name resolution to give up on the .invalid host.
    QVERIFY(failures.wait(20000));
    const auto failure = failures.first().first().value<SignOnError>();
    QCOMPARE(failure.text, error.contains("%1") ? error.arg(closedPort) : error);
    QCOMPARE(failure.caption, QStringLiteral("tessel chat login"));
    // A failed attempt still begins with the first stage status and ends on the lower-case cancel
    // status.
    QCOMPARE(statuses.last(), QStringLiteral("status: login cancelled"));
    QCOMPARE(statuses.first(), QStringLiteral("Status: Creating Sockets..."));
    // The last busyChanged signal must carry false, so a dialog that follows it ends up idle.
    QCOMPARE(busy.last().first().toBool(), false);
    QVERIFY(!attempt.isRunning());
}

// Checks that each stage status is sent exactly once and in order, and that a second start while
// running neither restarts the stages nor gives a second success.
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
    // The name row only counts where the machine resolves it to ::1 and nothing else. Otherwise
    // the client could sign on over IPv4 and the row would prove nothing.
    if (host == "ip6-localhost") {
        const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
        if (addresses != QList<QHostAddress>{QHostAddress(QHostAddress::LocalHostIPv6)}) {
            QSKIP("ip6-localhost does not name ::1 alone on this machine");
        }
    }
    tessel::server::ChatListener server;
    // A machine without an IPv6 loopback cannot bind the server, so the row is skipped rather than
    // failed.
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
    // The server files the client after the client has already seen success, so this polls. The
    // first client signed on is expected in slot 1, and its address is recorded as ::1 with the
    // brackets stripped.
    QTRY_VERIFY(server.state().hasSlot(1));
    QCOMPARE(server.state().slotAt(1).address, std::string("::1"));
}

void SignOnTest::hostsAndPorts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: none named
    QTest::newRow("a name") << "chat.example.org"
                            << "chat.example.org" << 0;
    QTest::newRow("a name and port") << "chat.example.org:7000"
                                     << "chat.example.org" << 7000;
    QTest::newRow("IPv4 and port") << "192.168.1.5:7000"
                                   << "192.168.1.5" << 7000;
    // A bare IPv6 address holds colons, and none of them is read as a port separator. Only the
    // bracket form can carry a port.
    QTest::newRow("a bare IPv6 address") << "2001:db8::5"
                                         << "2001:db8::5" << 0;
    QTest::newRow("IPv6 in brackets") << "[2001:db8::5]"
                                      << "2001:db8::5" << 0;
    QTest::newRow("IPv6 in brackets and port") << "[::1]:7000"
                                               << "::1" << 7000;
    // 99999 does not fit a 16-bit port, so nothing is split off and the whole text stays the host.
    QTest::newRow("a port that is none") << "example.org:99999"
                                         << "example.org:99999" << 0;
}

void SignOnTest::hostsAndPorts() {
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(int, port);
    const HostAndPort split = splitHostAndPort(typed);
    QCOMPARE(split.host, host);
    QCOMPARE(split.port.value_or(0), port);
}

void SignOnTest::encryptionAndTheServersIdentity_data() {
    // The server's TLS certificate ("A", "B", "none" for no TLS port, "silent"
    // for a TLS port that never answers), what the client kept from before (""
    // for nothing), the Encrypted Only option, the user's answer when the
    // identity has changed, and when a known host would be joined in plain text
    // ("" when the user must not be asked).
    QTest::addColumn<QString>("serving");
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<bool>("encryptedOnly");
    QTest::addColumn<bool>("trustNew");
    QTest::addColumn<QString>("goPlain");
    // "encrypted", "plain", or the error shown.
    QTest::addColumn<QString>("outcome");
    // pinAfter names the fingerprint expected in the settings afterwards ("A", "B" or "" for
    // none). asked says whether the changed-identity callback must run exactly once.
    QTest::addColumn<QString>("pinAfter");
    QTest::addColumn<bool>("asked");
    // The same text is expected whether the TLS port is missing or silent, as long as an identity
    // is pinned and the user declines plain text.
    const QString refusedPlain = "error: 127.0.0.1 did not answer on its encrypted port, and its "
                                 "identity is known: not signed on in plain text.";
    QTest::newRow("first use pins") << "A"
                                    << "" << false << false << ""
                                    << "encrypted"
                                    << "A" << false;
    QTest::newRow("the same identity again") << "A"
                                             << "A" << false << false << ""
                                             << "encrypted"
                                             << "A" << false;
    QTest::newRow("a changed identity refused")
        << "B"
        << "A" << false << false << ""
        << "error: not signed on: the identity of 127.0.0.1 has changed."
        << "A" << true;
    QTest::newRow("a changed identity trusted") << "B"
                                                << "A" << false << true << ""
                                                << "encrypted"
                                                << "B" << true;
    QTest::newRow("no TLS, nothing kept: plain") << "none"
                                                 << "" << false << false << ""
                                                 << "plain"
                                                 << "" << false;
    QTest::newRow("no TLS, identity kept: plain only on the user's word")
        << "none"
        << "A" << false << false << "yes"
        << "plain"
        << "A" << false;
    QTest::newRow("no TLS, identity kept, the user says no")
        << "none"
        << "A" << false << false << "no" << refusedPlain << "A" << false;
    QTest::newRow("a silent TLS port, identity kept, the user says no")
        << "silent"
        << "A" << false << false << "no" << refusedPlain << "A" << false;
    QTest::newRow("a silent TLS port, nothing kept: plain") << "silent"
                                                            << "" << false << false << ""
                                                            << "plain"
                                                            << "" << false;
    QTest::newRow("no TLS and Encrypted Only")
        << "none"
        << "" << true << false << ""
        << "error: the host offers no encrypted connection, and plain connections are turned "
           "off (options menu, Encrypted Only)."
        << "" << false;
}

void SignOnTest::encryptionAndTheServersIdentity() {
    QFETCH(QString, serving);
    QFETCH(QString, pinned);
    QFETCH(bool, encryptedOnly);
    QFETCH(bool, trustNew);
    QFETCH(QString, goPlain);
    QFETCH(QString, outcome);
    QFETCH(QString, pinAfter);
    QFETCH(bool, asked);
    // The pins live in the settings under this temporary home, so each row starts with nothing
    // kept and leaves nothing behind.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QString fingerprints[2];
    tessel::server::TlsIdentity identities[2];
    // Two separate TLS identities, each made in its own folder, give two different fingerprints
    // that the rows call A and B.
    for (int i = 0; i < 2; ++i) {
        auto made = tessel::server::keptTlsIdentity(home.filePath(QString::number(i)), "localhost");
        QVERIFY(std::holds_alternative<tessel::server::TlsIdentity>(made));
        identities[i] = std::get<tessel::server::TlsIdentity>(made);
        fingerprints[i] = tessel::platform::fingerprintOf(identities[i].certificate);
    }
    // Any name other than A or B maps to an empty QString. That value is what the settings read is
    // compared against when nothing should be kept.
    const auto fingerprintOf = [&](const QString& name) {
        return name == "A" ? fingerprints[0] : name == "B" ? fingerprints[1] : QString();
    };
    if (!pinned.isEmpty()) {
        // The pin is written before the attempt starts, as if left by an earlier sign-on to the
        // same host.
        pinIdentity("127.0.0.1", fingerprintOf(pinned));
    }
    tessel::server::ChatListener server;
    QVERIFY(server.start(QHostAddress::LocalHost, 0));
    // A port that takes connections and never says a word, as one whose packets are dropped.
    QTcpServer silent;
    ChatConnection connection;
    SignOnAttempt attempt(connection, server.port());
    if (serving == "silent") {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // rememberTlsPort tells the attempt which TLS port to try for this host and plain port.
        // Here it names the silent listener, so the TLS try has to time out.
        attempt.rememberTlsPort("127.0.0.1", server.port(), silent.serverPort());
    } else if (serving != "none") {
        // The server presents identity A or B on its TLS port, matched against the pin set up
        // above.
        QVERIFY(server.startTls({QHostAddress::LocalHost}, 0, identities[serving == "A" ? 0 : 1]));
        attempt.rememberTlsPort("127.0.0.1", server.port(), server.tlsPort());
    }
    QList<IdentityCheck> checks;
    QStringList askedPlain;
    // The three callbacks supply the Encrypted Only option, the answer to a changed identity, and
    // the answer to joining a pinned host in plain text. Each call is recorded so the test can
    // count the questions.
    attempt.setSecurity([encryptedOnly] { return encryptedOnly; },
                        [&](const IdentityCheck& check) {
                            checks << check;
                            return trustNew;
                        },
                        [&](const QString& host) {
                            askedPlain << host;
                            return goPlain == "yes";
                        });
    QSignalSpy done(&attempt, &SignOnAttempt::succeeded);
    QSignalSpy failures(&attempt, &SignOnAttempt::failed);
    attempt.start("127.0.0.1", "Bobby");
    // Exactly one outcome is awaited, whether success or failure. The long timeout covers the
    // silent-port rows, where the TLS try has to run out first.
    QTRY_VERIFY_WITH_TIMEOUT(done.count() + failures.count() == 1, 20000);
    if (outcome.startsWith("error")) {
        QCOMPARE(failures.first().first().value<SignOnError>().text, outcome);
        QVERIFY(!connection.isConnected());
    } else {
        QCOMPARE(done.count(), 1);
        QCOMPARE(connection.isEncrypted(), outcome == "encrypted");
        QTRY_VERIFY(server.state().hasSlot(1));
        // The server's own view of the connection must agree with the client's about encryption.
        QCOMPARE(server.state().slotAt(1).encrypted, outcome == "encrypted");
    }
    // The plain-text question is only asked in rows that give an answer: a pinned host whose TLS
    // port is missing or silent.
    QCOMPARE(askedPlain, goPlain.isEmpty() ? QStringList{} : QStringList{"127.0.0.1"});
    QCOMPARE(readSetting(kIdentityKeyPrefix + "127.0.0.1"), fingerprintOf(pinAfter));
    QCOMPARE(checks.size(), asked ? 1 : 0);
    if (asked) {
        // The box names the host and both fingerprints.
        QCOMPARE(checks[0].host, QStringLiteral("127.0.0.1"));
        // The box gets the pinned fingerprint A and the offered B, because the only asking rows
        // pin A and serve B.
        QCOMPARE(checks[0].pinned, fingerprints[0]);
        QCOMPARE(checks[0].offered, fingerprints[1]);
    }
}

// Times a plain sign-on against one that first tries a silent TLS port. The extra time may be no
// more than one TLS try, ChatConnection::kTlsTryMs, plus 500 ms of slack for a loaded machine.
void SignOnTest::aSilentTlsPortCostsAtMostASecond() {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    tessel::server::ChatListener server;
    QVERIFY(server.start(QHostAddress::LocalHost, 0));
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const auto signOnTakes = [&](std::optional<quint16> tlsPort) {
        ChatConnection connection;
        SignOnAttempt attempt(connection, server.port());
        if (tlsPort) {
            attempt.rememberTlsPort("127.0.0.1", server.port(), *tlsPort);
        }
        QSignalSpy done(&attempt, &SignOnAttempt::succeeded);
        QElapsedTimer clock;
        clock.start();
        attempt.start("127.0.0.1", "Bobby");
        if (!done.wait(20000)) {
            // A timed-out run returns -1, so the positivity check below fails instead of comparing
            // a bogus time.
            return qint64{-1};
        }
        return clock.elapsed();
    };
    // A TLS port that refuses at once: as quick as plain.
    const qint64 plain = signOnTakes(std::nullopt);
    const qint64 throughSilence = signOnTakes(silent.serverPort());
    QVERIFY(plain > 0 && throughSilence > 0);
    // For example, 40 ms plain against 1040 ms through silence is a 1000 ms difference. That
    // passes only when kTlsTryMs + 500 is at least 1000.
    QVERIFY2(throughSilence - plain <= ChatConnection::kTlsTryMs + 500,
             qPrintable(QStringLiteral("%1 ms against %2 ms").arg(throughSilence).arg(plain)));
}

void SignOnTest::aDropDuringTheLastPausesEndsTheAttempt_data() {
    QTest::addColumn<QString>("dropAt");
    QTest::newRow("processing the login") << "Status: Processing Login...";
    QTest::newRow("connected") << "Status: Connected";
}

// A bare QTcpServer accepts the socket but never takes part in the login. When the status named by
// the row arrives, the slot deletes the accepted socket, which closes the link at the start of
// that stage.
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
    // The drop must end the attempt with the lost-connection error and the cancel status, not
    // stall it.
    QVERIFY(failures.wait(10000));
    QCOMPARE(failures.first().first().value<SignOnError>().text,
             QStringLiteral("error: the connection to the remote host was lost."));
    QCOMPARE(statuses.last(), QStringLiteral("status: login cancelled"));
    // Waits three stage pauses so that any later stage timer would have fired. No success and no
    // status after the cancel may follow a drop.
    QTest::qWait(3 * SignOnAttempt::kStagePauseMs);
    QCOMPARE(done.count(), 0);
    QCOMPARE(statuses.last(), QStringLiteral("status: login cancelled"));
    QVERIFY(!attempt.isRunning());
}

// The tests use sockets and signals but no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(SignOnTest)
#include "tst_sign_on.moc"
