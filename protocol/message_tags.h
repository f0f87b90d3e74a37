#pragma once

#include <array>
#include <string_view>

// The tags the messages of the chat begin with, in both directions: the one
// table every reader and checker of the protocol takes them from.
namespace tessel::protocol::tags {

inline constexpr std::string_view kLogin = "<LOGIN> ";
inline constexpr std::string_view kExit = "<EXIT> ";
inline constexpr std::string_view kRoomListRequest = "<GETROOMS:";
inline constexpr std::string_view kRoomChange = "<NEWROOM:";
inline constexpr std::string_view kOnline = "<ONLINE?";
inline constexpr std::string_view kKick = "<kick>";
inline constexpr std::string_view kRoom = "<CURROOM:";
inline constexpr std::string_view kWhisper = "<WHISP>";
inline constexpr std::string_view kWhisperTo = "<WHISP><TO:";
inline constexpr std::string_view kWhisperFrom = "<FROM: ";
inline constexpr std::string_view kHost = "<vexhost>";
inline constexpr std::string_view kHostMessage = "<vexhost> message:";
inline constexpr std::string_view kGoodbye = "<Vorovaz>";
inline constexpr std::string_view kDuplicateName = "<ERR-DUPENAME> ";
inline constexpr std::string_view kMemberList = "<ADDN>";
inline constexpr std::string_view kEnd = "<END>";
inline constexpr std::string_view kYes = "<YES>";
inline constexpr std::string_view kNo = "<NO>";
inline constexpr std::string_view kAwayMark = "[Away]";

inline constexpr std::string_view kAwayLineMark = "[Away]>";
inline constexpr std::string_view kSoundNotice = "<vexhost> wav being played: ";
inline constexpr std::string_view kTo = "<TO:";

// The words of the server's and the operator's notices that clients act on.
inline constexpr std::string_view kKicked = "has been kicked.";
inline constexpr std::string_view kDisconnected = "has disconnected.";
inline constexpr std::string_view kConnectionClosed = "connection closed";
inline constexpr std::string_view kChoked = "has been choked.";
inline constexpr std::string_view kUnchoked = "has been unchoked.";
// The closing notice, whole.
inline constexpr std::string_view kClosingNotice = "<Vorovaz> connection closed.  ";
inline constexpr std::string_view kFrom = "<FROM:";

// One tag of the vocabulary: how a message of its kind begins (empty: none
// does), the form a peer acts on wherever it stands in a message (empty:
// none), and the looser form a client keeps out of what its user types, so no
// peer can take typed text for a message (empty: none).
struct Tag {
    std::string_view start;
    std::string_view actedOn;
    std::string_view keptFromTyped;
};

// The whole vocabulary, in the order a text is searched for it: every list
// below is taken from here.
inline constexpr std::array kVocabulary = {
    Tag{"<vexhost> ", kHost, kHost},
    Tag{"<Vorovaz> ", kGoodbye, {}},
    Tag{kRoom, kRoom, "<CURROOM"},
    Tag{kMemberList, "ADDN>", kMemberList},
    Tag{kWhisper, kWhisper, kWhisper},
    Tag{{}, kTo, "TO:"},
    Tag{{}, kFrom, "FROM:"},
    Tag{kOnline, kOnline, kOnline},
    Tag{kRoomListRequest, kRoomListRequest, "<GETROOMS"},
    Tag{kRoomChange, kRoomChange, {}},
    Tag{kLogin, "<LOGIN>", "<LOGIN>"},
    Tag{kExit, "<EXIT>", {}},
    Tag{kKick, kKick, {}},
    Tag{kDuplicateName, "<ERR-DUPENAME>", {}},
    Tag{{}, kEnd, {}},
};

namespace detail {
template <std::string_view Tag::*Form> constexpr std::size_t countOf() {
    std::size_t count = 0;
    for (const Tag& tag : kVocabulary) {
        count += (tag.*Form).empty() ? 0 : 1;
    }
    return count;
}
template <std::string_view Tag::*Form> constexpr auto formsOf() {
    std::array<std::string_view, countOf<Form>()> forms{};
    std::size_t next = 0;
    for (const Tag& tag : kVocabulary) {
        if (!(tag.*Form).empty()) {
            forms[next++] = tag.*Form;
        }
    }
    return forms;
}
} // namespace detail

// How every message of the catalogue begins. A message without an end marker
// ends where the next one begins.
inline constexpr auto kMessageStarts = detail::formsOf<&Tag::start>();
// Tags that make a client or the server act wherever they stand in a message.
inline constexpr auto kActedOn = detail::formsOf<&Tag::actedOn>();
// What a client keeps out of typed text.
inline constexpr auto kKeptFromTyped = detail::formsOf<&Tag::keptFromTyped>();

} // namespace tessel::protocol::tags
