#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::protocol {

// A chat line or whisper longer than an older peer can read (kMaxWireMessage) as
// several whole messages of the same kind, each within maxBytes: the same room,
// speaker and end marker, the text cut between characters (a blank where there
// is one near the cut). A message that fits comes back as it is; one of another
// kind, or whose fields alone do not fit, comes back as nothing.
std::vector<std::string> piecesForOlderPeers(std::string_view message, std::size_t maxBytes);

} // namespace tessel::protocol
