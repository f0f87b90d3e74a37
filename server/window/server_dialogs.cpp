/*
 * Holds the layouts of the operator window and the help dialog as static DialogTemplates, each
 * built on the first call and handed out by reference. Every entry gives an id, a control kind, a
 * text and a rectangle, and may add flags and a text limit. platform::buildDialog turns an entry
 * into a widget, and the window and help dialog then find widgets with findChild, using the id as
 * a string. Captions and frames that nothing looks up get kNoId.
 */
#include "server/window/server_dialogs.h"

#include "protocol/limits.h"

namespace tessel::server {

using platform::ControlKind;
using platform::DialogTemplate;
using platform::HorizontalScrollBar;
using platform::kNoId;

namespace {
// The same icon resource appears in both layouts.
const QString kIcon = QStringLiteral(":/icons/100.png");
}

const DialogTemplate& operatorWindowTemplate() {
    // A function-local static is built once, on the first call; C++ makes that first construction
    // thread-safe, and the returned reference stays valid until the program ends.
    static const DialogTemplate dialog{
        QStringLiteral("Tessel Chat Server"),
        QStringLiteral("Verdana"),
        8,
        {191, 306},
        {
            {kNoId, ControlKind::Icon, kIcon, {6, 12, 20, 20}},
            {kNoId, ControlKind::GroupBox, QStringLiteral("Server Activation"), {68, 3, 116, 37}},
            {kStartButton, ControlKind::PushButton, QStringLiteral("&Start"), {77, 15, 46, 17}},
            {kStopButton,
             ControlKind::PushButton,
             QStringLiteral("S&top"),
             {127, 15, 46, 17},
             platform::Disabled},
            {kNoId, ControlKind::GroupBox, QStringLiteral("Current Users"), {2, 45, 76, 76}},
            {kIpList, ControlKind::ListBox, {}, {5, 54, 69, 29}},
            {kUserList, ControlKind::ListBox, {}, {5, 85, 69, 32}},
            {kNoId, ControlKind::GroupBox, QStringLiteral("Send Host Message"), {80, 45, 104, 27}},
            {kHostMessageEdit,
             ControlKind::Edit,
             {},
             {85, 55, 70, 12},
             platform::NoFlags,
             static_cast<int>(protocol::kMaxHostMessageText)},
            {kOkOrSend, ControlKind::DefaultPushButton, QStringLiteral("&send"), {159, 54, 21, 13}},
            {kNoId, ControlKind::GroupBox, QStringLiteral("Chat Controls"), {81, 90, 102, 31}},
            {kKickButton, ControlKind::PushButton, QStringLiteral("&Kick User"), {89, 99, 87, 18}},
            {kNoId, ControlKind::GroupBox, QStringLiteral("Rooms / Members"), {2, 124, 181, 62}},
            {kRoomList, ControlKind::ListBox, {}, {6, 135, 84, 31}},
            {kMemberStrings, ControlKind::ListBox, {}, {95, 135, 84, 47}},
            {kRoomNameEdit, ControlKind::Edit, {}, {7, 168, 59, 14}},
            {kAddRoomButton, ControlKind::PushButton, QStringLiteral("+"), {69, 168, 11, 15}},
            {kRemoveRoomButton, ControlKind::PushButton, QStringLiteral("-"), {81, 168, 11, 15}},
            {kNoId,
             ControlKind::Static,
             QStringLiteral("Your Current IP Address is:"),
             {6, 189, 91, 10}},
            // An IPv4 and an IPv6 address, a line each, below the caption: an IPv6
            // address is too long for the space beside it.
            {kAddressLabel, ControlKind::Static, QStringLiteral("0.0.0.0"), {12, 199, 172, 18}},
            {kNoId, ControlKind::GroupBox, QStringLiteral("Global Chat Viewer"), {3, 217, 181, 53}},
            {kChatViewer, ControlKind::ListBox, {}, {6, 228, 175, 36}, HorizontalScrollBar},
            {kNoId,
             ControlKind::CentredStatic,
             QStringLiteral("Tessel Chat Server 6.0\nRooms and chat for your network\n"
                            "Made with care by the Tessel Chat project"),
             {5, 272, 178, 24}},
        }};
    return dialog;
}

// The help dialog has its own ids, apart from the window's: its ok button shares id 1 with the
// window's send, and its title shares 1004 with the kick button.
const DialogTemplate& helpDialogTemplate() {
    // The empty caption goes with HelpDialog's frameless window, which shows no title bar.
    static const DialogTemplate dialog{
        {},
        QStringLiteral("Arial"),
        8,
        {207, 111},
        {
            {kNoId, ControlKind::GroupBox, {}, {3, 0, 200, 106}},
            {kNoId, ControlKind::Icon, kIcon, {9, 9, 20, 20}},
            {kHelpTitle,
             ControlKind::CentredStatic,
             QStringLiteral("Tessel Server Help"),
             {43, 14, 115, 9}},
            {kNoId,
             ControlKind::Static,
             QStringLiteral("Starting a Chat - click on the \"start server\" button and give your "
                            "IP to people you want to chat with."),
             {11, 36, 178, 17}},
            {kNoId,
             ControlKind::Static,
             QStringLiteral("Stopping a Chat - click on the \"stop server\" button."),
             {11, 57, 178, 9}},
            {kNoId,
             ControlKind::Static,
             QStringLiteral("Kicking - highlight a user nick and click the \"kick user\" button."),
             {11, 70, 178, 17}},
            {kOkOrSend, ControlKind::DefaultPushButton, QStringLiteral("&ok"), {173, 90, 22, 11}},
        }};
    return dialog;
}

} // namespace tessel::server
