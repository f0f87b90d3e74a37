#pragma once

#include "client/session/session_end.h"

#include <chrono>
#include <optional>

namespace tessel::client {

// When the client tries to sign on again after its session ended without the
// user asking: 2, 4, 8, 16 seconds, then every 30 seconds, until it is back or
// the user has had enough (Exit, signing on anew, or turning the option off).
// It counts as back only once the server took the sign-on and it held for a
// while, so a server that takes and then drops the client is not hammered. A kick
// and a refusal that waiting cannot change are never retried.
class ReconnectPlan {
public:
    using Seconds = std::chrono::seconds;

    // How long a sign-on must hold before the next loss starts the schedule afresh.
    static constexpr Seconds kHeldLongEnough{10};

    // The session ended. The wait before the next attempt, or nothing when the
    // client stays disconnected.
    std::optional<Seconds> sessionEnded(SessionEnd why, bool enabled);

    // An attempt found no server: the wait before the next one, or nothing once stopped.
    std::optional<Seconds> attemptFailed();

    // Signed on again and held for kHeldLongEnough: the next loss starts afresh.
    void held();

    // The user left, signed on anew or turned the option off.
    void stop();

    bool isRetrying() const { return retrying_; }

private:
    Seconds delayBefore(int attempt) const;

    bool retrying_ = false;
    int attempts_ = 0;
};

} // namespace tessel::client
