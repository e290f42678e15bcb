#pragma once
// The formant singer's 28 parameters (names, order, defaults), its preset bank in patch-text form
// and the "filter" display curve of the current vowel's formant response.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "patch_bank.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

// Parameter indexes, in the order `params` lists them.
struct Vp {
    enum : std::size_t {
        Vowel,
        Gender,
        Bright,
        Breath,
        Whisp,
        VibRate,
        VibDepth,
        VibDelay,
        Attack,
        Release,
        Glide,
        Cons,
        Gain,
        Pan,
        Voices,
        Choir,
        Open,
        Fry,
        Drift,
        Scoop,
        Ring,
        Trem,
        Nasal,
        Arp,
        ArpMode,
        ArpRate,
        ArpGate,
        ArpOct,
        Count
    };
};

using VoiceParams = std::array<float, Vp::Count>;

std::span<const std::string_view, Vp::Count> voice_param_names();
const VoiceParams& voice_param_defaults();
// The index of the parameter with exactly this name, or Vp::Count.
std::size_t voice_param_index(std::string_view name);

// The embedded bank text, and its presets parsed once (thread-safe) on first use.
std::string_view voice_preset_bank_text();
std::span<const PatchPreset> voice_presets();
std::span<const std::string_view> voice_preset_names();

// The formant response of the vowel round(4 × "vowel") at `count` points (2 below 3, at most
// 512), 80 Hz to 8 kHz on a logarithmic axis, each 0..1.
std::vector<float> voice_filter_curve(const VoiceParams& p, std::size_t count);

// Rounding to the nearest integer, halves away from zero, as a count (negative gives 0).
inline std::size_t round_count(float x) {
    const float r = std::round(x);
    return r > 0.0f ? static_cast<std::size_t>(r) : 0;
}

}  // namespace zunt::daw::dsp
