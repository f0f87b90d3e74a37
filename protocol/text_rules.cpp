#include "protocol/text_rules.h"

#include "protocol/text_encoding.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessel::protocol {

namespace {

// Default-ignorable and format code points, as ranges of first and last.
constexpr std::array<std::pair<char32_t, char32_t>, 27> kInvisible = {{
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
    {0x2028, 0x2029},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x16FE4, 0x16FE4},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
}};
// isInvisible() relies on the ranges being in order.
static_assert(std::is_sorted(kInvisible.begin(), kInvisible.end()));

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kBlackFlag = 0x1F3F4;

bool isVariationSelector(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool isTagCharacter(char32_t c) {
    return c >= 0xE0020 && c <= 0xE007F;
}

bool isVisible(char32_t c) {
    return !isControl(c) && !isInvisible(c);
}

// Whether the invisible character at position i takes part in writing what stands
// around it: a joiner between two visible letters of a script other than ASCII
// (emoji sequences, Persian, Indic conjuncts), a variation selector after a
// visible character, or the tag letters of a subdivision flag.
bool joinsVisibleText(const std::u32string& text, std::size_t i) {
    const char32_t c = text[i];
    // The character this one belongs to, looking back over selectors.
    std::size_t before = i;
    while (before > 0 && isVariationSelector(text[before - 1])) {
        --before;
    }
    const bool afterVisible = before > 0 && isVisible(text[before - 1]);
    if (isVariationSelector(c)) {
        return afterVisible;
    }
    if (c == kZeroWidthJoiner || c == kZeroWidthNonJoiner) {
        return afterVisible && text[before - 1] >= 0x80 && i + 1 < text.size() &&
               isVisible(text[i + 1]) && text[i + 1] >= 0x80;
    }
    if (isTagCharacter(c)) {
        std::size_t first = i;
        while (first > 0 && isTagCharacter(text[first - 1])) {
            --first;
        }
        return first > 0 && text[first - 1] == kBlackFlag;
    }
    return false;
}

// What a byte of text that is not UTF-8 is. Such text comes from older peers in
// whatever single-byte Windows code page their user has (1250 for Czech or
// Polish, 1251 for Russian, 1252 for the West): every byte from 0x80 up is a
// letter or sign in one of them. Names refuse the no-break space and the soft
// hyphen, the two that look like nothing or like a plain space in all of them.
std::optional<TextFault> codePageFault(unsigned char byte, bool inName) {
    if (byte == '\r' || byte == '\n') {
        return TextFault::LineBreak;
    }
    if (byte < 0x20 || byte == 0x7F) {
        return TextFault::ControlCharacter;
    }
    if (inName && (byte == 0xA0 || byte == 0xAD)) {
        return TextFault::InvisibleCharacter;
    }
    return std::nullopt;
}

bool isLineBreak(char32_t c) {
    return c == U'\r' || c == U'\n' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::optional<TextFault> textFault(std::string_view text, bool inName) {
    if (!isValidUtf8(text)) {
        for (const char c : text) {
            if (const auto fault = codePageFault(static_cast<unsigned char>(c), inName)) {
                return fault;
            }
        }
        return std::nullopt;
    }
    const std::u32string codePoints = codePointsFromWire(text);
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        if (isLineBreak(c)) {
            return TextFault::LineBreak;
        }
        if (isControl(c)) {
            return TextFault::ControlCharacter;
        }
        if (isInvisible(c) && !(!inName && joinsVisibleText(codePoints, i))) {
            return TextFault::InvisibleCharacter;
        }
    }
    return std::nullopt;
}

} // namespace

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool isInvisible(char32_t c) {
    // The table is in order; nearly every character of a chat line comes before all of it.
    if (c < kInvisible.front().first) {
        return false;
    }
    return std::any_of(kInvisible.begin(), kInvisible.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

std::optional<TextFault> chatTextFault(std::string_view text) {
    return textFault(text, false);
}

std::optional<TextFault> nameTextFault(std::string_view text) {
    return textFault(text, true);
}

std::string_view describe(TextFault fault) {
    switch (fault) {
    case TextFault::LineBreak:
        return "holds a line break";
    case TextFault::ControlCharacter:
        return "holds a control character";
    case TextFault::InvisibleCharacter:
        break;
    }
    return "holds an invisible character";
}

std::string visibleText(std::string_view text) {
    std::u32string codePoints = codePointsFromWire(text);
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        char32_t& c = codePoints[i];
        if (c < 0x20) {
            // The control pictures: U+2400 + the control's value.
            c = 0x2400 + c;
        } else if (c == 0x7F) {
            c = 0x2421;
        } else if (isControl(c) || (isInvisible(c) && !joinsVisibleText(codePoints, i))) {
            c = 0xFFFD;
        }
    }
    return utf8Of(codePoints);
}

} // namespace tessel::protocol
