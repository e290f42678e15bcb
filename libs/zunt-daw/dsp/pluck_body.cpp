// Zunt Pluck's instrument-wide stage: five band-pass body modes per channel (the right channel's
// modes 2.5 % above the left's, the left's 2.5 % below the model), twelve sympathetic strings
// that hear the dry mix, the level and the soft limiter.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "pluck.hpp"

namespace zunt::daw::dsp {

namespace {

// Turns the "bodytype", "scale" and "root" settings into filter coefficients, then runs the
// finished voice mix through those filters one frame at a time. `update` reads the two tables
// below, fills the ten body filters, the mode gains and the twelve resonators, and ends in
// `clear`, so `post_mix` starts from silence with matching coefficients. Call `update` before the
// first `post_mix`, since a new `PluckBody` has zero coefficients, and again after a change of
// those settings or of the rate. The body filters hear their own channel, while the resonators
// hear the mean of both and feed both equally.
struct BodyMode {
    float f, q, gain;
};

// clang-format off
constexpr BodyMode kBodyModels[6][5] = {
    {{98, 6, 1.0f}, {200, 8, 0.9f}, {400, 10, 0.5f}, {1100, 8, 0.3f}, {2400, 6, 0.2f}},
    {{180, 4, 1.0f}, {420, 5, 0.6f}, {900, 6, 0.5f}, {1800, 5, 0.4f}, {3200, 4, 0.3f}},
    {{130, 8, 0.8f}, {260, 10, 0.9f}, {520, 10, 0.6f}, {1000, 8, 0.4f}, {2000, 6, 0.2f}},
    {{140, 12, 1.0f}, {290, 14, 0.8f}, {580, 12, 0.6f}, {1250, 8, 0.4f}, {2700, 6, 0.3f}},
    {{110, 5, 1.0f}, {230, 7, 0.8f}, {330, 8, 0.7f}, {700, 8, 0.5f}, {1500, 6, 0.3f}},
    {{320, 3, 0.7f}, {640, 4, 1.0f}, {1100, 5, 0.8f}, {1900, 4, 0.6f}, {3000, 3, 0.3f}},
};

// Semitones above the root note, one row per scale step. The last row repeats offsets: 7 and 12
// stand three times, 0, 19 and 24 twice. Equal entries ring in phase, so a repeat makes that note
// louder.
constexpr int kSympatheticScales[4][12] = {
    {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24, 26},
    {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19},
    {0, 1, 4, 5, 7, 8, 11, 12, 13, 16, 17, 19},
    {0, 7, 12, 19, 24, 7, 12, 19, 0, 12, 7, 24},
};
// clang-format on

// round half away from zero of a 0..1 value times `top`, negatives as 0, at most `top`.
int rounded_index(float v, float top) {
    // Halves go up: 0.5 times 5 is 2.5 and selects 3, while 0.09 times 5 is 0.45 and selects 0.
    const float r = std::round(v * top);
    return r <= 0 ? 0 : std::min(static_cast<int>(r), static_cast<int>(top));
}

}  // namespace

int pluck_body_model(float bodytype) {
    return rounded_index(bodytype, 5.0f);
}

int pluck_root_note(float root) {
    // Not clamped here, so notes 48 to 59 hold only for a root within 0 to 1.
    return static_cast<int>(std::round(root * 11.0f)) + 48;
}

void PluckBody::update(float bodytype, float scale, float root, float rate) {
    // Holding frequencies at 0.4 of the rate keeps w at or below 0.8 pi, where the sine is
    // positive. A negative alpha would push a2 above 1 and the body filter would grow instead of
    // decay.
    const float limit = 0.4f * rate;
    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    const int model = pluck_body_model(bodytype);
    for (int k = 0; k < 5; ++k) {
        const BodyMode& m = kBodyModels[model][k];
        const float freqs[2] = {std::min(m.f * 0.975f, limit), std::min(m.f * 1.025f, limit)};
        for (int side = 0; side < 2; ++side) {
            const float w = two_pi * freqs[side] / rate;
            const float alpha = std::sin(w) / (2.0f * m.q);
            Biquad& b = filters[static_cast<std::size_t>(side * 5 + k)];
            // A band-pass with a gain of 1 at its centre, divided through by 1 + alpha. Its middle
            // input coefficient is zero and its last is -b0, which is why `Biquad` stores b0
            // alone.
            b.b0 = alpha / (1.0f + alpha);
            b.a1 = -2.0f * std::cos(w) / (1.0f + alpha);
            b.a2 = (1.0f - alpha) / (1.0f + alpha);
        }
        mode_gains[static_cast<std::size_t>(k)] = m.gain;
    }
    const int s = rounded_index(scale, 3.0f);
    const int lowest = pluck_root_note(root);
    // exp(-6.908) is about 0.001, so a resonator falls by 60 dB in three seconds at any rate.
    const float pole = std::exp(-6.908f / (rate * 3.0f));
    for (std::size_t j = 0; j < strings.size(); ++j) {
        const float f = std::min(
            440.0f * std::exp2(static_cast<float>(kSympatheticScales[s][j] + lowest - 69) / 12.0f),
            limit);
        const float w = two_pi * f / rate;
        // Scales the input so that the gain at resonance is about 1 for low and high strings
        // alike. Without it a longer ring would also mean a louder one.
        strings[j].g = std::sin(w) * 2.0f * (1.0f - pole);
        strings[j].a1 = 2.0f * pole * std::cos(w);
        strings[j].a2 = pole * pole;
    }
    // The old states belong to the old coefficients. Clearing them also cuts whatever the body and
    // strings were still ringing with.
    clear();
}

void PluckBody::clear() {
    for (Biquad& b : filters) b.z1 = b.z2 = 0;
    for (Resonator& r : strings) r.y1 = r.y2 = 0;
}

std::array<float, 2> PluckBody::post_mix(float left, float right, float body, float symp,
                                         float level, bool& reset) {
    float bl = 0, br = 0;
    // Below this threshold the filters are skipped and their states stay frozen; the sympathetic
    // strings follow the same rule.
    if (body > 0.001f) {
        for (std::size_t k = 0; k < 5; ++k) {
            Biquad& l = filters[k];
            const float yl = l.b0 * left + l.z1;
            // z1 must take the old z2 before the next line overwrites it.
            l.z1 = l.z2 - l.a1 * yl;
            l.z2 = -l.b0 * left - l.a2 * yl;
            Biquad& r = filters[k + 5];
            const float yr = r.b0 * right + r.z1;
            r.z1 = r.z2 - r.a1 * yr;
            r.z2 = -r.b0 * right - r.a2 * yr;
            bl += mode_gains[k] * yl;
            br += mode_gains[k] * yr;
        }
    }
    float sum = 0;
    if (symp > 0.001f) {
        const float m = (left + right) * 0.5f;
        for (Resonator& r : strings) {
            const float y = r.g * m + r.a1 * r.y1 - r.a2 * r.y2;
            r.y2 = r.y1;
            r.y1 = y;
            sum += y;
        }
    }
    std::array<float, 2> out = {(left + bl * body + sum * symp * 0.5f) * level,
                                (right + br * body + sum * symp * 0.5f) * level};
    // Both channels go silent even if only one is bad. The filter states are not cleared here:
    // `reset` tells the caller, and it is never lowered, so one flag can serve many frames.
    if (!std::isfinite(out[0]) || !std::isfinite(out[1])) {
        out = {0.0f, 0.0f};
        reset = true;
    }
    for (float& x : out) {
        const float mag = std::fabs(x);
        if (mag > 1.0f) {
            // Up to 1 the signal passes unchanged; above that the excess d adds d / (d + 1), so
            // 3.0 gives 1 + 2/3. The cap on d keeps the result below 2, where rounding would
            // otherwise reach it.
            const float d = std::min(mag - 1.0f, 1000000.0f);
            x = std::copysign(1.0f + d / (d + 1.0f), x);
        }
    }
    return out;
}

}  // namespace zunt::daw::dsp
