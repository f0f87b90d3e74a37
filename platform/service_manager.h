#pragma once

#include <QByteArray>

namespace tessel::platform {

// What the system's service manager (systemd) needs of a service, spoken in its
// documented protocols, so nothing changes outside it and no library is needed.

// Tells the service manager how the service is ("READY=1", "STOPPING=1",
// "STATUS=..."): one datagram to the socket $NOTIFY_SOCKET names. False when
// there is none, which is the case outside a unit of Type=notify.
bool notifyServiceManager(const QByteArray& state);

// True when standard output is the journal's stream: $JOURNAL_STREAM names its
// device and inode, and they are standard output's (not one a parent left set).
bool standardOutputIsJournal();

} // namespace tessel::platform
