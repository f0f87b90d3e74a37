#pragma once

#include "server/core/operator_events.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessel::server {

// Slot 0 stands for every signed-on connection, in ascending slot order: a
// connection that has not signed on hears nothing but the answers to its sign-on.
inline constexpr int kEverySlot = 0;

struct Delivery {
    int slot = kEverySlot;
    std::string message;
    // How long the message waits at least after the one before it to the same
    // connection, so a peer that takes one read as one message reads it alone.
    std::chrono::microseconds gapBefore{0};
    // With kEverySlot, when set: only the signed-on members of this room hear
    // it, and echoSlot (its sender's connection, 0 for none) besides.
    std::optional<std::string> room;
    int echoSlot = 0;
};

// A chat line or whisper waiting for its relay pause. A whisper goes to the
// connection its addressee had when it arrived, and back to the sender's; a copy
// whose connection has gone meanwhile is dropped, never handed to a newcomer.
struct PendingRelay {
    std::string message;
    int fromSlot = 0;
    unsigned fromGeneration = 0;
    bool whisper = false;
    int addresseeSlot = 0; // 0: nobody of that name was signed on
    unsigned addresseeGeneration = 0;
};

// A message that was not acted on, and why; logged once per run of them. told is
// what its sender hears of it, in words, at the first of a run ("" for nothing:
// a connection that has not signed on hears nothing).
struct Refusal {
    int slot = 0;
    std::string reason;
    std::string told;
};

// What handling one event decided: the messages to send, in order; the
// connections to close after them; the sound; a chat line that waits for the
// relay pause; and one line per event for the operator's log.
struct RouteResult {
    std::vector<Delivery> deliveries;
    std::vector<int> slotsToClose;
    std::optional<ServerSound> sound;
    std::vector<PendingRelay> relays;
    std::vector<LogEvent> events;
    std::vector<Refusal> refusals;
    bool tablesChanged = false;
    bool chatViewerChanged = false;

    void sendToAll(std::string message) { sendTo(kEverySlot, std::move(message)); }
    void sendTo(int slot, std::string message) {
        Delivery delivery;
        delivery.slot = slot;
        delivery.message = std::move(message);
        deliveries.push_back(std::move(delivery));
    }
    void sendToRoom(std::string room, int echoSlot, std::string message) {
        Delivery delivery;
        delivery.message = std::move(message);
        delivery.room = std::move(room);
        delivery.echoSlot = echoSlot;
        deliveries.push_back(std::move(delivery));
    }
    void log(std::string text, EventLevel level = EventLevel::Info) {
        events.push_back({level, std::move(text)});
    }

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
        for (auto& refusal : later.refusals) {
            refusals.push_back(std::move(refusal));
        }
        tablesChanged = tablesChanged || later.tablesChanged;
        chatViewerChanged = chatViewerChanged || later.chatViewerChanged;
    }
};

} // namespace tessel::server
