#pragma once
// Small signal pieces the synthesised instruments share: the fast sine of their oscillators, the
// 32-bit xorshift generator with fixed seeds, and the state-variable filter (four iterations per
// sample, low/high/band-pass by a mode byte, its coefficient from the cutoff by one sine).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zunt::daw::dsp {

// floor through an integer conversion where the value fits one (the same result, cheaper
// without SSE4.1's rounding instruction).
inline float fast_floor(float x) {
    if (!(std::fabs(x) < 2.0e9f)) return std::floor(x);
    float t = static_cast<float>(static_cast<std::int32_t>(x));
    return t > x ? t - 1.0f : t;
}

// A sine of a phase in cycles: a parabola corrected toward the sine, within about 0.1 %.
inline float fsin(float p) {
    const float d = p - fast_floor(p + 0.5f);
    const float y = 8.0f * d * (1.0f - 2.0f * std::fabs(d));
    return y * (1.0f + 0.225f * (std::fabs(y) - 1.0f));
}

// A phase advanced by `step` cycles and kept in [0, 1) by taking off its integer part (skipped
// below 1, where that part is 0).
inline float advance_phase(float p, float step) {
    p += step;
    return p >= 1.0f ? p - std::trunc(p) : p;
}

// x ^= x << 13; x ^= x >> 17; x ^= x << 5, a draw mapped to [0, 1) as x × 2^-32.
struct XorShift32 {
    std::uint32_t state;
    float draw() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) * 2.3283064e-10f;
    }
    float bipolar() { return 2.0f * draw() - 1.0f; }
};

enum SvfMode : std::uint8_t { kLowPass = 0, kHighPass = 1, kBandPass = 2 };

// The coefficient of a cutoff: 2 sin(π fc' / (4 sr)) at most 0.6, fc' within 20 Hz .. 0.45 sr.
inline float svf_coefficient(float cutoff, float rate) {
    const float fc = std::clamp(cutoff, 20.0f, std::max(20.0f, 0.45f * rate));
    return std::min(2.0f * std::sin(3.14159265f * fc / (4.0f * rate)), 0.6f);
}

struct StateVariableFilter {
    float low = 0;
    float band = 0;
    std::uint8_t mode = kLowPass;

    float run(float in, float g, float q) {
        float high = 0;
        for (int i = 0; i < 4; ++i) {
            high = in - low - q * band;
            band += g * high;
            low += g * band;
        }
        return mode == kLowPass ? low : mode == kHighPass ? high : band;
    }
    void clear() { low = band = 0; }
};

}  // namespace zunt::daw::dsp
