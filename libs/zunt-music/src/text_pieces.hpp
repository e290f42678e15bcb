#pragma once
// Small text readers shared by the music texts (patch text, lyric files, note names): white space
// as Unicode defines it, trimmed and split in place over UTF-8, and number readers in the usual
// decimal forms. A byte sequence that is not UTF-8 is never white space, so these never fail on it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zunt::music {

// The text without the white space at its start, at its end, or at both ends.
std::string_view trim_start_space(std::string_view s) noexcept;
std::string_view trim_end_space(std::string_view s) noexcept;
inline std::string_view trim_space(std::string_view s) noexcept {
    return trim_end_space(trim_start_space(s));
}

// Calls `f` with each line of a text: lines end at line feeds, a carriage return before the line
// feed is dropped, and an empty rest after the last line feed is no line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        f(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}

// The pieces between runs of white space, none empty.
std::vector<std::string_view> split_space(std::string_view s);

// A decimal floating-point number filling the whole text: an optional sign, digits with an
// optional point and fraction, an optional exponent, or "inf", "infinity", "nan" in any case.
// Magnitudes past the type's range read as infinities, tiny ones as zero.
std::optional<float> parse_f32(std::string_view s) noexcept;
std::optional<double> parse_f64(std::string_view s) noexcept;

// Decimal integers filling the whole text, with an optional leading '+' (and '-' for the signed
// one); out of range fails.
std::optional<std::uint64_t> parse_u64(std::string_view s) noexcept;
std::optional<std::int32_t> parse_i32(std::string_view s) noexcept;

}  // namespace zunt::music
