/*
 * Turns an instrument's parameter list into what a model is asked about: names are filtered,
 * preferred ones are taken first, a seeded shuffle fills the remaining places, and sorting by
 * index restores the instrument's order. Filter and preference look at names with their blanks;
 * only the result carries underscores. Nudging and JSON writing work on such saved lists without
 * the instrument. No state outlives a call, as each selection seeds its own generator.
 */
#include "theory/sound_derivation.hpp"

#include "zunt/common/format_to.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "theory/seeded_rng.hpp"
#include "zunt/common/json_string.hpp"

namespace zunt::daw {
namespace {

// The parameters a model is most often asked about.
constexpr std::array<std::string_view, 36> kPreferredParams = {
    "tune",   "tension", "hardness", "body",   "strike", "wires",  "cut",       "res",
    "drive",  "amp a",   "amp d",    "amp s",  "amp r",  "flt d",  "fenv",      "a det",
    "b det",  "a wave",  "b wave",   "a uni",  "sub",    "noise",  "hz mix",    "ch mix",
    "dl mix", "rv mix",  "rv size",  "ph mix", "glide",  "cutoff", "resonance", "attack",
    "decay",  "sustain", "release",  "detune"};

// Compared whole and case-sensitively: "volume" is refused, "Volume" and "levels" pass.
constexpr std::array<std::string_view, 12> kUntweakableParams = {
    "whl",  "out",   "bpm",   "vol",   "pan",    "root",
    "gain", "scale", "level", "tempo", "volume", "stretch"};

constexpr std::array<float, 6> kExampleOffsets = {0.18f, -0.15f, 0.22f, -0.12f, 0.14f, -0.20f};

bool is_digit_char(char c) {
    return c >= '0' && c <= '9';
}

bool is_preferred_param(std::string_view name) {
    return std::find(kPreferredParams.begin(), kPreferredParams.end(), name) !=
           kPreferredParams.end();
}

}  // namespace

// Modulation slots ("m1 amt") and "x " names are wiring, not sound.
bool param_offered_to_model(std::string_view name) {
    // The length test comes first and keeps the indexing in range; a bare "m1 " of three bytes is
    // not taken for a slot.
    if (name.size() >= 4 && name[0] == 'm' && is_digit_char(name[1]) && name[2] == ' ')
        return false;
    if (name.starts_with("x ")) return false;
    return param_is_tweakable(name);
}

bool param_is_tweakable(std::string_view name) {
    // One digit at least is required because all_of is true for an empty range, which would refuse
    // a bare "t".
    if (name.size() >= 2 && name[0] == 't' &&
        std::all_of(name.begin() + 1, name.end(), is_digit_char))
        return false;
    return std::find(kUntweakableParams.begin(), kUntweakableParams.end(), name) ==
           kUntweakableParams.end();
}

std::vector<SavedParam> derive_param_selection(const Instrument& instrument, std::uint64_t seed) {
    std::vector<Param> params = instrument.params();
    std::erase_if(params, [](const Param& p) { return !param_offered_to_model(p.name); });
    if (params.empty()) return {};
    SeededRng rng = seeded_rng_new(seed + 3);
    std::vector<std::size_t> chosen;
    std::vector<std::size_t> others;
    // Preferred names past the fourteenth join the others and can still be drawn.
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (chosen.size() < kPreferredParamCount && is_preferred_param(params[i].name))
            chosen.push_back(i);
        else
            others.push_back(i);
    }
    // Fisher-Yates from the back: five others take four draws, l = 4 down to 1; none or one take
    // no draw. The number and order of draws decide what a seed selects.
    for (std::size_t l = others.size(); l-- > 1;)
        std::swap(others[l], others[rng_next_u64(rng) % (l + 1)]);
    // At most 14 are chosen by now, so the subtraction cannot wrap; with 14 chosen and 26 others,
    // 10 are added.
    const std::size_t extra = std::min(others.size(), kDerivedParamCount - chosen.size());
    chosen.insert(chosen.end(), others.begin(),
                  others.begin() + static_cast<std::ptrdiff_t>(extra));
    std::sort(chosen.begin(), chosen.end());
    std::vector<SavedParam> out;
    out.reserve(chosen.size());
    for (std::size_t i : chosen) {
        std::string name(params[i].name);
        std::replace(name.begin(), name.end(), ' ', '_');
        out.push_back({std::move(name), params[i].value});
    }
    return out;
}

std::vector<SavedParam> nudge_params(std::span<const SavedParam> params) {
    std::vector<SavedParam> out(params.begin(), params.end());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float v = out[i].value;
        const float o = kExampleOffsets[i % kExampleOffsets.size()];
        const float moved = std::clamp(v + o, 0.0f, 1.0f);
        // 1.0 with +0.22 clamps back to 1.0 and so goes to 0.78; 0.9 with +0.18 does move and
        // stops at 1.0.
        out[i].value = std::clamp(moved == v ? v - o : v + o, 0.0f, 1.0f);
    }
    return out;
}

std::string drum_label(const Instrument& instrument) {
    std::string label(instrument.name());
    const std::vector<std::string_view> variants = instrument.variant_names();
    const std::size_t variant = instrument.variant();
    // An index past the names, or an empty list, leaves the plain name.
    if (variant < variants.size())
        fmt::format_to(std::back_inserter(label), " {} drum", variants[variant]);
    return label;
}

std::string params_json_text(std::span<const SavedParam> params) {
    std::string out = "{";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) out += ", ";
        append_json_string(out, params[i].name);
        fmt::format_to(std::back_inserter(out), ": {:.2f}", params[i].value);
    }
    out += '}';
    return out;
}

}  // namespace zunt::daw
