#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace tessel::server {

// Holds chat lines for their relay pause: a line leaves no sooner than the pause
// after it arrived and no sooner than the pause after the line before it, and
// lines leave in the order they arrived. Times come from the caller's clock, so
// nothing here waits.
class RelayPacer {
public:
    using Milliseconds = std::chrono::milliseconds;

    static constexpr Milliseconds kPause{500};

    // Lines leave two a second; a flood beyond this many waiting lines is dropped
    // so one connection cannot hold up everybody's chat for minutes.
    static constexpr std::size_t kMaxWaiting = 200;

    // False when the line was dropped because too many wait.
    bool push(std::string message, Milliseconds receivedAt);
    std::size_t waiting() const { return waiting_.size(); }

    // When the next line may leave, or nothing when none waits.
    std::optional<Milliseconds> nextDueAt() const;

    // The next line when its time has come at now, taken out of the queue.
    std::optional<std::string> takeDue(Milliseconds now);

    void clear();
    bool empty() const { return waiting_.empty(); }

private:
    struct Waiting {
        std::string message;
        Milliseconds receivedAt;
    };
    std::deque<Waiting> waiting_;
    std::optional<Milliseconds> lastSentAt_;
};

} // namespace tessel::server
