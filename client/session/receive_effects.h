#pragma once

#include "client/session/chat_options.h"
#include "client/session/session_end.h"
#include "protocol/list_parsers.h"
#include "protocol/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What one message read from the server does to this client, step by step.
// The receive interpreter decides them; the Qt shell carries them out in order.
namespace tessel::client::effects {

// Who said something, and what, as read from the message.
struct Said {
    std::string speaker;
    std::string text; // without the blanks around it
};

// Appends a line to the chat view in the incoming colour. With limits, a view
// of more than 500 characters or 13 displayed lines is emptied first.
struct AppendLine {
    std::string line;
    bool withLimits = true;
    bool scroll = false;
    bool log = false; // also written to the chat log
    IncomingColour colour = IncomingColour::Blue;
    std::optional<Said> said; // for a line someone said in the current room
};

// A line said in the room before this user came, with when (seconds since
// 1970): shown apart from live lines, never sounded, noted or logged.
struct AppendHistory {
    std::string line;
    std::int64_t saidAt = 0;
};

// Asks the server for the recent lines of the room the user is in now.
struct AskHistory {};

// Replaces everything the chat view shows.
struct SetChatText {
    std::string text;
};

struct WriteLog {
    std::string text;
};

struct RebuildPeople {
    std::vector<protocol::MemberEntry> members;
};

// Removes every people list entry labelled name (letter case ignored).
struct RemovePeople {
    std::string name;
};

// Rooms for the room list window, when it is open.
struct ListRooms {
    std::vector<std::string> rooms;
};

// A private message line for the window with this title, opened when needed.
struct Whisper {
    std::string title;
    std::string line;
    std::string partner; // the nickname a reply goes to
    Said said;
};

struct SetInputEnabled {
    bool enabled = true;
};

// A warning box; nothing more is read until it is closed.
struct ShowBox {
    std::string caption;
    std::string text;
};

// The server gave this client another nickname; the notice waits for the user.
struct NicknameAssigned {
    std::string nickname;
};

// A sound of the program ("BEEP", "LOL", "PSST", "DISCONNECT").
struct PlaySound {
    std::string name;
};

// A wave file from the local file system.
struct PlayWaveFile {
    std::string path;
};

// Nothing more is read for this long.
struct PauseReading {
    int milliseconds = 0;
};

// The session is over: nothing more is read.
struct EndSession {
    SessionEnd why = SessionEnd::Lost;
};

// Lets std::visit take one lambda per kind of effect.
using protocol::Overloaded;

using Effect =
    std::variant<AppendLine, AppendHistory, AskHistory, SetChatText, WriteLog, RebuildPeople,
                 RemovePeople, ListRooms, Whisper, SetInputEnabled, ShowBox, NicknameAssigned,
                 PlaySound, PlayWaveFile, PauseReading, EndSession>;

} // namespace tessel::client::effects
