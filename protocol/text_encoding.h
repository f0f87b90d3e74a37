#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The wire carries 8-bit text. We send UTF-8; some peers send Windows-1252.
// Every length and limit of the protocol counts bytes.
namespace tessel::protocol {

bool isValidUtf8(std::string_view text);

// A received text as UTF-8 for display: kept when it is valid UTF-8, otherwise
// read as Windows-1252, so lines from such peers still read correctly.
std::string displayTextFromWire(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not split a
// UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace tessel::protocol
