#include "server/core/chat_router.h"

#include "protocol/limits.h"
#include "protocol/message_fields.h"
#include "protocol/message_split.h"
#include "protocol/name_rules.h"
#include "protocol/relayed_form.h"
#include "protocol/server_messages.h"
#include "protocol/text_match.h"
#include "server/core/unique_nickname.h"

#include <algorithm>

namespace tessel::server {

namespace {

using protocol::TextCompareNoCase;

// Requests count only at the very start of a message, so a chat line that merely
// mentions a tag is relayed as chat and never acted on.
bool startsWith(std::string_view message, std::string_view tag) {
    return message.size() >= tag.size() &&
           TextCompareNoCase(message.substr(0, tag.size()), tag) == 0;
}

std::string slotName(int slot) {
    return "slot " + std::to_string(slot);
}

Room& lobbyOf(std::vector<Room>& rooms) {
    const auto lobby = std::find_if(rooms.begin(), rooms.end(), [](const Room& room) {
        return TextCompareNoCase(room.name, protocol::kLobbyName) == 0;
    });
    if (lobby != rooms.end()) {
        return *lobby;
    }
    rooms.insert(rooms.begin(), Room{std::string(protocol::kLobbyName), {}});
    return rooms.front();
}

} // namespace

RouteResult ChatRouter::start() {
    RouteResult result;
    state_.serving = true;
    // Rooms the operator added while idle stay, behind the Lobby.
    lobbyOf(state_.rooms);
    result.tablesChanged = true;
    result.events.push_back("serving");
    return result;
}

RouteResult ChatRouter::stop() {
    RouteResult result;
    for (int slot = 1; slot <= static_cast<int>(state_.connectionSlots.size()); ++slot) {
        if (state_.slotAt(slot).connected) {
            result.sendTo(slot, protocol::composeClosingNotice());
            result.slotsToClose.push_back(slot);
        }
    }
    state_.serving = false;
    state_.connectionSlots.clear();
    state_.rooms.clear();
    result.sound = ServerSound::Disconnect;
    result.tablesChanged = true;
    result.events.push_back("stopped");
    return result;
}

ChatRouter::Admission ChatRouter::connectionOpened(const std::string& address) {
    Admission admission;
    if (!state_.serving) {
        return admission;
    }
    auto& connectionSlots = state_.connectionSlots;
    const auto reusable =
        std::find_if(connectionSlots.begin(), connectionSlots.end(), [](const Slot& slot) {
            return !slot.connected && slot.address.empty() && slot.userTag.empty();
        });
    if (reusable != connectionSlots.end()) {
        *reusable = Slot{address, {}, true};
        admission.slot = static_cast<int>(reusable - connectionSlots.begin()) + 1;
    } else if (connectionSlots.size() < static_cast<std::size_t>(kSlotCount)) {
        connectionSlots.push_back(Slot{address, {}, true});
        admission.slot = static_cast<int>(connectionSlots.size());
    } else {
        admission.result.events.push_back("refused connection from " + address + ": all " +
                                          std::to_string(kSlotCount) +
                                          " connectionSlots are in use");
        return admission;
    }
    admission.result.sound = ServerSound::Connect;
    admission.result.tablesChanged = true;
    admission.result.events.push_back("connection from " + address + " on " +
                                      slotName(admission.slot));
    return admission;
}

RouteResult ChatRouter::connectionClosed(int slot) {
    RouteResult result;
    if (!state_.hasSlot(slot) || !state_.slotAt(slot).connected) {
        return result;
    }
    Slot& closed = state_.slotAt(slot);
    closed.connected = false;
    if (!closed.userTag.empty()) {
        userLeft(slot, result);
    }
    closed.address.clear();
    result.tablesChanged = true;
    result.events.push_back(slotName(slot) + " closed");
    return result;
}

RouteResult ChatRouter::readReceived(int slot, std::string_view read, std::size_t bytesRead,
                                     bool fromLocalPeer) {
    RouteResult result;
    const auto messages = protocol::splitMessages(protocol::zeroTerminated(read));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // A full read may end inside a longer message whose tail comes in the next.
        const bool mayBeCut = bytesRead >= protocol::kReceiveSize && i + 1 == messages.size();
        result.append(route(slot, messages[i], fromLocalPeer, mayBeCut));
    }
    return result;
}

RouteResult ChatRouter::messageReceived(int slot, std::string_view received, bool fromLocalPeer) {
    return route(slot, protocol::zeroTerminated(received), fromLocalPeer, false);
}

RouteResult ChatRouter::route(int slot, std::string_view message, bool fromLocalPeer,
                              bool mayBeCut) {
    if (!state_.serving || !state_.hasSlot(slot)) {
        return {};
    }
    if (startsWith(message, "<LOGIN> ")) {
        return login(slot, message.substr(8));
    }
    if (startsWith(message, "<GETROOMS:")) {
        return roomList(slot, message);
    }
    if (startsWith(message, "<NEWROOM:")) {
        return roomChange(slot, message);
    }
    if (startsWith(message, "<ONLINE?")) {
        return onlineQuery(slot, message);
    }
    if (startsWith(message, "<kick>")) {
        return kickRequest(message.size() > 7 ? message.substr(7) : std::string_view{},
                           fromLocalPeer);
    }
    if (startsWith(message, "<EXIT> ")) {
        return exitNotice(slot, message.substr(7));
    }
    return chatLine(slot, message, mayBeCut);
}

RouteResult ChatRouter::chatLine(int slot, std::string_view message, bool mayBeCut) {
    RouteResult result;
    const auto refuse = [&](const std::string& reason) {
        result.events.push_back("refused a message from " + slotName(slot) + ": " + reason);
        return result;
    };
    if (mayBeCut) {
        return refuse("a read of " + std::to_string(protocol::kReceiveSize) +
                      " bytes cannot be a whole message");
    }
    const std::string& tag = state_.slotAt(slot).userTag;
    if (tag.empty()) {
        return refuse("the connection has not signed on");
    }
    const int room = state_.roomOf(tag);
    const std::string nickname = protocol::nicknameOfUserTag(tag);
    if (auto reason = protocol::relayRefusal(
            message, nickname, room < 0 ? std::string_view{} : state_.rooms[room].name)) {
        return refuse(*reason);
    }
    PendingRelay relay{std::string(message), slot, std::nullopt};
    if (const auto form = protocol::parseRelayedForm(message);
        form && form->kind == protocol::RelayedKind::Whisper) {
        relay.addressee = std::string(form->addressee);
    }
    result.relays.push_back(std::move(relay));
    return result;
}

RouteResult ChatRouter::relay(const PendingRelay& relay) {
    RouteResult result;
    if (!state_.serving) {
        return result;
    }
    if (relay.addressee) {
        const int addressee = state_.slotOfNickname(*relay.addressee);
        if (addressee != 0) {
            result.sendTo(addressee, relay.message);
        }
        if (relay.fromSlot != addressee && state_.hasSlot(relay.fromSlot) &&
            state_.slotAt(relay.fromSlot).connected) {
            result.sendTo(relay.fromSlot, relay.message);
        }
    } else {
        result.sendToAll(relay.message);
    }
    // The viewer shows a line from its second "<": the speaker, not the room tag.
    const std::string& message = relay.message;
    const auto first = message.find('<');
    const auto second = first == std::string::npos ? first : message.find('<', first + 1);
    std::string line = second == std::string::npos ? message : message.substr(second);
    result.events.push_back(line);
    state_.addChatViewerLine(std::move(line));
    result.tablesChanged = true;
    return result;
}

RouteResult ChatRouter::login(int slot, std::string_view received) {
    RouteResult result;
    Slot& slotRef = state_.slotAt(slot);
    std::string tag(received);
    const auto parts = protocol::splitUserTag(tag);
    // A tag of no known shape has no nickname to speak of: the whole of it is refused.
    const std::string nickname = parts ? std::string(parts->nickname) : tag;
    const auto refuse = [&](const std::string& notice, const std::string& why) {
        result.sendTo(slot, protocol::composeServerNotice(notice));
        result.sendTo(slot, protocol::composeClosingNotice());
        result.slotsToClose.push_back(slot);
        result.events.push_back("refused the login of " + tag + " on " + slotName(slot) + ": " +
                                why);
        return result;
    };
    const std::string notAllowed = "The nickname " + nickname + " is not allowed.";
    if (!slotRef.userTag.empty()) {
        return refuse(notAllowed, "the connection has signed on already");
    }
    if (!parts) {
        return refuse(notAllowed, "the character field is not one the chat knows");
    }
    if (protocol::nicknameProblem(nickname)) {
        return refuse(notAllowed, "the nickname is not allowed");
    }
    const auto inUse = [this](const std::string& candidate) {
        return state_.slotOfNickname(candidate) != 0;
    };
    std::optional<std::string> renamed;
    if (inUse(nickname)) {
        tag = uniqueNickname(nickname, inUse) + tag.substr(nickname.size());
        renamed = tag;
    }

    Room& lobby = lobbyOf(state_.rooms);
    Room admitted = lobby;
    admitted.memberTags.push_back(tag);
    slotRef.userTag = tag;
    auto list = protocol::composeMemberListMessage(
        {std::string(protocol::kLobbyName),
         membersInUserListOrder(state_.connectionSlots, admitted)});
    if (!list) {
        // Everyone in the Lobby must be listed, the newcomer included.
        slotRef.userTag.clear();
        return refuse("The Lobby is full, please try again later.", "the Lobby is full");
    }
    lobby = std::move(admitted);
    if (renamed) {
        // Sent before the member list, so a client that reads both at once still
        // takes its new nickname first.
        if (auto error = protocol::composeDuplicateNameError(*renamed)) {
            result.sendTo(slot, std::move(*error));
        }
    }
    result.sendToAll(std::move(*list));
    result.tablesChanged = true;
    result.events.push_back(slotName(slot) + " signed on as " + tag +
                            (renamed ? " (" + nickname + " was taken)" : std::string()));
    return result;
}

RouteResult ChatRouter::roomList(int slot, std::string_view request) {
    RouteResult result;
    if (request.find('>') == std::string_view::npos) {
        return result;
    }
    // Only the one who asked reads the answer, so nobody else is sent it.
    if (auto reply = protocol::composeRoomListReply(request, state_.roomList())) {
        result.sendTo(slot, std::move(*reply));
    }
    return result;
}

RouteResult ChatRouter::roomChange(int slot, std::string_view request) {
    RouteResult result;
    const auto colon = request.find(':');
    const auto close = request.find('>');
    if (close == std::string_view::npos || close <= colon + 1) {
        return result;
    }
    const std::string requested(request.substr(colon + 1, close - colon - 1));
    const std::string tag(request.substr(close + 1));
    const Slot& mover = state_.slotAt(slot);
    if (mover.userTag.empty() || !sameTag(mover.userTag, tag)) {
        result.events.push_back("ignored a room change for " + tag + " from " + slotName(slot));
        return result;
    }
    const int left = state_.roomOf(mover.userTag);
    if (left < 0) {
        return result;
    }
    const auto refuse = [&](const std::string& notice, const std::string& why) {
        // Only the mover hears of it, and stays where it was.
        result.sendTo(slot, protocol::composeServerNotice(notice));
        result.events.push_back("refused to move " + tag + " into " + requested + ": " + why);
        return result;
    };
    if (!protocol::isAllowedRoomName(requested)) {
        return refuse("The room name " + requested +
                          " is not allowed: " + protocol::roomNameRules() + ".",
                      "the room name is not allowed");
    }

    // Work on a copy so a refused change leaves the tables as they were.
    std::vector<Room> rooms = state_.rooms;
    const std::string leftName = rooms[static_cast<std::size_t>(left)].name;
    std::erase_if(rooms[static_cast<std::size_t>(left)].memberTags,
                  [&](const std::string& member) { return sameTag(member, tag); });
    const auto segmentOf = [this](const Room& room, std::string name) {
        return protocol::MemberListSegment{std::move(name),
                                           membersInUserListOrder(state_.connectionSlots, room)};
    };
    const auto leftSegment = segmentOf(rooms[static_cast<std::size_t>(left)], leftName);

    int target = state_.roomNamed(requested);
    std::optional<std::string> replaced;
    if (target < 0) {
        if (rooms.size() >= kMaxRooms) {
            // The oldest empty room a user made gives way, so rooms never run out
            // for good.
            const auto unused = std::find_if(rooms.begin(), rooms.end(), [&](const Room& room) {
                return room.createdByUser && room.memberTags.empty() && room.name != leftName;
            });
            if (unused == rooms.end()) {
                return refuse(requested + " is full.", "no more rooms can be made");
            }
            replaced = unused->name;
            rooms.erase(unused);
        }
        rooms.push_back(Room{requested, {}, true});
        target = static_cast<int>(rooms.size()) - 1;
    }
    Room& entered = rooms[static_cast<std::size_t>(target)];
    entered.memberTags.push_back(mover.userTag);

    auto replies = protocol::composeRoomChangeReplies(leftSegment, segmentOf(entered, requested));
    if (!replies) {
        return refuse(entered.name + " is full.", "the room is full");
    }
    result.events.push_back(tag + " moved from " + leftName + " to " + entered.name +
                            (state_.roomNamed(requested) < 0 ? " (new room)" : "") +
                            (replaced ? " in place of " + *replaced : ""));
    state_.rooms = std::move(rooms);
    for (auto& reply : *replies) {
        result.sendToAll(std::move(reply));
    }
    result.tablesChanged = true;
    return result;
}

RouteResult ChatRouter::signOnTimedOut(int slot) {
    RouteResult result;
    if (!state_.serving || !state_.hasSlot(slot) || !state_.slotAt(slot).connected ||
        !state_.slotAt(slot).userTag.empty()) {
        return result;
    }
    result.sendTo(slot, protocol::composeClosingNotice());
    result.slotsToClose.push_back(slot);
    result.events.push_back(slotName(slot) + " did not sign on in time");
    return result;
}

RouteResult ChatRouter::onlineQuery(int slot, std::string_view query) {
    RouteResult result;
    const auto question = query.find('?');
    const auto close = query.find('>');
    if (close == std::string_view::npos || close <= question + 1) {
        return result;
    }
    const std::string asked(query.substr(question + 1, close - question - 1));
    const std::string_view asker = query.substr(close + 1);
    const bool online = state_.slotOfNickname(asked) != 0;
    if (auto answer = protocol::composeOnlineAnswer(asked, asker, online)) {
        result.sendTo(slot, std::move(*answer));
    }
    return result;
}

RouteResult ChatRouter::kickRequest(std::string_view nickname, bool fromLocalPeer) {
    RouteResult result;
    if (!fromLocalPeer) {
        result.events.push_back("ignored a kick request from another machine");
        return result;
    }
    if (nickname.empty()) {
        return result;
    }
    if (state_.slotOfNickname(nickname) != 0) {
        if (auto notice = protocol::composeKickNotice(nickname)) {
            result.sendToAll(std::move(*notice));
            result.events.push_back("kick request for " + std::string(nickname));
        }
    }
    return result;
}

RouteResult ChatRouter::exitNotice(int slot, std::string_view tag) {
    RouteResult result;
    const Slot& leaving = state_.slotAt(slot);
    if (tag.size() < 4 || leaving.userTag.empty() || !sameTag(leaving.userTag, std::string(tag))) {
        result.events.push_back("ignored an exit notice for " + std::string(tag) + " from " +
                                slotName(slot));
        return result;
    }
    userLeft(slot, result);
    return result;
}

RouteResult ChatRouter::hostMessage(std::string_view text) {
    RouteResult result;
    if (!text.empty()) {
        result.sendToAll(protocol::composeHostMessage(text));
    }
    return result;
}

RouteResult ChatRouter::kickSlot(int slot) {
    RouteResult result;
    if (!state_.hasSlot(slot) || state_.slotAt(slot).userTag.size() < 4) {
        return result;
    }
    Slot& kicked = state_.slotAt(slot);
    const std::string tag = kicked.userTag;
    if (auto notice = protocol::composeKickNotice(protocol::nicknameOfUserTag(tag))) {
        result.sendToAll(std::move(*notice));
    }
    kicked.userTag.clear();
    kicked.address.clear();
    state_.removeFromRooms(tag);
    if (kicked.connected) {
        result.slotsToClose.push_back(slot);
    }
    result.tablesChanged = true;
    result.events.push_back(tag + " was kicked by the operator");
    return result;
}

ChatRouter::RoomEdit ChatRouter::addRoom(const std::string& name, RouteResult& result) {
    if (name.empty()) {
        return RoomEdit::NameMissing;
    }
    // A room name travels inside tags and lists, whose delimiters it must not hold.
    if (!protocol::isAllowedRoomName(name)) {
        return RoomEdit::NameNotAllowed;
    }
    if (state_.rooms.size() >= kMaxRooms) {
        return RoomEdit::ListFull;
    }
    state_.rooms.push_back(Room{name, {}});
    result.tablesChanged = true;
    result.events.push_back("room " + name + " added");
    return RoomEdit::Done;
}

ChatRouter::RoomEdit ChatRouter::removeRoom(int roomIndex, RouteResult& result) {
    if (roomIndex < 0 || roomIndex >= static_cast<int>(state_.rooms.size())) {
        return RoomEdit::NoneSelected;
    }
    const Room& room = state_.rooms[static_cast<std::size_t>(roomIndex)];
    if (!room.memberTags.empty()) {
        return RoomEdit::HasMembers;
    }
    if (roomIndex == 0 && TextCompareNoCase(room.name, protocol::kLobbyName) == 0) {
        return RoomEdit::DefaultRoom;
    }
    result.events.push_back("room " + room.name + " removed");
    state_.rooms.erase(state_.rooms.begin() + roomIndex);
    result.tablesChanged = true;
    return RoomEdit::Done;
}

void ChatRouter::userLeft(int slot, RouteResult& result) {
    Slot& leaving = state_.slotAt(slot);
    const std::string tag = leaving.userTag;
    state_.removeFromRooms(tag);
    leaving.userTag.clear();
    leaving.address.clear();
    if (auto notice = protocol::composeDisconnectNotice(protocol::nicknameOfUserTag(tag))) {
        result.sendToAll(std::move(*notice));
    }
    result.sound = ServerSound::Disconnect;
    result.tablesChanged = true;
    result.events.push_back(tag + " left");
}

} // namespace tessel::server
