/*
 * Runs ngircd on two free loopback ports, one plain and one TLS, from a config written into a
 * temporary folder that also holds a certificate made by keptTlsIdentity. start returns true only
 * once the TLS port accepts a connection. ircSignOn and ircLine speak IRC through a BenchPeer
 * switched to raw bytes, and the destructor ends the process.
 */
#include "bench/irc_server.h"

#include "bench/bench_peer.h"
#include "bench/bench_wait.h"
#include "server/net/tls_identity.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <variant>

IrcServer::~IrcServer() {
    // The process gets a terminate request and then up to 3 s to exit.
    process_.terminate();
    process_.waitForFinished(3000);
}

QString IrcServer::find(const QString& given) {
    if (!given.isEmpty()) {
        return given;
    }
    return QStandardPaths::findExecutable(
        QStringLiteral("ngircd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

bool IrcServer::start(const QString& program) {
    // The certificate is made the way our own server makes its own.
    if (!std::holds_alternative<tessel::server::TlsIdentity>(
            tessel::server::keptTlsIdentity(folder_.path(), QStringLiteral("localhost")))) {
        return false;
    }
    // Each call binds, reads and releases a port, so the two calls may return different ports.
    port_ = freePort();
    tlsPort_ = freePort();
    QFile config(folder_.filePath(QStringLiteral("ngircd.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray folder = folder_.path().toUtf8();
    config.write("[Global]\nName = bench.invalid\nInfo = bench\nListen = 127.0.0.1\nPorts = " +
                 QByteArray::number(port_) + "\nPidFile = " + folder +
                 "/ngircd.pid\nMotdPhrase = bench\n[Limits]\nMaxConnectionsIP = 0\n"
                 "MaxPenaltyTime = 0\nMaxJoins = 0\n[Options]\nDNS = no\nIdent = no\nPAM = no\n"
                 "[SSL]\nCertFile = " +
                 folder + "/tls-certificate.pem\nKeyFile = " + folder +
                 "/tls-key.pem\nPorts = " + QByteArray::number(tlsPort_) + "\n");
    config.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, {"--nodaemon", "--config", config.fileName()});
    if (!process_.waitForStarted(3000)) {
        return false;
    }
    // The TLS port is written last in the config, so it is the one probed; each try waits up to
    // 100 ms, within 5 s overall.
    return waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, tlsPort_);
            return probe.waitForConnected(100);
        },
        5000);
}

bool ircSignOn(BenchPeer& peer, const QByteArray& nickname) {
    // Raw mode skips the wire encoding, since IRC lines go out as plain CRLF text.
    peer.setRaw(true);
    peer.send("NICK " + nickname + "\r\nUSER " + nickname + " 0 * :bench\r\n");
    // Numeric 001 is the IRC welcome, and 366 ends the names list that follows a successful JOIN.
    if (!waitUntil([&] { return peer.received().contains(" 001 " + nickname); })) {
        return false;
    }
    peer.send("JOIN #bench\r\n");
    return waitUntil([&] { return peer.received().contains(" 366 " + nickname); });
}

QByteArray ircLine(int mark) {
    return "PRIVMSG #bench :m" + QByteArray::number(mark) + "x\r\n";
}

quint16 freePort() {
    QTcpServer probe;
    // Port 0 lets the system pick an unused port; a failed listen leaves serverPort at 0.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
