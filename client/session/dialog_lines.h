#pragma once

#include "client/session/session_state.h"

#include <optional>
#include <string>

// The messages the client's small windows send, with the checks that come first.
namespace tessel::client {

// Either the message to send or the error to show.
struct LineOrError {
    std::optional<std::string> message;
    std::string error;
};

// Why a whisper to nickname saying text is not sent, in words, or "". The text
// may hold no "<", ">" or "//".
std::string whisperError(const std::string& nickname, const std::string& text);

// A whisper from this user to nickname, or why not.
LineOrError whisperTo(const std::string& nickname, const std::string& text,
                      const SessionState& session);

// The request to enter (or create) room. Its name may hold no "<", ">", "//" or ":".
LineOrError roomChangeTo(const std::string& room, const SessionState& session);

// The query whether nickname is online; the client remembers it, so that only the
// answer to a query it sent is shown.
std::optional<std::string> onlineQueryFor(const std::string& nickname, SessionState& session);

// What the user is told when the server assigned another nickname.
std::string nicknameNoticeText(const std::string& nickname);

// "<vexhost> Now Chatting in \"room\"": what the chat view shows after a room change.
std::string nowChattingIn(const std::string& room);

} // namespace tessel::client
