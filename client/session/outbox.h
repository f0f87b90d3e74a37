#pragma once

#include "client/session/chat_options.h"
#include "client/session/dialog_lines.h"
#include "client/session/outgoing_line.h"
#include "client/session/session_state.h"

#include <functional>
#include <string>

namespace tessel::client {

// Everything this client sends, composed here from what the user asked for and
// where the session stands. Nothing leaves that the server would refuse (a line
// under another name or for another room, or holding a tag), whichever window
// asked for it, and the window is told why. The connection paces what leaves.
class Outbox {
public:
    using Send = std::function<void(const std::string& message)>;

    Outbox(SessionState& session, Send send) : session_(session), send_(std::move(send)) {}

    // Requests.
    void login();
    void exit();
    void roomListRequest();
    // The recent lines of the room the user is in, from a server that offered them.
    void historyRequest();
    // The request to move into room, or the error to show; the move itself
    // happens once the server's reply lists this user there.
    std::string roomChange(const std::string& room);
    // Whether nickname is online; only the answer to a query sent is shown.
    void onlineQuery(const std::string& nickname);
    std::string whisper(const std::string& nickname, const std::string& text);

    // What the user says in the room.
    OutgoingLine typedLine(const std::string& typed, const ChatOptions& options,
                           const std::function<int()>& rollDie);
    // Each of these says why nothing was sent, in words, or "" when it went.
    std::string action(const std::string& text);
    std::string yell(const std::string& text);
    void slap(const std::string& victim);
    void dice(int first, int second);
    void sound(const std::string& path);
    // The away robot's line for the room the user is in now, or why there is none.
    LineOrError awayLine(const std::string& reason) const;
    // A line composed earlier (the away robot's), sent as it is.
    void say(const std::string& message);

private:
    // Checks a message, then writes it out once and sends it; why it was not
    // sent, in words, or "".
    std::string send(const protocol::ClientMessage& message);
    // Sends what was composed and checked already.
    void send(const std::optional<std::string>& composed);

    SessionState& session_;
    Send send_;
};

} // namespace tessel::client
