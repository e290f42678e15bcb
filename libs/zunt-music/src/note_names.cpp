// Note names to numbers and frequencies to note names.
#include "zunt/music/note_names.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>

#include "text_pieces.hpp"

namespace zunt::music {

namespace {

// Drops the fraction toward zero and clamps to the 32-bit range, with NaN giving 0. The limits are
// tested before the cast because converting a double out of range is undefined.
std::int32_t saturate(double x) noexcept {
    if (std::isnan(x)) return 0;
    if (x <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (x >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(x);
}

// The semitone of a note letter within its octave.
std::optional<int> letter_semitone(char c) noexcept {
    // Setting this bit turns an upper case letter into its lower case one, so "C" and "c" are the
    // same note.
    switch (c | 0x20) {
        case 'c': return 0;
        case 'd': return 2;
        case 'e': return 4;
        case 'f': return 5;
        case 'g': return 7;
        case 'a': return 9;
        case 'b': return 11;
        default: return std::nullopt;
    }
}

// A note name: letter, accidentals, octave; none when the octave is not an integer.
std::optional<std::int32_t> named_note(std::string_view s) {
    // Reads the first character unchecked, so the text must not be empty.
    const auto base = letter_semitone(s[0]);
    if (!base) return std::nullopt;
    std::int64_t note = *base;
    std::size_t i = 1;
    // Sharps are taken before flats, and "s" counts as a sharp. The first letter is already used,
    // so "bb" is B flat: 11 - 1 = 10.
    for (; i < s.size() && (s[i] == '#' || s[i] == 's'); ++i) ++note;
    for (; i < s.size() && s[i] == 'b'; ++i) --note;
    const std::string_view rest = trim_space(s.substr(i));
    // Without an octave the note lies in octave 0, so "A" is 9 + 12 = 21.
    std::int64_t octave = 0;
    if (!rest.empty()) {
        const auto n = parse_i32(rest);
        if (!n) return std::nullopt;
        octave = *n;
    }
    // "A4" gives 9 + (4 + 1) * 12 = 69. The sum is done in 64 bits, so a huge octave is clamped
    // instead of overflowing.
    return saturate(static_cast<double>(note + (octave + 1) * 12));
}

}  // namespace

std::int32_t note_from_number(double x) noexcept {
    return saturate(std::trunc(x));
}

std::int32_t note_from_text(std::string_view text, std::int32_t fallback) {
    text = trim_space(text);
    if (!text.empty())
        if (auto note = named_note(text)) return *note;
    // Text that is no note name may still be a number. It is rounded, unlike in note_from_number:
    // 60.6 gives 61 here and 60 there.
    if (auto x = parse_f64(text)) return saturate(std::round(*x));
    return fallback;
}

float note_hz(std::int32_t note) noexcept {
    // Each 12 notes double the frequency, from 440 Hz at note 69. Very high notes give infinity.
    return 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
}

std::string note_name_of(float hz) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(hz > 0)) return "";
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    const std::int32_t n = saturate(std::round(12.0f * std::log2(hz / 440.0f) + 69.0f));
    // Division truncates toward zero, so negative notes are shifted by 11 to round down: note -1
    // gives -12 / 12 - 1 = -2, and the index below wraps to 11, making "B-2". Widening first keeps
    // the subtraction from overflowing at the lowest note.
    const std::int64_t octave = (n >= 0 ? n / 12 : (static_cast<std::int64_t>(n) - 11) / 12) - 1;
    return fmt::format("{}{}", kNames[((n % 12) + 12) % 12], octave);
}

}  // namespace zunt::music
