#pragma once

#include <string>
#include <string_view>

namespace tessel::protocol {

// What a name looks like, as a key: two nicknames or room names with the same key
// would look the same to a reader, so they are the same name. The key is the
// Unicode confusable skeleton of the name with its letter case ignored and its
// blanks folded (runs of any kind of blank count as one, none at either end).
// Names from older peers in Windows-1252 are read as such.
std::string nameKey(std::string_view name);

// True when a and b have the same key.
bool looksAlike(std::string_view a, std::string_view b);

} // namespace tessel::protocol
