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

// How every message of the catalogue begins. A message without an end marker
// ends where the next one begins.
inline constexpr std::array<std::string_view, 12> kMessageStarts = {
    "<LOGIN> ",  "<EXIT> ", "<GETROOMS:", "<NEWROOM:",  "<ONLINE?",        "<kick>",
    "<CURROOM:", "<WHISP>", "<vexhost> ", "<Vorovaz> ", "<ERR-DUPENAME> ", "<ADDN>"};

} // namespace tessel::protocol::tags
