#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every message the server composes, byte for byte.
//
// Limits: a composed message never exceeds kMaxServerMessage bytes and no list
// holds more than kMaxListCount entries. Lists that would not fit lose whole
// entries from their end and the count field always states the entries that are
// present, so a receiver never looks for an entry that is missing. A message
// whose fixed fields alone do not fit (an absurdly long name echoed from a
// client) is refused and nothing is returned. The host message text is cut.
namespace tessel::protocol {

inline constexpr std::string_view kLobbyName = "The Lobby";

// The member list of one room as it stands inside a room change reply.
struct MemberListSegment {
    std::string room;
    std::vector<std::string> userTags;
};

// "<CURROOM:Games><ADDN><2 >< ;U1=Bob(3 );U2=Cy(7 );>"
std::string composeMemberListSegment(const MemberListSegment& segment);

// The member list of a room created by a room change: the mover alone,
// "<CURROOM:Games><ADDN><1 >< ;U1=Bob(3 );>".
MemberListSegment newRoomMemberList(std::string room, std::string moverTag);

// "<CURROOM:The Lobby><ADDN><1 >< ;U1=Bob(3 );><END>", sent after each login.
std::string composeLoginMemberList(std::vector<std::string> lobbyTags);

// "<CURROOM:Games><ADDN><1 >< ;U1=Bob(3 );><END>": a room's whole member list as a
// message of its own; nothing when it does not fit one message.
std::optional<std::string> composeMemberListMessage(const MemberListSegment& segment);

// "%s<END>%s<END>": the list of the room left, then the list of the room entered,
// in one message when they fit one, else as two messages in that order. Nothing
// when a list alone does not fit a message.
std::optional<std::vector<std::string>> composeRoomChangeReplies(const MemberListSegment& left,
                                                                 const MemberListSegment& entered);

// "<GETROOMS:Bob(3)><2 >< ;R1=The Lobby;R2=Games;>": the request echoed exactly.
std::optional<std::string> composeRoomListReply(std::string_view request,
                                                std::vector<std::string> roomNames);

// "<ONLINE?Ann>Bob<YES>" or "<ONLINE?Ann>Bob<NO>"
std::optional<std::string> composeOnlineAnswer(std::string_view askedNickname,
                                               std::string_view askerNickname, bool online);

// "<vexhost> Bob has been kicked."
std::optional<std::string> composeKickNotice(std::string_view nickname);

// "<vexhost> Bob has disconnected."
std::optional<std::string> composeDisconnectNotice(std::string_view nickname);

// "<vexhost> message: hello  ", the text cut to kMaxHostMessageText bytes.
std::string composeHostMessage(std::string_view text);

// "<vexhost> message: The Lobby is full, please try again later.  ": the host
// message form for what the server itself tells a user, cut only at the limit.
std::string composeServerNotice(std::string_view text);

// "<Vorovaz> connection closed.  "
std::string composeClosingNotice();

// "<ERR-DUPENAME> Bob2(3 )": tells a client the nickname it must use.
std::optional<std::string> composeDuplicateNameError(std::string_view userTag);

} // namespace tessel::protocol
