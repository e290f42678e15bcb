/*
 * Changes the case of UTF-8 text by way of ICU's UTF-16 strings.
 */
#include "zunt/common/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "zunt/common/icu_utf8.hpp"

namespace zunt {
namespace {

std::string case_map(std::string_view text, bool upper) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the system's language out of it: "i" gives "I" even under Turkish. The
    // length may change, as "ß" becomes "SS".
    if (upper)
        u.toUpper(icu::Locale::getRoot());
    else
        u.toLower(icu::Locale::getRoot());
    return icu_utf8(u);
}

}  // namespace

std::string unicode_upper(std::string_view text) {
    return case_map(text, true);
}
std::string unicode_lower(std::string_view text) {
    return case_map(text, false);
}

}  // namespace zunt
