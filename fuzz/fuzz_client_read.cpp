// The client's reading of what the server sends, over any bytes and any session:
// nothing crashes, each read opens at most one box of a kind, the session ends
// last when it ends, and only a room change in progress moves the client.

#include "client/session/receive_interpreter.h"
#include "fuzz/fuzz_input.h"
#include "protocol/name_key.h"
#include "protocol/wire.h"

#include <algorithm>
#include <set>

using namespace tessel::client;
using namespace tessel::client::effects;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    SessionState session;
    session.nickname = input.text(16);
    session.characterNumber = input.text(3);
    session.currentRoom = input.text(32);
    if (input.byte() % 2 == 0) {
        session.pendingRoom = input.text(32);
    }
    for (int i = input.byte() % 3; i > 0; --i) {
        session.pendingOnlineQueries.push_back(input.text(16));
    }
    ChatOptions options;
    const std::uint8_t flags = input.byte();
    options.logChat = (flags & 1) != 0;
    options.laughterSound = (flags & 2) != 0;
    options.incomingBeep = (flags & 4) != 0;
    options.whisperingSound = (flags & 8) != 0;

    const SessionState before = session;
    const std::string read = tessel::protocol::decodeWire(input.rest().substr(0, 512));
    const auto effects = interpretRead(read, session, options);

    std::set<std::string> boxes;
    bool renamed = false;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (const auto* box = std::get_if<ShowBox>(&effects[i])) {
            FUZZ_CHECK(boxes.insert(box->caption).second);
        }
        if (std::holds_alternative<EndSession>(effects[i])) {
            FUZZ_CHECK(i + 1 == effects.size());
        }
        renamed = renamed || std::holds_alternative<NicknameAssigned>(effects[i]);
        if (const auto* line = std::get_if<AppendLine>(&effects[i])) {
            FUZZ_CHECK(line->line.size() <= read.size());
        }
    }
    FUZZ_CHECK(renamed || session.nickname == before.nickname);
    FUZZ_CHECK(session.currentRoom == before.currentRoom ||
               (before.pendingRoom &&
                tessel::protocol::looksAlike(session.currentRoom, *before.pendingRoom)));
    FUZZ_CHECK(session.pendingOnlineQueries.size() <= before.pendingOnlineQueries.size());
    return 0;
}
