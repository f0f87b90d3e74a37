#pragma once

namespace tessel::client {

enum class IncomingColour { Blue, Red, Green };

// The user's chat options as the menus hold them; they start afresh every run.
struct ChatOptions {
    bool logChat = true;
    bool laughterSound = true;
    bool whisperingSound = true;
    bool incomingBeep = true;
    IncomingColour colour = IncomingColour::Blue;
    bool simulationChat = false;
};

} // namespace tessel::client
