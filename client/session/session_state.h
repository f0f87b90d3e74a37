#pragma once

#include "protocol/server_messages.h"

#include <string>

namespace tessel::client {

// Who this client is in the chat and where it is.
struct SessionState {
    std::string nickname;
    std::string characterNumber; // as stored, "1" to "20"; empty when none was chosen
    std::string currentRoom = std::string(protocol::kLobbyName);
};

} // namespace tessel::client
