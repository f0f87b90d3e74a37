#pragma once

#include "protocol/limits.h"

#include <string>
#include <string_view>
#include <utility>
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

// Reads messages from a stream of reads, joining what a read cut: a room message
// whose end marker has not come yet, a read that stops inside a message's first
// tag, and, when the caller says more is coming at once (its read stopped only
// because its buffer was full), whatever message the read ends in. What waits is
// bounded by kMaxUnfinished bytes; beyond that it is dropped with its rest, never
// shown cut, and takeOverflow() says so once.
class MessageReader {
public:
    static constexpr std::size_t kMaxUnfinished = kMaxJoinedMessage;

    // The whole messages that read completes, in order.
    std::vector<std::string> feed(std::string_view read, bool moreComing = false);

    // Whether a message was dropped for being too long since the last call.
    bool takeOverflow() { return std::exchange(overflowed_, false); }
    bool hasUnfinished() const { return !unfinished_.empty(); }

    void clear() {
        unfinished_.clear();
        overflowed_ = false;
        skippingRest_ = false;
    }

private:
    std::string unfinished_;
    bool overflowed_ = false;
    bool skippingRest_ = false;
};

// True when message ends with the end marker, letter case ignored.
bool endsWithEndMarker(std::string_view message);

} // namespace tessel::protocol
