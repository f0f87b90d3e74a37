#pragma once

#include "platform/dialog_template.h"

// The layouts of the operator window and its help dialog.
namespace tessel::server {

// Controls of the operator window, by id.
enum ServerControl {
    kOkOrSend = 1,
    kCancel = 2,
    kAddRoomButton = 100,
    kRemoveRoomButton = 101,
    kHelpCommand = 121,
    kIpList = 1000,
    kStartButton = 1001,
    kStopButton = 1002,
    kHostMessageEdit = 1003,
    kKickButton = 1004,
    kUserList = 1005,
    kAddressLabel = 1006,
    kChatViewer = 1007,
    kRoomList = 1008,
    kMemberStrings = 1009,
    kRoomNameEdit = 1010,
};

// Controls of the help dialog, by id; its own numbering, apart from the window's.
enum HelpControl {
    kHelpTitle = 1004,
};

const platform::DialogTemplate& operatorWindowTemplate();
const platform::DialogTemplate& helpDialogTemplate();

} // namespace tessel::server
