#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tessel::client {

// The lines the user sent this session, walked back and forth as a shell does:
// going back first keeps what was being typed, and coming past the newest line
// (or giving up) brings it back.
class InputHistory {
public:
    static constexpr qsizetype kLines = 100;

    // A line as it was sent; an empty one, or the same as the last, is not kept twice.
    void remember(const QString& line);

    // The line before the one shown, given what the input line holds now;
    // nothing when there is no older line.
    std::optional<QString> older(const QString& typed);
    // The line after the one shown, or what was being typed past the newest;
    // nothing when the user is not walking the history.
    std::optional<QString> newer();
    // What was being typed before the walk began; nothing when not walking.
    std::optional<QString> giveUp();

    bool isWalking() const { return shown_.has_value(); }
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
    std::optional<qsizetype> shown_; // index into lines_ while walking
    QString typed_;
};

} // namespace tessel::client
