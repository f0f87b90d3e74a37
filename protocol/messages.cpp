/*
 * Reads and writes the chat's messages in both directions as variants. parseClientMessage and
 * parseServerMessage pick a reader from the kClientKinds or kServerKinds table by the tag the
 * message starts with. For clients the first matching row decides. Server readers may decline,
 * which passes the message to later rows. compose writes a variant back and checks each relayed
 * client form by parsing it again. shownLine gives the text a client displays. A room message is
 * read by cutting off its room tag, then its end marker, then telling the body's sound, host
 * notice, away and plain forms apart.
 */
#include "protocol/messages.h"

#include "protocol/limits.h"
#include "protocol/message_fields.h"
#include "protocol/message_tags.h"
#include "protocol/server_messages.h"
#include "protocol/text_match.h"

#include <array>

namespace tessel::protocol {

namespace {

// The whole phrase, host tag included, marks a sound notice. It is therefore tested before the
// plain host notices in readRelayedRoomForm.
constexpr std::string_view kSoundPhrase = tags::kSoundNotice;

// A notice's words as they follow the name they are about.
std::string afterName(std::string_view words) {
    // afterName of "has been kicked." is " has been kicked.", which matches "<vexhost> Bob has
    // been kicked.".
    return " " + std::string(words);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    // Only blanks at the end are dropped. The closing notice, for one, ends in two of them.
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// The text of rest up to the first '>', and what follows it; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> upToClose(std::string_view rest) {
    // Only the first '>' counts: "Games>x>y" gives "Games" and "x>y".
    const auto close = rest.find('>');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{rest.substr(0, close), rest.substr(close + 1)};
}

std::optional<Whisper> readWhisper(std::string_view message) {
    // The caller has already matched "<WHISP><TO:". "<WHISP><TO:Alice><FROM: Bob>;<Bob>hi" reads
    // as to "Alice", from "Bob", said "hi".
    const auto to = upToClose(message.substr(tags::kWhisperTo.size()));
    if (!to || to->first.empty() || !TextStartsWithNoCase(to->second, tags::kWhisperFrom)) {
        return std::nullopt;
    }
    const auto from = upToClose(to->second.substr(tags::kWhisperFrom.size()));
    // The whisper repeats its sender as a speaker's field: ";<from>said".
    if (!from || from->first.empty() || !TextStartsWithNoCase(from->second, ";<")) {
        return std::nullopt;
    }
    const auto speaker = upToClose(from->second.substr(2));
    // The repeated speaker must match the sender, letter case ignored, or the whisper is refused.
    if (!speaker || !TextEqualsNoCase(speaker->first, from->first)) {
        return std::nullopt;
    }
    // A whisper has no end marker, so everything after the speaker field is what was said.
    return Whisper{std::string(to->first), std::string(from->first), std::string(speaker->second)};
}

// A room message: its room, and its body between the room tag and the end marker;
// nothing without a room tag or an end marker at its end.
struct RoomBody {
    std::string_view room;
    std::string_view body;
};
std::optional<RoomBody> readRoomBody(std::string_view message) {
    // An empty room name is refused here, so a message with an empty room tag, such as the history
    // offer, is no room message.
    const auto room = upToClose(message.substr(tags::kRoom.size()));
    if (!room || room->first.empty()) {
        return std::nullopt;
    }
    // Whatever follows the end marker up to the next message is no part of it.
    const int end = TextContains(room->second, tags::kEnd);
    if (end == 0) {
        return std::nullopt;
    }
    // The body stops at the first end marker, and TextContains is one-based.
    return RoomBody{room->first, room->second.substr(0, static_cast<std::size_t>(end) - 1)};
}

using RelayedForm = std::variant<RoomLine, AwayLine, RoomNotice, SoundNotice>;

std::optional<RelayedForm> readRelayedRoomForm(std::string_view room, std::string_view body) {
    const std::string roomName(room);
    // The sound phrase begins with the host tag, so it must be tested before the host notice
    // branch below.
    if (TextStartsWithNoCase(body, kSoundPhrase)) {
        return SoundNotice{roomName, std::string(body.substr(kSoundPhrase.size()))};
    }
    // hostLine({}) is "<vexhost> ", the start of every host notice.
    if (TextStartsWithNoCase(body, hostLine({}))) {
        // Nicknames hold no blanks: the notice's first word is its speaker.
        const std::string_view notice = body.substr(tags::kHost.size() + 1);
        const auto blank = notice.find(' ');
        // A blank at 0 means an empty speaker. No blank at all means nothing follows the speaker.
        // Both are refused.
        if (blank == 0 || blank == std::string_view::npos) {
            return std::nullopt;
        }
        return RoomNotice{roomName, std::string(notice.substr(0, blank)),
                          std::string(notice.substr(blank))};
    }
    // Any other form must open with the speaker's tag.
    if (body.empty() || body.front() != '<') {
        return std::nullopt;
    }
    const auto speaker = upToClose(body.substr(1));
    if (!speaker || speaker->first.empty()) {
        return std::nullopt;
    }
    // "<Bob[Away]>hi" gives an AwayLine with speaker "Bob" and said "hi". The mark is matched with
    // letter case ignored.
    if (TextEndsWithNoCase(speaker->first, tags::kAwayMark)) {
        return AwayLine{
            roomName,
            std::string(speaker->first.substr(0, speaker->first.size() - tags::kAwayMark.size())),
            std::string(speaker->second)};
    }
    return RoomLine{roomName, std::string(speaker->first), std::string(speaker->second)};
}

template <class Variant> Variant relayedAs(const RelayedForm& form) {
    // Each of the four forms converts to the wider variant, so Variant must hold all of them.
    return std::visit([](const auto& value) -> Variant { return value; }, form);
}

// "<ONLINE?asked>asker": the two names; nothing without the closing bracket.
std::optional<std::pair<std::string_view, std::string_view>> onlineNames(std::string_view rest) {
    // "<ONLINE?Alice>Bob" gives asked "Alice" and asker "Bob". Only the asked name must be
    // non-empty.
    const auto names = upToClose(rest);
    if (!names || names->first.empty()) {
        return std::nullopt;
    }
    return names;
}

// The NAME of "<vexhost> NAME ending" when that is the whole message.
std::optional<std::string> noticeName(std::string_view message, std::string_view ending) {
    // Trailing blanks are dropped first, so "<vexhost> Bob has been kicked.  " still ends with the
    // ending.
    message = withoutTrailingBlanks(message);
    const std::string prefix = hostLine({});
    if (!TextStartsWithNoCase(message, prefix) || !TextEndsWithNoCase(message, ending) ||
        message.size() <= prefix.size() + ending.size()) {
        return std::nullopt;
    }
    const auto name = message.substr(prefix.size(), message.size() - prefix.size() - ending.size());
    // A name holding a blank is refused. A longer host notice that happens to end the same way is
    // then left to the next reader.
    if (name.find(' ') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

ServerMessage readServerRoomMessage(std::string_view message) {
    const auto room = readRoomBody(message);
    if (!room) {
        // Without an end marker the message is unreadable, and no reader after this one is tried.
        return Unreadable{"a room message without its end"};
    }
    if (TextStartsWithNoCase(room->body, tags::kMemberList)) {
        // A member list can come inside a room message. Its body runs from "<ADDN>" up to the end
        // marker.
        return MemberList{std::string(room->room), parseMemberList(room->body)};
    }
    const auto form = readRelayedRoomForm(room->room, room->body);
    if (!form) {
        // A body that fits no relayed form is kept whole as RoomText rather than refused.
        return RoomText{std::string(room->room), std::string(room->body)};
    }
    if (const auto* notice = std::get_if<RoomNotice>(&*form)) {
        const std::string_view said = withoutTrailingBlanks(notice->said);
        // Trailing blanks are ignored, so " has been choked. " and " has been choked." are both
        // read as a choke.
        const bool choked = TextEqualsNoCase(said, afterName(tags::kChoked));
        if (choked || TextEqualsNoCase(said, afterName(tags::kUnchoked))) {
            return ChokeNotice{notice->room, notice->speaker, choked};
        }
    }
    return relayedAs<ServerMessage>(*form);
}

// How each kind of message a client sends is read: by how it begins (the
// vocabulary's starts), then by its own reader.
ClientMessage readLogin(std::string_view message) {
    // Everything after "<LOGIN> " is the tag, whatever it holds.
    return Login{std::string(message.substr(tags::kLogin.size()))};
}

ClientMessage readExit(std::string_view message) {
    return ExitNotice{std::string(message.substr(tags::kExit.size()))};
}

ClientMessage readRoomListRequest(std::string_view message) {
    const auto close = message.find('>');
    if (close == std::string_view::npos) {
        return Unreadable{"a room list request without its closing bracket"};
    }
    // The request is kept up to and including its '>', and anything after it is dropped. The reply
    // echoes this same text back.
    return RoomListRequest{std::string(message.substr(0, close + 1))};
}

ClientMessage readRoomChange(std::string_view message) {
    // "<NEWROOM:Games>Bob(3 )" gives room "Games" and tag "Bob(3 )".
    const auto fields = upToClose(message.substr(tags::kRoomChange.size()));
    if (!fields || fields->first.empty()) {
        return Unreadable{"a room change without a room"};
    }
    return RoomChangeRequest{std::string(fields->first), std::string(fields->second)};
}

ClientMessage readOnlineQuery(std::string_view message) {
    const auto names = onlineNames(message.substr(tags::kOnline.size()));
    if (!names) {
        return Unreadable{"an online query without a name"};
    }
    return OnlineQuery{std::string(names->first), std::string(names->second)};
}

ClientMessage readKick(std::string_view message) {
    // The tag, one separator, the nickname.
    return KickRequest{message.size() > tags::kKick.size() + 1
                           ? std::string(message.substr(tags::kKick.size() + 1))
                           : std::string()};
}

constexpr std::string_view kNotChat = "not a chat line or whisper";

ClientMessage readClientWhisper(std::string_view message) {
    if (auto whisper = readWhisper(message)) {
        return std::move(*whisper);
    }
    return Unreadable{std::string(kNotChat)};
}

ClientMessage readClientRoomLine(std::string_view message) {
    // The server relays a room message as a whole, so everything up to its last
    // end marker is what was said, and an end marker inside is in the text.
    if (TextEndsWithNoCase(message, tags::kEnd)) {
        const auto room = upToClose(message.substr(tags::kRoom.size()));
        // The size test keeps the subtraction below from underflowing when nothing but the room
        // tag is present.
        if (room && !room->first.empty() && room->second.size() >= tags::kEnd.size()) {
            const std::string_view body =
                room->second.substr(0, room->second.size() - tags::kEnd.size());
            if (const auto form = readRelayedRoomForm(room->first, body)) {
                return relayedAs<ClientMessage>(*form);
            }
        }
    }
    // A room line that does not end with the end marker, or whose body has no relayed form, is
    // unreadable.
    return Unreadable{std::string(kNotChat)};
}

// One row of the client table: the start tag, matched with letter case ignored, and the reader
// given the whole message.
struct ClientKind {
    std::string_view start;
    ClientMessage (*read)(std::string_view message);
};

// Requests count only at the very start of a message, so chat that mentions a
// tag stays chat.
constexpr std::array kClientKinds = {
    ClientKind{tags::kLogin, readLogin},
    ClientKind{tags::kRoomListRequest, readRoomListRequest},
    ClientKind{tags::kRoomChange, readRoomChange},
    ClientKind{tags::kOnline, readOnlineQuery},
    ClientKind{tags::kKick, readKick},
    ClientKind{tags::kExit, readExit},
    ClientKind{tags::kWhisperTo, readClientWhisper},
    ClientKind{tags::kRoom, readClientRoomLine},
};

// How each kind of message the server sends is read. Several begin with the
// host's tag: they are tried in this order, and a reader that does not
// recognise the message leaves it to the next.
std::optional<ServerMessage> readClosing(std::string_view message) {
    // The same goodbye under the host's own tag ends the session too.
    if (TextStartsWithNoCase(message,
                             std::string(tags::kGoodbye) + afterName(tags::kConnectionClosed)) ||
        TextStartsWithNoCase(message, hostLine(tags::kConnectionClosed))) {
        // Only the start is compared, so anything after "connection closed" is ignored.
        return ClosingNotice{};
    }
    return std::nullopt;
}

std::optional<ServerMessage> readRoomMessage(std::string_view message) {
    // This reader never declines, so a message opening with a room tag never reaches the rows
    // after it.
    return readServerRoomMessage(message);
}

std::optional<ServerMessage> readDuplicateName(std::string_view message) {
    std::string_view tag = message.substr(tags::kDuplicateName.size());
    const auto close = tag.find(')');
    // "<ERR-DUPENAME> Bob(3 )x" keeps "Bob(3 )". Without a ')' the whole rest is kept. This reader
    // never declines.
    return DuplicateNameError{
        std::string(tag.substr(0, close == std::string_view::npos ? tag.size() : close + 1))};
}

std::optional<ServerMessage> readKickNotice(std::string_view message) {
    if (auto name = noticeName(message, afterName(tags::kKicked))) {
        return KickNotice{std::move(*name)};
    }
    return std::nullopt;
}

std::optional<ServerMessage> readDisconnectNotice(std::string_view message) {
    if (auto name = noticeName(message, afterName(tags::kDisconnected))) {
        return DisconnectNotice{std::move(*name)};
    }
    return std::nullopt;
}

std::optional<ServerMessage> readHostMessage(std::string_view message) {
    std::string_view text = message.substr(tags::kHostMessage.size());
    // One blank after "message:" is dropped, and so are the trailing blanks.
    if (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    text = withoutTrailingBlanks(text);
    return HostMessage{std::string(text), readNotice(text)};
}

std::optional<ServerMessage> readOnlineAnswer(std::string_view message) {
    // "<ONLINE?Alice>Bob<YES>" gives asked "Alice", asker "Bob", online true. The answer word is
    // matched with letter case ignored.
    const bool yes = TextEndsWithNoCase(message, tags::kYes);
    if (!yes && !TextEndsWithNoCase(message, tags::kNo)) {
        // Unreadable is a result, not a refusal, so no row after this one is tried.
        return Unreadable{"an online answer without yes or no"};
    }
    const std::string_view rest =
        message.substr(tags::kOnline.size(), message.size() - tags::kOnline.size() -
                                                 (yes ? tags::kYes : tags::kNo).size());
    const auto names = onlineNames(rest);
    if (!names) {
        return Unreadable{"an online answer without a name"};
    }
    return OnlineAnswer{std::string(names->first), std::string(names->second), yes};
}

std::optional<ServerMessage> readRoomListReply(std::string_view message) {
    const auto close = message.find('>');
    if (close == std::string_view::npos) {
        return Unreadable{"a room list reply without its request"};
    }
    // The echoed request runs up to the first '>'. The room list follows it.
    return RoomListReply{std::string(message.substr(0, close + 1)),
                         parseRoomList(message.substr(close + 1))};
}

std::optional<ServerMessage> readServerWhisper(std::string_view message) {
    if (auto whisper = readWhisper(message)) {
        return std::move(*whisper);
    }
    return Unreadable{"not a whole whisper"};
}

// One row of the server table. A reader that returns nothing declines, and the search goes on.
struct ServerKind {
    std::string_view start;
    std::optional<ServerMessage> (*read)(std::string_view message);
};

// The host tag appears in three rows, tried in order: closing, kick, then disconnect. A "<vexhost>
// message:" notice that none of them claims reaches readHostMessage. Any other host notice ends as
// Unreadable.
constexpr std::array kServerKinds = {
    ServerKind{tags::kGoodbye, readClosing},
    ServerKind{tags::kHost, readClosing},
    ServerKind{tags::kRoom, readRoomMessage},
    ServerKind{tags::kDuplicateName, readDuplicateName},
    ServerKind{tags::kHost, readKickNotice},
    ServerKind{tags::kHost, readDisconnectNotice},
    ServerKind{tags::kHostMessage, readHostMessage},
    ServerKind{tags::kOnline, readOnlineAnswer},
    ServerKind{tags::kRoomListRequest, readRoomListReply},
    ServerKind{tags::kWhisperTo, readServerWhisper},
};

} // namespace

ClientMessage parseClientMessage(std::string_view message) {
    message = zeroTerminated(message);
    for (const ClientKind& kind : kClientKinds) {
        // The first matching row decides, even when its reader answers Unreadable.
        if (TextStartsWithNoCase(message, kind.start)) {
            return kind.read(message);
        }
    }
    return Unreadable{std::string(kNotChat)};
}

ServerMessage parseServerMessage(std::string_view message) {
    message = zeroTerminated(message);
    for (const ServerKind& kind : kServerKinds) {
        if (TextStartsWithNoCase(message, kind.start)) {
            // Only a reader that returns nothing passes the message to later rows.
            if (auto read = kind.read(message)) {
                return std::move(*read);
            }
        }
    }
    return Unreadable{"not a message of the chat"};
}

namespace {

std::string roomPrefix(const std::string& room) {
    // roomPrefix("Games") is "<CURROOM:Games>".
    return std::string(tags::kRoom) + room + ">";
}

std::optional<std::string> wire(std::string message) {
    // Requests, answers and notices must fit kMaxWireMessage, 511 bytes, while relayed text may
    // use kMaxJoinedMessage, 4096.
    return withinLimit(std::move(message), kMaxWireMessage);
}

// What a user says may be as long as a typed line.
std::optional<std::string> carryingText(std::string message) {
    return withinLimit(std::move(message), kMaxJoinedMessage);
}

std::string memberTag(const MemberEntry& member) {
    // Number 0 is written as an empty field, giving "Bob()". 3 gives "Bob(3 )". A number of three
    // digits has no field, so it also comes out empty.
    const std::string number =
        member.characterNumber == 0 ? std::string() : std::to_string(member.characterNumber);
    return member.nickname + "(" + characterField(number).value_or(std::string()) + ")";
}

std::optional<std::string> composeRelayed(const RoomLine& line) {
    return carryingText(roomPrefix(line.room) + "<" + line.speaker + ">" + line.said +
                        std::string(tags::kEnd));
}
std::optional<std::string> composeRelayed(const AwayLine& line) {
    return carryingText(roomPrefix(line.room) + "<" + line.speaker +
                        std::string(tags::kAwayLineMark) + line.said + std::string(tags::kEnd));
}
std::optional<std::string> composeRelayed(const RoomNotice& notice) {
    return carryingText(roomPrefix(notice.room) + hostLine(notice.speaker) + notice.said +
                        std::string(tags::kEnd));
}
std::optional<std::string> composeRelayed(const SoundNotice& notice) {
    return carryingText(roomPrefix(notice.room) + std::string(kSoundPhrase) + notice.sound +
                        std::string(tags::kEnd));
}
std::optional<std::string> composeRelayed(const Whisper& whisper) {
    // The sender is written twice, as "<FROM: Bob>" and again as the speaker field ";<Bob>", which
    // readWhisper requires to match.
    return carryingText(std::string(tags::kWhisperTo) + whisper.to + ">" +
                        std::string(tags::kWhisperFrom) + whisper.from + ">;<" + whisper.from +
                        ">" + whisper.said);
}

} // namespace

std::optional<std::string> compose(const ClientMessage& message) {
    return std::visit(
        Overloaded{
            [](const Login& m) { return wire(std::string(tags::kLogin) + m.tag); },
            [](const ExitNotice& m) { return wire(std::string(tags::kExit) + m.tag); },
            [](const RoomListRequest& m) { return wire(m.request); },
            [](const RoomChangeRequest& m) {
                return wire(std::string(tags::kRoomChange) + m.room + ">" + m.tag);
            },
            [](const OnlineQuery& m) {
                return wire(std::string(tags::kOnline) + m.asked + ">" + m.asker);
            },
            [](const KickRequest& m) { return wire(std::string(tags::kKick) + " " + m.nickname); },
            [](const Unreadable&) { return std::optional<std::string>(); },
            [&message](const auto& relayed) {
                // A name that would be read as something else (a room holding
                // ">", a speaker named "Bob[Away]") must not go out as it is:
                // every reader would take the line for another.
                auto written = composeRelayed(relayed);
                // A message too long for carryingText is already nothing and skips this check.
                // Anything else must read back equal to the message as a whole.
                if (written && parseClientMessage(*written) != message) {
                    return std::optional<std::string>();
                }
                return written;
            },
        },
        message);
}

std::optional<std::string> compose(const ServerMessage& message) {
    return std::visit(
        Overloaded{
            [](const MemberList& m) {
                std::vector<std::string> tags;
                for (const auto& member : m.members) {
                    // Each member becomes a user tag through memberTag before the list is
                    // composed.
                    tags.push_back(memberTag(member));
                }
                return composeMemberListMessage({m.room, std::move(tags)});
            },
            [](const RoomListReply& m) { return composeRoomListReply(m.request, m.rooms); },
            [](const OnlineAnswer& m) { return composeOnlineAnswer(m.asked, m.asker, m.online); },
            [](const HostMessage& m) {
                // The notice is always written, so it is wrapped in an optional to match the other
                // kinds.
                return std::optional<std::string>(composeServerNotice(m.text));
            },
            [](const KickNotice& m) { return composeKickNotice(m.nickname); },
            [](const DisconnectNotice& m) { return composeDisconnectNotice(m.nickname); },
            [](const ClosingNotice&) { return std::optional<std::string>(composeClosingNotice()); },
            [](const DuplicateNameError& m) { return composeDuplicateNameError(m.tag); },
            [](const ChokeNotice& m) {
                // A choke goes out as a room host notice with one trailing blank.
                // readServerRoomMessage trims the blank and reads it back as a ChokeNotice.
                return composeRelayed(
                    RoomNotice{m.room, m.nickname,
                               afterName(m.choked ? tags::kChoked : tags::kUnchoked) + " "});
            },
            [](const RoomText& m) {
                // RoomText is held to the 511-byte wire limit, unlike the relayed lines, which may
                // reach 4096.
                return wire(roomPrefix(m.room) + m.line + std::string(tags::kEnd));
            },
            [](const Unreadable&) { return std::optional<std::string>(); },
            [](const auto& relayed) { return composeRelayed(relayed); },
        },
        message);
}

std::string shownLine(const ServerMessage& message) {
    // The room tag and the end marker are not shown. Every kind not listed here, such as lists and
    // host notices, shows as an empty string.
    return std::visit(Overloaded{
                          [](const RoomLine& m) { return "<" + m.speaker + ">" + m.said; },
                          [](const AwayLine& m) {
                              // The away mark goes back inside the speaker's brackets:
                              // "<Bob[Away]>hi".
                              return "<" + m.speaker + std::string(tags::kAwayMark) + ">" + m.said;
                          },
                          [](const RoomNotice& m) { return hostLine(m.speaker) + m.said; },
                          [](const SoundNotice& m) { return std::string(kSoundPhrase) + m.sound; },
                          [](const ChokeNotice& m) {
                              return hostLine(m.nickname) +
                                     afterName(m.choked ? tags::kChoked : tags::kUnchoked) + " ";
                          },
                          [](const RoomText& m) { return m.line; },
                          [](const Whisper& m) { return "<" + m.from + ">" + m.said; },
                          [](const auto&) { return std::string(); },
                      },
                      message);
}

std::string_view fromSpeaker(std::string_view relayed) {
    // Every relayed message opens with a tag of its own; the speaker's is the next.
    const auto first = relayed.find('<');
    const auto second = first == std::string_view::npos ? first : relayed.find('<', first + 1);
    // "<CURROOM:Games><Bob> hi  <END>" gives "<Bob> hi  <END>". Text with fewer than two '<' is
    // returned whole.
    return second == std::string_view::npos ? relayed : relayed.substr(second);
}

std::string hostLine(std::string_view text) {
    // hostLine("Bob") is "<vexhost> Bob". hostLine({}) is "<vexhost> ", the prefix used to
    // recognise notices.
    return std::string(tags::kHost) + " " + std::string(text);
}

} // namespace tessel::protocol
