#pragma once

#include <QString>

namespace tessel::platform {

// Writes the help page that ships inside the program to the user's folder, so
// a browser can open it, and returns its path; "" when it cannot be written.
QString exportHelpPage();

} // namespace tessel::platform
