/*
 * Sends the announcement once on start, then paces TXT updates. changed() either sends at once or
 * arms a single-shot timer for the rest of the minimum gap. sendIfChanged reads the current
 * announcement again and updates only when its TXT entries differ from those last sent. stop
 * withdraws the announcement, and no sends follow it.
 */
#include "server/service/announcement_keeper.h"

#include <QSysInfo>

namespace tessel::server {

AnnouncementKeeper::AnnouncementKeeper(platform::ServiceAnnouncer& announcer, Current current,
                                       std::chrono::milliseconds minimumGap, QObject* parent)
    : QObject(parent), announcer_(announcer), current_(std::move(current)),
      minimumGap_(minimumGap) {
    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, &AnnouncementKeeper::sendIfChanged);
}

void AnnouncementKeeper::start() {
    running_ = true;
    sent_ = current_();
    sinceSent_.start();
    announcer_.announce(sent_);
}

void AnnouncementKeeper::changed() {
    // While the timer is pending, further changes fold into that one send, because it reads the
    // state when it fires.
    if (!running_ || later_.isActive()) {
        return;
    }
    // Example: a gap of 5000 ms, 1200 ms after the last send, gives a wait of 3800 ms.
    const qint64 wait = minimumGap_.count() - sinceSent_.elapsed();
    if (wait > 0) {
        // A burst of sign-ons is told once, when the gap is over.
        later_.start(static_cast<int>(wait));
    } else {
        sendIfChanged();
    }
}

void AnnouncementKeeper::sendIfChanged() {
    const platform::ServiceAnnouncement now = current_();
    // Only TXT is compared; an equal TXT sends nothing and leaves the gap clock as it was.
    if (!running_ || now.txt == sent_.txt) {
        return;
    }
    sent_ = now;
    sinceSent_.restart();
    announcer_.updateTxt(sent_);
}

void AnnouncementKeeper::stop() {
    // Stopping before start, or twice, does nothing.
    if (!running_) {
        return;
    }
    running_ = false;
    later_.stop();
    announcer_.withdraw();
}

QString defaultAnnouncedName() {
    // A DNS-SD name holds at most 63 bytes; a long host name is cut, never refused.
    QString name = QStringLiteral("Tessel Chat on %1").arg(QSysInfo::machineHostName());
    // Chops one UTF-16 unit at a time until the UTF-8 form fits.
    while (name.toUtf8().size() > 63) {
        name.chop(1);
    }
    return name;
}

} // namespace tessel::server
