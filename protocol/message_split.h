#pragma once

#include <string_view>
#include <vector>

namespace tessel::protocol {

// The messages one read holds. The protocol has no framing, so a message ends
// with "<END>" exactly where the next one begins with "<"; a read without such a
// boundary is one message. Empty reads hold none.
std::vector<std::string_view> splitMessages(std::string_view read);

} // namespace tessel::protocol
