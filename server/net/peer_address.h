#pragma once

#include <QHostAddress>
#include <QString>

namespace tessel::server {

// An address as the server names it: an IPv4 peer on a dual-stack socket
// (::ffff:a.b.c.d) as its plain IPv4 address.
QHostAddress plainAddress(const QHostAddress& address);

// What one peer can make its address at will: an IPv6 peer's /64 network
// ("2001:db8:1:2::/64"); an IPv4 or IPv6 link-local address itself.
QString peerNetwork(const QHostAddress& address);

} // namespace tessel::server
