#pragma once

#include <string_view>
#include <vector>

namespace tessel::protocol {

// The messages one read holds, in order. The protocol has no framing: a room
// message ends at its end marker (with whatever stands between that and the next
// message), and a message of a kind without one ends where the next message of
// the catalogue begins. Text before the first message is a message of its own.
// Empty reads hold none.
std::vector<std::string_view> splitMessages(std::string_view read);

// Where the next message of the catalogue begins in text at or after from, or
// text.size() when none does.
std::size_t nextMessageStart(std::string_view text, std::size_t from);

} // namespace tessel::protocol
