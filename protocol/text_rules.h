#pragma once

#include <optional>
#include <string>
#include <string_view>

// What text may hold to be shown to others as one honest line: no character that
// breaks the line or moves the cursor (controls), none that hides itself or
// reorders what follows (zero-width, soft hyphen, bidirectional controls and
// the other default-ignorable and format characters). Text is UTF-8, or from
// older peers, when it is not UTF-8, in a single-byte Windows code page.
namespace tessel::protocol {

enum class TextFault {
    LineBreak,
    ControlCharacter,
    InvisibleCharacter,
};

// Why text may not be chat, or nothing when it may. The joiners and selectors that
// emoji and some scripts are written with pass where they join visible characters.
std::optional<TextFault> chatTextFault(std::string_view text);

// Why text may not be part of a name (a nickname or a room), or nothing: the chat
// rules without exceptions, so two names that look the same are the same bytes;
// in a code page the no-break space and the soft hyphen are refused too.
std::optional<TextFault> nameTextFault(std::string_view text);

// In words, for the logs: "holds a control character".
std::string_view describe(TextFault fault);

// text (UTF-8) with every control and invisible character shown as a visible
// mark (the symbol for a control, U+FFFD for an invisible one), so what is shown
// is always one line and hides nothing.
std::string visibleText(std::string_view text);

// True for a code point that is a control (C0, DEL, C1, line and paragraph
// separators).
bool isControl(char32_t c);

// True for a default-ignorable or format code point.
bool isInvisible(char32_t c);

} // namespace tessel::protocol
