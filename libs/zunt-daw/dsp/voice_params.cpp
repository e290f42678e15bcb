// The singer's parameter lookups, its preset bank read once, and the "filter" display curve.
#include "voice_params.hpp"

#include <algorithm>
#include <cmath>

#include "voice_lyrics.hpp"

namespace zunt::daw::dsp {

// A name that isn't found leaves the search at the end, whose distance from the start is
// Vp::Count, so check the result before indexing with it.
std::size_t voice_param_index(std::string_view name) {
    const auto names = voice_param_names();
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

namespace {

constexpr std::string_view kVoicePresetNames[] = {"aria",  "mei",     "kai",     "ren",
                                             "choir", "whisper", "robot",   "ensemble",
                                             "smoky", "gospel",  "arpeggio"};

}  // namespace

// The vector is never changed after it is built, so the returned span stays valid.
std::span<const PatchPreset> voice_presets() {
    static const std::vector<PatchPreset> presets = patch_bank_parse(voice_preset_bank_text());
    return presets;
}

std::span<const std::string_view> voice_preset_names() {
    return kVoicePresetNames;
}

std::vector<float> voice_filter_curve(const VoiceParams& p, std::size_t count) {
    // At least two points, so the division by n - 1 below is never by zero.
    const std::size_t n = count < 3 ? 2 : std::min<std::size_t>(count, 512);
    const float g = 0.82f + 0.5f * p[Vp::Gender];
    const Formants v = vowel_formants(p[Vp::Vowel]);
    // The two fixed upper resonances move with the square root of the factor, so less than the
    // vowel's own three.
    const float root = std::sqrt(g);
    const float centre[5] = {v[0] * g, v[1] * g, v[2] * g, 3300.0f * root, 3750.0f * root};
    constexpr float kWidth[5] = {70, 90, 140, 220, 300};
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float f = 80.0f * std::pow(100.0f, static_cast<float>(i) / static_cast<float>(n - 1));
        float sum = 0;
        for (int k = 0; k < 5; ++k) {
            const float x = std::max(f / centre[k], 0.001f);
            const float a = x * kWidth[k] / centre[k];
            const float b = 1.0f - x * x;
            // Decibels add where gains would multiply, so this chains the five resonances.
            sum += -20.0f * std::log10(std::sqrt(a * a + b * b));
        }
        // Maps -24 dB to 0 and +36 dB to 1.
        out[i] = std::min(1.0f, std::max(0.0f, (sum + 24.0f) / 60.0f));
    }
    return out;
}

}  // namespace zunt::daw::dsp
