#pragma once

namespace tessel::client {

enum class IncomingColour { Blue, Red, Green };

// The user's chat options. The session owns them and the menus show them as
// check marks; all but the last six start afresh every run.
struct ChatOptions {
    bool logChat = true;
    bool laughterSound = true;
    bool whisperingSound = true;
    bool incomingBeep = true;
    IncomingColour colour = IncomingColour::Blue;
    bool simulationChat = false;
    bool autoReconnect = true;        // kept in the settings file
    bool desktopNotifications = true; // kept in the settings file
    bool encryptedOnly = false;       // kept in the settings file: no plain connections
    bool keepInTray = false;          // kept in the settings file: closing hides the window
    bool keepChatHistory = false;     // kept in the settings file: the last 5,000 lines stay
    bool showTimes = false;           // kept in the settings file: each line's time beside it
};

} // namespace tessel::client
