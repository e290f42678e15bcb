#pragma once
// The sixteen named styles: typical progressions and the defaults of generated parts in each. A
// part specification that names a style takes its density, feel, contour, chords per bar and, for
// bass and chord parts, its pattern from here; the generators read the progressions and the mode.
// The table order decides lookups.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zunt::daw {

struct StylePreset {
    std::string_view name;                         // lower case
    std::array<std::string_view, 4> progressions;  // roman numerals; the first `progression_count`
    std::uint8_t progression_count = 0;
    std::string_view feel;           // rhythmic feel word of the style's parts
    std::string_view bass_pattern;   // pattern word of its bass parts
    std::string_view chord_pattern;  // pattern word of its chord parts
    std::string_view contour;        // melodic contour word
    double density = 0;              // 0..1
    double cpb = 1;                  // chords per bar
    bool minor = false;              // the mode its progressions are written for

    std::span<const std::string_view> progression_list() const {
        return std::span(progressions).first(progression_count);
    }
};

inline constexpr std::size_t kStylePresetCount = 16;
std::span<const StylePreset> style_presets();

// The preset a loosely written style names: trimmed and lower-cased, first a preset of exactly
// that name, then the first in table order whose name contains the text or is contained in it.
// None for an empty text or no match.
const StylePreset* style_preset_find(std::string_view text);

}  // namespace zunt::daw
