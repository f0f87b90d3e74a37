#pragma once

#include "client/session/chat_options.h"
#include "client/session/session_state.h"
#include "protocol/messages.h"

#include <functional>
#include <optional>
#include <string>

namespace tessel::client {

// What pressing Enter on the input line does: the message to send (nothing when
// the line is refused, and refusal says why in words; the typed text then stays
// for the user to mend), whether the input line is emptied and whether to beep.
// /msg and /join ask for a whisper or a room change instead, which are checked
// and sent as the windows for them would.
struct OutgoingLine {
    std::optional<std::string> message;
    std::string refusal;
    std::string whisperTo; // with whisperText, for /msg NAME text
    std::string whisperText;
    std::string joinRoom; // for /join ROOM
    bool clearInput = false;
    bool beep = false;
};

// Turns the typed text into a message: the slash commands /me, /slap, /yell,
// /roll and /wav (found in the first nine characters), /msg and /join (at the
// start), or the room line for the current room. A line whose text holds a
// protocol tag, that is longer than a line may be, or that starts with a slash
// and no command is refused; "//" starts a line that begins with a slash.
// rollDie gives a number from 1 to 6.
OutgoingLine composeOutgoingLine(const std::string& typed, const SessionState& session,
                                 const ChatOptions& options, const std::function<int()>& rollDie);

// Why the server would refuse a chat line or whisper, in words for the user
// ("your line was not sent: it holds the tag <END>"), or nothing when it would
// pass it on: one that speaks for someone else or another room, or whose text
// holds a protocol tag or a line break. The client never sends those, from the
// input line or any window. Requests always pass.
std::optional<std::string> whyNotSent(const protocol::ClientMessage& message,
                                      const SessionState& session);

// The character number the login and every request carry: the stored one when it
// is 1 to 20, else 1, so the server can always read the login.
std::string characterNumberToSend(const std::string& stored);

} // namespace tessel::client
