#pragma once

namespace tessel::client {

// Why a session ended, which decides whether signing on again can help.
enum class SessionEnd {
    Lost,           // the connection closed or the server said goodbye
    Kicked,         // the server threw this user out
    RefusedForNow,  // the server would not take the sign-on now (the Lobby is full)
    RefusedForGood, // the server will never take this sign-on (the nickname is refused)
};

} // namespace tessel::client
