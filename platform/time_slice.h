#pragma once

#include <chrono>

namespace tessel::platform {

// Asks the system's scheduler for turns on the processor of up to `slice` for
// the calling thread and the threads it starts. A server that wakes thirty
// receivers in a row on the same machine is otherwise interrupted by each one
// it wakes, and pays a switch of tasks for every one; it sleeps between lines,
// so a longer turn costs nobody else anything. False where the system refuses
// the request, and then nothing changes; kernels before 6.12 have no slice of
// a task's own choosing and schedule it as before.
bool requestTimeSlice(std::chrono::nanoseconds slice);

} // namespace tessel::platform
