#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <utility>
#include <vector>

namespace tessel::platform {

// A service as DNS-SD names it on the local network: "Tessel Chat on box",
// "_tessel._tcp", its port, and TXT entries ("users=3").
struct ServiceAnnouncement {
    QString name;
    QString type;
    quint16 port = 0;
    std::vector<QByteArray> txt; // "key=value"
    bool operator==(const ServiceAnnouncement&) const = default;
};

// Announces one service on the local network, without ever waiting for the
// network or the announcing daemon.
class ServiceAnnouncer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void announce(const ServiceAnnouncement& service) = 0;
    // The same service with new TXT entries.
    virtual void updateTxt(const ServiceAnnouncement& service) = 0;
    virtual void withdraw() = 0;

signals:
    // The network knows the service, under name (another if the first was taken).
    void announced(const QString& name);
    // The service cannot be announced, and why.
    void unavailable(const QString& why);
};

} // namespace tessel::platform
