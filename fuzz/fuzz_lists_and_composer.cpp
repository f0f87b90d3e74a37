// The list parsers and the message reader over any text, and what the input
// line composes from any typed text: lists never invent entries, a message
// written again reads the same, and every composed message fits the wire and is
// one the server relays from this user.

#include "client/session/outgoing_line.h"
#include "fuzz/fuzz_input.h"
#include "protocol/limits.h"
#include "protocol/list_parsers.h"
#include "protocol/messages.h"
#include "protocol/relay_policy.h"
#include "protocol/wire.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::string list = input.text();
    for (const auto& member : protocol::parseMemberList(list)) {
        FUZZ_CHECK(list.find(member.nickname) != std::string::npos);
    }
    const auto rooms = protocol::parseRoomList(list);
    FUZZ_CHECK(rooms.size() <= static_cast<std::size_t>(protocol::kMaxListCount));
    for (const auto& room : rooms) {
        FUZZ_CHECK(list.find(room) != std::string::npos);
    }

    // A message read and written again reads the same.
    const auto message = protocol::parseClientMessage(list);
    if (const auto written = protocol::compose(message)) {
        FUZZ_CHECK(protocol::parseClientMessage(*written) == message);
    }

    client::SessionState session;
    session.nickname = "Bobby";
    session.characterNumber = "3";
    session.currentRoom = input.byte() % 2 == 0 ? "The Lobby" : input.text(40);
    client::ChatOptions options;
    options.simulationChat = input.byte() % 2 == 0;
    const std::string typed = input.rest();
    const auto line =
        client::composeOutgoingLine(typed, session, options, [&] { return 1 + typed.size() % 6; });
    if (line.message) {
        FUZZ_CHECK(protocol::encodeWire(*line.message).size() <= protocol::kMaxJoinedMessage);
        FUZZ_CHECK(line.message->find('\0') == std::string::npos);
        FUZZ_CHECK(!protocol::relayRefusal(protocol::parseClientMessage(*line.message),
                                           session.nickname, session.currentRoom));
    }
    return 0;
}
