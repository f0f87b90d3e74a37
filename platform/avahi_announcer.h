#pragma once

#include "platform/service_announcer.h"

#include <QDBusConnection>
#include <functional>

class QDBusPendingCall;
class QDBusMessage;

namespace tessel::platform {

// Announces through the Avahi daemon's D-Bus interface on the system bus. Every
// call is made without waiting; without a system bus or an Avahi daemon it says
// once that it is unavailable and does nothing more.
class AvahiAnnouncer : public ServiceAnnouncer {
    Q_OBJECT

public:
    explicit AvahiAnnouncer(QObject* parent = nullptr);
    ~AvahiAnnouncer() override;

    void announce(const ServiceAnnouncement& service) override;
    void updateTxt(const ServiceAnnouncement& service) override;
    void withdraw() override;

private slots:
    void groupStateChanged(int state, const QString& error);

private:
    // Sends message and hands the reply to done; an error makes the announcer unavailable.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done);
    void addService();
    void fail(const QString& why);

    QDBusConnection bus_;
    QString group_; // the entry group's object path, once made
    ServiceAnnouncement service_;
    std::vector<QByteArray> addedTxt_; // the TXT entries the group was given
    bool established_ = false;
    bool failed_ = false;
};

} // namespace tessel::platform
