/*
 * Applies the wire's shift of 4 to message bytes: encodeWire and decodeWire first cut the text at
 * its first zero byte, decodeRead shifts every byte, and sendMessage encodes, checks the size
 * limit, then writes once.
 */
#include "protocol/wire.h"

#include "protocol/limits.h"
#include "protocol/text_match.h"

namespace tessel::protocol {

namespace {

std::string shiftedAll(std::string_view text, int delta) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Arithmetic wraps mod 256 through the unsigned cast: byte 2 decoded with +4 gives 6, byte
        // 254 gives 2, and a result of 0 is dropped.
        const auto byte = static_cast<unsigned char>(static_cast<signed char>(c) + delta);
        if (byte != 0) {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

std::string shifted(std::string_view text, int delta) {
    return shiftedAll(zeroTerminated(text), delta);
}

} // namespace

std::string encodeWire(std::string_view text) {
    return shifted(text, -4);
}

std::string decodeWire(std::string_view received) {
    return shifted(received, +4);
}

std::string decodeRead(std::string_view received) {
    return shiftedAll(received, +4);
}

bool sendMessage(ByteSink& sink, std::string_view text) {
    const std::string encoded = encodeWire(text);
    if (encoded.size() > kMaxJoinedMessage) {
        return false;
    }
    sink.writeBytes(encoded);
    return true;
}

} // namespace tessel::protocol
