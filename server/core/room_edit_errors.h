#pragma once

#include "server/core/chat_router.h"

#include <string>

namespace tessel::server {

// What the operator is told when a room edit is refused; "" when it was done.
std::string roomEditError(ChatRouter::RoomEdit outcome);

} // namespace tessel::server
