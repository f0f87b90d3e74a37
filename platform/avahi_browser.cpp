/*
 * Finds services of one type through the Avahi daemon. start subscribes to the ItemNew and
 * ItemRemove signals of every service browser and then asks the server to create one for the type.
 * Each new item of that type is resolved with a separate asynchronous call and reported through
 * found; a removed item is reported through lost by name alone. Without a system bus, start does
 * nothing.
 */
#include "platform/avahi_browser.h"

#include "platform/avahi_names.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>

namespace tessel::platform {

using namespace avahi;

AvahiBrowser::AvahiBrowser(QString type, QObject* parent)
    : ServiceFinder(parent), bus_(QDBusConnection::systemBus()), type_(std::move(type)) {
    qDBusRegisterMetaType<QList<QByteArray>>();
}

void AvahiBrowser::start() {
    if (!bus_.isConnected()) {
        return;
    }
    // Listening first, on every browser's path: Avahi may tell of the first
    // services before the call that makes the browser has returned.
    bus_.connect(kService, QString(), kBrowserInterface, QStringLiteral("ItemNew"), this,
                 SLOT(itemNew(int, int, QString, QString, QString, uint)));
    bus_.connect(kService, QString(), kBrowserInterface, QStringLiteral("ItemRemove"), this,
                 SLOT(itemRemove(int, int, QString, QString, QString, uint)));
    QDBusMessage browse = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/"), kServerInterface, QStringLiteral("ServiceBrowserNew"));
    browse << kAnyInterface << kAnyProtocol << type_ << QString() << 0u;
    // Nothing to do with the answer: without Avahi nothing is ever found.
    bus_.asyncCall(browse);
}

void AvahiBrowser::itemNew(int interface, int protocol, const QString& name, const QString& type,
                           const QString& domain, uint) {
    // Signals come from every browser's path, not only the one this object created, so items of
    // other types are dropped here.
    if (type != type_) {
        return;
    }
    QDBusMessage resolve = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/"), kServerInterface, QStringLiteral("ResolveService"));
    // Resolves on the item's own interface and protocol; kAnyProtocol leaves the address family
    // open, and flags are 0.
    resolve << interface << protocol << name << type << domain << kAnyProtocol << 0u;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(resolve), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                const QList<QVariant> values = reply.arguments();
                // An error or a reply with fewer than ten values emits nothing; otherwise values
                // 2, 5, 7, 8 and 9 give the name, host name, address, port and TXT entries.
                if (reply.type() != QDBusMessage::ReplyMessage || values.size() < 10) {
                    return;
                }
                FoundService service;
                service.name = values[2].toString();
                service.hostName = values[5].toString();
                service.address = values[7].toString();
                service.port = values[8].value<quint16>();
                for (const QByteArray& entry : qdbus_cast<QList<QByteArray>>(values[9])) {
                    service.txt.push_back(entry);
                }
                emit found(service);
            });
}

void AvahiBrowser::itemRemove(int, int, const QString& name, const QString& type, const QString&,
                              uint) {
    if (type == type_) {
        // Only the name is passed on, with no interface or protocol.
        emit lost(name);
    }
}

} // namespace tessel::platform
