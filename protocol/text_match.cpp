#include "protocol/text_match.h"

#include <cstddef>

namespace tessel::protocol {

namespace {

int folded(char c) {
    const int value = static_cast<signed char>(c);
    return (value >= 'A' && value <= 'Z') ? value + 32 : value;
}

// Index of the first window of haystack that equals needle after folding, or -1.
// A window that would run past the end holds the terminator and never matches,
// so only windows that fit are tried; the first is the leftmost.
int firstMatch(std::string_view haystack, std::string_view needle) {
    haystack = zeroTerminated(haystack);
    needle = zeroTerminated(needle);
    if (haystack.empty() || needle.size() > haystack.size()) {
        return -1;
    }
    // Both are cut at their zero already: each window is compared letter by letter
    // without looking for one again (every message passes through here).
    for (std::size_t k = 0; k + needle.size() <= haystack.size(); ++k) {
        std::size_t i = 0;
        while (i < needle.size() && folded(haystack[k + i]) == folded(needle[i])) {
            ++i;
        }
        if (i == needle.size()) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

} // namespace

std::string_view zeroTerminated(std::string_view text) {
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

int TextCompareNoCase(std::string_view a, std::string_view b) {
    // A zero ends a text as its end does; reading it as 0 needs no search for it first.
    for (std::size_t i = 0;; ++i) {
        const int ca = i < a.size() ? folded(a[i]) : 0;
        const int cb = i < b.size() ? folded(b[i]) : 0;
        if (ca != cb) {
            return ca - cb;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

int TextContains(std::string_view haystack, std::string_view needle) {
    return firstMatch(haystack, needle) + 1;
}

int FindStartMark(std::string_view haystack, std::string_view needle, SearchMarks& marks) {
    const int index = firstMatch(haystack, needle);
    if (index >= 0) {
        marks.start = index;
    } else if (!zeroTerminated(haystack).empty()) {
        // Every failed trial window resets the start mark.
        marks.start = 0;
    }
    return index + 1;
}

int FindEndMark(std::string_view haystack, std::string_view needle, SearchMarks& marks) {
    const int index = firstMatch(haystack, needle);
    if (index >= 0) {
        marks.end = index;
    }
    return index + 1;
}

} // namespace tessel::protocol

namespace tessel::protocol {

bool TextStartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Letter by letter up to the prefix's end (or zero), never scanning all of text.
    for (std::size_t i = 0;; ++i) {
        const int p = i < prefix.size() ? folded(prefix[i]) : 0;
        if (p == 0) {
            return true;
        }
        const int t = i < text.size() ? folded(text[i]) : 0;
        if (t != p) {
            return false;
        }
    }
}

bool TextEqualsNoCase(std::string_view a, std::string_view b) {
    a = zeroTerminated(a);
    b = zeroTerminated(b);
    return a.size() == b.size() && TextCompareNoCase(a, b) == 0;
}

bool TextEndsWithNoCase(std::string_view text, std::string_view suffix) {
    text = zeroTerminated(text);
    suffix = zeroTerminated(suffix);
    return text.size() >= suffix.size() &&
           TextCompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

} // namespace tessel::protocol
