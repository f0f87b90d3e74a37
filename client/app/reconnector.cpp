#include "client/app/reconnector.h"

namespace tessel::client {

Reconnector::Reconnector(ChatConnection& connection, SessionController& controller,
                         std::function<bool()> enabled, QObject* parent)
    : QObject(parent), connection_(connection), controller_(controller),
      enabled_(std::move(enabled)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!plan_.isRetrying() || !enabled_()) {
            stop();
            return;
        }
        connecting_ = true;
        connection_.reconnect();
    });
    connect(&controller_, &SessionController::sessionEnded, this, &Reconnector::sessionEnded);
    connect(&connection_, &ChatConnection::connected, this, &Reconnector::connected);
    connect(&connection_, &ChatConnection::connectFailed, this, &Reconnector::failed);
}

void Reconnector::stop() {
    plan_.stop();
    timer_.stop();
    connecting_ = false;
}

void Reconnector::sessionEnded(bool kicked) {
    // What is left of the old connection goes, so that nothing more is read from it.
    connection_.abort();
    waitThenTry(plan_.connectionLost(kicked, enabled_()));
}

void Reconnector::waitThenTry(std::optional<ReconnectPlan::Seconds> wait) {
    if (!wait) {
        return;
    }
    controller_.showStatus("<vexhost> connection lost, reconnecting in " +
                           std::to_string(wait->count()) + " s\xe2\x80\xa6");
    timer_.start(static_cast<int>(wait->count()) * millisecondsPerSecond_);
}

void Reconnector::connected() {
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    plan_.succeeded();
    controller_.signedOnAgain();
}

void Reconnector::failed() {
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    waitThenTry(plan_.attemptFailed());
}

} // namespace tessel::client
