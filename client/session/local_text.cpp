/*
 * Fills the numbered markers of a translated text byte by byte, and wraps the result as a host
 * line.
 */
#include "client/session/local_text.h"

#include "protocol/messages.h"

namespace tessel::client {

std::string localText(const QString& translated, std::initializer_list<std::string_view> values) {
    const std::string text = translated.toStdString();
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only %1 to %9 with a matching value are markers: with two values "%3" and "%%" stay as
        // typed, and substituted values are never scanned again.
        const bool marker = text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' &&
                            text[i + 1] <= '9' &&
                            static_cast<std::size_t>(text[i + 1] - '1') < values.size();
        if (marker) {
            filled += *(values.begin() + (text[i + 1] - '1'));
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

std::string hostSays(const QString& translated, std::initializer_list<std::string_view> values) {
    return protocol::hostLine(localText(translated, values));
}

} // namespace tessel::client
