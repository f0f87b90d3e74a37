#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The wire carries 8-bit text. We send UTF-8; some peers send Windows-1252.
// Every length and limit of the protocol counts bytes.
namespace tessel::protocol {

bool isValidUtf8(std::string_view text);

// The code points of a received text: read as UTF-8 when it is valid UTF-8,
// otherwise as Windows-1252 (its five unassigned bytes become U+FFFD).
std::u32string codePointsFromWire(std::string_view text);

// The UTF-8 bytes of code points.
std::string utf8Of(std::u32string_view codePoints);

// A received text as UTF-8 for display: kept when it is valid UTF-8, otherwise
// read as Windows-1252, so lines from such peers still read correctly.
std::string displayTextFromWire(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not split a
// UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

// The longest prefix of text of at most maxCharacters characters: code points
// when text is UTF-8, bytes when it is in a single-byte code page.
std::string_view cutCharacters(std::string_view text, std::size_t maxCharacters);

} // namespace tessel::protocol
