#pragma once

#include "client/session/chat_connection.h"
#include "client/session/identity_pins.h"
#include "client/session/reconnect_plan.h"
#include "client/session/session_controller.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace tessel::client {

// Brings a user whose connection ended without asking back into the chat: it
// waits as its plan says, connects again and signs on with the same nickname
// and character, back into the room the user was in.
class Reconnector : public QObject {
    Q_OBJECT

public:
    // enabled tells whether the user wants it ("Auto &Reconnect").
    Reconnector(ChatConnection& connection, SessionController& controller,
                std::function<bool()> enabled, QObject* parent = nullptr);

    // The user left or signs on anew: no more attempts.
    void stop();

    // Seconds count as this many milliseconds; tests make them short.
    void setMillisecondsPerSecond(int milliseconds) { millisecondsPerSecond_ = milliseconds; }
    // Who decides about a server whose TLS identity changed while away.
    void setIdentityJudge(IdentityJudge judge) { trustChanged_ = std::move(judge); }

    bool isRetrying() const { return plan_.isRetrying(); }

private:
    void sessionEnded(SessionEnd why);
    // why: what the status line says ended the last attempt.
    void waitThenTry(std::optional<ReconnectPlan::Seconds> wait, const QString& why);
    void connected();
    void failed();

    ChatConnection& connection_;
    SessionController& controller_;
    std::function<bool()> enabled_;
    IdentityJudge trustChanged_;
    ReconnectPlan plan_;
    QTimer timer_;
    QTimer held_; // runs from the server taking a sign-on until it counts as back
    int millisecondsPerSecond_ = 1000;
    bool connecting_ = false;
};

} // namespace tessel::client
