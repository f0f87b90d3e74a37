#pragma once

#include <string>
#include <string_view>

// The wire encoding: every byte of a message travels shifted down by 4.
// There is no framing; one write carries one message.
namespace tessel::protocol {

// Each character becomes its value minus 4 (mod 256); a character 4 would become
// a zero byte and is dropped. The text ends at its first zero byte.
std::string encodeWire(std::string_view text);

// Each received byte becomes its value plus 4 (mod 256); a byte 252 would become
// a zero and is dropped; a zero byte ends the received text.
std::string decodeWire(std::string_view received);

// The same for a whole read from a peer, where a zero byte ends nothing: no
// peer sends one, so it is junk like any other byte (a character 4), and the
// messages after it are read.
std::string decodeRead(std::string_view received);

// Where the send operation writes: a connection of the network layer or a test.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes the bytes at once, in one piece.
    virtual void writeBytes(std::string_view bytes) = 0;
};

// The send operation: encodes text and hands it to the sink in one write.
// A message whose encoding exceeds kMaxJoinedMessage bytes could not be joined
// by the peer, so it is refused: nothing is written and the result is false.
// Composers keep their messages within the limit.
bool sendMessage(ByteSink& sink, std::string_view text);

} // namespace tessel::protocol
