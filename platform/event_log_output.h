#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>
#include <string_view>

namespace tessel::platform {

// Standard output for a server's event lines that never holds the server up:
// what the reader (a terminal, a pipe, the journal) does not take at once waits
// here, up to kMaxWaiting bytes, and goes out as it makes room. Past that, whole
// lines are counted instead of kept, and once there is room again one line says
// how many were lost. A terminal paused with Ctrl-S or a pipe nobody reads thus
// costs lines of the log, never the chat.
class EventLogOutput : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxWaiting = 256 * 1024;

    explicit EventLogOutput(int descriptor, QObject* parent = nullptr);
    ~EventLogOutput() override;

    // Whole lines, each ending in a line break.
    void write(std::string_view lines);

    // Waits until everything waiting is written or the reader is gone (at exit).
    void finish();

    std::size_t waiting() const { return waiting_.size(); }

private:
    void writeWhatFits();

    int descriptor_;
    std::string waiting_;
    std::size_t lostLines_ = 0;
    bool gone_ = false; // the reader closed its end
    std::unique_ptr<QSocketNotifier> room_;
};

} // namespace tessel::platform
