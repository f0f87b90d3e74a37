#pragma once

#include <string_view>

// The four text routines every receiver and validator of the chat is built on.
// Texts are 8-bit and end at their first zero byte; characters compare as signed
// 8-bit values and only the ASCII capitals A-Z are folded to lower case.
namespace tessel::protocol {

// Where the last marking searches found their delimiter. The caller owns the
// marks, so searches on different threads or sessions never disturb each other.
struct SearchMarks {
    int start = 0;
    int end = 0;
};

// 0 when a and b are equal after folding, otherwise folded a[i] - folded b[i]
// at the first position where they differ.
int TextCompareNoCase(std::string_view a, std::string_view b);

// 1 + the index of the first occurrence of needle in haystack, 0 when there is
// none. An empty needle is found at 1 in any non-empty haystack; nothing is
// found in an empty haystack.
int TextContains(std::string_view haystack, std::string_view needle);

// As TextContains; on success marks.start becomes the 0-based index of the
// occurrence, on failure in a non-empty haystack it becomes 0.
int FindStartMark(std::string_view haystack, std::string_view needle, SearchMarks& marks);

// As TextContains; on success marks.end becomes the 0-based index of the
// occurrence, on failure it keeps its value.
int FindEndMark(std::string_view haystack, std::string_view needle, SearchMarks& marks);

// The text up to its first zero byte, as the routines above see it.
std::string_view zeroTerminated(std::string_view text);

// True when text begins with prefix, letter case ignored; both end at their first
// zero byte, as for the routines above.
bool TextStartsWithNoCase(std::string_view text, std::string_view prefix);

// True when text ends with suffix, letter case ignored; both end at their first
// zero byte.
bool TextEndsWithNoCase(std::string_view text, std::string_view suffix);

// True when a and b are the same text, letter case ignored: names compared whole.
bool TextEqualsNoCase(std::string_view a, std::string_view b);

} // namespace tessel::protocol
