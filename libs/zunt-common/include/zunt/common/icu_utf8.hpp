#pragma once
// The UTF-8 text of an ICU string, for the callers that case-map with `icu::UnicodeString`. It
// goes through ICU's C conversion, as `UnicodeString::toUTF8String` does (unpaired surrogates
// become U+FFFD), but without `icu::ByteSink`: that class's type information is data of ICU's
// library, and the program binds ICU on first call (lazy_library_table.inc), which reaches
// functions only. Only code that links ICU includes this header.

#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <string>

namespace zunt {

inline std::string icu_utf8(const icu::UnicodeString& text) {
    std::string out;
    const std::int32_t units = text.length();
    if (units <= 0) return out;
    out.resize(static_cast<std::size_t>(units) * 3);  // at most three bytes per UTF-16 unit
    std::int32_t bytes = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &bytes, text.getBuffer(),
                       units, 0xFFFD, nullptr, &error);
    out.resize(U_SUCCESS(error) ? static_cast<std::size_t>(bytes) : 0);
    return out;
}

}  // namespace zunt
