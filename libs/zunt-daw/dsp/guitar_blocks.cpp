// The biquad designs of the rig's blocks (the audio cookbook's forms, slope 1 for the shelves)
// and the oversampled stage's anti-alias cascade.
#include "guitar_blocks.hpp"

#include <numbers>

namespace zunt::daw::dsp {

namespace {

// The cosine and sine of a design's w0, the only form in which its frequency enters the
// coefficient formulas.
struct Angle {
    float cs, sn;
};

// The cap keeps w0 at or below 0.9 pi, where the sine is still positive and alpha cannot reach
// zero from above: 30000 Hz at 48000 is held to 21600. A lower bound is left to the callers.
Angle rig_angle(float hz, float fs) {
    const float w0 = 2.0f * std::numbers::pi_v<float> * std::min(hz, 0.45f * fs) / fs;
    return {std::cos(w0), std::sin(w0)};
}

// Biquad::run has no a0 term, so all five are scaled here; a1 and a2 keep their signs because run
// subtracts them.
BiquadCoeffs normalised(float b0, float b1, float b2, float a0, float a1, float a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

BiquadCoeffs rig_low_pass(float hz, float d, float fs) {
    const auto [cs, sn] = rig_angle(hz, fs);
    const float alpha = sn / d;
    return normalised((1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha);
}

BiquadCoeffs rig_high_pass(float hz, float d, float fs) {
    const auto [cs, sn] = rig_angle(hz, fs);
    const float alpha = sn / d;
    return normalised((1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha);
}

BiquadCoeffs rig_peaking(float hz, float d, float gain_db, float fs) {
    const auto [cs, sn] = rig_angle(hz, fs);
    const float alpha = sn / d;
    // Half the gain in dB: numerator and denominator each supply one factor, so the centre reaches
    // a * a. At 0 dB a is 1, both sides match and the filter passes its input unchanged.
    const float a = std::pow(10.0f, gain_db / 40.0f);
    return normalised(1 + alpha * a, -2 * cs, 1 - alpha * a, 1 + alpha / a, -2 * cs, 1 - alpha / a);
}

BiquadCoeffs rig_high_shelf(float hz, float gain_db, float fs) {
    const auto [cs, sn] = rig_angle(std::clamp(hz, 10.0f, 0.45f * fs), fs);
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float alpha = (sn / 2) * std::numbers::sqrt2_v<float>;
    const float b = 2 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) + (a - 1) * cs + b), -2 * a * ((a - 1) + (a + 1) * cs),
                      a * ((a + 1) + (a - 1) * cs - b), (a + 1) - (a - 1) * cs + b,
                      2 * ((a - 1) - (a + 1) * cs), (a + 1) - (a - 1) * cs - b);
}

BiquadCoeffs rig_low_shelf(float hz, float gain_db, float fs) {
    const auto [cs, sn] = rig_angle(hz, fs);
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float alpha = (sn / 2) * std::numbers::sqrt2_v<float>;
    const float b = 2 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) - (a - 1) * cs + b), 2 * a * ((a - 1) - (a + 1) * cs),
                      a * ((a + 1) - (a - 1) * cs - b), (a + 1) + (a - 1) * cs + b,
                      -2 * ((a - 1) + (a + 1) * cs), (a + 1) + (a - 1) * cs - b);
}

void OversampledStage::design(float fs) {
    const float hz = std::min(0.9f * fs, std::max(0.42f * fs, 10.0f));
    // With d = 2Q the two gains at the corner are 0.5412 and 1.3066, whose product is 0.7071, or
    // -3 dB. The rate is doubled because run steps each filter twice per input sample.
    aa[0].c = rig_low_pass(hz, 1.0824f, 2.0f * fs);
    aa[1].c = rig_low_pass(hz, 2.6132f, 2.0f * fs);
}

}  // namespace zunt::daw::dsp
