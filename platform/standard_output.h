#pragma once

#include <string_view>

namespace tessel::platform {

// Writes text (one line or many) to standard output now, with one system call
// where the system takes it all: no stream or buffer in between, so the caller
// decides when its lines go out. False when standard output is gone.
bool writeStandardOutput(std::string_view text);

} // namespace tessel::platform
