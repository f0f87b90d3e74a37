/*
 * Builds and reads the messages of the room history extension. The offer and the request are fixed
 * strings, compared whole and with letter case. A history line is a relayed room message with a
 * "<HISTORY:seconds>" mark put in right after its room tag. composeLine puts the mark in and
 * parseLine takes it out again, so each undoes the other.
 */
#include "protocol/history_messages.h"

#include "protocol/message_tags.h"
#include "protocol/text_match.h"

#include <charconv>

namespace tessel::protocol::history {

namespace {

constexpr std::string_view kOffer = "<CURROOM:><HISTORY> offered<END>";
constexpr std::string_view kRequest = "<CURROOM:><HISTORY?><END>";
constexpr std::string_view kMark = "<HISTORY:";

} // namespace

std::string composeOffer() {
    return std::string(kOffer);
}

bool isOffer(std::string_view message) {
    return message == kOffer;
}

std::string composeRequest() {
    return std::string(kRequest);
}

bool isRequest(std::string_view message) {
    return message == kRequest;
}

std::optional<std::string> composeLine(const Line& line) {
    const std::string_view relayed = line.relayed;
    // The relayed text must open with the room tag, letter case ignored. A negative time is
    // refused here because parseLine refuses one too, so anything composed can be read back.
    if (!TextStartsWithNoCase(relayed, tags::kRoom) || line.saidAt < 0) {
        return std::nullopt;
    }
    // The first '>' is taken as the close of the room tag.
    const auto roomEnd = relayed.find('>');
    if (roomEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // Time 1765721100 and "<CURROOM:Games><Bob> hi  <END>" give
    // "<CURROOM:Games><HISTORY:1765721100><Bob> hi  <END>".
    return std::string(relayed.substr(0, roomEnd + 1)) + std::string(kMark) +
           std::to_string(line.saidAt) + '>' + std::string(relayed.substr(roomEnd + 1));
}

std::optional<Line> parseLine(std::string_view message) {
    if (!TextStartsWithNoCase(message, tags::kRoom)) {
        return std::nullopt;
    }
    const auto roomEnd = message.find('>');
    // The mark must follow the room tag directly and is compared with letter case. substr clamps
    // at the end, so a message too short to hold the mark just fails the comparison.
    if (roomEnd == std::string_view::npos || message.substr(roomEnd + 1, kMark.size()) != kMark) {
        return std::nullopt;
    }
    const std::size_t timeAt = roomEnd + 1 + kMark.size();
    const auto timeEnd = message.find('>', timeAt);
    if (timeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    Line line;
    const auto [end, error] =
        std::from_chars(message.data() + timeAt, message.data() + timeEnd, line.saidAt);
    // from_chars must use every byte up to the '>': "<HISTORY:12x>" stops early and is refused,
    // and "<HISTORY:>" fails with an error.
    if (error != std::errc() || end != message.data() + timeEnd || line.saidAt < 0) {
        return std::nullopt;
    }
    // Dropping the mark gives back exactly the relayed text that composeLine was given.
    line.relayed =
        std::string(message.substr(0, roomEnd + 1)) + std::string(message.substr(timeEnd + 1));
    return line;
}

} // namespace tessel::protocol::history
