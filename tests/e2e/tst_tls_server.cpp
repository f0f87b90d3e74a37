/*
 * Runs the real server program headless as a child process, one per test with a state directory of
 * its own, and drives it through its plain and TLS ports with raw peers and through console
 * commands written to its standard input. TlsServerProcess owns the child and its temporary
 * directory and keeps every byte the child writes to standard output, which waitFor searches for
 * log lines such as the ports it chose and its certificate fingerprint. Each test reads a port
 * from the log before using it. Where the server is meant to exit, or two runs share one state
 * directory, the program is started with a plain QProcess instead.
 */
#include "platform/tls_fingerprint.h"
#include "tests/support/raw_peer.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kWait = 10000;

// A headless server started for one test, with its own state; what it wrote so far.
class TlsServerProcess {
public:
    // Starts the program without waiting; only waitFor tells when it is ready. state_ is declared
    // before process_, so the directory exists when its path is passed and outlives the child.
    explicit TlsServerProcess(const QStringList& arguments) {
        process_.start(serverProgram(),
                       QStringList{"--headless", "--bind", "127.0.0.1", "--state-directory",
                                   state_.path(), "--control-socket", state_.filePath("control")} +
                           arguments);
    }
    // Members are destroyed after this body, so the child is stopped before state_ removes its
    // directory.
    ~TlsServerProcess() {
        process_.terminate();
        process_.waitForFinished(kWait);
    }

    // The first capture of pattern in the output, waiting for it; "" when it does not come.
    QString waitFor(const QString& pattern, int waitMs = kWait) {
        // out_ keeps all output from the start, so each call searches everything written so far
        // and asking again for a pattern returns its first match again. A pattern needs a capture
        // group, whose text is returned; on timeout the empty string comes back, which toUShort
        // turns into port 0.
        const QRegularExpression expression(pattern);
        QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            out_ += process_.readAllStandardOutput();
            if (const auto match = expression.match(QString::fromUtf8(out_)); match.hasMatch()) {
                return match.captured(1);
            }
            // Waiting at most 100 ms at a time keeps the deadline checked often.
            process_.waitForReadyRead(100);
        }
        return {};
    }
    // The server reads console commands, such as who and fingerprint, one per line from its
    // standard input.
    void command(const QByteArray& line) { process_.write(line + '\n'); }
    QProcess& process() { return process_; }
    const QTemporaryDir& state() const { return state_; }

private:
    QTemporaryDir state_;
    QProcess process_;
    // All standard output read so far; never cleared.
    QByteArray out_;
};

// A loopback port nothing listens on just now.
quint16 freePort() {
    // Port 0 lets the system choose; the probe closes on return, leaving the port unbound for the
    // caller.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TlsServerTest : public QObject {
    Q_OBJECT

private slots:
    void tlsAndPlainPeersChat();
    void aStalledHandshakeFreesItsSlot();
    void badTlsFilesStopTheStart_data();
    void badTlsFilesStopTheStart();
    void requireTlsKeepsThePlainPortClosed();
    void itsOwnCertificateIsKept();
    void lateTlsUsersGetTheRoomsRecentLines();
    void aPlainPeerSeesWhatItAlwaysSaw();

private:
    // Everything a plain peer read of one short chat with a TLS peer.
    void plainPeerReads(const QString& historyLines, QString& read);
};

// The server is given --port 0, and both ports are read from its log along with its certificate
// fingerprint.
void TlsServerTest::tlsAndPlainPeersChat() {
    TlsServerProcess server({"--port", "0"});
    const quint16 plainPort = server.waitFor("listening on 127\\.0\\.0\\.1:(\\d+)").toUShort();
    const quint16 tlsPort =
        server.waitFor("listening for TLS on 127\\.0\\.0\\.1:(\\d+)").toUShort();
    const QString fingerprint = server.waitFor("TLS certificate fingerprint (SHA256:[0-9A-F:]+)");
    // A missing log line would give 0, and the TLS port must differ from the plain one.
    QVERIFY(plainPort != 0 && tlsPort != 0 && tlsPort != plainPort);

    RawPeer tina(tlsPort, QHostAddress::LocalHost, RawPeer::Security::Tls);
    QVERIFY(tina.waitConnected());
    // The certificate Tina's handshake received must have the fingerprint the server logged.
    QCOMPARE(tessel::platform::fingerprintOf(tina.socket().peerCertificate()), fingerprint);
    QVERIFY(tina.socket().sessionProtocol() >= QSsl::TlsV1_2);
    RawPeer bob(plainPort);
    QVERIFY(bob.waitConnected());
    tina.send("<LOGIN> Tina(4 )");
    // Tina signed on first and is listed as U1, Bobby after her as U2.
    QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("U1=Tina(4 )"), kWait);
    bob.send("<LOGIN> Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("U2=Bobby(3 )"), kWait);
    tina.send("<CURROOM:The Lobby><Tina> over TLS  <END>");
    bob.send("<CURROOM:The Lobby><Bobby> in the clear  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("<Tina> over TLS  <END>"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("<Bobby> in the clear  <END>"), kWait);
    tina.send("<WHISP><TO:Bobby><FROM: Tina>;<Tina> psst");
    QTRY_VERIFY_WITH_TIMEOUT(bob.received().contains("<Tina> psst"), kWait);

    server.command("who");
    // Only the TLS user's who line ends in encrypted; the newline in Bobby's pattern makes it fail
    // if anything follows the room on his line.
    QVERIFY(!server.waitFor("(slot 1  127\\.0\\.0\\.1  Tina\\(4 \\)  in The Lobby  encrypted)")
                 .isEmpty());
    QVERIFY(!server.waitFor("(slot 2  127\\.0\\.0\\.1  Bobby\\(3 \\)  in The Lobby)\\n").isEmpty());
    server.command("fingerprint");
    QCOMPARE(server.waitFor("\\n(TLS certificate fingerprint SHA256:[0-9A-F:]+)\\n"),
             "TLS certificate fingerprint " + fingerprint);
}

void TlsServerTest::aStalledHandshakeFreesItsSlot() {
    // With one connection per address, Tina can only connect below once the stalled connection no
    // longer counts.
    TlsServerProcess server({"--port", "0", "--max-per-address", "1"});
    const quint16 tlsPort =
        server.waitFor("listening for TLS on 127\\.0\\.0\\.1:(\\d+)").toUShort();
    QVERIFY(tlsPort != 0);
    // A peer that opens the TLS port and never says hello.
    QTcpSocket staller;
    staller.connectToHost(QHostAddress::LocalHost, tlsPort);
    QVERIFY(staller.waitForConnected(kWait));
    // The server logs the connection as encrypted on slot 1 before any handshake bytes arrive.
    QVERIFY(!server.waitFor("(connection from 127\\.0\\.0\\.1 on slot 1, encrypted)").isEmpty());
    // The handshake limit is 10 s; the sweep that finds it runs every second.
    QVERIFY(!server.waitFor("(slot 1 did not finish its TLS handshake in time)", 15000).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(staller.state(), QAbstractSocket::UnconnectedState, kWait);
    // Its slot, and its address's one connection, are free again.
    RawPeer tina(tlsPort, QHostAddress::LocalHost, RawPeer::Security::Tls);
    QVERIFY(tina.waitConnected());
    tina.send("<LOGIN> Tina(4 )");
    QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("U1=Tina(4 )"), kWait);
}

// kept and other are markers the test replaces with the first or second generated file of that
// kind; an empty value writes no file, and other bytes are written as they stand.
void TlsServerTest::badTlsFilesStopTheStart_data() {
    QTest::addColumn<QByteArray>("certificate"); // "" for no file at all
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("error");
    QTest::newRow("no certificate file")
        << QByteArray() << QByteArray("kept") << "cannot read the TLS certificate";
    QTest::newRow("a certificate file that holds none")
        << QByteArray("hello") << QByteArray("kept") << "holds no PEM certificate";
    QTest::newRow("a key file that holds none") << QByteArray("kept") << QByteArray("hello")
                                                << "holds no unencrypted EC or RSA private key";
    QTest::newRow("the key of another certificate")
        << QByteArray("kept") << QByteArray("other") << "does not belong to the certificate";
}

void TlsServerTest::badTlsFilesStopTheStart() {
    QFETCH(QByteArray, certificate);
    QFETCH(QByteArray, key);
    QFETCH(QString, error);
    // Real certificates and keys to spoil, made by servers of their own.
    QString kept[2][2];
    for (auto& made : kept) {
        TlsServerProcess maker({"--port", "0"});
        // The files are read only after the maker logs its fingerprint.
        QVERIFY(!maker.waitFor("(TLS certificate fingerprint)").isEmpty());
        made[0] = maker.state().filePath("tls-certificate.pem");
        made[1] = maker.state().filePath("tls-key.pem");
        QFile certificateFile(made[0]);
        QFile keyFile(made[1]);
        QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character, so toLatin1 below gives back the file's exact
        // bytes.
        made[0] = QString::fromLatin1(certificateFile.readAll());
        made[1] = QString::fromLatin1(keyFile.readAll());
    }
    QTemporaryDir folder;
    // For "the key of another certificate", certificate.pem gets the first server's certificate
    // and key.pem the second's key; for "no certificate file" only key.pem is written.
    const auto write = [&](const QString& name, const QByteArray& what, int index) {
        if (what.isEmpty()) {
            return;
        }
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(what == "kept"    ? kept[0][index].toLatin1()
                   : what == "other" ? kept[1][index].toLatin1()
                                     : what);
    };
    write("certificate.pem", certificate, 0);
    write("key.pem", key, 1);
    // The server must exit within kWait with a non-zero code, name the problem on standard error
    // and log no listening port.
    QProcess server;
    server.start(serverProgram(),
                 {"--headless", "--bind", "127.0.0.1", "--port", "0", "--state-directory",
                  folder.path(), "--control-socket", folder.filePath("control"),
                  "--tls-certificate", folder.filePath("certificate.pem"), "--tls-key",
                  folder.filePath("key.pem")});
    QVERIFY(server.waitForFinished(kWait));
    QVERIFY(server.exitCode() != 0);
    const QString said = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(said.contains(error), qPrintable(said));
    QVERIFY(!server.readAllStandardOutput().contains("listening"));
}

void TlsServerTest::requireTlsKeepsThePlainPortClosed() {
    // A port known free, so a refused connection below shows the server left it unbound.
    const quint16 plainPort = freePort();
    TlsServerProcess server(
        {"--port", QString::number(plainPort), "--tls-port", "0", "--require-tls"});
    // With --tls-port 0 and --require-tls, the server exits with code 2 instead of running.
    QVERIFY(server.process().waitForFinished(kWait));
    QCOMPARE(server.process().exitCode(), 2); // a TLS port is needed for it

    TlsServerProcess tlsOnly({"--port", QString::number(plainPort), "--tls-port",
                              QString::number(freePort()), "--require-tls"});
    const quint16 tlsPort =
        tlsOnly.waitFor("listening for TLS on 127\\.0\\.0\\.1:(\\d+)").toUShort();
    QVERIFY(tlsPort != 0);
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, plainPort);
    // The error must be a refusal, not a timeout, so nothing listens on the plain port.
    QVERIFY(!plain.waitForConnected(2000));
    QCOMPARE(plain.error(), QAbstractSocket::ConnectionRefusedError);
    RawPeer tina(tlsPort, QHostAddress::LocalHost, RawPeer::Security::Tls);
    QVERIFY(tina.waitConnected());
    tina.send("<LOGIN> Tina(4 )");
    QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("U1=Tina(4 )"), kWait);
}

// Two runs on one state directory must log the same fingerprint, so the second reused the
// certificate generated there, and the key file must not be readable by group or others.
void TlsServerTest::itsOwnCertificateIsKept() {
    QTemporaryDir state;
    QString fingerprints[2];
    for (auto& fingerprint : fingerprints) {
        QProcess server;
        server.start(serverProgram(),
                     {"--headless", "--bind", "127.0.0.1", "--port", "0", "--state-directory",
                      state.path(), "--control-socket", state.filePath("control")});
        QDeadlineTimer deadline(kWait);
        QByteArray out;
        static const QRegularExpression logged("TLS certificate fingerprint (SHA256:[0-9A-F:]+)");
        // A match that fails captures an empty string, which keeps the loop reading until kWait
        // passes.
        while (fingerprint.isEmpty() && !deadline.hasExpired()) {
            server.waitForReadyRead(100);
            out += server.readAllStandardOutput();
            fingerprint = logged.match(QString::fromUtf8(out)).captured(1);
        }
        server.terminate();
        QVERIFY(server.waitForFinished(kWait));
    }
    QVERIFY(!fingerprints[0].isEmpty());
    QCOMPARE(fingerprints[1], fingerprints[0]);
    QCOMPARE(QFile::permissions(state.filePath("tls-key.pem")) &
                 (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

namespace {

// The ports a started server listens on: plain, then TLS.
std::pair<quint16, quint16> portsOf(TlsServerProcess& server) {
    // Each search covers all output so far, so the two log lines may come in either order.
    const quint16 plain = server.waitFor("listening on 127\\.0\\.0\\.1:(\\d+)").toUShort();
    const quint16 tls = server.waitFor("listening for TLS on 127\\.0\\.0\\.1:(\\d+)").toUShort();
    return {plain, tls};
}

// The history lines in what a peer read, without their times, in order.
QStringList earlierLines(const QString& received) {
    QStringList lines;
    // Captures the room and the text between the numbered HISTORY tag and END; the lazy match
    // stops at the first END, so "<CURROOM:Games><HISTORY:5><Bobby> games 0  <END>" gives "Games:
    // <Bobby> games 0  ".
    static const QRegularExpression line("<CURROOM:([^>]*)><HISTORY:\\d+>(.*?)<END>");
    for (auto it = line.globalMatch(received); it.hasNext();) {
        const auto match = it.next();
        lines << match.captured(1) + ": " + match.captured(2);
    }
    return lines;
}

} // namespace

void TlsServerTest::lateTlsUsersGetTheRoomsRecentLines() {
    QTemporaryDir state;
    // --history-keep and a shared state directory let the second server, started after the first
    // is gone, answer with the same history.
    const QStringList arguments{"--port", "0", "--history-keep", "--state-directory", state.path()};
    QStringList lobby;
    QStringList games;
    {
        TlsServerProcess server(arguments);
        const auto [plainPort, tlsPort] = portsOf(server);
        RawPeer bobby(plainPort);
        QVERIFY(bobby.waitConnected());
        bobby.send("<LOGIN> Bobby(3 )");
        QTRY_VERIFY_WITH_TIMEOUT(bobby.received().contains("U1=Bobby(3 )"), kWait);
        // A plain peer is offered nothing.
        QVERIFY(!bobby.received().contains("HISTORY"));
        for (int i = 0; i < 10; ++i) {
            bobby.send(
                QStringLiteral("<CURROOM:The Lobby><Bobby> lobby %1  <END>").arg(i).toUtf8());
            // Expected lines take the form earlierLines gives, trailing spaces included.
            lobby << QStringLiteral("The Lobby: <Bobby> lobby %1  ").arg(i);
        }
        // Bobby reading his tenth line back shows the server took all ten before he moves.
        QTRY_VERIFY_WITH_TIMEOUT(bobby.received().contains("lobby 9"), kWait);
        bobby.send("<NEWROOM:Games>Bobby(3 )");
        QTRY_VERIFY_WITH_TIMEOUT(bobby.received().contains("<CURROOM:Games>"), kWait);
        for (int i = 0; i < 10; ++i) {
            bobby.send(QStringLiteral("<CURROOM:Games><Bobby> games %1  <END>").arg(i).toUtf8());
            games << QStringLiteral("Games: <Bobby> games %1  ").arg(i);
        }
        QTRY_VERIFY_WITH_TIMEOUT(bobby.received().contains("games 9"), kWait);

        RawPeer tina(tlsPort, QHostAddress::LocalHost, RawPeer::Security::Tls);
        QVERIFY(tina.waitConnected());
        tina.send("<LOGIN> Tina(4 )");
        // History is offered at sign-on and sent only when asked for with HISTORY?.
        QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("<CURROOM:><HISTORY> offered<END>"),
                                 kWait);
        tina.send("<CURROOM:><HISTORY?><END>");
        QTRY_COMPARE_WITH_TIMEOUT(earlierLines(tina.received()), lobby, kWait);
        tina.send("<NEWROOM:Games>Tina(4 )");
        QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("U2=Tina(4 )"), kWait);
        tina.send("<CURROOM:><HISTORY?><END>");
        // received() holds both answers, so lobby plus games means the second answer, asked from
        // Games, carried only the Games lines.
        QTRY_COMPARE_WITH_TIMEOUT(earlierLines(tina.received()), lobby + games, kWait);
        // Whoever joined late hears nothing of the answer to another.
        QVERIFY(!bobby.received().contains("HISTORY"));
    }
    // Kept across a restart.
    TlsServerProcess again(arguments);
    const auto [plainPort, tlsPort] = portsOf(again);
    QVERIFY(plainPort != 0);
    RawPeer tina(tlsPort, QHostAddress::LocalHost, RawPeer::Security::Tls);
    QVERIFY(tina.waitConnected());
    tina.send("<LOGIN> Tina(4 )");
    QTRY_VERIFY_WITH_TIMEOUT(tina.received().contains("HISTORY> offered"), kWait);
    tina.send("<CURROOM:><HISTORY?><END>");
    QTRY_COMPARE_WITH_TIMEOUT(earlierLines(tina.received()), lobby, kWait);
}

// Runs one scripted chat in The Lobby with the given history size and hands back through read
// every byte Carla received.
void TlsServerTest::plainPeerReads(const QString& historyLines, QString& read) {
    TlsServerProcess server({"--port", "0", "--history-lines", historyLines});
    const auto [plainPort, tlsPort] = portsOf(server);
    RawPeer carla(plainPort);
    QVERIFY(carla.waitConnected());
    carla.send("<LOGIN> Carla(2 )");
    QTRY_VERIFY_WITH_TIMEOUT(carla.received().contains("U1=Carla(2 )"), kWait);
    carla.send("<CURROOM:The Lobby><Carla> before  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(carla.received().contains("before"), kWait);
    RawPeer tina(tlsPort, QHostAddress::LocalHost, RawPeer::Security::Tls);
    QVERIFY(tina.waitConnected());
    tina.send("<LOGIN> Tina(4 )");
    QTRY_VERIFY_WITH_TIMEOUT(carla.received().contains("U2=Tina(4 )"), kWait);
    tina.send("<CURROOM:><HISTORY?><END>");
    // What an older peer might send by chance is a line like any other.
    carla.send("<CURROOM:><HISTORY?><END>");
    tina.send("<CURROOM:The Lobby><Tina> after  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(carla.received().contains("after"), kWait);
    // Carla's own last line coming back to her marks the end of what she reads.
    carla.send("<CURROOM:The Lobby><Carla> done  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(carla.received().contains("done"), kWait);
    read = carla.received();
}

void TlsServerTest::aPlainPeerSeesWhatItAlwaysSaw() {
    // The same chat on a server that keeps history and on one that keeps none.
    QString withHistory;
    QString without;
    plainPeerReads("100", withHistory);
    plainPeerReads("0", without);
    // Without this, two chats that both stopped early could compare equal.
    QVERIFY(withHistory.contains("<Carla> done"));
    QCOMPARE(withHistory, without);
}

QTEST_GUILESS_MAIN(TlsServerTest)
#include "tst_tls_server.moc"
