#pragma once

#include "client/session/chat_options.h"
#include "client/session/session_state.h"

#include <functional>
#include <optional>
#include <string>

namespace tessel::client {

// What pressing Enter on the input line does: the message to send (nothing when
// the line is refused), whether the input line is emptied and whether to beep.
struct OutgoingLine {
    std::optional<std::string> message;
    bool clearInput = false;
    bool beep = false;
};

// Turns the typed text into a message: the slash commands /me, /slap, /yell,
// /roll and /wav (found in the first nine characters) or the room line for the
// current room; a line whose text holds a protocol tag is refused.
// rollDie gives a number from 1 to 6.
OutgoingLine composeOutgoingLine(const std::string& typed, const SessionState& session,
                                 const ChatOptions& options, const std::function<int()>& rollDie);

// False for a chat line or whisper the server would refuse: one that speaks for
// someone else or another room, or whose text holds a protocol tag. The client
// never sends those, from the input line or any window. Requests always pass.
bool mayRelay(const std::string& message, const SessionState& session);

// The character number the login and every request carry: the stored one when it
// is 1 to 20, else 1, so the server can always read the login.
std::string characterNumberToSend(const std::string& stored);

} // namespace tessel::client
