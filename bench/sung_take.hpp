#pragma once
// The sung take the vocal benchmarks share: a harmonic voice at 44.1 kHz with a 5 Hz vibrato of a
// quarter semitone around a pitch 30 cents sharp, a new note every half second from `kSungKeys`,
// and a breath (silence) in the last 0.15 s of every two seconds.

#include <cmath>
#include <cstddef>
#include <iterator>
#include <numbers>
#include <vector>

namespace zunt::bench {

inline constexpr double kSungRate = 44100;
inline constexpr int kSungKeys[] = {57, 59, 60, 62, 64, 62, 60, 59};

// `seconds` of the take, one channel.
inline std::vector<float> sung_take_mono(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kSungRate);
    std::vector<float> out(frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double time = static_cast<double>(i) / kSungRate;
        const auto note = static_cast<std::size_t>(time / 0.5);
        const double midi = kSungKeys[note % std::size(kSungKeys)] + 0.3 +
                            0.25 * std::sin(2 * std::numbers::pi * 5 * time);
        phase += 2 * std::numbers::pi * 440 * std::exp2((midi - 69) / 12) / kSungRate;
        const bool breath = std::fmod(time, 2.0) > 1.85;
        out[i] = breath ? 0.0f
                        : static_cast<float>(0.3 * std::sin(phase) + 0.15 * std::sin(2 * phase) +
                                             0.08 * std::sin(3 * phase));
    }
    return out;
}

}  // namespace zunt::bench
