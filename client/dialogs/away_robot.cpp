/*
 * Sends an away line to the chat again and again while the user is away, paced by a QTimer the
 * dialog owns. Pressing Away checks the reason typed in the edit by composing one line with it. If
 * that gives an error, tellError shows it and nothing starts; otherwise the reason is kept, the
 * timer starts and setAway swaps which controls can be used. Each timeout composes the line anew
 * from the kept reason and sends it. Back stops the timer, Cancel stops it and closes, and isAway
 * reads the timer's state.
 */
#include "client/dialogs/away_robot.h"

#include "platform/dialog_template.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tessel::client {

namespace {

using platform::ControlKind;
using platform::kNoId;

const platform::DialogTemplate& awayTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Tessel Chat - Away Robot"),
        QStringLiteral("Verdana"),
        8,
        {187, 55},
        {{1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Away"),
          {28, 33, 50, 14}},
         {2,
          ControlKind::PushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Back"),
          {81, 33, 50, 14},
          platform::Disabled},
         {100, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "&Cancel"), {133, 33, 41, 14}},
         {kNoId, ControlKind::Icon, QStringLiteral(":/icons/100.png"), {4, 5, 20, 20}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Enter Reason your Away from the Computer"),
          {28, 5, 152, 9}},
         {1051, ControlKind::Edit, {}, {28, 17, 146, 13}}}};
    return dialog;
}

} // namespace

AwayRobot::AwayRobot(std::function<LineOrError(const std::string&)> compose,
                     std::function<void(const std::string&)> send,
                     std::function<void(const QString&)> tellError, QWidget* parent, int periodMs)
    : QDialog(parent), compose_(std::move(compose)), send_(std::move(send)),
      tellError_(std::move(tellError)), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("10010"));
    platform::buildDialog(*this, awayTemplate());
    // The first line goes out one full period after Away is pressed, because a started QTimer
    // waits its interval before its first timeout.
    timer_->setInterval(periodMs);
    // Composed each time for the room the user is in then: a line for a room the
    // user has left would be refused.
    connect(timer_, &QTimer::timeout, this, [this] {
        // If compose yields no message, nothing is sent for that period and no error is told; the
        // timer keeps running.
        if (const auto line = compose_(reason_); line.message) {
            send_(*line.message);
        }
    });
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &AwayRobot::away);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &AwayRobot::back);
    connect(findChild<QPushButton*>(QStringLiteral("100")), &QPushButton::clicked, this, [this] {
        timer_->stop();
        // The timer is stopped first, because the timer of a hidden dialog would otherwise keep
        // sending.
        done(1);
    });
}

bool AwayRobot::isAway() const {
    return timer_->isActive();
}

void AwayRobot::away() {
    const QString reason = findChild<QLineEdit*>(QStringLiteral("1051"))->text();
    if (reason.isEmpty()) {
        tellError_(tr("error: please enter an away message"));
        return;
    }
    // Refused now, the text would go unsaid every minute: the user hears why at once.
    if (const auto line = compose_(reason.toStdString()); !line.error.empty()) {
        tellError_(QString::fromStdString(line.error));
        return;
    }
    // The reason is stored only after the check passed. The timer reuses this stored text, not the
    // edit, which stays disabled while away.
    reason_ = reason.toStdString();
    timer_->start();
    setAway(true);
}

void AwayRobot::back() {
    timer_->stop();
    setAway(false);
}

void AwayRobot::reject() {
    // Escape and the close box mean "&Back"; only "&Cancel" closes the robot.
    back();
}

void AwayRobot::setAway(bool away) {
    // Away and Back are never both enabled: while away, only Back works and the reason can't be
    // edited.
    findChild<QPushButton*>(QStringLiteral("1"))->setEnabled(!away);
    findChild<QPushButton*>(QStringLiteral("2"))->setEnabled(away);
    findChild<QLineEdit*>(QStringLiteral("1051"))->setEnabled(!away);
}

} // namespace tessel::client
