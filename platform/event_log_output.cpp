#include "platform/event_log_output.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tessel::platform {

namespace {

// A pipe or terminal that reports room takes a write this size without blocking.
constexpr std::size_t kWriteChunk = 4096;

// Whether descriptor takes a write now, waiting at most timeoutMs (-1: for ever).
bool hasRoom(int descriptor, int timeoutMs) {
    pollfd room{descriptor, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&room, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (room.revents & POLLOUT) != 0;
}

} // namespace

EventLogOutput::EventLogOutput(int descriptor, QObject* parent)
    : QObject(parent), descriptor_(descriptor) {}

EventLogOutput::~EventLogOutput() = default;

void EventLogOutput::write(std::string_view lines) {
    if (gone_ || lines.empty()) {
        return;
    }
    if (waiting_.size() + lines.size() > kMaxWaiting) {
        lostLines_ += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    } else {
        waiting_ += lines;
    }
    writeWhatFits();
}

void EventLogOutput::writeWhatFits() {
    while (!gone_ && (!waiting_.empty() || lostLines_ > 0)) {
        if (waiting_.empty()) {
            waiting_ = std::to_string(lostLines_) + " event line" + (lostLines_ == 1 ? "" : "s") +
                       " were lost: the log is not being read\n";
            lostLines_ = 0;
        }
        if (!hasRoom(descriptor_, 0)) {
            break;
        }
        const std::size_t size = std::min(waiting_.size(), kWriteChunk);
        const ssize_t written = ::write(descriptor_, waiting_.data(), size);
        if (written > 0) {
            waiting_.erase(0, static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            // Nobody reads any more: the lines have nowhere to go.
            gone_ = true;
            waiting_.clear();
        }
    }
    const bool stillWaiting = !gone_ && (!waiting_.empty() || lostLines_ > 0);
    if (stillWaiting && !room_) {
        room_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Write);
        connect(room_.get(), &QSocketNotifier::activated, this, &EventLogOutput::writeWhatFits);
    }
    if (room_) {
        room_->setEnabled(stillWaiting);
    }
}

void EventLogOutput::finish() {
    // At exit the last lines (the goodbyes) matter more than not waiting.
    constexpr int kFinishWaitMs = 2000;
    while (!gone_ && !waiting_.empty() && hasRoom(descriptor_, kFinishWaitMs)) {
        writeWhatFits();
    }
}

} // namespace tessel::platform
