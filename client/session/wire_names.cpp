/*
 * Turns name bytes from the server into visible text, and sends back the original bytes while the
 * shown text is unchanged.
 */
#include "client/session/wire_names.h"

#include "protocol/text_rules.h"

namespace tessel::client {

QString shownName(const std::string& wire) {
    return QString::fromStdString(protocol::visibleText(wire));
}

std::string wireName(const QString& shown, const std::string& cameAs) {
    return shown == shownName(cameAs) ? cameAs : shown.toStdString();
}

} // namespace tessel::client
