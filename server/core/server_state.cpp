/*
 * Answers queries over the server's shared tables: the connection slots, the rooms with their
 * member tags, and the chat viewer's bounded history. Slot numbers start at 1 and map to
 * connectionSlots[n - 1] through hasSlot and slotAt, so loops over slots run from 1 to the size,
 * and 0 means no slot. User tags are compared whole and without letter case through sameTag.
 * Nicknames and room names go through nameKey and looksAlike, so look-alike spellings collide.
 * Lookups scan in order and return the first match, or -1 for rooms and 0 for slots when nothing
 * matches.
 */
#include "server/core/server_state.h"

#include "protocol/client_messages.h"
#include "protocol/list_parsers.h"
#include "protocol/message_fields.h"
#include "protocol/name_key.h"
#include "protocol/name_rules.h"
#include "protocol/server_messages.h"
#include "protocol/text_match.h"

#include <algorithm>

namespace tessel::server {

using protocol::TextCompareNoCase;
using protocol::TextContains;

bool sameTag(const std::string& a, const std::string& b) {
    return TextCompareNoCase(a, b) == 0;
}

// Blank slots still give a blank line, which keeps line n - 1 lined up with slot n.
std::vector<std::string> ServerState::ipList() const {
    std::vector<std::string> lines;
    for (const auto& slot : connectionSlots) {
        lines.push_back(slot.address);
    }
    return lines;
}

std::vector<std::string> ServerState::userList() const {
    std::vector<std::string> lines;
    for (const auto& slot : connectionSlots) {
        lines.push_back(slot.userTag);
    }
    return lines;
}

std::vector<std::string> ServerState::roomList() const {
    std::vector<std::string> lines;
    for (const auto& room : rooms) {
        lines.push_back(room.name);
    }
    return lines;
}

std::vector<std::string> ServerState::memberStrings() const {
    std::vector<std::string> lines;
    for (const auto& room : rooms) {
        lines.push_back(memberString(room));
    }
    return lines;
}

// An empty room gives an empty string rather than a lone space. Otherwise each tag gets its own
// ';', so the last tag ends in ';' too.
std::string ServerState::memberString(const Room& room) {
    if (room.memberTags.empty()) {
        return {};
    }
    std::string line = " ";
    for (const auto& tag : room.memberTags) {
        line += tag + ";";
    }
    return line;
}

// A linear scan, so if a tag sat in two rooms, the lower index would win.
int ServerState::roomOf(const std::string& userTag) const {
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        const auto& tags = rooms[r].memberTags;
        if (std::any_of(tags.begin(), tags.end(),
                        [&](const std::string& tag) { return sameTag(tag, userTag); })) {
            return static_cast<int>(r);
        }
    }
    return -1;
}

// The key of name is computed once, while each room's key is computed again on every call.
int ServerState::roomNamed(std::string_view name) const {
    const protocol::NameKey key = protocol::nameKey(name);
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        if (protocol::looksAlike(protocol::nameKey(rooms[r].name), key)) {
            return static_cast<int>(r);
        }
    }
    return -1;
}

// An out-of-range or unconnected slot gives the default {0, 0}. Pairing the slot with its
// generation means that once the slot is handed out again and its generation changes, an old id no
// longer compares equal.
ConnectionId ServerState::connectionOn(int slot) const {
    if (!hasSlot(slot) || !slotAt(slot).connected) {
        return {};
    }
    return {slot, slotAt(slot).generation};
}

bool ServerState::isStillConnected(const ConnectionId& connection) const {
    // Without the slot != 0 test, a default ConnectionId would equal connectionOn(0), which is
    // also {0, 0}, and would count as connected.
    return connection.slot != 0 && connectionOn(connection.slot) == connection;
}

// A slot that still holds a tag but is no longer connected is not counted.
int ServerState::signedOnCount() const {
    return static_cast<int>(
        std::count_if(connectionSlots.begin(), connectionSlots.end(),
                      [](const Slot& slot) { return slot.connected && !slot.userTag.empty(); }));
}

// A delivery to a single slot is returned as it is, without checking sign-on. For kEverySlot with
// no room, every signed-on slot hears it. With a room, the room's members plus echoSlot hear it.
// If no room has that name, only echoSlot does. Example: room members on slots 3 and 7 with
// echoSlot 5 give [3, 5, 7].
std::vector<int> ServerState::recipientsOf(const Delivery& delivery) const {
    if (delivery.slot != kEverySlot) {
        return {delivery.slot};
    }
    const Room* room = nullptr;
    if (delivery.room) {
        const int index = roomNamed(*delivery.room);
        room = index < 0 ? nullptr : &rooms[static_cast<std::size_t>(index)];
    }
    const auto isMember = [room](const std::string& tag) {
        return std::any_of(room->memberTags.begin(), room->memberTags.end(),
                           [&tag](const std::string& member) { return sameTag(member, tag); });
    };
    // A connection that has not signed on hears nothing of the chat.
    std::vector<int> recipients;
    for (int slot = 1; slot <= static_cast<int>(connectionSlots.size()); ++slot) {
        const std::string& tag = slotAt(slot).userTag;
        if (!tag.empty() &&
            (!delivery.room || slot == delivery.echoSlot || (room != nullptr && isMember(tag)))) {
            recipients.push_back(slot);
        }
    }
    return recipients;
}

// Releasing slots are counted too, so a closing connection keeps its place against the per-address
// limit. The network text is compared exactly.
int ServerState::connectionsFrom(std::string_view network) const {
    return static_cast<int>(
        std::count_if(connectionSlots.begin(), connectionSlots.end(), [&](const Slot& slot) {
            return (slot.connected || slot.releasing) && slot.network == network;
        }));
}

// Builds the reply to the longest request a user could send, naming every room plus the candidate.
// The parse skips as many leading bytes as the request has. The candidate fits only when the parse
// gets back as many names as went in. A reply that cannot be composed means the name does not fit.
bool roomListHasRoomFor(const std::vector<Room>& rooms, std::string_view name) {
    std::vector<std::string> names;
    for (const auto& room : rooms) {
        names.push_back(room.name);
    }
    names.emplace_back(name);
    // The longest request a user can send: the longest nickname and character field.
    const std::string request = *protocol::compose(
        protocol::roomListRequest(std::string(protocol::kMaxNicknameBytes, 'n'), "20"));
    const auto reply = protocol::composeRoomListReply(request, names);
    return reply && protocol::parseRoomList(reply->substr(request.size())).size() == names.size();
}

// Iterates over the slots, not the room's tags, so the order follows the user list. A tag with no
// signed-on slot is dropped, and the slot's own spelling of the tag is used. break stops a
// duplicated room entry from adding a slot twice.
std::vector<std::string> membersInUserListOrder(const std::vector<Slot>& connectionSlots,
                                                const Room& room) {
    std::vector<std::string> members;
    for (const auto& slot : connectionSlots) {
        if (slot.userTag.empty()) {
            continue;
        }
        for (const auto& tag : room.memberTags) {
            if (sameTag(tag, slot.userTag)) {
                members.push_back(slot.userTag);
                break;
            }
        }
    }
    return members;
}

// Removes every case-insensitive match from every room, not just the first one found.
void ServerState::removeFromRooms(const std::string& userTag) {
    for (auto& room : rooms) {
        std::erase_if(room.memberTags,
                      [&](const std::string& tag) { return sameTag(tag, userTag); });
    }
}

// Uses the key stored on the slot rather than recomputing it. The lowest matching signed-on slot
// wins.
int ServerState::slotOfNickname(std::string_view nickname) const {
    const protocol::NameKey key = protocol::nameKey(nickname);
    for (int slot = 1; slot <= static_cast<int>(connectionSlots.size()); ++slot) {
        const Slot& entry = slotAt(slot);
        if (!entry.userTag.empty() && protocol::looksAlike(entry.nameKey, key)) {
            return slot;
        }
    }
    return 0;
}

void ServerState::addChatViewerLine(std::string line) {
    chatViewer.push_back(std::move(line));
    // The total keeps rising after old lines are trimmed. For example, after 5001 adds the deque
    // holds 5000 lines and the total is 5001, so a viewer that last saw 5000 adds exactly one
    // line.
    ++chatViewerTotal;
    while (chatViewer.size() > kChatViewerLines) {
        chatViewer.pop_front();
    }
}

} // namespace tessel::server
