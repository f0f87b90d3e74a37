#pragma once

#include <ctime>
#include <functional>
#include <random>

namespace tessel::client {

// The dice of /roll and the dice menu item. The generator is seeded from the
// clock at start and by every sending action, in whole seconds, so two rolls sent
// within the same second show the same dice, as chatters of this program know
// them to, and each start of the program rolls differently.
class DiceRoller {
public:
    using Clock = std::function<std::time_t()>;

    explicit DiceRoller(Clock clock = [] { return std::time(nullptr); })
        : clock_(std::move(clock)) {
        seedFromClock();
    }

    void seedFromClock() { generator_.seed(static_cast<unsigned>(clock_())); }

    // A number from 1 to 6.
    int roll() { return static_cast<int>(generator_() % 6) + 1; }

private:
    Clock clock_;
    std::minstd_rand generator_{1};
};

} // namespace tessel::client
