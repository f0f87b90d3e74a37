#include "server/net/peer_address.h"

#include <algorithm>

namespace tessel::server {

QHostAddress plainAddress(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

QString peerNetwork(const QHostAddress& address) {
    const QHostAddress plain = plainAddress(address);
    // A link-local host cannot pick its address from a /64 the way a routed one
    // can, and a whole LAN shares fe80::/64: each counts as itself.
    if (plain.protocol() != QAbstractSocket::IPv6Protocol || plain.isLinkLocal()) {
        return plain.toString();
    }
    Q_IPV6ADDR bytes = plain.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8{0});
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace tessel::server
