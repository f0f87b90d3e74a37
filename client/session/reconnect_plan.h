#pragma once

#include <chrono>
#include <optional>

namespace tessel::client {

// When the client tries to sign on again after its connection ended without the
// user asking: 2, 4, 8, 16 seconds, then every 30 seconds, until it is back or
// the user has had enough (Exit, signing on anew, or turning the option off).
// A kick is the server's word and is never undone.
class ReconnectPlan {
public:
    using Seconds = std::chrono::seconds;

    // The connection ended. The wait before the first attempt, or nothing when
    // the client stays disconnected.
    std::optional<Seconds> connectionLost(bool kicked, bool enabled);

    // An attempt found no server: the wait before the next one, or nothing once stopped.
    std::optional<Seconds> attemptFailed();

    // Signed on again: the next loss starts the schedule afresh.
    void succeeded();

    // The user left, signed on anew or turned the option off.
    void stop();

    bool isRetrying() const { return retrying_; }

private:
    Seconds delayBefore(int attempt) const;

    bool retrying_ = false;
    int attempts_ = 0;
};

} // namespace tessel::client
