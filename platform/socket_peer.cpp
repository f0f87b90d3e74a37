/*
 * Asks the system about a connected socket without taking anything from it: who the peer is and
 * what its first byte is.
 */
#include "platform/socket_peer.h"

#include <sys/socket.h>

namespace tessel::platform {

QHostAddress peerAddressOf(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&address),
                      &length) != 0) {
        return {};
    }
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

std::optional<unsigned char> peekFirstByte(qintptr descriptor) {
    unsigned char first = 0;
    // recv gives 0 when the peer has closed and -1 when nothing is waiting; both become none.
    if (::recv(static_cast<int>(descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT) != 1) {
        return std::nullopt;
    }
    return first;
}

} // namespace tessel::platform
