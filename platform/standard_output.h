#pragma once

#include <string_view>

namespace tessel::platform {

// Writes one whole line (or lines) to standard output at once, with one system
// call where the system takes it all: no stream or buffer in between, so what
// a busy server prints costs it little and reaches the reader (a terminal, the
// journal) as it happens. False when standard output is gone.
bool writeStandardOutput(std::string_view text);

} // namespace tessel::platform
