#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessel::server {

enum class ServerSound { Connect, Disconnect };

// Slot 0 stands for every connected slot, in ascending order.
inline constexpr int kEverySlot = 0;

struct Delivery {
    int slot = kEverySlot;
    std::string message;
};

// What handling one event decided: the messages to send, in order; the
// connections to close after them; the sound; a chat line that waits for the
// relay pause; and one line per event for the operator's log.
struct RouteResult {
    std::vector<Delivery> deliveries;
    std::vector<int> slotsToClose;
    std::optional<ServerSound> sound;
    std::optional<std::string> relay;
    std::vector<std::string> events;
    bool tablesChanged = false;

    void sendToAll(std::string message) { deliveries.push_back({kEverySlot, std::move(message)}); }
    void sendTo(int slot, std::string message) { deliveries.push_back({slot, std::move(message)}); }
};

} // namespace tessel::server
