// Measures the memory the server's room history takes at its default limits:
// 49 rooms, each with its last 100 lines, once with lines of a usual length and
// once with lines so long that every room reaches its byte bound. Prints the
// heap the history holds (glibc's count of allocated bytes).

#include "server/core/room_history.h"

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

using tessel::server::RoomHistory;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Bytes the history holds once every room has said `lines` lines of `length` characters.
std::size_t heldFor(std::size_t length) {
    const std::size_t before = heapInUse();
    auto history = std::make_unique<RoomHistory>();
    for (int room = 0; room < 49; ++room) {
        const std::string name = "Room " + std::to_string(room);
        // Twice the limit: the oldest lines have come and gone, as on a busy server.
        for (std::size_t i = 0; i < 2 * RoomHistory::kDefaultLines; ++i) {
            std::string line = "<CURROOM:" + name + "><Speaker" + std::to_string(i % 7) + "> ";
            line.resize(line.size() + length, 'x');
            history->record(name, {static_cast<std::int64_t>(1'765'700'000 + i), line + "<END>"});
        }
    }
    const std::size_t held = heapInUse() - before;
    std::printf("lines of %4zu characters: %zu lines kept, %zu bytes of text, %.2f MB of heap\n",
                length, history->rooms().size() * history->rooms().begin()->second.size(),
                history->bytes(), static_cast<double>(held) / (1024.0 * 1024.0));
    return held;
}

} // namespace

int main() {
    std::printf("room history, 49 rooms at the defaults (%zu lines a room, at most %zu bytes)\n",
                RoomHistory::kDefaultLines, RoomHistory::kMaxBytesPerRoom);
    heldFor(60);
    heldFor(1000);
    return 0;
}
