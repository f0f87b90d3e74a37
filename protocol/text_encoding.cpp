/*
 * Reads 8-bit wire text as UTF-8 when it passes isValidUtf8, otherwise as Windows-1252, and writes
 * code points back out as UTF-8. isValidUtf8 is the gate for each reader: codePointsFromWire and
 * displayTextFromWire call it first. The decoding loop in codePointsFromWire relies on that check,
 * because it takes lead bytes and continuation counts without testing them again. The cutting
 * helpers count bytes or characters without copying and return prefixes of the caller's view.
 */
#include "protocol/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tessel::protocol {

namespace {

// A continuation byte has the form 10xxxxxx. For example, 0xA9 & 0xC0 = 0x80 is one, while 0xC3 &
// 0xC0 = 0xC0 is not.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// Windows-1252 characters 0x80-0x9F; the five unassigned ones map to U+FFFD.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Chooses one to four bytes by the code point's range. For example, U+20AC is at least 0x800 and
// below 0x10000, so it becomes 0xE2 0x82 0xAC.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Only 0x80-0x9F differ from Latin-1 in Windows-1252, and every other byte is its own code point.
// For example, 0xE9 stays U+00E9 and 0x80 becomes U+20AC.
char32_t cp1252(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte;
}

} // namespace

// Each multi-byte sequence is decoded in full so the check can refuse overlong forms (a value
// below the length's minimum), values past U+10FFFF and surrogates. It also refuses truncated
// sequences, stray continuation bytes and leads of 0xF8 and up. For example, 0xC0 0xAF decodes to
// 0x2F, which is below the two-byte minimum 0x80, so the text is refused. An empty text is valid.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
            code = lead & 0x1FU;
            minimum = 0x80;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
            code = lead & 0x0FU;
            minimum = 0x800;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
            code = lead & 0x07U;
            minimum = 0x10000;
        } else {
            return false;
        }
        // A sequence that would run past the end is invalid, and this check also keeps the
        // continuation loop inside text.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(byte)) {
                return false;
            }
            code = (code << 6) | (byte & 0x3FU);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::u32string codePointsFromWire(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    // One invalid byte anywhere sends the whole text down the byte-per-character Windows-1252
    // path, not just the bad sequence.
    if (!isValidUtf8(text)) {
        for (const char c : text) {
            out.push_back(cp1252(static_cast<unsigned char>(c)));
        }
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone. That is enough here because isValidUtf8 has
        // already ruled out continuation bytes as leads and leads of 0xF8 and up.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1   ? lead
                        : length == 2 ? (lead & 0x1FU)
                        : length == 3 ? (lead & 0x0FU)
                                      : (lead & 0x07U);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
        }
        out.push_back(code);
        i += length;
    }
    return out;
}

std::string utf8Of(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (const char32_t code : codePoints) {
        appendUtf8(out, code);
    }
    return out;
}

std::string displayTextFromWire(std::string_view text) {
    // Valid UTF-8 is returned byte for byte. Otherwise each byte is recoded and may grow to three
    // bytes (0x80 becomes E2 82 AC), so the doubled reserve is only a starting size.
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        appendUtf8(out, cp1252(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    // maxBytes is a valid index here because text is longer than it. For example, "aé" (61 C3 A9)
    // cut to 2: text[2] = A9 is a continuation byte, so end backs up to 1 and the result is "a".
    std::size_t end = maxBytes;
    // Step back over the continuation bytes of a sequence the cut would split.
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return text.substr(0, end);
}

std::string_view cutCharacters(std::string_view text, std::size_t maxCharacters) {
    // Text that is not UTF-8 is in a single-byte code page, so each byte is one character.
    if (!isValidUtf8(text)) {
        return text.substr(0, std::min(text.size(), maxCharacters));
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counts lead bytes and, on reaching the lead of character maxCharacters + 1, returns
        // everything before it. For "héllo" with maxCharacters 2, the leads are at 0, 1 and 3; at
        // i = 3 the count is already 2, so "hé" (3 bytes) is returned. With maxCharacters 0 the
        // result is empty.
        if (!isContinuation(static_cast<unsigned char>(text[i])) && characters++ == maxCharacters) {
            return text.substr(0, i);
        }
    }
    return text;
}

} // namespace tessel::protocol
