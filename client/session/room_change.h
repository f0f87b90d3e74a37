#pragma once

#include "client/session/outbox.h"
#include "client/session/session_state.h"

#include <QObject>
#include <QTimer>
#include <optional>
#include <string>

namespace tessel::client {

// A move from one room to another, from the request to the move. The request
// goes out; the server's reply (which the receive interpreter reads) makes the
// move, and its refusal ends it; with a server that never answers, the client
// moves on its own once the reply is overdue. After a reconnect the user starts
// in the Lobby and is brought back into the room they were in once the server
// lists them there: sent together with the login, the request could reach the
// server in the same read and spoil both.
class RoomChange : public QObject {
    Q_OBJECT

public:
    static constexpr int kReplyWaitMs = 2000;

    RoomChange(SessionState& session, Outbox& outbox, QObject* parent = nullptr);

    void setReplyWaitMs(int milliseconds) { replyWaitMs_ = milliseconds; }

    // Asks to move into room; the error to show when the name is refused.
    std::string request(const std::string& room);

    // Signed on again after a lost connection: the room the user was in waits
    // for the server to list them in the Lobby.
    void signedOnAgain();

    // The server listed this user's room.
    void peopleListed();

    bool isReturning() const { return returnTo_.has_value(); }

signals:
    // The server did not answer in time; the client moved on its own.
    void movedWithoutReply(const std::string& room);

private:
    void replyOverdue();

    SessionState& session_;
    Outbox& outbox_;
    QTimer replyWait_;
    int replyWaitMs_ = kReplyWaitMs;
    std::optional<std::string> returnTo_;
};

} // namespace tessel::client
