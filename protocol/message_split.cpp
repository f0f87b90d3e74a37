#include "protocol/message_split.h"

#include "protocol/text_match.h"

namespace tessel::protocol {

namespace {

constexpr std::string_view kEndTag = "<END>";

} // namespace

std::vector<std::string_view> splitMessages(std::string_view read) {
    std::vector<std::string_view> messages;
    std::size_t start = 0;
    std::size_t searchFrom = 0;
    while (searchFrom < read.size()) {
        const int found = TextContains(read.substr(searchFrom), kEndTag);
        if (found == 0) {
            break;
        }
        const std::size_t end = searchFrom + static_cast<std::size_t>(found) - 1 + kEndTag.size();
        if (end < read.size() && read[end] == '<') {
            messages.push_back(read.substr(start, end - start));
            start = end;
        }
        searchFrom = end;
    }
    if (start < read.size()) {
        messages.push_back(read.substr(start));
    }
    return messages;
}

} // namespace tessel::protocol
