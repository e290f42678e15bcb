#pragma once
// Test helper: signals made in code for the analyses' tests and benchmarks: sines, chords, click
// tracks and a drum pattern, as mono f32 samples.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zunt::music::testing {

// n samples of a sine of `hz` at `rate`, amplitude `amp`, computed in f64.
inline std::vector<float> sine(double hz, std::uint32_t rate, std::size_t n, double amp = 1.0) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] =
            static_cast<float>(amp * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return out;
}

// The sum of sines of the given frequencies, each of amplitude `amp`.
inline std::vector<float> chord(std::initializer_list<double> hz, std::uint32_t rate, std::size_t n,
                                double amp = 0.3) {
    std::vector<float> out(n, 0.0f);
    for (double f : hz) {
        const auto s = sine(f, rate, n, amp);
        for (std::size_t i = 0; i < n; ++i) out[i] += s[i];
    }
    return out;
}

// A deterministic noise value in -1..1 (xorshift32).
inline float noise(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
}

// `seconds` of clicks at `bpm`, the first at `offset` seconds: each a 10 ms burst of decaying
// noise on silence.
inline std::vector<float> click_track(double bpm, std::uint32_t rate, double seconds,
                                      double offset = 0.0) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    const std::size_t burst = rate / 100;
    std::uint32_t state = 12345;
    for (double t = offset; t < seconds; t += 60.0 / bpm) {
        const auto at = static_cast<std::size_t>(t * rate);
        for (std::size_t i = 0; i < burst && at + i < out.size(); ++i)
            out[at + i] = 0.8f * noise(state) * (1.0f - static_cast<float>(i) / burst);
    }
    return out;
}

// A drum pattern at `bpm`: a low kick (a falling 60 Hz sine) on beats 1 and 3 of every bar, a
// snare (noise) on 2 and 4, a quiet closed hi-hat (short noise) on every eighth note.
inline std::vector<float> drum_pattern(double bpm, std::uint32_t rate, double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    const double eighth = 30.0 / bpm;
    std::uint32_t state = 987654321;
    auto add = [&](std::size_t at, std::size_t len, auto sample) {
        for (std::size_t i = 0; i < len && at + i < out.size(); ++i) out[at + i] += sample(i, len);
    };
    std::size_t step = 0;
    for (double t = 0.0; t < seconds; t += eighth, ++step) {
        const auto at = static_cast<std::size_t>(t * rate);
        const std::size_t beat = step / 2 % 4;
        if (step % 2 == 0 && (beat == 0 || beat == 2))
            add(at, rate / 8, [&](std::size_t i, std::size_t len) {
                const double x = static_cast<double>(i) / rate;
                const double fall = 1.0 - static_cast<double>(i) / static_cast<double>(len);
                return static_cast<float>(0.9 * fall * std::sin(2 * M_PI * (60 + 60 * fall) * x));
            });
        if (step % 2 == 0 && (beat == 1 || beat == 3))
            add(at, rate / 10, [&](std::size_t i, std::size_t len) {
                return 0.6f * noise(state) * (1.0f - static_cast<float>(i) / len);
            });
        add(at, rate / 50, [&](std::size_t i, std::size_t len) {
            return 0.15f * noise(state) * (1.0f - static_cast<float>(i) / len);
        });
    }
    return out;
}

}  // namespace zunt::music::testing
