/*
 * Turns a nickname or room name into look-alike keys and compares them. nameKey decodes the wire
 * bytes, folds blanks and builds two ICU confusable skeletons per reading through readingOf. For
 * bytes that are not valid UTF-8 it adds readings under two Windows code pages. looksAlike calls
 * two names alike when any reading of one matches any reading of the other on either skeleton. All
 * calls share one ICU spoof checker; if it cannot be opened, skeletons fall back to the unchanged
 * text.
 */
#include "protocol/name_key.h"

#include "protocol/text_encoding.h"

#include <algorithm>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

namespace tessel::protocol {

namespace {

struct SpoofCheckerCloser {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};
using SpoofChecker = std::unique_ptr<USpoofChecker, SpoofCheckerCloser>;

// ICU's checker is made once and never changed; reading skeletons from it is safe
// from any thread.
const USpoofChecker* spoofChecker() {
    // A function-local static is built once, even with several threads calling. A failed open
    // leaves a null checker for good.
    static const SpoofChecker checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        SpoofChecker made(uspoof_open(&status));
        return U_SUCCESS(status) ? std::move(made) : SpoofChecker();
    }();
    return checker.get();
}

icu::UnicodeString skeletonOf(const icu::UnicodeString& text) {
    const USpoofChecker* checker = spoofChecker();
    // Without a checker, names are compared by their folded text alone, not by shape.
    if (checker == nullptr) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker, 0, text, skeleton, &status);
    // On an ICU error the input stands in for its skeleton, so keying never fails.
    return U_SUCCESS(status) ? skeleton : text;
}

icu::UnicodeString withBlanksFolded(const icu::UnicodeString& text) {
    icu::UnicodeString folded;
    bool blankPending = false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        // Leading blanks never set blankPending, because folded is still empty. Trailing ones stay
        // pending and are never written. So " a \t b " becomes "a b".
        if (u_isUWhiteSpace(c) || u_charType(c) == U_SPACE_SEPARATOR) {
            blankPending = !folded.isEmpty();
            continue;
        }
        if (blankPending) {
            folded.append(static_cast<UChar>(u' '));
            blankPending = false;
        }
        folded.append(c);
    }
    return folded;
}

NameKey::Reading readingOf(const icu::UnicodeString& name) {
    const icu::UnicodeString text = withBlanksFolded(name);
    icu::UnicodeString folded = text;
    folded.foldCase();
    folded = skeletonOf(folded);
    // The skeleton also tells a capital I from a small l apart only by shape.
    icu::UnicodeString shaped = skeletonOf(text);
    shaped.foldCase();
    shaped = skeletonOf(shaped);
    NameKey::Reading reading;
    folded.toUTF8String(reading.folded);
    shaped.toUTF8String(reading.shaped);
    return reading;
}

bool readingsMatch(const NameKey::Reading& a, const NameKey::Reading& b) {
    return a.folded == b.folded || a.shaped == b.shaped;
}

} // namespace

NameKey nameKey(std::string_view name) {
    const std::string utf8 = utf8Of(codePointsFromWire(name));
    auto first = readingOf(icu::UnicodeString::fromUTF8(utf8));
    NameKey key{std::move(first.folded), std::move(first.shaped), {}};
    // Code page readings are added only for invalid UTF-8, in the order 1250 then 1251. A code
    // page that ICU cannot convert with adds nothing.
    if (!isValidUtf8(name)) {
        for (const char* codePage : {"windows-1250", "windows-1251"}) {
            const icu::UnicodeString text(name.data(), static_cast<int32_t>(name.size()), codePage);
            if (!text.isBogus()) {
                key.otherReadings.push_back(readingOf(text));
            }
        }
    }
    return key;
}

bool looksAlike(const NameKey& a, const NameKey& b) {
    const auto readings = [](const NameKey& key) {
        std::vector<NameKey::Reading> all{{key.folded, key.shaped}};
        all.insert(all.end(), key.otherReadings.begin(), key.otherReadings.end());
        return all;
    };
    if (readingsMatch({a.folded, a.shaped}, {b.folded, b.shaped})) {
        return true;
    }
    // With no extra readings on either side, the primary pair just compared is the whole answer.
    if (a.otherReadings.empty() && b.otherReadings.empty()) {
        return false;
    }
    // Every reading of a is tried against every reading of b, the primary ones included.
    const auto ofA = readings(a);
    const auto ofB = readings(b);
    return std::any_of(ofA.begin(), ofA.end(), [&](const NameKey::Reading& x) {
        return std::any_of(ofB.begin(), ofB.end(),
                           [&](const NameKey::Reading& y) { return readingsMatch(x, y); });
    });
}

bool looksAlike(std::string_view a, std::string_view b) {
    // The same bytes are the same name; most chat lines name their room just as
    // the server keeps it, and the skeletons are costly to make.
    return a == b || looksAlike(nameKey(a), nameKey(b));
}

} // namespace tessel::protocol
