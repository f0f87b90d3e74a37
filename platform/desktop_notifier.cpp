/*
 * Sends notes to the freedesktop notification service over the session bus and keeps, per note
 * key, the id the service returned. notify does not wait for the reply, and the id is stored once
 * it arrives. Sending that stored id as the replaces-id makes a later note with the same key
 * replace the earlier one. The service's ActionInvoked and NotificationClosed signals are looked
 * up in that map to report clicks by key and to forget closed notes.
 */
#include "platform/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tessel::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent), bus_(QDBusConnection::sessionBus()) {
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint, QString)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(closed(uint, uint)));
    }
}

void DesktopNotifier::notify(const DesktopNote& note) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // In the Notify call below, 0 (no id stored for this key) asks for a new note, and -1 leaves
    // the expiry to the service.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.tesselchat.TesselChat"));
    // The body is read as markup by the desktop; what someone typed is only text.
    call << QStringLiteral("Tessel Chat") << shown_.value(note.key, 0U)
         << QStringLiteral("tesselchat") << note.title << note.text.toHtmlEscaped()
         << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << -1;
    // Not waited for, so a slow or missing service holds up nothing; the id comes later.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key = note.key](QDBusPendingCallWatcher* finished) {
                // deleteLater, because the watcher is still emitting this signal.
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // On an error no id is stored, so the next note with this key is shown as a new
                // one.
                if (!reply.isError()) {
                    shown_.insert(key, reply.value());
                }
            });
}

void DesktopNotifier::withdraw(const QString& key) {
    const auto found = shown_.find(key);
    if (found == shown_.end()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << found.value();
    // The entry is erased before the call goes out, so a NotificationClosed that follows finds
    // nothing left to remove.
    shown_.erase(found);
    bus_.send(call);
}

void DesktopNotifier::actionInvoked(uint id, const QString& action) {
    // Only "default" is ever offered as an action in notify, so nothing else is reported.
    if (action != kDefaultAction) {
        return;
    }
    // Only our own notes: the signal comes for every program's.
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it) {
        if (it.value() == id) {
            // A copy: the handler may withdraw the note, and with it this entry.
            const QString key = it.key();
            activated(key);
            return;
        }
    }
}

// The reason is ignored: however the note closed, its key is forgotten, so the next note with that
// key is shown anew instead of replacing a gone id.
void DesktopNotifier::closed(uint id, uint) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it.value() == id) {
            shown_.erase(it);
            return;
        }
    }
}

} // namespace tessel::platform
