// The style presets, copied exactly, in lookup order.
#include "theory/style_presets.hpp"

#include <string>

#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// clang-format off
constexpr std::array<StylePreset, kStylePresetCount> kStylePresets = {{
    {"trance", {"i VI III VII", "i VII VI VII", "i iv VI V", "i VI iv V"}, 4, "straight", "rolling", "sustain", "arch", 0.55, 1.0, true},
    {"deep house", {"i7 iv7 VII7 IIImaj7", "i7 VI7 iv7 V7", "ii7 V7 Imaj7 vi7"}, 3, "offbeat", "offbeat", "stabs", "wave", 0.40, 1.0, true},
    {"house", {"i VII VI VII", "vi IV I V", "i iv VII III"}, 3, "offbeat", "offbeat", "stabs", "wave", 0.45, 1.0, true},
    {"disco", {"ii7 V7 Imaj7 vi7", "Imaj7 vi7 ii7 V7", "vi7 ii7 V7 Imaj7"}, 3, "syncopated", "octave", "synco", "wave", 0.60, 1.0, false},
    {"hyperpop", {"I V vi IV", "vi IV I V", "IV I V vi"}, 3, "syncopated", "synco", "pump", "rise", 0.85, 1.0, false},
    {"witch house", {"i bII i v", "i iv i bII", "i bVI bVII i"}, 3, "straight", "sub", "sustain", "fall", 0.20, 0.5, true},
    {"lofi", {"ii7 V7 Imaj7 vi7", "Imaj7 vi7 ii7 V7", "IVmaj7 iii7 ii7 Imaj7"}, 3, "swing", "walking", "synco", "wave", 0.30, 1.0, false},
    {"ambient", {"Imaj7 IVmaj7", "vi IV I V", "Imaj7 iii7 IVmaj7 Imaj7"}, 3, "sustained", "sub", "sustain", "wave", 0.15, 0.5, false},
    {"pop", {"I V vi IV", "vi IV I V", "I vi IV V"}, 3, "straight", "root", "pump", "arch", 0.50, 1.0, false},
    {"rock", {"I bVII IV I", "I IV V IV", "vi IV I V"}, 3, "straight", "root", "pump", "arch", 0.50, 1.0, false},
    {"techno", {"i i bVII i", "i bII i i", "i i iv i"}, 3, "driving", "rolling", "stabs", "flat", 0.50, 1.0, true},
    {"dub", {"i iv v i", "i bVII bVI v", "i i iv iv"}, 3, "offbeat", "sub", "stabs", "fall", 0.30, 1.0, true},
    {"jazz", {"ii7 V7 Imaj7 Imaj7", "Imaj7 vi7 ii7 V7", "iii7 vi7 ii7 V7"}, 3, "swing", "walking", "synco", "wave", 0.55, 1.0, false},
    {"cinematic", {"i bVI bIII bVII", "i bVII bVI V", "i iv bVI bVII"}, 3, "sustained", "sub", "sustain", "rise", 0.25, 1.0, true},
    {"synthwave", {"i VI III VII", "VI VII i i", "i VII VI V"}, 3, "driving", "rolling", "pump", "arch", 0.50, 1.0, true},
    {"dnb", {"i VI VII i", "i III VI VII"}, 2, "syncopated", "synco", "sustain", "wave", 0.60, 1.0, true},
}};
// clang-format on

}  // namespace

// The span views a constant table with static storage, so it and pointers to its entries stay
// valid for the whole run.
std::span<const StylePreset> style_presets() {
    return kStylePresets;
}

// The result points into the table, so the caller owns nothing and must check for null.
const StylePreset* style_preset_find(std::string_view text) {
    const std::string wanted = theory_word(text);
    // An empty text is contained in every name, so without this check the second loop would return
    // the first preset.
    if (wanted.empty()) return nullptr;
    // Exact names need a pass of their own: "house" would otherwise stop at "deep house", which
    // contains it, and "witch house" at "house", which comes earlier in the table.
    for (const StylePreset& p : kStylePresets)
        if (p.name == wanted) return &p;
    // Either side may be the longer one: "synth" finds synthwave and "liquid dnb" finds dnb. When
    // several match, the row order decides, so "deep house mix" gives deep house because that row
    // stands before house, and "dub techno" gives techno. Moving or adding rows can therefore
    // change the answers.
    for (const StylePreset& p : kStylePresets)
        if (p.name.find(wanted) != std::string_view::npos ||
            std::string_view(wanted).find(p.name) != std::string_view::npos)
            return &p;
    return nullptr;
}

}  // namespace zunt::daw
