#pragma once

#include "platform/service_announcer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace tessel::server {

// Keeps the server's announcement on the local network current: announced when
// serving starts, its TXT entries sent again when they change (the number signed
// on), at most once every minimum gap, and withdrawn at the end.
class AnnouncementKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMinimumGap{5000};

    using Current = std::function<platform::ServiceAnnouncement()>;

    AnnouncementKeeper(platform::ServiceAnnouncer& announcer, Current current,
                       std::chrono::milliseconds minimumGap = kMinimumGap,
                       QObject* parent = nullptr);

    void start();
    // Something the announcement tells may have changed.
    void changed();
    void stop();

private:
    void sendIfChanged();

    platform::ServiceAnnouncer& announcer_;
    Current current_;
    std::chrono::milliseconds minimumGap_;
    platform::ServiceAnnouncement sent_;
    QElapsedTimer sinceSent_;
    QTimer later_;
    bool running_ = false;
};

// "Tessel Chat on box": the name a server is announced under unless it is given one.
QString defaultAnnouncedName();

} // namespace tessel::server
