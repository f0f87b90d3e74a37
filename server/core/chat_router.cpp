/*
 * Decides what the server does about each event on its connections: one opening or closing, bytes
 * read, the operator's actions and timers. It returns a RouteResult of deliveries, refusals, slots
 * to close and log lines instead of sending anything itself. It keeps the slot and room tables in
 * state_, chokes, whisper settings and the announcement in controls_, the room histories in
 * history_, and for each slot an unfinished reader and a held queue. readReceived splits bytes
 * into messages. route either holds a message behind a paced request or passes it to dispatch,
 * which picks a handler. Chat lines become PendingRelays that relay later turns into deliveries.
 * start must run before any connection is admitted, and a closing slot is released in a second
 * step before it can be reused.
 */
#include "server/core/chat_router.h"

#include "protocol/history_messages.h"
#include "protocol/limits.h"
#include "protocol/message_fields.h"
#include "protocol/message_split.h"
#include "protocol/name_key.h"
#include "protocol/name_rules.h"
#include "protocol/notices.h"
#include "protocol/relay_policy.h"
#include "protocol/server_messages.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"
#include "server/core/unique_nickname.h"

#include <algorithm>

namespace tessel::server {

namespace {

using protocol::TextCompareNoCase;

std::string slotName(int slot) {
    return "slot " + std::to_string(slot);
}

// The Lobby is matched without regard to letter case. If it is missing, it is inserted at the
// front, so it sits at index 0, where removeRoom protects it.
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
    // The tables are marked changed even when the Lobby already existed, so the views are
    // refreshed on start.
    result.tablesChanged = true;
    result.log("serving");
    return result;
}

RouteResult ChatRouter::stop() {
    RouteResult result;
    // Every connected slot is sent the closing notice and marked to close before the tables are
    // wiped.
    for (int slot = 1; slot <= static_cast<int>(state_.connectionSlots.size()); ++slot) {
        if (state_.slotAt(slot).connected) {
            result.sendTo(slot, protocol::composeClosingNotice());
            result.slotsToClose.push_back(slot);
        }
    }
    state_.serving = false;
    // Clearing the slots also forgets their generations, so the first slot admitted after a
    // restart starts again at generation 1.
    state_.connectionSlots.clear();
    state_.rooms.clear();
    result.sound = ServerSound::Disconnect;
    result.tablesChanged = true;
    result.log("stopped");
    return result;
}

ChatRouter::Admission ChatRouter::connectionOpened(const std::string& address,
                                                   const std::string& network, bool encrypted,
                                                   bool web) {
    // Connections are counted per network when one is given, otherwise per address.
    const std::string& counted = network.empty() ? address : network;
    Admission admission;
    // While not serving, the Admission is returned as it was built, with no goodbye and no refused
    // text.
    if (!state_.serving) {
        return admission;
    }
    // The limit is checked before any slot is taken. With a limit of 3 and 3 connections open, a
    // fourth is refused.
    if (state_.connectionsFrom(counted) >= maxPerAddress_) {
        admission.goodbye = {protocol::composeServerNotice(protocol::notice::tooManyFromAddress()),
                             protocol::composeClosingNotice()};
        admission.refused = "refused connection from " + address + ": " +
                            (counted == address ? "it has " : "its network " + counted + " has ") +
                            std::to_string(maxPerAddress_) + " connections open already";
        return admission;
    }
    auto& connectionSlots = state_.connectionSlots;
    // Only a fully released slot is reused. Closing clears its address and tag, and
    // connectionReleased clears releasing.
    const auto reusable =
        std::find_if(connectionSlots.begin(), connectionSlots.end(), [](const Slot& slot) {
            return !slot.connected && !slot.releasing && slot.address.empty() &&
                   slot.userTag.empty();
        });
    if (reusable != connectionSlots.end()) {
        *reusable = Slot{address, {}, true, {}, reusable->generation + 1, counted, encrypted, web};
        admission.slot = static_cast<int>(reusable - connectionSlots.begin()) + 1;
    } else if (connectionSlots.size() < static_cast<std::size_t>(kSlotCount)) {
        connectionSlots.push_back(Slot{address, {}, true, {}, 1, counted, encrypted, web});
        admission.slot = static_cast<int>(connectionSlots.size());
    } else {
        admission.goodbye = {protocol::composeClosingNotice()};
        admission.refused = "refused connection from " + address + ": all " +
                            std::to_string(kSlotCount) + " slots are in use";
        return admission;
    }
    // The pacer, the partial-message reader and the held queue are reset, so nothing from the
    // slot's previous occupant carries over.
    requests_.forget(admission.slot);
    unfinished_[static_cast<std::size_t>(admission.slot - 1)] = {};
    held_[static_cast<std::size_t>(admission.slot - 1)].clear();
    admission.result.sound = ServerSound::Connect;
    admission.result.tablesChanged = true;
    admission.result.log("connection from " + address + " on " + slotName(admission.slot) +
                         (encrypted ? ", encrypted" : "") + (web ? ", from a browser" : ""));
    return admission;
}

RouteResult ChatRouter::connectionClosed(int slot) {
    // Closing and releasing happen in one call, for callers that do not need a gap between the two
    // steps.
    RouteResult result = connectionClosing(slot);
    connectionReleased(slot);
    return result;
}

RouteResult ChatRouter::connectionClosing(int slot) {
    RouteResult result;
    if (!state_.hasSlot(slot) || !state_.slotAt(slot).connected) {
        return result;
    }
    Slot& closed = state_.slotAt(slot);
    // releasing keeps the slot out of reuse until connectionReleased runs, even though it is no
    // longer connected.
    closed.connected = false;
    closed.releasing = true;
    unfinished_[static_cast<std::size_t>(slot - 1)] = {};
    held_[static_cast<std::size_t>(slot - 1)].clear();
    // Only a signed-on user leaves rooms and is announced as gone.
    if (!closed.userTag.empty()) {
        userLeft(slot, result);
    }
    closed.address.clear();
    result.tablesChanged = true;
    result.log(slotName(slot) + " closed");
    return result;
}

void ChatRouter::connectionReleased(int slot) {
    if (!state_.hasSlot(slot) || !state_.slotAt(slot).releasing) {
        return;
    }
    Slot& released = state_.slotAt(slot);
    released.releasing = false;
    released.network.clear();
}

RouteResult ChatRouter::readReceived(int slot, std::string_view read, Time now, bool moreComing) {
    RouteResult result;
    if (!state_.hasSlot(slot)) {
        return result;
    }
    Unfinished& unfinished = unfinished_[static_cast<std::size_t>(slot - 1)];
    // Remembers whether part of a message was already waiting before this read.
    const bool wasWaiting = unfinished.reader.hasUnfinished();
    const auto messages = unfinished.reader.feed(read, moreComing);
    if (unfinished.reader.takeOverflow()) {
        // The overflow is logged as a refusal, and only a signed-on user is told about it.
        result.refusals.push_back(
            {slot,
             "a message longer than " + std::to_string(protocol::kMaxJoinedMessage) + " bytes",
             isSignedOn(slot) ? protocol::notice::lineTooLong() : std::string()});
    }
    for (const auto& message : messages) {
        result.append(route(slot, message, now));
        // A connection about to close says nothing more.
        if (std::find(result.slotsToClose.begin(), result.slotsToClose.end(), slot) !=
            result.slotsToClose.end()) {
            unfinished.reader.clear();
            return result;
        }
    }
    // The clock starts again only for a fresh partial message: either none was waiting, or whole
    // messages were completed and what remains is new. A read that only adds to the same partial
    // keeps the old start, so a peer that trickles bytes still times out.
    if (unfinished.reader.hasUnfinished() && (!wasWaiting || !messages.empty())) {
        unfinished.since = now;
    }
    return result;
}

RouteResult ChatRouter::dropStaleUnfinished(Time now) {
    RouteResult result;
    for (int slot = 1; slot <= static_cast<int>(state_.connectionSlots.size()); ++slot) {
        Unfinished& unfinished = unfinished_[static_cast<std::size_t>(slot - 1)];
        // A partial message older than kUnfinishedLimit is thrown away and reported, and only
        // signed-on users are told.
        if (unfinished.reader.hasUnfinished() && now - unfinished.since >= kUnfinishedLimit) {
            unfinished.reader.clear();
            result.refusals.push_back(
                {slot, "a message whose rest did not come",
                 isSignedOn(slot) ? protocol::notice::linePartlyArrived() : std::string()});
        }
    }
    return result;
}

bool ChatRouter::isSignedOn(int slot) const {
    return state_.hasSlot(slot) && !state_.slotAt(slot).userTag.empty();
}

namespace {

// These three kinds, and history requests, are the ones the request pacer meters.
bool isRequest(const protocol::ClientMessage& message) {
    return std::holds_alternative<protocol::RoomListRequest>(message) ||
           std::holds_alternative<protocol::RoomChangeRequest>(message) ||
           std::holds_alternative<protocol::OnlineQuery>(message);
}

} // namespace

RouteResult ChatRouter::route(int slot, std::string_view text, Time now) {
    if (!state_.serving || !state_.hasSlot(slot) || !state_.slotAt(slot).connected) {
        return {};
    }
    const protocol::ClientMessage message = protocol::parseClientMessage(text);
    // What a connection says after a request that waits for its turn waits
    // behind it: a peer that moved rooms names the new room in its next line.
    if (!held_[static_cast<std::size_t>(slot - 1)].empty() ||
        ((isRequest(message) || isHistoryRequest(slot, text)) && isSignedOn(slot) &&
         !requests_.take(slot, now))) {
        // The raw text is queued and parsed again when answerHeld releases it. Once anything is
        // held, every later line, chat included, queues behind it so the order is kept.
        return hold(slot, text, now);
    }
    return dispatch(slot, message, text);
}

RouteResult ChatRouter::dispatch(int slot, const protocol::ClientMessage& message,
                                 std::string_view text) {
    RouteResult result;
    // Each refusal returns a copy of result at that point.
    const auto refuse = [&](std::string reason, std::string told = {}) {
        result.refusals.push_back({slot, std::move(reason), std::move(told)});
        return result;
    };
    // Only a signed-on user asks things of the server.
    const auto request = [&](auto&& answer) {
        if (!isSignedOn(slot)) {
            return refuse("the connection has not signed on");
        }
        return answer();
    };
    // A history request is recognised from its text, and only for encrypted or web slots. It is
    // checked before the parsed variant, so on those slots it never reaches the other handlers.
    if (isHistoryRequest(slot, text)) {
        return request([&] { return historyAnswer(slot); });
    }
    return std::visit(protocol::Overloaded{
                          [&](const protocol::Login& m) { return login(slot, m.tag); },
                          [&](const protocol::ExitNotice& m) { return exitNotice(slot, m.tag); },
                          [&](const protocol::RoomListRequest& m) {
                              return request([&] { return roomList(slot, m); });
                          },
                          [&](const protocol::RoomChangeRequest& m) {
                              return request([&] { return roomChange(slot, m); });
                          },
                          [&](const protocol::OnlineQuery& m) {
                              return request([&] { return onlineQuery(slot, m); });
                          },
                          [&](const protocol::KickRequest&) {
                              // Only the operator kicks, from the window, the console or the
                              // control socket.
                              return refuse("a kick request: only the operator kicks",
                                            isSignedOn(slot)
                                                ? protocol::notice::onlyTheOperatorKicks()
                                                : std::string());
                          },
                          [&](const auto&) { return chatLine(slot, message, text); },
                      },
                      message);
}

RouteResult ChatRouter::hold(int slot, std::string_view text, Time now) {
    RouteResult result;
    auto& held = held_[static_cast<std::size_t>(slot - 1)];
    // Up to kMaxHeld lines are queued. Beyond that, the pacer decides whether to drop the text
    // quietly, drop it and warn the sender, or close the connection.
    if (held.size() < kMaxHeld) {
        held.emplace_back(text);
        return result;
    }
    switch (requests_.overflowed(slot, now)) {
    case RequestPacer::Overflow::DropAndTell:
        result.sendTo(slot, protocol::composeServerNotice(protocol::notice::requestsNotAnswered()));
        // DropAndTell falls through, so it also records the refusal.
        [[fallthrough]];
    case RequestPacer::Overflow::Drop:
        result.refusals.push_back({slot, "a request: it asks too fast", {}});
        break;
    case RequestPacer::Overflow::Close:
        result.sendTo(slot, protocol::composeClosingNotice());
        result.slotsToClose.push_back(slot);
        result.log(slotName(slot) + " kept asking too fast: its connection is closed",
                   EventLevel::Warning);
        break;
    }
    return result;
}

RouteResult ChatRouter::answerHeld(Time now) {
    RouteResult result;
    for (int slot = 1; slot <= static_cast<int>(state_.connectionSlots.size()); ++slot) {
        auto& held = held_[static_cast<std::size_t>(slot - 1)];
        // Draining stops for a slot that disconnected or once serving ends.
        while (!held.empty() && state_.serving && state_.slotAt(slot).connected) {
            const std::string text = held.front();
            const protocol::ClientMessage message = protocol::parseClientMessage(text);
            // This is the same test route applies. A request without a turn stops the loop, which
            // leaves it and everything behind it queued in order.
            if ((isRequest(message) || isHistoryRequest(slot, text)) && isSignedOn(slot) &&
                !requests_.take(slot, now)) {
                break;
            }
            // The line is removed before it is dispatched.
            held.erase(held.begin());
            result.append(dispatch(slot, message, text));
        }
    }
    return result;
}

// Gives the earliest turn among slots with held text, or nothing when no slot holds any.
std::optional<ChatRouter::Time> ChatRouter::nextHeldAt() const {
    std::optional<Time> next;
    for (int slot = 1; slot <= static_cast<int>(state_.connectionSlots.size()); ++slot) {
        if (!held_[static_cast<std::size_t>(slot - 1)].empty()) {
            const Time at = requests_.nextTurnAt(slot);
            next = next ? std::min(*next, at) : at;
        }
    }
    return next;
}

RouteResult ChatRouter::chatLine(int slot, const protocol::ClientMessage& message,
                                 std::string_view text) {
    RouteResult result;
    const Slot& sender = state_.slotAt(slot);
    // Chokes and relay rules apply only to a signed-on sender, so unsigned text is refused first.
    if (sender.userTag.empty()) {
        result.refusals.push_back({slot, "the connection has not signed on", {}});
        return result;
    }
    // The server keeps its chokes: a client that does not grey its input is
    // refused all the same.
    if (const auto* choke = controls_.chokeOf(sender.nameKey, wallNow())) {
        result.refusals.push_back(
            {slot, "a message: the user is choked",
             protocol::notice::stillChoked(choke->until == 0 ? 0 : choke->until - wallNow(),
                                           choke->reason)});
        return result;
    }
    const int room = state_.roomOf(sender.userTag);
    if (auto refusal = protocol::relayRefusal(
            message, protocol::nicknameOfUserTag(sender.userTag),
            room < 0 ? std::string_view{} : state_.rooms[static_cast<std::size_t>(room)].name)) {
        result.refusals.push_back(
            {slot, std::move(refusal->reason), protocol::notice::notSent(refusal->told)});
        return result;
    }
    if (const auto* whisper = std::get_if<protocol::Whisper>(&message);
        whisper != nullptr && whisperBarred(sender, *whisper)) {
        result.refusals.push_back({slot, "a whisper: private messages are turned off there",
                                   protocol::notice::whispersTurnedOff()});
        return result;
    }
    // The sender's generation is recorded, so a relay carried out after the slot has been reused
    // does not echo the line to the newcomer.
    PendingRelay relay{std::string(text), slot, sender.generation};
    if (const auto* whisper = std::get_if<protocol::Whisper>(&message)) {
        relay.whisper = true;
        // The addressee is pinned to its slot and generation now. relay checks later that the same
        // connection is still there.
        const auto addressee = state_.connectionOn(state_.slotOfNickname(whisper->to));
        relay.addresseeSlot = addressee.slot;
        relay.addresseeGeneration = addressee.generation;
    }
    result.relays.push_back(std::move(relay));
    return result;
}

RouteResult ChatRouter::relay(const PendingRelay& relay) {
    RouteResult result;
    if (!state_.serving) {
        return result;
    }
    if (relay.whisper) {
        const ConnectionId addressee{relay.addresseeSlot, relay.addresseeGeneration};
        const ConnectionId sender{relay.fromSlot, relay.fromGeneration};
        if (state_.isStillConnected(addressee)) {
            result.sendTo(addressee.slot, relay.message);
        }
        // A whisper to oneself is delivered once, not twice.
        if (!(sender == addressee) && state_.isStillConnected(sender)) {
            result.sendTo(sender.slot, relay.message);
        }
    } else if (auto room = roomOfKeptLine(relay.message)) {
        // A room's lines are its members' (an older client shows only its own
        // room's anyway), and go back to whoever said them.
        keepInHistory(*room, relay.message);
        const ConnectionId sender{relay.fromSlot, relay.fromGeneration};
        // The sender gets its line back only if its connection is still the same one; otherwise 0
        // is passed.
        result.sendToRoom(std::move(*room), state_.isStillConnected(sender) ? sender.slot : 0,
                          relay.message);
    } else {
        result.sendToAll(relay.message);
    }
    // Every relayed line, whispers included, is logged and added to the chat viewer.
    std::string line(protocol::fromSpeaker(relay.message));
    result.log(line);
    state_.addChatViewerLine(std::move(line));
    result.chatViewerChanged = true;
    return result;
}

RouteResult ChatRouter::login(int slot, const std::string& received) {
    RouteResult result;
    Slot& slotRef = state_.slotAt(slot);
    // The tag is a copy, so a rename can change it while the received text stays as it was.
    std::string tag = received;
    const auto parts = protocol::splitUserTag(tag);
    // A tag of no known shape has no nickname to speak of: the whole of it is refused.
    const std::string nickname = parts ? std::string(parts->nickname) : tag;
    const auto refuse = [&](const std::string& notice, const std::string& why) {
        result.sendTo(slot, protocol::composeServerNotice(notice));
        result.sendTo(slot, protocol::composeClosingNotice());
        result.slotsToClose.push_back(slot);
        result.log("refused the login of " + tag + " on " + slotName(slot) + ": " + why,
                   EventLevel::Warning);
        return result;
    };
    // The three refusals for a bad sign-on all use the same not-allowed notice.
    const std::string notAllowed = protocol::notice::nicknameNotAllowed(nickname);
    if (!slotRef.userTag.empty()) {
        return refuse(notAllowed, "the connection has signed on already");
    }
    if (!parts) {
        return refuse(notAllowed, "the character field is not one the chat knows");
    }
    if (protocol::nicknameProblem(nickname)) {
        return refuse(notAllowed, "the nickname is not allowed");
    }
    // The ban check runs only when a nicknameBanned_ callback is set.
    if (nicknameBanned_ && nicknameBanned_(nickname)) {
        return refuse(protocol::notice::banned(), "the nickname is banned");
    }
    const auto inUse = [this](const std::string& candidate) {
        return state_.slotOfNickname(candidate) != 0;
    };
    std::optional<std::string> renamed;
    if (inUse(nickname)) {
        // Only the nickname part changes: everything in the tag after the nickname's length is
        // kept.
        tag = uniqueNickname(nickname, inUse) + tag.substr(nickname.size());
        renamed = tag;
    }

    Room& lobby = lobbyOf(state_.rooms);
    // The Lobby is changed only through a copy. The slot's tag is set first and cleared again if
    // the member list does not fit, which leaves the Lobby untouched.
    Room admitted = lobby;
    admitted.memberTags.push_back(tag);
    slotRef.userTag = tag;
    auto list = protocol::composeMemberListMessage(
        {std::string(protocol::kLobbyName),
         membersInUserListOrder(state_.connectionSlots, admitted)});
    if (!list) {
        // Everyone in the Lobby must be listed, the newcomer included.
        slotRef.userTag.clear();
        return refuse(protocol::notice::lobbyFull(), "the Lobby is full");
    }
    lobby = std::move(admitted);
    // The name key is taken from the final tag, after any rename, so later choke lookups use the
    // nickname actually in use.
    slotRef.nameKey = protocol::nameKey(protocol::nicknameOfUserTag(tag));
    if (renamed) {
        // Sent before the member list, so a client that reads both at once still
        // takes its new nickname first.
        if (auto error = protocol::composeDuplicateNameError(*renamed)) {
            result.sendTo(slot, std::move(*error));
        }
    }
    result.sendToAll(std::move(*list));
    // Only our own programs come in on the TLS port and the web door.
    if (history_.keeps() && (slotRef.encrypted || slotRef.web)) {
        result.sendTo(slot, protocol::history::composeOffer());
    }
    if (!welcome_.empty()) {
        result.sendTo(slot, protocol::composeServerNotice(welcome_));
        // The welcome notice is sent after a gap of kWelcomeGap.
        result.deliveries.back().gapBefore = kWelcomeGap;
    }
    // A choke holds until its time or until it is lifted, whoever signs on under
    // the name meanwhile, in whatever letter case or look-alike.
    if (const auto* choke = controls_.chokeOf(slotRef.nameKey, wallNow())) {
        // The choke is copied because chokeSlotFor stores a new choke in controls_, and that can
        // invalidate the pointer.
        const OperatorControls::Choke held = *choke;
        result.append(
            chokeSlotFor(slot, held.until == 0 ? 0 : held.until - wallNow(), held.reason));
    }
    result.tablesChanged = true;
    result.log(slotName(slot) + " signed on as " + tag +
               (renamed ? " (" + nickname + " was taken)" : std::string()));
    return result;
}

RouteResult ChatRouter::roomList(int slot, const protocol::RoomListRequest& request) {
    RouteResult result;
    // Only the one who asked reads the answer, so nobody else is sent it.
    if (auto reply = protocol::composeRoomListReply(request.request, state_.roomList())) {
        result.sendTo(slot, std::move(*reply));
    }
    return result;
}

RouteResult ChatRouter::roomChange(int slot, const protocol::RoomChangeRequest& request) {
    RouteResult result;
    const std::string& requested = request.room;
    const std::string& tag = request.tag;
    const Slot& mover = state_.slotAt(slot);
    // A slot may move only its own user. A request naming another tag is refused, and the
    // requester is told.
    if (!sameTag(mover.userTag, tag)) {
        result.refusals.push_back({slot, "a room change for " + tag + ", not its own user",
                                   protocol::notice::roomChangeNamesOther(tag)});
        return result;
    }
    const int left = state_.roomOf(mover.userTag);
    // A user found in no room is ignored without a reply.
    if (left < 0) {
        return result;
    }
    const auto refuse = [&](const std::string& notice, const std::string& why) {
        // Only the mover hears of it, and stays where it was.
        result.sendTo(slot, protocol::composeServerNotice(notice));
        result.log("refused to move " + tag + " into " + requested + ": " + why,
                   EventLevel::Warning);
        return result;
    };
    if (!protocol::isAllowedRoomName(requested)) {
        return refuse(protocol::notice::roomNameNotAllowed(requested),
                      "the room name is not allowed");
    }

    // Work on a copy so a refused change leaves the tables as they were.
    std::vector<Room> rooms = state_.rooms;
    const std::string leftName = rooms[static_cast<std::size_t>(left)].name;
    // The mover leaves its old room in the copy first, so the old room's list no longer names it.
    std::erase_if(rooms[static_cast<std::size_t>(left)].memberTags,
                  [&](const std::string& member) { return sameTag(member, tag); });
    const auto segmentOf = [this](const Room& room, std::string name) {
        return protocol::MemberListSegment{std::move(name),
                                           membersInUserListOrder(state_.connectionSlots, room)};
    };
    const auto leftSegment = segmentOf(rooms[static_cast<std::size_t>(left)], leftName);

    // Indexes in the copy still match state_, because so far only memberships have changed in it.
    int target = state_.roomNamed(requested);
    // A name that only looks like a room's would put an older peer, which names
    // its room as it asked, where none of its lines or the room's reach it: it is
    // asked to use the room's own name instead.
    if (target >= 0 &&
        !protocol::TextEqualsNoCase(requested, rooms[static_cast<std::size_t>(target)].name)) {
        const std::string& existing = rooms[static_cast<std::size_t>(target)].name;
        return refuse(protocol::notice::roomNameTooLike(requested, existing, leftName),
                      "the name looks like " + existing);
    }
    std::optional<std::string> replaced;
    if (target < 0) {
        // Every room list reply names every room: when one more would not fit, the
        // oldest empty room a user made gives way, so rooms never run out for good.
        while (rooms.size() >= kMaxRooms || !roomListHasRoomFor(rooms, requested)) {
            const auto unused = std::find_if(rooms.begin(), rooms.end(), [&](const Room& room) {
                return room.createdByUser && room.memberTags.empty() && room.name != leftName;
            });
            if (unused == rooms.end()) {
                return refuse(protocol::notice::roomFull(requested), "no more rooms can be made");
            }
            replaced = replaced ? *replaced + ", " + unused->name : unused->name;
            history_.clear(unused->name);
            rooms.erase(unused);
        }
        // The room is marked as made by a user, which lets the eviction loop remove it once it is
        // empty.
        rooms.push_back(Room{requested, {}, true});
        target = static_cast<int>(rooms.size()) - 1;
    }
    Room& entered = rooms[static_cast<std::size_t>(target)];
    entered.memberTags.push_back(mover.userTag);

    // The list is named as the request named the room, letter case and all.
    auto replies = protocol::composeRoomChangeReplies(leftSegment, segmentOf(entered, requested));
    // Composing both lists can fail on size, and then the copy is dropped and the tables stay as
    // they were.
    if (!replies) {
        return refuse(protocol::notice::roomFull(entered.name), "the room is full");
    }
    // roomNamed is still run against the old tables here, so it reports "(new room)" for a room
    // just made.
    result.log(tag + " moved from " + leftName + " to " + entered.name +
               (state_.roomNamed(requested) < 0 ? " (new room)" : "") +
               (replaced ? " in place of " + *replaced : ""));
    // The copy replaces the tables only after every check has passed.
    state_.rooms = std::move(rooms);
    for (auto& reply : *replies) {
        result.sendToAll(std::move(reply));
    }
    result.tablesChanged = true;
    return result;
}

RouteResult ChatRouter::signOnTimedOut(int slot) {
    RouteResult result;
    // Only a connected slot that never signed on is timed out. Signed-on or already closed slots
    // are left alone.
    if (!state_.serving || !state_.hasSlot(slot) || !state_.slotAt(slot).connected ||
        !state_.slotAt(slot).userTag.empty()) {
        return result;
    }
    result.sendTo(slot, protocol::composeClosingNotice());
    result.slotsToClose.push_back(slot);
    result.log(slotName(slot) + " did not sign on in time", EventLevel::Warning);
    return result;
}

RouteResult ChatRouter::onlineQuery(int slot, const protocol::OnlineQuery& query) {
    RouteResult result;
    // The answer echoes both names, so text that could be read as more than a name
    // is not echoed.
    const auto isName = [](const std::string& name) {
        return !name.empty() && name.find_first_of("<>") == std::string::npos &&
               !protocol::nameTextFault(name);
    };
    if (!isName(query.asked) || !isName(query.asker)) {
        result.refusals.push_back({slot, "an online query that names no nickname",
                                   protocol::notice::onlineQuestionNamesNobody()});
        return result;
    }
    // A user counts as online when a signed-on slot carries the asked name.
    const bool online = state_.slotOfNickname(query.asked) != 0;
    if (auto answer = protocol::composeOnlineAnswer(query.asked, query.asker, online)) {
        result.sendTo(slot, std::move(*answer));
    }
    return result;
}

RouteResult ChatRouter::exitNotice(int slot, const std::string& tag) {
    RouteResult result;
    const Slot& leaving = state_.slotAt(slot);
    // An exit notice must name the slot's own user. A slot that has not signed on is refused
    // without being told.
    if (leaving.userTag.empty() || !sameTag(leaving.userTag, tag)) {
        result.refusals.push_back(
            {slot, "an exit notice for " + tag + ", not its own user",
             leaving.userTag.empty() ? std::string() : protocol::notice::exitNamesOther(tag)});
        return result;
    }
    userLeft(slot, result);
    // One sign-on per connection: one that has signed off is done, so it cannot
    // sign on again in a slot the per-address limit no longer sees.
    result.slotsToClose.push_back(slot);
    return result;
}

RouteResult ChatRouter::hostMessage(std::string_view text) {
    RouteResult result;
    // Empty text sends nothing at all.
    if (!text.empty()) {
        result.sendToAll(protocol::composeHostMessage(text));
    }
    return result;
}

RouteResult ChatRouter::chokeSlot(int slot, bool choked) {
    RouteResult result;
    if (!state_.hasSlot(slot) || state_.slotAt(slot).userTag.empty()) {
        return result;
    }
    const std::string& tag = state_.slotAt(slot).userTag;
    const int room = state_.roomOf(tag);
    if (room < 0) {
        return result;
    }
    const std::string nickname = protocol::nicknameOfUserTag(tag);
    const protocol::ChokeNotice notice{state_.rooms[static_cast<std::size_t>(room)].name, nickname,
                                       choked};
    // Unchoking drops the kept choke. Choking keeps any current choke, timed or not, and otherwise
    // adds one with zero fields, which means no end.
    if (!choked) {
        controls_.unchoke(nickname);
    } else if (controls_.chokeOf(state_.slotAt(slot).nameKey, wallNow()) == nullptr) {
        controls_.choke(nickname, {});
    }
    // If the notice cannot be composed, nothing is sent or logged, though the choke change above
    // has already happened. chokeSlotFor reads empty deliveries as a sign that nothing was done.
    if (auto message = protocol::compose(notice)) {
        result.sendToAll(std::move(*message));
        result.log(tag + (choked ? " was choked" : " was unchoked") + " by the operator",
                   EventLevel::Notice);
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
        // The kicked user hears it too, though it no longer counts as signed on.
        result.sendTo(slot, *notice);
        result.sendToAll(std::move(*notice));
    }
    kicked.userTag.clear();
    kicked.nameKey = {};
    kicked.address.clear();
    state_.removeFromRooms(tag);
    // The slot is marked to close only while it is still connected.
    if (kicked.connected) {
        result.slotsToClose.push_back(slot);
    }
    result.tablesChanged = true;
    result.log(tag + " was kicked by the operator", EventLevel::Notice);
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
    if (state_.roomNamed(name) >= 0) {
        return RoomEdit::AlreadyExists;
    }
    // A room is refused when kMaxRooms is reached or when its name would not fit in a room list
    // reply.
    if (state_.rooms.size() >= kMaxRooms || !roomListHasRoomFor(state_.rooms, name)) {
        return RoomEdit::ListFull;
    }
    // No createdByUser value is passed, unlike the rooms roomChange makes.
    state_.rooms.push_back(Room{name, {}});
    result.tablesChanged = true;
    result.log("room " + name + " added");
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
    // The Lobby is protected only at index 0 under its own name, which is where lobbyOf places it.
    if (roomIndex == 0 && TextCompareNoCase(room.name, protocol::kLobbyName) == 0) {
        return RoomEdit::DefaultRoom;
    }
    // The log and the history are handled before the erase, because room refers into the vector
    // that the erase changes.
    result.log("room " + room.name + " removed");
    history_.clear(room.name);
    state_.rooms.erase(state_.rooms.begin() + roomIndex);
    result.tablesChanged = true;
    return RoomEdit::Done;
}

void ChatRouter::userLeft(int slot, RouteResult& result) {
    Slot& leaving = state_.slotAt(slot);
    // The tag is copied because the slot's own tag is cleared just below.
    const std::string tag = leaving.userTag;
    state_.removeFromRooms(tag);
    leaving.userTag.clear();
    leaving.nameKey = {};
    if (auto notice = protocol::composeDisconnectNotice(protocol::nicknameOfUserTag(tag))) {
        result.sendToAll(std::move(*notice));
    }
    result.sound = ServerSound::Disconnect;
    result.tablesChanged = true;
    result.log(tag + " left");
}

bool ChatRouter::isHistoryRequest(int slot, std::string_view text) const {
    // History is answered only for encrypted or web slots, the same slots that login offers it to.
    if (!protocol::history::isRequest(text) || !state_.hasSlot(slot)) {
        return false;
    }
    const Slot& asker = state_.slotAt(slot);
    return asker.encrypted || asker.web;
}

RouteResult ChatRouter::historyAnswer(int slot) {
    RouteResult result;
    const int room = state_.roomOf(state_.slotAt(slot).userTag);
    if (room < 0) {
        return result;
    }
    const std::string& name = state_.rooms[static_cast<std::size_t>(room)].name;
    const std::int64_t now = wallNow();
    std::vector<RoomHistory::Line> lines;
    // A kept announcement comes first, stamped with its own time and wrapped as a notice in the
    // asker's room.
    if (const auto& announcement = controls_.announcement()) {
        const protocol::ServerMessage notice =
            protocol::RoomNotice{name, "announcement:", " " + announcement->text + " "};
        if (auto relayed = protocol::compose(notice)) {
            lines.push_back({announcement->madeAt, std::move(*relayed)});
        }
    }
    for (auto& line : history_.recent(name, now)) {
        lines.push_back(std::move(line));
    }
    for (const auto& line : lines) {
        if (auto message = protocol::history::composeLine(line)) {
            result.sendTo(slot, std::move(*message));
        }
    }
    return result;
}

void ChatRouter::keepInHistory(const std::string& room, const std::string& relayed) {
    if (!history_.keeps()) {
        return;
    }
    // Lines are recorded under the room's stored name, and a line for a room that no longer exists
    // is not kept.
    const int index = state_.roomNamed(room);
    if (index >= 0) {
        history_.record(state_.rooms[static_cast<std::size_t>(index)].name, {wallNow(), relayed});
    }
}

bool ChatRouter::whisperBarred(const Slot& sender, const protocol::Whisper& whisper) const {
    const auto roomName = [this](const std::string& tag) {
        const int room = state_.roomOf(tag);
        return room < 0 ? std::string() : state_.rooms[static_cast<std::size_t>(room)].name;
    };
    const int addressee = state_.slotOfNickname(whisper.to);
    // A whisper is barred if private messages are off in the sender's room or in the addressee's
    // room. An addressee who is not signed on only brings the sender's room into it.
    return controls_.whispersOff(roomName(sender.userTag)) ||
           (addressee != 0 && controls_.whispersOff(roomName(state_.slotAt(addressee).userTag)));
}

RouteResult ChatRouter::announce(std::optional<std::string> text) {
    RouteResult result;
    if (!text) {
        if (controls_.announcement()) {
            result.log("the announcement was cleared by the operator", EventLevel::Notice);
        }
        controls_.setAnnouncement(std::nullopt);
        return result;
    }
    // Announcing also sends the text to everyone as a host message.
    result = hostMessage(*text);
    // What newcomers see is what everyone was sent: the host message's cut text.
    const auto sent = protocol::parseServerMessage(protocol::composeHostMessage(*text));
    const auto* host = std::get_if<protocol::HostMessage>(&sent);
    controls_.setAnnouncement(
        OperatorControls::Announcement{host != nullptr ? host->text : *text, wallNow()});
    result.log("the operator announced: " + controls_.announcement()->text, EventLevel::Notice);
    return result;
}

RouteResult ChatRouter::chokeSlotFor(int slot, std::int64_t seconds, const std::string& reason) {
    RouteResult result = chokeSlot(slot, true);
    // Empty deliveries mean chokeSlot did nothing, for a slot not signed on, in no room, or whose
    // notice failed. In that case no timed choke is stored.
    if (result.deliveries.empty()) {
        return result;
    }
    const std::string nickname = protocol::nicknameOfUserTag(state_.slotAt(slot).userTag);
    // This replaces the choke that chokeSlot may have stored with the real end and reason. Zero
    // seconds means it lasts until it is lifted.
    controls_.choke(nickname, {seconds > 0 ? wallNow() + seconds : 0, reason});
    const std::string told = protocol::notice::chokedFor(seconds, reason);
    result.sendTo(slot, protocol::composeServerNotice(told));
    result.log(nickname + " was told: " + told, EventLevel::Notice);
    return result;
}

RouteResult ChatRouter::endTimedChokes() {
    RouteResult result;
    // Each ended choke is lifted by name, but only users signed on under that name are sent the
    // unchoke notice.
    for (const std::string& nickname : controls_.takeEndedChokes(wallNow())) {
        if (const int slot = state_.slotOfNickname(nickname); slot != 0) {
            result.append(chokeSlot(slot, false));
        }
    }
    return result;
}

} // namespace tessel::server
