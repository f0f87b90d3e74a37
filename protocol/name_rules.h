#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a nickname and a room name may be, so that they never break the messages
// and lists they travel in. The client checks them before it sends, the server
// again when they arrive.
namespace tessel::protocol {

inline constexpr std::size_t kMinNicknameLength = 4;
inline constexpr std::size_t kMaxNicknameLength = 10;  // in characters
inline constexpr std::size_t kMaxRoomNameLength = 255; // in bytes

enum class NicknameProblem {
    TooShort,
    TooLong,
    HoldsBlank,
    HoldsRefusedCharacter, // punctuation the messages use, or a control character
    RestrictedWord,
};

std::optional<NicknameProblem> nicknameProblem(std::string_view nickname);

// True when name may name a room: not empty, at most kMaxRoomNameLength bytes,
// without "<", ">", ":", "//" (the client's rules), ";" or "=" (the list
// delimiters) and without control characters.
bool isAllowedRoomName(std::string_view name);

// Every rule isAllowedRoomName applies, in words, for whoever has a name refused.
std::string roomNameRules();

} // namespace tessel::protocol
