#pragma once

#include "client/session/dialog_lines.h"

#include <QDialog>
#include <functional>
#include <string>

namespace tessel::client {

// Tells the room every minute that the user is away, until they are back.
class AwayRobot : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPeriodMs = 60000;

    // compose makes the away line from the reason; send sends it.
    AwayRobot(std::function<LineOrError(const std::string& reason)> compose,
              std::function<void(const std::string&)> send,
              std::function<void(const QString&)> tellError, QWidget* parent = nullptr,
              int periodMs = kPeriodMs);

    bool isAway() const;

protected:
    void reject() override;

private:
    void away();
    void back();
    void setAway(bool away);

    std::function<LineOrError(const std::string&)> compose_;
    std::function<void(const std::string&)> send_;
    std::function<void(const QString&)> tellError_;
    std::string reason_; // what the user gave as the reason for being away
    class QTimer* timer_ = nullptr;
};

} // namespace tessel::client
