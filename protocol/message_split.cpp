#include "protocol/message_split.h"

#include "protocol/message_tags.h"
#include "protocol/text_match.h"

#include <algorithm>
#include <utility>

namespace tessel::protocol {

namespace {

bool beginsMessage(std::string_view text) {
    return std::any_of(tags::kMessageStarts.begin(), tags::kMessageStarts.end(),
                       [&](std::string_view start) { return TextStartsWithNoCase(text, start); });
}

// Where the next message of the catalogue begins in text at or after from, or
// text.size() when none does.
std::size_t nextMessageStart(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (beginsMessage(text.substr(at))) {
            return at;
        }
    }
    return text.size();
}

// Where the next room message begins in text at or after from, or text.size().
std::size_t nextRoomStart(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (TextStartsWithNoCase(text.substr(at), tags::kRoom)) {
            return at;
        }
    }
    return text.size();
}

} // namespace

std::vector<std::string_view> splitMessages(std::string_view read) {
    std::vector<std::string_view> messages;
    std::size_t start = 0;
    while (start < read.size()) {
        const std::string_view rest = read.substr(start);
        // Inside a room message the text is the speaker's, so only its end marker ends it.
        std::size_t searchFrom = 1;
        if (TextStartsWithNoCase(rest, tags::kRoom)) {
            const int end = TextContains(rest, tags::kEnd);
            searchFrom =
                end == 0 ? rest.size() : static_cast<std::size_t>(end) - 1 + tags::kEnd.size();
            // No line may hold a room tag (it is refused in any), so one that never
            // got its end marker ends where the next room message begins, which
            // is then read on its own.
            if (const std::size_t nextRoom = nextRoomStart(rest, 1); nextRoom < searchFrom) {
                messages.push_back(rest.substr(0, nextRoom));
                start += nextRoom;
                continue;
            }
        }
        const std::size_t length = nextMessageStart(rest, searchFrom);
        messages.push_back(rest.substr(0, length));
        start += length;
    }
    return messages;
}

namespace {

// True when text is the start of a message that has not all come: a room
// message before its end marker, or a first tag cut short.
bool isUnfinished(std::string_view text) {
    if (TextStartsWithNoCase(text, tags::kRoom)) {
        return TextContains(text, tags::kEnd) == 0;
    }
    return std::any_of(tags::kMessageStarts.begin(), tags::kMessageStarts.end(),
                       [&](std::string_view start) {
                           return text.size() < start.size() && TextStartsWithNoCase(start, text);
                       });
}

} // namespace

std::vector<std::string> MessageReader::feed(std::string_view read, bool moreComing) {
    std::string_view input = zeroTerminated(read);
    if (skippingRest_) {
        // The rest of a message dropped for its length is dropped too, up to its
        // end marker or the next message, whichever comes first.
        const std::size_t next = nextMessageStart(input, 0);
        const int end = TextContains(input, tags::kEnd);
        if (end != 0 && static_cast<std::size_t>(end) - 1 < next) {
            input.remove_prefix(static_cast<std::size_t>(end) - 1 + tags::kEnd.size());
            skippingRest_ = false;
        } else if (next < input.size()) {
            input.remove_prefix(next);
            skippingRest_ = false;
        } else {
            return {};
        }
    }
    unfinished_ += input;
    const std::string text = std::exchange(unfinished_, {});
    std::vector<std::string> messages;
    for (const auto message : splitMessages(text)) {
        messages.emplace_back(message);
    }
    // A message that came whole in pieces may still be longer than any to be joined.
    const bool lastMayGrow = !messages.empty() && (moreComing || isUnfinished(messages.back()));
    const auto tooLong =
        std::remove_if(messages.begin(), messages.end() - (lastMayGrow ? 1 : 0),
                       [](const std::string& message) { return message.size() > kMaxUnfinished; });
    if (tooLong != messages.end() - (lastMayGrow ? 1 : 0)) {
        overflowed_ = true;
        messages.erase(tooLong, messages.end() - (lastMayGrow ? 1 : 0));
    }
    if (!messages.empty() && (moreComing || isUnfinished(messages.back()))) {
        if (messages.back().size() <= kMaxUnfinished) {
            unfinished_ = std::move(messages.back());
        } else {
            overflowed_ = true;
            skippingRest_ = true;
        }
        messages.pop_back();
    }
    return messages;
}

bool endsWithEndMarker(std::string_view message) {
    return TextEndsWithNoCase(message, tags::kEnd);
}

} // namespace tessel::protocol
