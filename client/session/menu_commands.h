/*
 * Fixed numeric ids shared by the menus, the buttons and the code that acts on their commands. The
 * value itself is what gets sent, so changing one changes what both sides must agree on.
 */
#pragma once

namespace tessel::client {

// Menu command ids, as the menus and buttons send them.
enum Command {
    kMinimize = 2,
    kSimulationChat = 4,
    kSendChat = 5,
    kEnterNewRoom = 7,
    kRoomList = 8,
    kAwayRobot = 9,
    kSelectTheme = 13,
    kOnlineChecker = 14,
    kAbout = 120,
    kArialFont = 122,
    kVerdanaFont = 123,
    kComicFont = 124,
    kSansSerifFont = 125,
    kHelp = 150,
    kDownloadThemes = 151,
    kExit = 200,
    // Logging and staying on top each have separate ids for on and off rather than a single toggle
    // id.
    kLogChat = 201,
    kDoNotLogChat = 202,
    kLaughterSound = 203,
    kWhisperingSound = 204,
    kIncomingBeep = 205,
    kBlueText = 206,
    kRedText = 207,
    kGreenText = 208,
    kStayOnTop = 209,
    kNoStayOnTop = 210,
    kPlaySound = 211,
    kYell = 212,
    kAction = 213,
    kRollDice = 214,
    kSlap = 215,
    kPrivateMessage = 216,
    kToggleTransparency = 217,
    kAutoReconnect = 218,
    kDesktopNotifications = 219,
    kEncryptedOnly = 220,
    kKeepInTray = 221,
    kKeepChatHistory = 222,
    kShowTimes = 223,
    kPrivateMessageToSelected = 300,
};

} // namespace tessel::client
