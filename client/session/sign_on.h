#pragma once

#include "client/session/chat_connection.h"
#include "client/session/identity_pins.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

namespace tessel::client {

struct SignOnError {
    QString caption;
    QString text;
};

} // namespace tessel::client

Q_DECLARE_METATYPE(tessel::client::SignOnError)

namespace tessel::client {

// What the user typed as the host: the host itself, and the chat port when it
// names one ("example.org:7000", "[2001:db8::5]:7000"; "::1" names none). TLS
// is on the port after the chat port.
struct HostAndPort {
    QString host;
    std::optional<quint16> port;
};
HostAndPort splitHostAndPort(const QString& text);

// The checks of host and nickname, in their order; nothing when both pass.
std::optional<SignOnError> checkSignOnInput(const QString& host, const QString& nickname);

// One attempt to sign on: the checks, then resolving the host and connecting,
// with the status line telling each stage. It never blocks the window.
class SignOnAttempt : public QObject {
    Q_OBJECT

public:
    // The pause each stage shows its status for.
    static constexpr int kStagePauseMs = 400;

    SignOnAttempt(ChatConnection& connection, quint16 port, QObject* parent = nullptr);

    // Whether plain connections are refused (the Encrypted Only option), and who
    // decides about a host whose TLS identity changed: true to trust the new one.
    // Without a judge a changed identity is refused.
    void setSecurity(std::function<bool()> encryptedOnly, IdentityJudge trustChanged,
                     PlainJudge goPlain = {}) {
        encryptedOnly_ = std::move(encryptedOnly);
        trustChanged_ = std::move(trustChanged);
        goPlain_ = std::move(goPlain);
    }

    // A server found on the network serves TLS on tlsPort, not on the port
    // after its chat port: signing on to host and plainPort goes there.
    void rememberTlsPort(const QString& host, quint16 plainPort, quint16 tlsPort);

    // Starts an attempt; ignored while one is running.
    void start(const QString& host, const QString& nickname);
    bool isRunning() const { return running_; }
    quint16 port() const { return port_; }

signals:
    void statusChanged(const QString& text);
    // The network part begins (true) or has failed (false).
    void busyChanged(bool busy);
    // Sounds of the sign-on.
    void soundRequested(const QString& name);
    void failed(const tessel::client::SignOnError& error);
    // Connected: the caller shows the chat and sends the login request.
    void succeeded();

private:
    void after(int milliseconds, void (SignOnAttempt::*next)());
    void resolve();
    void lookUp();
    void resolved(const QList<QHostAddress>& addresses);
    void tryNext();
    void connected();
    void processed();
    void finished();
    void fail(const QString& text);
    // Why the host was not reached, naming it and its port, and what to check.
    QString whyUnreachable() const;

    ChatConnection& connection_;
    quint16 port_;
    QString host_;
    QString name_;          // the host without a port
    quint16 plainPort_ = 0; // the chat port the host field named, else port_
    quint16 tlsPort_ = 0;
    bool pinned_ = false; // the host's identity is kept
    std::map<std::pair<QString, quint16>, quint16> foundTlsPorts_;
    QList<QHostAddress> candidates_; // the host's addresses not tried yet
    bool onlyPlain_ = false;         // an address answered only in the clear
    std::function<bool()> encryptedOnly_ = [] {
        return false;
    };
    IdentityJudge trustChanged_;
    PlainJudge goPlain_;
    bool running_ = false;
    QMetaObject::Connection connectedLink_;
    QMetaObject::Connection failedLink_;
    QMetaObject::Connection closedLink_;
    QTimer stage_; // the pause of the current stage; stopped when the attempt fails
};

} // namespace tessel::client
