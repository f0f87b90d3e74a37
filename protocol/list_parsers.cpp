/*
 * Reads the server's member and room lists by their labels instead of by position. The
 * two-character count field says how many labels to look for. labelledEntry finds each
 * ";<label><n>=" by searching the text and cuts the entry at the next ';'. decimalValue reads
 * counts and character numbers as atoi would, but caps the value at INT_MAX instead of
 * overflowing.
 */
#include "protocol/list_parsers.h"

#include "protocol/text_match.h"

#include <climits>
#include <optional>

namespace tessel::protocol {

namespace {

// The text that follows label, up to the next ";" (or the end).
// Labels are searched with their ";" and "=" so that U1 is never found inside
// U10 or inside a name: nicknames cannot hold either character.
std::optional<std::string_view> labelledEntry(std::string_view entries, char label, int n) {
    const std::string needle = ";" + std::string(1, label) + std::to_string(n) + "=";
    // TextContains is used as a one-based position with 0 for absent, hence the "- 1" below.
    const int position = TextContains(entries, needle);
    if (position == 0) {
        return std::nullopt;
    }
    std::string_view entry = entries.substr(static_cast<std::size_t>(position) - 1 + needle.size());
    return entry.substr(0, entry.find(';'));
}

std::string_view before(std::string_view text, char delimiter) {
    return text.substr(0, text.find(delimiter));
}

} // namespace

int decimalValue(std::string_view text) {
    text = zeroTerminated(text);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is applied after every digit, so the long long never overflows: "99999999999"
        // reads as INT_MAX.
        if (value > INT_MAX) {
            value = INT_MAX;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

int countFieldAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return 0;
    }
    // "2 " reads as 2 and "12" as 12. With only one byte left, only that byte is read.
    return decimalValue(text.substr(offset, 2));
}

std::vector<MemberEntry> parseMemberList(std::string_view line) {
    line = zeroTerminated(line);
    std::vector<MemberEntry> members;
    if (line.size() < 13) {
        return members;
    }
    // From the ";" before "U1" up to, not including, the closing ">".
    const std::string_view entries = line.substr(12, line.size() - 13);
    // In "<ADDN><2 >< ;U1=Bob(3 );>" the count "2 " sits at offsets 7 and 8, and the entries read
    // ";U1=Bob(3 );".
    const int count = countFieldAt(line, 7);
    for (int n = 1; n <= count; ++n) {
        const auto entry = labelledEntry(entries, 'U', n);
        if (!entry) {
            continue;
        }
        MemberEntry member;
        member.nickname = std::string(before(*entry, '('));
        const auto open = entry->find('(');
        if (open != std::string_view::npos) {
            // "Bob(3 )" gives nickname "Bob" and number 3. An entry without '(' keeps number 0.
            member.characterNumber = decimalValue(before(entry->substr(open + 1), ')'));
        }
        members.push_back(std::move(member));
    }
    return members;
}

std::vector<std::string> parseRoomList(std::string_view rest) {
    rest = zeroTerminated(rest);
    std::vector<std::string> rooms;
    // In "<2 >< ;R1=The Lobby;>" the count is at offset 1. The labels are searched in the whole
    // rest, because each one needs its leading ';'.
    const int count = countFieldAt(rest, 1);
    for (int n = 1; n <= count; ++n) {
        if (const auto entry = labelledEntry(rest, 'R', n)) {
            rooms.emplace_back(*entry);
        }
    }
    return rooms;
}

} // namespace tessel::protocol
