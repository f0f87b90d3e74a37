#pragma once

#include <array>
#include <optional>

namespace tessel::protocol {

inline constexpr int kCharacterCount = 20;

// The picture (0 to 19) of character number n (1 to 20); none for a number out
// of range. Character numbers count the pictures along the rows of the
// character dialog, which does not show them in picture order.
inline std::optional<int> pictureForCharacter(int characterNumber) {
    constexpr std::array<int, kCharacterCount> kPictures = {0, 1, 5,  2,  6,  3,  4,  7,  11, 12,
                                                            9, 8, 10, 13, 18, 14, 16, 15, 17, 19};
    if (characterNumber < 1 || characterNumber > kCharacterCount) {
        return std::nullopt;
    }
    return kPictures[static_cast<std::size_t>(characterNumber - 1)];
}

} // namespace tessel::protocol
