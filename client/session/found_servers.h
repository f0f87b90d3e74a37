#pragma once

#include "platform/service_finder.h"

#include <QString>
#include <optional>

namespace tessel::client {

// A server found on the local network, as the login window offers it: a line
// to choose ("Tessel Chat on box: 192.168.1.5, 3 users, encrypted") and what
// choosing it puts into the host field.
struct OfferedServer {
    QString name;
    QString label;
    QString host;                   // the address, and the chat port when not the usual one
    QString address;                // the address alone, as signing on looks it up
    quint16 port = 0;               // the chat port
    std::optional<quint16> tlsPort; // where it serves TLS, when it does
};

// How a found service is offered to a client that signs on to plainPort (its
// TLS port the one after). Nothing for one it could not reach as the host field
// says it: no address, or an IPv6 link-local one (which needs an interface).
// Anyone on the network can announce anything: the name is shown with its
// control and invisible characters made visible.
std::optional<OfferedServer> offeredServer(const platform::FoundService& service,
                                           quint16 plainPort);

} // namespace tessel::client
