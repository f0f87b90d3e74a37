#pragma once

#include <QHostAddress>

namespace tessel::platform {

// The address at the other end of a connected socket's descriptor; null when
// the system cannot say (the peer has gone already).
QHostAddress peerAddressOf(qintptr descriptor);

} // namespace tessel::platform
