// The server's routing fed a script of events: connections opening and closing,
// reads from several slots, relays leaving, operator commands, Stop and Start.
// After every event the tables must be sound and every message within its limit.

#include "fuzz/fuzz_input.h"
#include "protocol/limits.h"
#include "protocol/list_parsers.h"
#include "protocol/long_lines.h"
#include "protocol/message_fields.h"
#include "protocol/message_split.h"
#include "protocol/messages.h"
#include "protocol/name_rules.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"
#include "protocol/wire.h"
#include "server/core/chat_router.h"

#include <algorithm>
#include <deque>
#include <map>

using namespace tessel;
using namespace tessel::server;

namespace {

// Checks the routing tables after an event: each slot with a user tag must hold a nickname that
// passes nicknameProblem, must not share it with another signed-on slot when case is ignored, and
// must appear in exactly one room; each room member must belong to some slot.
void checkTables(const ServerState& state) {
    FUZZ_CHECK(state.rooms.size() <= kMaxRooms);
    std::vector<std::string> nicknames;
    for (const auto& slot : state.connectionSlots) {
        if (slot.userTag.empty()) {
            continue;
        }
        const std::string nickname = protocol::nicknameOfUserTag(slot.userTag);
        FUZZ_CHECK(!protocol::nicknameProblem(nickname));
        for (const auto& other : nicknames) {
            // Two names clash only when they have the same length and TextCompareNoCase finds them
            // equal.
            FUZZ_CHECK(!(other.size() == nickname.size() &&
                         protocol::TextCompareNoCase(other, nickname) == 0));
        }
        nicknames.push_back(nickname);
        const auto rooms =
            std::count_if(state.rooms.begin(), state.rooms.end(), [&](const Room& room) {
                // A room counts only when the tag occurs in it exactly once, so the check below
                // fails for a slot in no room, in two rooms, or listed twice in one room.
                return std::count(room.memberTags.begin(), room.memberTags.end(), slot.userTag) ==
                       1;
            });
        FUZZ_CHECK(rooms == 1);
    }
    // Each member a room lists must belong to a slot, so closing a connection must also take its
    // tag out of its room.
    for (const auto& room : state.rooms) {
        for (const auto& member : room.memberTags) {
            FUZZ_CHECK(std::any_of(state.connectionSlots.begin(), state.connectionSlots.end(),
                                   [&](const Slot& slot) { return slot.userTag == member; }));
        }
    }
}

// What waits to be relayed is one honest line: no control or invisible character.
void checkRelays(const RouteResult& result) {
    // Each relay is parsed as a client message, and the text it carries (the sound, for a
    // SoundNotice) must pass chatTextFault; any other kind of message yields a newline.
    for (const auto& relay : result.relays) {
        const auto message = protocol::parseClientMessage(relay.message);
        const std::string said =
            std::visit(protocol::Overloaded{
                           [](const protocol::RoomLine& m) { return m.said; },
                           [](const protocol::AwayLine& m) { return m.said; },
                           [](const protocol::RoomNotice& m) { return m.said; },
                           [](const protocol::SoundNotice& m) { return m.sound; },
                           [](const protocol::Whisper& m) { return m.said; },
                           [](const auto&) { return std::string("\n"); },
                       },
                       message);
        FUZZ_CHECK(!protocol::chatTextFault(said));
    }
}

// Every member list has a true count, and the last list sent for each room names
// exactly the members that room has once the event is handled.
void checkDeliveries(const ServerState& state, const RouteResult& result) {
    // Maps a room's index to the member count of the last list sent for it; later deliveries in
    // the same result overwrite earlier ones.
    std::map<int, std::size_t> lastListed;
    for (const auto& delivery : result.deliveries) {
        // Whole for our own clients, and in pieces an older peer reads whole.
        FUZZ_CHECK(protocol::encodeWire(delivery.message).size() <= protocol::kMaxJoinedMessage);
        // The same message cut for older peers must also come in pieces of at most kMaxWireMessage
        // bytes each.
        const auto pieces =
            protocol::piecesForOlderPeers(delivery.message, protocol::kMaxWireMessage);
        for (const auto& piece : pieces) {
            FUZZ_CHECK(piece.size() <= protocol::kMaxWireMessage);
        }
        // A connection that has not signed on hears only the answers to its sign-on.
        if (delivery.slot != kEverySlot && state.hasSlot(delivery.slot) &&
            state.slotAt(delivery.slot).userTag.empty()) {
            const auto heard = protocol::parseServerMessage(delivery.message);
            FUZZ_CHECK(std::holds_alternative<protocol::ClosingNotice>(heard) ||
                       std::holds_alternative<protocol::HostMessage>(heard) ||
                       std::holds_alternative<protocol::KickNotice>(heard) ||
                       std::holds_alternative<protocol::DuplicateNameError>(heard));
        }
        FUZZ_CHECK(delivery.message.find('\0') == std::string::npos);
        // One delivery can join several messages, and each is checked separately.
        for (const auto message : protocol::splitMessages(delivery.message)) {
            const auto close = message.find('>');
            // Only messages shaped "<CURROOM:name><ADDN>..." are member lists; all others are
            // skipped.
            if (!message.starts_with("<CURROOM:") || close == std::string_view::npos ||
                !message.substr(close + 1).starts_with("<ADDN>")) {
                continue;
            }
            const std::string_view segment = message.substr(close + 1);
            // The text after the room's '>' loses its last five bytes before parseMemberList reads
            // it.
            const std::string line(segment.substr(0, segment.size() - 5));
            const auto members = protocol::parseMemberList(line);
            // Field 7 of the list is its stated count and must equal the number of members
            // actually parsed.
            FUZZ_CHECK(protocol::countFieldAt(line, 7) == static_cast<int>(members.size()));
            if (state.serving) {
                // "<CURROOM:" is 9 bytes, so for "<CURROOM:Lobby><ADDN>..." close is 14 and the
                // name is the 5 bytes "Lobby"; a negative index from roomNamed is skipped in the
                // loop below.
                lastListed[state.roomNamed(message.substr(9, close - 9))] = members.size();
            }
        }
    }
    for (const auto& [room, listed] : lastListed) {
        if (room >= 0) {
            // The last list for a room must have as many members as membersInUserListOrder gives
            // for that room once the event is handled.
            FUZZ_CHECK(listed == membersInUserListOrder(state.connectionSlots,
                                                        state.rooms[static_cast<std::size_t>(room)])
                                     .size());
        }
    }
}

} // namespace

// Runs one event per loop: a slot byte and an action byte, then the event's own bytes, until the
// input is used up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    ChatRouter router;
    router.start();
    std::deque<PendingRelay> waiting;
    int addresses = 0;
    ChatRouter::Time now{};
    while (!input.empty()) {
        RouteResult result;
        // Slot numbers range from 0 to kSlotCount + 1.
        const int slot = input.byte() % (kSlotCount + 2);
        switch (input.byte() % 9) {
        case 0:
            result = router.connectionOpened("10.0.0." + std::to_string(++addresses % 250)).result;
            break;
        case 1:
            result = router.connectionClosed(slot);
            break;
        case 2:
        case 3: {
            // The bytes as they would come off the wire.
            const std::string raw = input.longText(protocol::kReceiveSize);
            // Time only moves forward, by 0 to 2550 ticks per read.
            now += ChatRouter::Time(input.byte() * 10);
            result = router.readReceived(slot, protocol::decodeWire(raw), now,
                                         raw.size() == protocol::kReceiveSize);
            break;
        }
        case 4:
            // Relays are handed back first in, first out, one per event, so other events can
            // happen between a relay's creation and its delivery.
            if (!waiting.empty()) {
                result = router.relay(waiting.front());
                waiting.pop_front();
            }
            break;
        case 5:
            result = router.hostMessage(input.text());
            break;
        case 6:
            if (input.byte() % 2 == 0) {
                router.addRoom(input.text(), result);
            } else {
                // Room indexes 0 to 99 are tried.
                router.removeRoom(input.byte() % 100, result);
            }
            break;
        case 7:
            result = input.byte() % 2 == 0 ? router.kickSlot(slot)
                                           : router.chokeSlot(slot, input.byte() % 2 == 0);
            break;
        case 8:
            // Stop is picked on one action byte in eight, and the router is restarted at once, so
            // later events meet a serving router.
            result = input.byte() % 8 == 0 ? router.stop() : router.signOnTimedOut(slot);
            if (!router.state().serving) {
                router.start();
            }
            break;
        }
        // The checks run after every event, even when the event was a no-op with an empty result.
        checkTables(router.state());
        checkDeliveries(router.state(), result);
        checkRelays(result);
        // Relays are queued only after they pass checkRelays.
        for (auto& relay : result.relays) {
            waiting.push_back(std::move(relay));
        }
    }
    return 0;
}
