#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class BenchPeer;

// ngircd on free loopback ports with flood penalties off, so the benchmarks
// can print a small line-based server's figures beside ours.
class IrcServer {
public:
    ~IrcServer();

    // ngircd as given, or found on the path; "" when it is not installed.
    static QString find(const QString& given);

    // Starts program with a plain port and a TLS port (a certificate of its own);
    // false when it does not start or listen in time.
    bool start(const QString& program);
    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; }
    qint64 processId() const { return process_.processId(); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
};

// Signs peer on as nickname and joins #bench; false when the server did not say so in time.
bool ircSignOn(BenchPeer& peer, const QByteArray& nickname);

// A line to #bench carrying mark as the benchmark peers note it.
QByteArray ircLine(int mark);

// A port nothing listens on now.
quint16 freePort();
