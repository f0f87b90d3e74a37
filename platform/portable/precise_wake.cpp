#include "platform/deadline_timer.h"

// Systems without the Linux parts: deadline timers keep Qt's milliseconds.
namespace tessel::platform {

std::unique_ptr<PreciseWake> makePreciseWake(std::function<void()>) {
    return nullptr;
}

} // namespace tessel::platform
