#pragma once

#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessel::client {

// A text of this program, already translated (QCoreApplication::translate, so the
// translation tools find it), as UTF-8 with %1, %2... replaced by values byte for
// byte: names and rooms come from the wire and need not be valid UTF-8.
std::string localText(const QString& translated,
                      std::initializer_list<std::string_view> values = {});

// The same as a line the host says: "<vexhost> " and the text.
std::string hostSays(const QString& translated,
                     std::initializer_list<std::string_view> values = {});

} // namespace tessel::client
