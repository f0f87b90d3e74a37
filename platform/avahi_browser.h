#pragma once

#include "platform/service_finder.h"

#include <QDBusConnection>

class QDBusMessage;

namespace tessel::platform {

// Browses for a service type through the Avahi daemon on the system bus and
// resolves what it finds; without a system bus or Avahi it finds nothing.
class AvahiBrowser : public ServiceFinder {
    Q_OBJECT

public:
    explicit AvahiBrowser(QString type, QObject* parent = nullptr);

    void start();

private slots:
    void itemNew(int interface, int protocol, const QString& name, const QString& type,
                 const QString& domain, uint flags);
    void itemRemove(int interface, int protocol, const QString& name, const QString& type,
                    const QString& domain, uint flags);

private:
    QDBusConnection bus_;
    QString type_;
};

} // namespace tessel::platform
