#pragma once

#include "client/session/receive_effects.h"
#include "client/session/session_state.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tessel::client {

// A desktop notification: who wrote, and the start of what they wrote.
struct Notification {
    std::string sender;
    std::string text;
    bool whisper = false; // else a room line that names the user
};

// Which incoming lines deserve a desktop notification while the chat window is
// not the active one: a whisper from someone, and a line in the current room
// that names this user as a word of its own. One per sender every 10 seconds.
class NotificationPolicy {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kPerSender{10};
    static constexpr std::size_t kMaxText = 100; // characters

    std::optional<Notification> consider(const effects::Effect& effect, const SessionState& session,
                                         bool windowActive, Clock::time_point now);

private:
    std::map<std::string, Clock::time_point> lastShown_;
};

// True when text holds nickname as a word of its own, letter case ignored.
bool mentions(const std::string& text, const std::string& nickname);

} // namespace tessel::client
