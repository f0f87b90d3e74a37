#pragma once

#include "protocol/list_parsers.h"
#include "protocol/notices.h"
#include "protocol/overloaded.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Every message of the chat as a value with named fields: read from its text
// once, by how it begins, and written back by one composer per kind. The readers
// and checkers of both programs work on these values and never search the text
// again.
namespace tessel::protocol {

// What one user says to others; the server passes these on as they came. said is
// everything between the speaker's field and the end marker, blanks included.

// "<CURROOM:room><speaker>said<END>"; a simulation line's said is " ::text:: ".
struct RoomLine {
    std::string room;
    std::string speaker;
    std::string said;
    bool operator==(const RoomLine&) const = default;
};

// "<CURROOM:room><speaker[Away]>said<END>"
struct AwayLine {
    std::string room;
    std::string speaker;
    std::string said;
    bool operator==(const AwayLine&) const = default;
};

// "<CURROOM:room><vexhost> speaker said<END>": an action, slap, yell or dice roll,
// where said begins with the blank after the speaker's name.
struct RoomNotice {
    std::string room;
    std::string speaker;
    std::string said;
    bool operator==(const RoomNotice&) const = default;
};

// "<CURROOM:room><vexhost> wav being played: sound<END>"; sound keeps its blanks.
struct SoundNotice {
    std::string room;
    std::string sound;
    bool operator==(const SoundNotice&) const = default;
};

// "<WHISP><TO:to><FROM: from>;<from>said"
struct Whisper {
    std::string to;
    std::string from;
    std::string said;
    bool operator==(const Whisper&) const = default;
};

// Requests a client sends the server.

// "<LOGIN> tag"
struct Login {
    std::string tag;
    bool operator==(const Login&) const = default;
};

// "<EXIT> tag"
struct ExitNotice {
    std::string tag;
    bool operator==(const ExitNotice&) const = default;
};

// "<GETROOMS:tag>": request is the whole request as sent, which the reply echoes.
struct RoomListRequest {
    std::string request;
    bool operator==(const RoomListRequest&) const = default;
};

// "<NEWROOM:room>tag"
struct RoomChangeRequest {
    std::string room;
    std::string tag;
    bool operator==(const RoomChangeRequest&) const = default;
};

// "<ONLINE?asked>asker"
struct OnlineQuery {
    std::string asked;
    std::string asker;
    bool operator==(const OnlineQuery&) const = default;
};

// "<kick> nickname": the tag, one separator, the nickname.
struct KickRequest {
    std::string nickname;
    bool operator==(const KickRequest&) const = default;
};

// Messages the server composes.

// "<CURROOM:room><ADDN><n ><entries;><END>", alone or as half of a room change reply.
struct MemberList {
    std::string room;
    std::vector<MemberEntry> members;
    bool operator==(const MemberList&) const = default;
};

// request, then "<n ><entries;>"
struct RoomListReply {
    std::string request;
    std::vector<std::string> rooms;
    bool operator==(const RoomListReply&) const = default;
};

// "<ONLINE?asked>asker<YES>" or "...<NO>"
struct OnlineAnswer {
    std::string asked;
    std::string asker;
    bool online = false;
    bool operator==(const OnlineAnswer&) const = default;
};

// "<vexhost> message: text  "; notice is what the text tells a receiver to do.
struct HostMessage {
    std::string text;
    Notice notice{};
    bool operator==(const HostMessage&) const = default;
};

// "<vexhost> nickname has been kicked."
struct KickNotice {
    std::string nickname;
    bool operator==(const KickNotice&) const = default;
};

// "<vexhost> nickname has disconnected."
struct DisconnectNotice {
    std::string nickname;
    bool operator==(const DisconnectNotice&) const = default;
};

// "<Vorovaz> connection closed.  "
struct ClosingNotice {
    bool operator==(const ClosingNotice&) const = default;
};

// "<ERR-DUPENAME> tag": the nickname (up to "(") the client must use from now on.
struct DuplicateNameError {
    std::string tag;
    bool operator==(const DuplicateNameError&) const = default;
};

// The operator's "<CURROOM:room><vexhost> nickname has been choked. <END>", or unchoked.
struct ChokeNotice {
    std::string room;
    std::string nickname;
    bool choked = true;
    bool operator==(const ChokeNotice&) const = default;
};

// "<CURROOM:room>line<END>" of none of the forms above, from a peer that relays
// anything: shown as it is.
struct RoomText {
    std::string room;
    std::string line;
    bool operator==(const RoomText&) const = default;
};

// A message of no kind this side reads, and why.
struct Unreadable {
    std::string why;
    bool operator==(const Unreadable&) const = default;
};

using ClientMessage =
    std::variant<Login, ExitNotice, RoomListRequest, RoomChangeRequest, OnlineQuery, KickRequest,
                 RoomLine, AwayLine, RoomNotice, SoundNotice, Whisper, Unreadable>;

using ServerMessage =
    std::variant<MemberList, RoomListReply, OnlineAnswer, HostMessage, KickNotice, DisconnectNotice,
                 ClosingNotice, DuplicateNameError, ChokeNotice, RoomLine, AwayLine, RoomNotice,
                 SoundNotice, Whisper, RoomText, Unreadable>;

// One message as the server reads it from a client. Requests count only at the
// very start of a message, so chat that mentions a tag stays chat.
ClientMessage parseClientMessage(std::string_view message);

// One message as a client reads it from the server.
ServerMessage parseServerMessage(std::string_view message);

// The text of a message; nothing when it would not fit on the wire, holds a
// zero byte, or (a chat line or whisper) would be read back as another.
std::optional<std::string> compose(const ClientMessage& message);
std::optional<std::string> compose(const ServerMessage& message);

// The line a room message or whisper shows: its speaker's field and what was
// said, "<Bob> hi  " or "<vexhost> Bob waves. "; empty for other kinds.
std::string shownLine(const ServerMessage& message);

// A relayed line from its speaker's field on, as the operator's viewer and log
// show it: "<Bob> hi  <END>" without its room tag, "<TO:Ann>..." without the
// whisper's own tag.
std::string_view fromSpeaker(std::string_view relayed);

// The line a client shows for what the host (the chat itself) says: "<vexhost> text".
std::string hostLine(std::string_view text);

} // namespace tessel::protocol
