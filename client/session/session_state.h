#pragma once

#include "client/session/chat_options.h"
#include "protocol/message_split.h"
#include "protocol/messages.h"
#include "protocol/server_messages.h"

#include <optional>
#include <string>
#include <vector>

namespace tessel::client {

// Who this client is in the chat and where it is.
struct SessionState {
    std::string nickname;
    std::string characterNumber; // as stored, "1" to "20"; empty when none was chosen
    std::string currentRoom = std::string(protocol::kLobbyName);
    // The room asked for in a room change whose reply has not come yet.
    std::optional<std::string> pendingRoom;
    // Nicknames this client asked about and whose online answer has not come yet.
    std::vector<std::string> pendingOnlineQueries;
    // The server listed this user after its sign-on: it took the login.
    bool admitted = false;
    // What the server said before it took the login, as the reason it may give for
    // not taking it.
    std::optional<protocol::HostMessage> refusal;
    // Reads messages out of what comes from the server, keeping a cut one until
    // its rest comes.
    protocol::MessageReader reader;
    // The user's options, which the menus show and change.
    ChatOptions options;
    // The server keeps its rooms' recent lines and answers this client's requests for them.
    bool historyOffered = false;
};

} // namespace tessel::client
