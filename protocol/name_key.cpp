#include "protocol/name_key.h"

#include "protocol/text_encoding.h"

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
    static const SpoofChecker checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        SpoofChecker made(uspoof_open(&status));
        return U_SUCCESS(status) ? std::move(made) : SpoofChecker();
    }();
    return checker.get();
}

icu::UnicodeString skeletonOf(const icu::UnicodeString& text) {
    const USpoofChecker* checker = spoofChecker();
    if (checker == nullptr) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker, 0, text, skeleton, &status);
    return U_SUCCESS(status) ? skeleton : text;
}

icu::UnicodeString withBlanksFolded(const icu::UnicodeString& text) {
    icu::UnicodeString folded;
    bool blankPending = false;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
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

} // namespace

NameKey nameKey(std::string_view name) {
    const std::string utf8 = utf8Of(codePointsFromWire(name));
    const icu::UnicodeString text = withBlanksFolded(icu::UnicodeString::fromUTF8(utf8));
    icu::UnicodeString folded = text;
    folded.foldCase();
    folded = skeletonOf(folded);
    // The skeleton also tells a capital I from a small l apart only by shape.
    icu::UnicodeString shaped = skeletonOf(text);
    shaped.foldCase();
    shaped = skeletonOf(shaped);
    NameKey key;
    folded.toUTF8String(key.folded);
    shaped.toUTF8String(key.shaped);
    return key;
}

bool looksAlike(const NameKey& a, const NameKey& b) {
    return a.folded == b.folded || a.shaped == b.shaped;
}

bool looksAlike(std::string_view a, std::string_view b) {
    // The same bytes are the same name; most chat lines name their room just as
    // the server keeps it, and the skeletons are costly to make.
    return a == b || looksAlike(nameKey(a), nameKey(b));
}

} // namespace tessel::protocol
