#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <vector>

namespace tessel::platform {

// One service found on the local network, resolved to an address and port.
struct FoundService {
    QString name; // "Tessel Chat on box"
    QString hostName;
    QString address;
    quint16 port = 0;
    std::vector<QByteArray> txt; // "key=value"
};

// Finds the services of one DNS-SD type on the local network and tells as they
// come and go, without ever waiting for the network.
class ServiceFinder : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void found(const tessel::platform::FoundService& service);
    void lost(const QString& name);
};

} // namespace tessel::platform
