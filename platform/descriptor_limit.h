#pragma once

namespace tessel::platform {

// Raises this process's limit on open descriptors (connections, files) to the
// most the system allows it, so a server is not run out of them by a few hosts
// that open connections and send nothing. False where nothing could be raised.
bool raiseDescriptorLimit();

} // namespace tessel::platform
