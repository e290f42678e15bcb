#pragma once
// Helpers of the engine's tests: an engine at 48 kHz, frames mixed under its lock, and the gains
// read back from a mixed frame through the master stage.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "zunt/audio/engine.hpp"
#include "zunt/audio/sources.hpp"

namespace zunt::audio::engine_testing {

inline constexpr std::uint32_t kRate = 48000;

// Mixes `n` frames and returns the last one.
inline std::pair<float, float> mix(SharedEngine& se, std::size_t n = 1) {
    return se.with([n](AudioEngine& e) {
        std::pair<float, float> last{};
        for (std::size_t i = 0; i < n; ++i) last = audio_engine_mix_frame(e);
        return last;
    });
}

// The mix before the master stage: tanh undone, the master level divided out.
inline float unmastered(float out, float master = 0.5f) {
    return std::atanh(out) / master;
}

// A sample slot of `frames` equal values: played by a voice, it shows that voice's gains.
inline std::uint64_t constant_sample(SharedEngine& se, float value, std::size_t frames = 1000) {
    return audio_engine_add_sample(se, std::vector<float>(frames, value), kRate);
}

}  // namespace zunt::audio::engine_testing
