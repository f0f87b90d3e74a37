/*
 * Checks an operator's text for a chat-text fault, then a protocol tag, then a server notice
 * phrase, and reports the first it finds in words.
 */
#include "server/core/operator_text.h"

#include "protocol/relay_policy.h"
#include "protocol/text_rules.h"

namespace tessel::server {

std::optional<std::string> operatorTextProblem(std::string_view text) {
    if (const auto fault = protocol::chatTextFault(text)) {
        return std::string(protocol::describe(*fault));
    }
    if (const auto tag = protocol::protocolTagIn(text)) {
        return "holds the tag " + std::string(*tag);
    }
    if (const auto phrase = protocol::noticePhraseIn(text)) {
        return "holds the server's notice \"" + std::string(*phrase) + "\"";
    }
    return std::nullopt;
}

} // namespace tessel::server
