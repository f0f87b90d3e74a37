#pragma once

#include "client/session/chat_connection.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace tessel::client {

struct SignOnError {
    QString caption;
    QString text;
};

} // namespace tessel::client

Q_DECLARE_METATYPE(tessel::client::SignOnError)

namespace tessel::client {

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

    // Starts an attempt; ignored while one is running.
    void start(const QString& host, const QString& nickname);
    bool isRunning() const { return running_; }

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
    void connected();
    void processed();
    void finished();
    void fail(const QString& text);

    ChatConnection& connection_;
    quint16 port_;
    QString host_;
    QList<QHostAddress> candidates_; // the host's addresses not tried yet
    bool running_ = false;
    QMetaObject::Connection connectedLink_;
    QMetaObject::Connection failedLink_;
    QMetaObject::Connection closedLink_;
    QTimer stage_; // the pause of the current stage; stopped when the attempt fails
};

} // namespace tessel::client
