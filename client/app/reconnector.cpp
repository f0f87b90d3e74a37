/*
 * Drives reconnection with two single-shot timers. timer_ waits before each attempt, and held_
 * measures whether an admitted session lasts long enough to tell the plan it held. sessionEnded
 * asks ReconnectPlan for a wait and starts timer_. On timeout, connecting_ is set before
 * reconnecting, so connected and failed act only on attempts made here. A reconnect that succeeds
 * must pass the identity judge before the controller signs on again.
 */
#include "client/app/reconnector.h"

#include "client/session/identity_pins.h"
#include "client/session/local_text.h"

namespace tessel::client {

Reconnector::Reconnector(ChatConnection& connection, SessionController& controller,
                         std::function<bool()> enabled, QObject* parent)
    : QObject(parent), connection_(connection), controller_(controller),
      enabled_(std::move(enabled)) {
    timer_.setSingleShot(true);
    // Checked again at timeout, since the plan may have stopped or the user turned auto-reconnect
    // off during the wait.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!plan_.isRetrying() || !enabled_()) {
            stop();
            return;
        }
        connecting_ = true;
        connection_.reconnect();
    });
    held_.setSingleShot(true);
    connect(&held_, &QTimer::timeout, this, [this] { plan_.held(); });
    connect(&controller_, &SessionController::admitted, this, [this] {
        // Seconds are scaled by millisecondsPerSecond_, which tests can shrink.
        held_.start(static_cast<int>(ReconnectPlan::kHeldLongEnough.count()) *
                    millisecondsPerSecond_);
    });
    connect(&controller_, &SessionController::sessionEnded, this, &Reconnector::sessionEnded);
    connect(&connection_, &ChatConnection::connected, this, &Reconnector::connected);
    connect(&connection_, &ChatConnection::connectFailed, this, &Reconnector::failed);
}

void Reconnector::stop() {
    plan_.stop();
    timer_.stop();
    held_.stop();
    connecting_ = false;
}

void Reconnector::sessionEnded(SessionEnd why) {
    // What is left of the old connection goes, so that nothing more is read from it.
    connection_.abort();
    // Stopping held_ here means a session that ends before counting as held never reports held to
    // the plan.
    held_.stop();
    const auto wait = plan_.sessionEnded(why, enabled_());
    // No wait means no retry. Only a refusal for good, with reconnecting enabled, is explained on
    // the status line.
    if (!wait) {
        if (why == SessionEnd::RefusedForGood && enabled_()) {
            controller_.showStatus(
                hostSays(tr("not reconnecting: the server will not take this sign-on.")));
        }
        return;
    }
    waitThenTry(wait, why == SessionEnd::RefusedForNow ? tr("the server is full")
                                                       : tr("connection lost"));
}

void Reconnector::waitThenTry(std::optional<ReconnectPlan::Seconds> wait, const QString& why) {
    if (!wait) {
        return;
    }
    controller_.showStatus(hostSays(tr("%1, reconnecting in %2 s\u2026"),
                                    {why.toStdString(), std::to_string(wait->count())}));
    // For example, a 5 s wait at the default 1000 ms per second starts a 5000 ms timer.
    timer_.start(static_cast<int>(wait->count()) * millisecondsPerSecond_);
}

void Reconnector::connected() {
    // Connections not started by this timer, such as a user's own sign-on, are ignored.
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    // An untrusted identity cuts the connection and ends all retries, not just this attempt.
    if (!connectionTrusted(connection_, trustChanged_)) {
        connection_.abort();
        stop();
        controller_.showStatus(hostSays(tr("not reconnecting: the identity of %1 has changed."),
                                        {connection_.wayIn().host.toStdString()}));
        return;
    }
    controller_.signedOnAgain();
}

void Reconnector::failed() {
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    // The plan gives the next wait; when it gives none, nothing more is scheduled.
    waitThenTry(plan_.attemptFailed(), tr("connection lost"));
}

} // namespace tessel::client
