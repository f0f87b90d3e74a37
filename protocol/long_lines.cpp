#include "protocol/long_lines.h"

#include "protocol/message_tags.h"
#include "protocol/messages.h"
#include "protocol/text_encoding.h"

namespace tessel::protocol {

namespace {

// Where a piece of text of at most room bytes ends: at the last blank of its
// second half when there is one, so words stay whole, else between characters.
std::size_t pieceEnd(std::string_view text, std::size_t room) {
    const std::string_view piece = isValidUtf8(text) ? cutUtf8(text, room) : text.substr(0, room);
    if (piece.size() == text.size()) {
        return piece.size();
    }
    const std::size_t blank = piece.rfind(' ');
    if (blank != std::string_view::npos && blank >= piece.size() / 2) {
        return blank + 1;
    }
    return piece.empty() ? std::min<std::size_t>(1, text.size()) : piece.size();
}

} // namespace

std::vector<std::string> piecesForOlderPeers(std::string_view message, std::size_t maxBytes) {
    if (message.size() <= maxBytes) {
        return {std::string(message)};
    }
    const ClientMessage parsed = parseClientMessage(message);
    const std::string* said =
        std::visit(Overloaded{
                       [](const RoomLine& m) { return &m.said; },
                       [](const AwayLine& m) { return &m.said; },
                       [](const RoomNotice& m) { return &m.said; },
                       [](const Whisper& m) { return &m.said; },
                       [](const auto&) { return static_cast<const std::string*>(nullptr); },
                   },
                   parsed);
    if (said == nullptr) {
        return {};
    }
    // A whisper's text runs to its end; a room message's to its end marker.
    const std::size_t tailSize = std::holds_alternative<Whisper>(parsed) ? 0 : tags::kEnd.size();
    const std::string_view tail = message.substr(message.size() - tailSize);
    const std::string_view head = message.substr(0, message.size() - tailSize - said->size());
    // The blanks around the text are part of the message's form: every piece has them.
    const std::string_view text = *said;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(' ');
    const std::string_view lead = text.substr(0, first);
    const std::string_view trail = text.substr(last + 1);
    std::string_view rest = text.substr(first, last + 1 - first);
    const std::size_t form = head.size() + lead.size() + trail.size() + tail.size();
    if (form >= maxBytes) {
        return {};
    }
    std::vector<std::string> pieces;
    while (!rest.empty()) {
        const std::size_t end = pieceEnd(rest, maxBytes - form);
        std::string_view piece = rest.substr(0, end);
        rest.remove_prefix(end);
        while (!piece.empty() && piece.back() == ' ') {
            piece.remove_suffix(1);
        }
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        pieces.push_back(std::string(head) + std::string(lead) + std::string(piece) +
                         std::string(trail) + std::string(tail));
    }
    return pieces;
}

} // namespace tessel::protocol
