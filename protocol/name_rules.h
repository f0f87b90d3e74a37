#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a nickname and a room name may be, so that they never break the messages
// and lists they travel in. The client checks them before it sends, the server
// again when they arrive.
namespace tessel::protocol {

inline constexpr std::size_t kMinNicknameLength = 4;
inline constexpr std::size_t kMaxNicknameLength = 10; // in characters
inline constexpr std::size_t kMaxNicknameBytes = 30;
// Short enough that a room list reply names many rooms; the server also stops
// making rooms before a reply would have to leave one out.
inline constexpr std::size_t kMaxRoomNameLength = 40; // in bytes

enum class NicknameProblem {
    TooShort,
    TooLong,
    HoldsBlank,
    HoldsRefusedCharacter, // punctuation the messages use, a control or an invisible character
    RestrictedWord,
};

std::optional<NicknameProblem> nicknameProblem(std::string_view nickname);

// What a user whose nickname has problem is told, as every way in says it.
std::string_view nicknameProblemText(NicknameProblem problem);

// True when name may name a room: not empty, at most kMaxRoomNameLength bytes,
// without "<", ">", ":", "//" (the client's rules), ";" or "=" (the list
// delimiters), without control or invisible characters and without a blank at
// either end.
bool isAllowedRoomName(std::string_view name);

// Every rule isAllowedRoomName applies, in words, for whoever has a name refused.
std::string roomNameRules();

} // namespace tessel::protocol
