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

// A chat line or whisper waiting for its relay pause. A whisper goes to its
// addressee, found by nickname when it leaves, and back to its sender.
struct PendingRelay {
    std::string message;
    int fromSlot = 0;
    std::optional<std::string> addressee;
};

// What handling one event decided: the messages to send, in order; the
// connections to close after them; the sound; a chat line that waits for the
// relay pause; and one line per event for the operator's log.
struct RouteResult {
    std::vector<Delivery> deliveries;
    std::vector<int> slotsToClose;
    std::optional<ServerSound> sound;
    std::vector<PendingRelay> relays;
    std::vector<std::string> events;
    bool tablesChanged = false;

    void sendToAll(std::string message) { deliveries.push_back({kEverySlot, std::move(message)}); }
    void sendTo(int slot, std::string message) { deliveries.push_back({slot, std::move(message)}); }

    // What a later event decided, after this one's.
    void append(RouteResult later) {
        for (auto& delivery : later.deliveries) {
            deliveries.push_back(std::move(delivery));
        }
        slotsToClose.insert(slotsToClose.end(), later.slotsToClose.begin(),
                            later.slotsToClose.end());
        if (later.sound) {
            sound = later.sound;
        }
        for (auto& relay : later.relays) {
            relays.push_back(std::move(relay));
        }
        for (auto& event : later.events) {
            events.push_back(std::move(event));
        }
        tablesChanged = tablesChanged || later.tablesChanged;
    }
};

} // namespace tessel::server
