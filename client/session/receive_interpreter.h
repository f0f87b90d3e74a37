#pragma once

#include "client/session/chat_options.h"
#include "client/session/receive_effects.h"
#include "client/session/session_state.h"

#include <string>
#include <vector>

namespace tessel::client {

// How long a room list reply holds up reading, so the room list window is ready.
inline constexpr int kRoomListPauseMs = 1000;

// Decides what one decoded read from the server means for this client: every
// message it completes, in order; a message it cuts waits in the session for the
// rest (moreComing: the read stopped only because the read buffer was full).
// Only the nickname of session may change (when the server assigns another one).
std::vector<effects::Effect> interpretRead(const std::string& read, SessionState& session,
                                           const ChatOptions& options, bool moreComing = false);

// What ends the session when the connection closes or fails.
std::vector<effects::Effect> connectionLost();

// True when text holds one of the laughter words (LOL, HEH, HAH, ROFL, LMAO).
bool holdsLaughter(const std::string& text);

} // namespace tessel::client
