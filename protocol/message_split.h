#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::protocol {

// The messages one read holds, in order. The protocol has no framing: a room
// message ends at its end marker (with whatever stands between that and the next
// message), and a message of a kind without one ends where the next message of
// the catalogue begins. Text before the first message is a message of its own.
// Empty reads hold none.
std::vector<std::string_view> splitMessages(std::string_view read);

} // namespace tessel::protocol

namespace tessel::protocol {

// Reads messages from a stream of reads: a room message whose end marker has
// not come yet (or a read that stops inside a message's first tag) waits for the
// next read, up to kMaxUnfinished bytes; beyond that it is dropped, never shown
// cut.
class MessageReader {
public:
    static constexpr std::size_t kMaxUnfinished = 4096;

    // The whole messages that read completes, in order.
    std::vector<std::string> feed(std::string_view read);

    void clear() { unfinished_.clear(); }

private:
    std::string unfinished_;
};

// True when message ends with the end marker, letter case ignored.
bool endsWithEndMarker(std::string_view message);

} // namespace tessel::protocol
