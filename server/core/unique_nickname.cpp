/*
 * Tries the nickname with 2, 3 and so on appended, cutting the nickname with cutUtf8 so that name
 * plus digits fit kMaxNicknameLength. It returns the first candidate for which inUse gives false,
 * and keeps looping until one is found.
 */
#include "server/core/unique_nickname.h"

#include "protocol/name_rules.h"
#include "protocol/text_encoding.h"

namespace tessel::server {

std::string uniqueNickname(std::string_view nickname,
                           const std::function<bool(const std::string&)>& inUse) {
    for (int number = 2;; ++number) {
        const std::string suffix = std::to_string(number);
        const auto room = protocol::kMaxNicknameLength - suffix.size();
        std::string candidate(protocol::cutUtf8(nickname, room));
        candidate += suffix;
        if (!inUse(candidate)) {
            return candidate;
        }
    }
}

} // namespace tessel::server
