#pragma once
// The values one render call of the wavetable synthesiser works out once from its copy of the
// parameters, shared by the voice and effect halves of `render`.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#include "prism.hpp"
#include "svf.hpp"

namespace zunt::daw::dsp {

inline float prism_unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// round(v × scale) to the nearest, halves away from zero, at most `most`.
inline std::uint32_t prism_choice(float v, float scale, std::uint32_t most) {
    return std::min(static_cast<std::uint32_t>(std::round(v * scale)), most);
}

// The steps of `prism_tanh`, `prism_cycle_sine` and the bit combination of two channels, on one
// float or on eight side by side (the voice loop and the lanes take them from here, so every lane
// has the one-float operations in their order). Vectors never cross a call here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename V>
[[gnu::always_inline]] inline V prism_tanh_steps(const V& a) {
    return rational_tanh(a);
}

// The sine's polynomial in double precision, on one double or on four side by side.
template <typename W>
[[gnu::always_inline]] inline W prism_cycle_sine_poly(W y) {
    y = y * (2.0 * std::numbers::pi);
    const W y2 = y * y;
    return y * (1.0 + y2 * (-1.0 / 6 +
                            y2 * (1.0 / 120 +
                                  y2 * (-1.0 / 5040 +
                                        y2 * (1.0 / 362880 + y2 * (-1.0 / 39916800 +
                                                                   y2 * (1.0 / 6227020800.0)))))));
}

// Of one float or of eight, the eight as two halves of four doubles: GCC takes a vector of eight
// doubles a double at a time where the processor lacks AVX-512.
template <typename V>
[[gnu::always_inline]] inline V prism_cycle_sine_steps(const V& phase) {
    V x = vpick(phase > 0.5f, phase - 1.0f, phase);  // -0.5..0.5
    x = vpick(x > 0.25f, 0.5f - x, vpick(x < -0.25f, -0.5f - x, x));
    if constexpr (std::is_same_v<V, float>) {
        return static_cast<float>(prism_cycle_sine_poly(static_cast<double>(x)));
    } else {
        typedef double Half __attribute__((vector_size(32)));
        const F4 low =
            __builtin_convertvector(prism_cycle_sine_poly(__builtin_convertvector(
                                        __builtin_shufflevector(x, x, 0, 1, 2, 3), Half)),
                                    F4);
        const F4 high =
            __builtin_convertvector(prism_cycle_sine_poly(__builtin_convertvector(
                                        __builtin_shufflevector(x, x, 4, 5, 6, 7), Half)),
                                    F4);
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

#pragma GCC diagnostic pop

// The low 8 bits of a XOR b read as a signed byte, a and b the channel values as 7-bit integers.
inline float prism_xor_bits(float a, float b) {
    const auto ia = static_cast<std::int32_t>(std::trunc(127.0f * std::clamp(a, -1.0f, 1.0f)));
    const auto ib = static_cast<std::int32_t>(std::trunc(127.0f * std::clamp(b, -1.0f, 1.0f)));
    const auto byte = static_cast<std::int8_t>(static_cast<std::uint8_t>((ia ^ ib) & 0xFF));
    return static_cast<float>(byte) / 127.0f;
}

struct PrismInstrument::Call {
    explicit Call(const PrismParams& params, float rate);

    const PrismParams& p;
    float rate;
    float sample_time;  // 1 / rate
    PrismLevelLimits limits;
    int oct_a, oct_b;
    float fine_a, fine_b, semi_b;
    std::uint32_t raw_a, raw_b, copies_a, copies_b;
    std::uint32_t mode, filter_type;
    float glide;                               // per-sample weight of the old pitch
    float amp_attack, amp_decay, amp_release;  // increment per sample, factors per sample
    float filter_attack, filter_decay, filter_release;
    float unison_gain_a, unison_gain_b;
    float comb_ratio, comb_feedback;
    float noise_coefficient;
    float a_ratio;  // 2^(octave A + fine A / 12)
    std::array<float, 2> lfo_frequency;
    std::array<std::uint32_t, 2> lfo_shape;
    PrismFxValues fx;
};

inline PrismInstrument::Call::Call(const PrismParams& params, float sample_rate)
    : p(params),
      rate(sample_rate),
      sample_time(1.0f / sample_rate),
      limits(prism_level_limits(sample_rate)) {
    oct_a = static_cast<int>(prism_choice(p[kPmAOct], 4.0f, 4)) - 2;
    oct_b = static_cast<int>(prism_choice(p[kPmBOct], 4.0f, 4)) - 2;
    fine_a = (p[kPmAFine] - 0.5f) * 2.0f;
    fine_b = (p[kPmBFine] - 0.5f) * 2.0f;
    semi_b = (p[kPmBSemi] - 0.5f) * 48.0f;
    raw_a = static_cast<std::uint32_t>(std::round(p[kPmAUni] * 6.0f));
    raw_b = static_cast<std::uint32_t>(std::round(p[kPmBUni] * 6.0f));
    copies_a = std::min<std::uint32_t>(raw_a, 6) + 1;
    copies_b = std::min<std::uint32_t>(raw_b, 6) + 1;
    mode = prism_choice(p[kPmMode], 5.0f, 5);
    filter_type = prism_choice(p[kPmFtype], 4.0f, 4);
    const float glide_v = p[kPmGlide];
    glide = std::exp(-1.0f / (rate * (0.8f * glide_v * glide_v + 0.002f)));
    const auto attack = [&](float v) { return 1.0f / (rate * (3.0f * v * v + 0.002f)); };
    const auto fall = [&](float seconds) { return 1.0f - std::exp(-4.0f / (rate * seconds)); };
    amp_attack = attack(p[kPmAmpA]);
    amp_decay = fall(4.0f * p[kPmAmpD] * p[kPmAmpD] + 0.01f);
    amp_release = fall(5.0f * p[kPmAmpR] * p[kPmAmpR] + 0.01f);
    filter_attack = attack(p[kPmFltA]);
    filter_decay = fall(4.0f * p[kPmFltD] * p[kPmFltD] + 0.01f);
    filter_release = fall(5.0f * p[kPmFltR] * p[kPmFltR] + 0.01f);
    unison_gain_a = 1.0f / std::sqrt(static_cast<float>(copies_a));
    unison_gain_b = 1.0f / std::sqrt(static_cast<float>(copies_b));
    comb_ratio = std::exp2(((p[kPmCombT] - 0.5f) * 48.0f) / 12.0f);
    comb_feedback = 0.2f + 0.74f * p[kPmCombFb];
    noise_coefficient = (1.0f - p[kPmNoiseC]) * 0.9f + 0.02f;
    a_ratio = std::exp2(static_cast<float>(oct_a) + fine_a / 12.0f);
    lfo_frequency = {0.05f * std::exp2(9.0f * p[kPmL1Rate]),
                     0.05f * std::exp2(9.0f * p[kPmL2Rate])};
    lfo_shape = {prism_choice(p[kPmL1Shp], 4.0f, 4), prism_choice(p[kPmL2Shp], 4.0f, 4)};
    fx = prism_fx_values(p, rate);
}

// One step of an envelope: attack up to 1, decay toward the sustain level, sustain, release
// toward 0 (then idle).
inline void PrismInstrument::envelope_step(PrismEnvelope& e, float attack, float decay,
                                           float sustain, float release) {
    switch (e.stage) {
        case kPrismAttack:
            e.level += attack;
            if (e.level >= 1.0f) {
                e.level = 1.0f;
                e.stage = kPrismDecay;
            }
            break;
        case kPrismDecay:
            e.level += (sustain - e.level) * decay;
            if (std::fabs(e.level - sustain) < 0.0005f) {
                e.level = sustain;
                e.stage = kPrismSustain;
            }
            break;
        case kPrismSustain: e.level = sustain; break;
        case kPrismRelease:
            e.level -= e.level * release;
            if (e.level < 0.0002f) {
                e.level = 0;
                e.stage = kPrismIdle;
            }
            break;
        default: break;
    }
}

// The voice's time and glide of one sample, and its copies' steps and level rows where its pitch
// moved or a control update marked them stale (then true).
inline bool PrismInstrument::voice_pitch(PrismVoice& v, const Call& c) {
    const PrismParams& p = c.p;
    v.time += c.sample_time;
    v.pitch += (v.target - v.pitch) * (1.0f - c.glide);
    const float drift = p[kPmDrift];
    const float pitch =
        v.pitch + smoothed_bend_ + 24.0f * v.dest[kDPit] + 0.15f * drift * v.drift_smooth;
    if (pitch == v.memo_pitch && !v.retune) return false;
    retune(v, c, pitch);
    return true;
}

}  // namespace zunt::daw::dsp
