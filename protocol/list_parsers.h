#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reading the member and room lists that the server sends.
namespace tessel::protocol {

// The leading decimal value of text as the C library's atoi reads it: blanks
// skipped, an optional sign, then digits; 0 when there are none.
int decimalValue(std::string_view text);

// The value of the two-character count field at offset; 0 when the text is
// too short to hold it.
int countFieldAt(std::string_view text, std::size_t offset);

struct MemberEntry {
    std::string nickname;
    int characterNumber = 0;
    bool operator==(const MemberEntry&) const = default;
};

// A member list line that begins at "<ADDN>", such as
// '<ADDN><2 >< ;U1=Bob(3 );U2=Alice(12);>': the count stands at offsets 7 and 8,
// entry n is found by its label "U<n>=". Entries whose label is missing are
// skipped, so a short or damaged list yields only what it really holds.
std::vector<MemberEntry> parseMemberList(std::string_view line);

// What follows the echoed request in a room list reply, such as
// '<2 >< ;R1=The Lobby;R2=Games;>': the count at offsets 1 and 2, room n found by
// its label "R<n>=" and ending at the next ";".
std::vector<std::string> parseRoomList(std::string_view rest);

} // namespace tessel::protocol
