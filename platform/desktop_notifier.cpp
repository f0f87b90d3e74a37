#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace tessel::platform {

void DesktopNotifier::notify(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body is read as markup by the desktop; what someone typed is only text.
    call << QStringLiteral("Tessel Chat") << 0U << QStringLiteral("tesselchat") << title
         << text.toHtmlEscaped() << QStringList() << QVariantMap() << -1;
    // Sent without waiting for an answer, so a slow or missing service holds up nothing.
    bus.send(call);
}

} // namespace tessel::platform
