#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::protocol {

// What a name looks like: two nicknames or room names that would look the same to
// a reader are the same name. Both keys are Unicode confusable skeletons with the
// name's blanks folded (runs of any kind of blank count as one, none at either
// end); one is taken after letter case is folded (ALICE, alice, Cyrillic
// \u0430lice), the other before as well (AIice with a capital I, Alice). A name
// from an older peer that is not UTF-8 may be in any single-byte Windows code
// page: it is keyed as Windows-1252 first, and also as 1250 and 1251, and looks
// like another name when any of its readings does.
struct NameKey {
    std::string folded;
    std::string shaped;
    struct Reading {
        std::string folded;
        std::string shaped;
        bool operator==(const Reading&) const = default;
    };
    std::vector<Reading> otherReadings; // as 1250 and 1251, for a name that is not UTF-8
    bool operator==(const NameKey&) const = default;
};

NameKey nameKey(std::string_view name);

// True when the names a and b are keyed look alike: either key is the same.
bool looksAlike(const NameKey& a, const NameKey& b);
bool looksAlike(std::string_view a, std::string_view b);

} // namespace tessel::protocol
