#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessel::server {

// The nickname with the lowest number from 2 upwards appended that inUse
// rejects, shortened so that the result has at most protocol::kMaxNicknameLength bytes.
std::string uniqueNickname(std::string_view nickname,
                           const std::function<bool(const std::string&)>& inUse);

} // namespace tessel::server
