/*
 * Composes the messages the server sends. Lists are first cut to kMaxListCount entries. Where the
 * whole must fit kMaxServerMessage, a list is then shortened from its end one entry at a time
 * until it fits. Every composer returning an optional ends in serverMessage, and the list
 * composers treat its empty result as too long. Member list segments carry no end tag, so two can
 * share one message.
 */
#include "protocol/server_messages.h"

#include "protocol/limits.h"
#include "protocol/message_fields.h"
#include "protocol/message_tags.h"
#include "protocol/text_encoding.h"
#include "protocol/text_match.h"

namespace tessel::protocol {

namespace {

// Keeps the first kMaxListCount items and drops the rest.
void keepCountable(std::vector<std::string>& items) {
    if (items.size() > static_cast<std::size_t>(kMaxListCount)) {
        items.resize(kMaxListCount);
    }
}

std::string listBody(int count, const std::string& entries) {
    return "<" + countField(count) + "><" + entries + ";>";
}

std::optional<std::string> serverMessage(std::string message) {
    return withinLimit(std::move(message), kMaxServerMessage);
}

} // namespace

std::string composeMemberListSegment(const MemberListSegment& segment) {
    std::vector<std::string> tags = segment.userTags;
    keepCountable(tags);
    return std::string(tags::kRoom) + segment.room + ">" + std::string(tags::kMemberList) +
           listBody(static_cast<int>(tags.size()), memberEntries(tags));
}

// A newly made room's list holds only the user who moved into it.
MemberListSegment newRoomMemberList(std::string room, std::string moverTag) {
    return {std::move(room), {std::move(moverTag)}};
}

std::string composeLoginMemberList(std::vector<std::string> lobbyTags) {
    keepCountable(lobbyTags);
    for (;;) {
        std::string list = composeMemberListSegment({std::string(kLobbyName), lobbyTags}) +
                           std::string(tags::kEnd);
        // With no entry the list is far below the limit, so this ends.
        if (list.size() <= kMaxServerMessage || lobbyTags.empty()) {
            return list;
        }
        // Drops the last tag and tries again, so the tags kept are the first ones.
        lobbyTags.pop_back();
    }
}

std::optional<std::string> composeMemberListMessage(const MemberListSegment& segment) {
    // Too many tags gives nothing here, instead of being cut as composeMemberListSegment would do.
    if (segment.userTags.size() > static_cast<std::size_t>(kMaxListCount)) {
        return std::nullopt;
    }
    return serverMessage(composeMemberListSegment(segment) + std::string(tags::kEnd));
}

std::optional<std::vector<std::string>> composeRoomChangeReplies(const MemberListSegment& left,
                                                                 const MemberListSegment& entered) {
    auto leftList = composeMemberListMessage(left);
    auto enteredList = composeMemberListMessage(entered);
    if (!leftList || !enteredList) {
        return std::nullopt;
    }
    // Both lists go in one message when they fit together, otherwise as two messages with the room
    // left first. Either list too large on its own gives nothing.
    if (auto together = serverMessage(*leftList + *enteredList)) {
        return std::vector<std::string>{std::move(*together)};
    }
    return std::vector<std::string>{std::move(*leftList), std::move(*enteredList)};
}

std::optional<std::string> composeRoomListReply(std::string_view request,
                                                std::vector<std::string> roomNames) {
    keepCountable(roomNames);
    for (;;) {
        auto reply =
            serverMessage(std::string(request) +
                          listBody(static_cast<int>(roomNames.size()), roomEntries(roomNames)));
        // When the list is empty and the reply still does not fit, this gives nothing.
        if (reply || roomNames.empty()) {
            return reply;
        }
        roomNames.pop_back();
    }
}

std::optional<std::string> composeOnlineAnswer(std::string_view askedNickname,
                                               std::string_view askerNickname, bool online) {
    return serverMessage(std::string(tags::kOnline) + std::string(askedNickname) + ">" +
                         std::string(askerNickname) + std::string(online ? tags::kYes : tags::kNo));
}

std::optional<std::string> composeKickNotice(std::string_view nickname) {
    return serverMessage(std::string(tags::kHost) + " " + std::string(nickname) + " " +
                         std::string(tags::kKicked));
}

std::optional<std::string> composeDisconnectNotice(std::string_view nickname) {
    return serverMessage(std::string(tags::kHost) + " " + std::string(nickname) + " " +
                         std::string(tags::kDisconnected));
}

// The two trailing blanks are what readNotice strips before it matches a notice.
std::string composeHostMessage(std::string_view text) {
    return std::string(tags::kHostMessage) + " " +
           std::string(cutUtf8(zeroTerminated(text), kMaxHostMessageText)) + "  ";
}

std::string composeServerNotice(std::string_view text) {
    return *withCutText(std::string(tags::kHostMessage) + " ", zeroTerminated(text), "  ",
                        kMaxServerMessage);
}

std::string composeClosingNotice() {
    return std::string(tags::kClosingNotice);
}

std::optional<std::string> composeDuplicateNameError(std::string_view userTag) {
    return serverMessage(std::string(tags::kDuplicateName) + std::string(userTag));
}

} // namespace tessel::protocol
