#include "server/core/server_state.h"

#include "protocol/message_fields.h"
#include "protocol/text_match.h"

#include <algorithm>

namespace tessel::server {

using protocol::TextCompareNoCase;
using protocol::TextContains;

bool sameTag(const std::string& a, const std::string& b) {
    return TextCompareNoCase(a, b) == 0;
}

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

int ServerState::roomNamed(std::string_view name) const {
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        if (protocol::equalsNoCase(rooms[r].name, name)) {
            return static_cast<int>(r);
        }
    }
    return -1;
}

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

void ServerState::removeFromRooms(const std::string& userTag) {
    for (auto& room : rooms) {
        std::erase_if(room.memberTags,
                      [&](const std::string& tag) { return sameTag(tag, userTag); });
    }
}

int ServerState::slotOfNickname(std::string_view nickname) const {
    for (int slot = 1; slot <= static_cast<int>(connectionSlots.size()); ++slot) {
        const std::string& tag = slotAt(slot).userTag;
        if (!tag.empty() && protocol::equalsNoCase(protocol::nicknameOfUserTag(tag), nickname)) {
            return slot;
        }
    }
    return 0;
}

void ServerState::addChatViewerLine(std::string line) {
    chatViewer.push_back(std::move(line));
    if (chatViewer.size() > kChatViewerLines) {
        chatViewer.erase(chatViewer.begin(),
                         chatViewer.begin() +
                             static_cast<std::ptrdiff_t>(chatViewer.size() - kChatViewerLines));
    }
}

} // namespace tessel::server
