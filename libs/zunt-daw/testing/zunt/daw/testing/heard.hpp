#pragma once
// What a listener checks of a rendered preset: its peak level and whether it sounds the played
// pitch class. For the instruments' tests; the test program links zunt_music.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zunt/music/pitch.hpp"

namespace zunt::daw::testing {

// The peak of interleaved samples in dBFS (-180 for silence); nothing when a sample is not finite.
inline std::optional<float> peak_dbfs(std::span<const float> samples) {
    float peak = 0;
    for (float v : samples) {
        if (!std::isfinite(v)) return std::nullopt;
        peak = std::max(peak, std::fabs(v));
    }
    return 20 * std::log10(std::max(peak, 1e-9f));
}

// How far, in cents with octaves folded away, the pitch of 4096 mono frames of a 48 kHz stereo
// render from frame `from` lies from MIDI key `key`; nothing when no clear pitch is found.
inline std::optional<double> pitch_class_cents(std::span<const float> stereo, std::size_t from,
                                               std::uint8_t key) {
    std::vector<float> mono(4096);
    if (2 * (from + mono.size()) > stereo.size()) return std::nullopt;
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = stereo[2 * (from + i)] + stereo[2 * (from + i) + 1];
    const auto hz = zunt::music::detect_pitch(mono, 48000);
    if (!hz) return std::nullopt;
    const double want = 440 * std::exp2((key - 69) / 12.0);
    return std::remainder(1200 * std::log2(*hz / want), 1200.0);
}

}  // namespace zunt::daw::testing
