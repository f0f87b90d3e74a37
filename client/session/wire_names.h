#pragma once

#include <QString>
#include <string>

// Names come from the server as bytes: UTF-8 from current peers, Windows-1252
// from older ones. The user sees them as text; when a name goes back to the
// server, it must go as the bytes it came as, or it names nobody.
namespace tessel::client {

// The name (or any text from the server) as the user sees it: one line, with
// every control and invisible character shown as a visible mark.
QString shownName(const std::string& wire);

// What to send for a name the user sees as shown: the bytes it came as while it
// still reads the same, else the text as the user changed it.
std::string wireName(const QString& shown, const std::string& cameAs);

} // namespace tessel::client
