#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel::server {

// Why a text the operator sends users (a host message, the announcement, the
// welcome line, a choke reason) may not go, in words ("holds a line break",
// "holds the tag <EXIT>"), or nothing. Every client would act on a protocol
// tag or a control character in it as if the server had meant it.
std::optional<std::string> operatorTextProblem(std::string_view text);

} // namespace tessel::server
