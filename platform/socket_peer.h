#pragma once

#include <QHostAddress>
#include <optional>

namespace tessel::platform {

// The address at the other end of a connected socket's descriptor; null when
// the system cannot say (the peer has gone already).
QHostAddress peerAddressOf(qintptr descriptor);

// The first byte waiting on a connected socket's descriptor, left there; none
// when nothing waits yet or the peer has gone.
std::optional<unsigned char> peekFirstByte(qintptr descriptor);

} // namespace tessel::platform
