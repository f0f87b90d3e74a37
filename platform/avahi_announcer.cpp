/*
 * Registers a DNS-SD service with the Avahi daemon over the system bus, never waiting on a reply.
 * announce asks the server for an entry group, subscribes to its StateChanged signal, then adds
 * the service and commits; groupStateChanged reports the name once the group is established, takes
 * a new name on collision and fails on failure. updateTxt sends new TXT entries only to an
 * established group and otherwise stores them for groupStateChanged to send. Any error reply makes
 * the announcer unavailable through fail, and withdraw frees the group.
 */
#include "platform/avahi_announcer.h"

#include "platform/avahi_names.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QList>

namespace tessel::platform {

namespace {

using namespace avahi;

// EntryGroup states.
constexpr int kEstablished = 2;
constexpr int kCollision = 3;
constexpr int kFailure = 4;

// The entries are copied into a QList so they are sent as the "aay" type registered in the
// constructor.
QList<QByteArray> txtOf(const ServiceAnnouncement& service) {
    return QList<QByteArray>(service.txt.begin(), service.txt.end());
}

} // namespace

AvahiAnnouncer::AvahiAnnouncer(QObject* parent)
    : ServiceAnnouncer(parent), bus_(QDBusConnection::systemBus()) {
    // TXT entries go over D-Bus as an array of byte arrays ("aay").
    qDBusRegisterMetaType<QList<QByteArray>>();
}

AvahiAnnouncer::~AvahiAnnouncer() {
    withdraw();
}

void AvahiAnnouncer::fail(const QString& why) {
    // failed_ keeps unavailable from being emitted more than once, however many replies fail.
    if (!failed_) {
        failed_ = true;
        emit unavailable(why);
    }
}

void AvahiAnnouncer::call(const QDBusMessage& message,
                          std::function<void(const QDBusMessage&)> done) {
    // The watcher is parented to the announcer and deleted once its reply has been handled.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                // An error reply never reaches done, so a failed step ends the chain of calls that
                // depend on it.
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    fail(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
                    return;
                }
                done(reply);
            });
}

void AvahiAnnouncer::announce(const ServiceAnnouncement& service) {
    service_ = service;
    if (!bus_.isConnected()) {
        fail(QStringLiteral("there is no system bus"));
        return;
    }
    // While a group exists, a second announce only replaces service_.
    if (!group_.isEmpty()) {
        return;
    }
    call(QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServerInterface,
                                        QStringLiteral("EntryGroupNew")),
         [this](const QDBusMessage& reply) {
             group_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
             // The subscription is made before AddService, so the group's state changes are not
             // missed.
             bus_.connect(kService, group_, kGroupInterface, QStringLiteral("StateChanged"), this,
                          SLOT(groupStateChanged(int, QString)));
             addService();
         });
}

void AvahiAnnouncer::addService() {
    QDBusMessage add = QDBusMessage::createMethodCall(kService, group_, kGroupInterface,
                                                      QStringLiteral("AddService"));
    // Flags 0, an empty domain and host, then the port as a 16-bit value and the TXT entries.
    add << kAnyInterface << kAnyProtocol << 0u << service_.name << service_.type << QString()
        << QString() << QVariant::fromValue<quint16>(service_.port)
        << QVariant::fromValue(txtOf(service_));
    // Records what the group was given, so groupStateChanged can tell whether updateTxt changed
    // the entries in the meantime.
    addedTxt_ = service_.txt;
    // The group is committed only after AddService succeeds.
    call(add, [this](const QDBusMessage&) {
        call(QDBusMessage::createMethodCall(kService, group_, kGroupInterface,
                                            QStringLiteral("Commit")),
             [](const QDBusMessage&) {});
    });
}

void AvahiAnnouncer::groupStateChanged(int state, const QString& error) {
    if (state == kEstablished) {
        established_ = true;
        emit announced(service_.name);
        // What changed while it was being registered goes out now.
        if (service_.txt != addedTxt_) {
            updateTxt(service_);
        }
    } else if (state == kCollision) {
        // Another service has the name: take the one Avahi suggests ("... #2").
        established_ = false;
        QDBusMessage alternative =
            QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServerInterface,
                                           QStringLiteral("GetAlternativeServiceName"));
        alternative << service_.name;
        // The group is reset and the service added again under the new name; another collision
        // repeats this.
        call(alternative, [this](const QDBusMessage& reply) {
            service_.name = reply.arguments().value(0).toString();
            call(QDBusMessage::createMethodCall(kService, group_, kGroupInterface,
                                                QStringLiteral("Reset")),
                 [this](const QDBusMessage&) { addService(); });
        });
    } else if (state == kFailure) {
        fail(error);
    }
}

void AvahiAnnouncer::updateTxt(const ServiceAnnouncement& service) {
    service_.txt = service.txt;
    // Before the group is established the entries are only stored, and groupStateChanged sends
    // them.
    if (!established_) {
        return;
    }
    QDBusMessage update = QDBusMessage::createMethodCall(kService, group_, kGroupInterface,
                                                         QStringLiteral("UpdateServiceTxt"));
    update << kAnyInterface << kAnyProtocol << 0u << service_.name << service_.type << QString()
           << QVariant::fromValue(txtOf(service_));
    call(update, [](const QDBusMessage&) {});
}

void AvahiAnnouncer::withdraw() {
    if (group_.isEmpty()) {
        return;
    }
    // Not waited for: Avahi also drops a group whose owner has gone.
    bus_.asyncCall(
        QDBusMessage::createMethodCall(kService, group_, kGroupInterface, QStringLiteral("Free")));
    // Clearing the path lets a later announce make a new group.
    group_.clear();
    established_ = false;
}

} // namespace tessel::platform
