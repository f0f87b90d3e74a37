#pragma once

#include <QString>

// The Avahi daemon's D-Bus names, shared by announcing and browsing.
namespace tessel::platform::avahi {

inline const QString kService = QStringLiteral("org.freedesktop.Avahi");
inline const QString kServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
inline const QString kGroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
inline const QString kBrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
// Every network interface, and IPv4 and IPv6 alike.
inline constexpr int kAnyInterface = -1;
inline constexpr int kAnyProtocol = -1;

} // namespace tessel::platform::avahi
