#include "protocol/wire.h"

#include "protocol/limits.h"
#include "protocol/text_match.h"

namespace tessel::protocol {

namespace {

std::string shifted(std::string_view text, int delta) {
    text = zeroTerminated(text);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(static_cast<signed char>(c) + delta);
        if (byte != 0) {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

} // namespace

std::string encodeWire(std::string_view text) {
    return shifted(text, -4);
}

std::string decodeWire(std::string_view received) {
    return shifted(received, +4);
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
