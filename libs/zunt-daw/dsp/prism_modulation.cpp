// The wavetable synthesiser's tunings, key-to-frequency map, route list, modulation envelopes and
// LFOs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "prism.hpp"

namespace zunt::daw::dsp {

namespace {

// Cents above the root, one entry per degree, starting at 0. The repeat interval is not listed
// because it comes from PrismTuning::period. The fifth at 701.96 is the pure 3:2 ratio, 1200 ×
// log2(3/2).
constexpr float kJust[] = {0,       111.73f, 203.91f, 315.64f, 386.31f, 498.04f,
                           590.22f, 701.96f, 813.69f, 884.36f, 1017.6f, 1088.27f};
// Degrees built from pure fifths folded into one octave: two fifths give 2 × 701.955 - 1200 =
// 203.91.
constexpr float kPythagorean[] = {0,       90.22f,  203.91f, 294.13f, 407.82f, 498.04f,
                                  611.73f, 701.96f, 792.18f, 905.87f, 996.09f, 1109.78f};
// Fifths narrowed to 696.58, so that four of them less two octaves land on the pure major third
// near 386.3.
constexpr float kMeantone[] = {0,       76.05f,  193.16f, 310.26f, 386.31f,  503.42f,
                               579.47f, 696.58f, 772.63f, 889.74f, 1006.84f, 1082.89f};
// Five equal steps. The gap from 960 up to the 1200-cent period is the fifth one.
constexpr float kSlendro[] = {0, 240, 480, 720, 960};
constexpr float kPelog[] = {0, 120, 270, 540, 670, 800, 950};
// Harmonics 8 to 15 over harmonic 8: for example 11/8 gives 1200 × log2(11/8) = 551.32 cents.
constexpr float kHarmonics[] = {0,        203.91f,   386.3137f, 551.3179f,
                                701.955f, 840.5277f, 968.8259f, 1088.2687f};
constexpr float kWholeTones[] = {0, 200, 400, 600, 800, 1000};

// Equal steps of `span` cents: step k = k × span / count.
void equal_steps(PrismTuning& t, std::uint32_t count, float span) {
    // Nothing checks count against the capacity of t.steps. The largest count passed here is 53,
    // so the array needs at least that many entries.
    t.count = count;
    // The value at k = count is not stored, since it is the period: 19 steps of 1200 cents run
    // from 0 to 1136.84.
    for (std::uint32_t k = 0; k < count; ++k)
        t.steps[k] = static_cast<float>(k) * span / static_cast<float>(count);
}

// The table's length becomes the number of keys per period, so adding an entry to a table also
// changes how many keys its scale takes to repeat.
void listed_steps(PrismTuning& t, std::span<const float> steps) {
    t.count = static_cast<std::uint32_t>(steps.size());
    std::copy(steps.begin(), steps.end(), t.steps.begin());
}

// Turns a 0..1 parameter into a choice from 0 to `most`. Rounding matters because four-decimal
// patch values can fall just short: 0.1333 × 15 = 1.9995 must give 2, where truncation would give
// 1. The product must not round below zero, as converting a negative float to unsigned is
// undefined.
std::uint32_t rounded_index(float v, float scale, std::uint32_t most) {
    return std::min(static_cast<std::uint32_t>(std::round(v * scale)), most);
}

}  // namespace

// Builds the tuning in a fixed order: the scale choice fills steps, count and sometimes the
// period, then stretch is spread over the result, then the root is set. Steps stay in cents
// relative to the root, and prism_pitch_frequency does the conversion to hertz.
PrismTuning prism_tuning_from(const PrismParams& p) {
    PrismTuning t;
    // The octave is set before the switch, so only a scale with another repeat interval has to
    // override it.
    t.period = 1200.0f;
    switch (rounded_index(p[kPmScale], 15.0f, 15)) {
        case 0: equal_steps(t, 12, 1200.0f); break;
        case 1: equal_steps(t, 19, 1200.0f); break;
        case 2: equal_steps(t, 22, 1200.0f); break;
        case 3: equal_steps(t, 24, 1200.0f); break;
        case 4: equal_steps(t, 31, 1200.0f); break;
        case 5: equal_steps(t, 17, 1200.0f); break;
        case 6: equal_steps(t, 53, 1200.0f); break;
        case 7: listed_steps(t, kJust); break;
        case 8: listed_steps(t, kPythagorean); break;
        case 9: listed_steps(t, kMeantone); break;
        // Repeats at the 3:1 ratio instead of the octave, in 13 steps of about 146.3 cents. The
        // span given to equal_steps and the period must agree, or the last step of each period
        // would differ from the others.
        case 10:
            equal_steps(t, 13, 1901.955f);
            t.period = 1901.955f;
            break;
        case 11: listed_steps(t, kSlendro); break;
        case 12: listed_steps(t, kPelog); break;
        case 13: listed_steps(t, kHarmonics); break;
        // Twelve semitones, each moved by its own parameter by up to 50 cents either way: 0.64 on
        // degree 4 gives 400 + 14 = 414. The parameters from kPmT0 on must be contiguous.
        // Neighbours can meet but not cross, as 100k + 50 equals 100(k + 1) - 50.
        case 14:
            t.count = 12;
            for (std::uint32_t k = 0; k < 12; ++k)
                t.steps[k] = 100.0f * static_cast<float>(k) + 100.0f * (p[kPmT0 + k] - 0.5f);
            break;
        // Index 15, the highest that rounded_index can return here.
        default: listed_steps(t, kWholeTones); break;
    }
    // The parameter's 0..1 range maps to -30..+30 cents per period, with 0.5 meaning no stretch.
    const float stretch = (p[kPmStretch] - 0.5f) * 60.0f;
    // Each degree takes its proportional share, so the stretch is even across the period. At +30
    // cents, degree 6 of 12 gains 15 while the period below gains the full 30.
    for (std::uint32_t k = 0; k < t.count; ++k)
        t.steps[k] += static_cast<float>(k) * stretch / static_cast<float>(t.count);
    t.period += stretch;
    // Semitones above key 60, where prism_pitch_frequency anchors degree 0.
    t.root = rounded_index(p[kPmRoot], 11.0f, 11);
    return t;
}

// Treats each whole key as one scale degree, so a five-step scale repeats every five keys. With 12
// equal steps and root 0, pitch 69 gives n = 9 and 900 cents, which is 440 Hz. Fractional pitches
// are interpolated in cents between neighbouring degrees. t.count must not be zero, since it is a
// divisor and count - 1 would wrap.
float prism_pitch_frequency(const PrismTuning& t, float pitch) {
    const float root = static_cast<float>(60 + t.root);
    const float n = pitch - root;
    const auto count = static_cast<float>(t.count);
    // Floor, not truncation, keeps keys below the root on the right degree: n = -1 with 12 steps
    // gives o = -1 and r = 11, hence -1200 + 1100 = -100 cents.
    const float o = std::floor(n / count);
    const float r = n - o * count;
    const float fl = std::floor(r);
    // Float rounding in r can put it on or just outside the ends of the range, so the index is
    // held within 0..count - 1.
    const std::uint32_t i = fl <= 0.0f ? 0 : std::min(static_cast<std::uint32_t>(fl), t.count - 1);
    const float step = t.steps[i];
    // Past the last degree the target is the start of the next period: in 12 equal steps r = 11.5
    // lies between 1100 and 1200, at 1150 cents.
    const float next = i + 1 < t.count ? t.steps[i + 1] : t.period;
    const float cents = o * t.period + step + (r - static_cast<float>(i)) * (next - step);
    // The root key itself is placed in 12-tone equal temperament from A4 = 440 Hz, whatever the
    // scale, and the scale's cents are applied on top of it.
    return 440.0f * std::exp2((root - 69.0f) / 12.0f) * std::exp2(cents / 1200.0f);
}

// Computes the envelope's value straight from the elapsed time and keeps no state between calls.
// `e` must point to 36 floats: length, cycle, loop and curve, then 16 x positions, then 16 y
// levels. The time is turned into a position 0..1, the segment holding that position is found, and
// its two levels are blended.
float prism_mod_envelope(const float* e, float time) {
    const float len = e[0], cycle = e[1], loop = e[2], curve = e[3];
    const float* x = e + 4;
    const float* y = e + 20;
    // Between 2 and 16 points are used: len 0 gives 2, 0.1429 gives round(2.0006) + 2 = 4, and 1
    // gives 16. At least two are needed for n - 2 below to be a valid segment.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::round(len * 14.0f)) + 2, 16);
    // Positions are divided by the last used x, so the shape fills the whole cycle even when that
    // x is below 1. The floor prevents a division by zero.
    const float span = std::max(x[n - 1], 0.001f);
    // Exponential range from 0.05 at cycle 0 to about 15.8 at cycle 1, in the same unit as `time`.
    const float period = 0.05f * std::exp2(8.3f * cycle);
    const float u = time / period;
    float pos = 0;
    switch (rounded_index(loop, 2.0f, 2)) {
        // One pass, then the position stays at the end.
        case 0: pos = std::min(u, 1.0f); break;
        // Repeats from the start: u = 2.25 gives 0.25.
        case 1: pos = u - std::floor(u); break;
        default: {
            // Runs forward, then back, over two periods: u = 1.25 gives 0.75.
            const float q = std::fmod(u, 2.0f);
            pos = q < 1.0f ? q : 2.0f - q;
        }
    }
    // The last segment is the default, taken when the position is at or beyond the last interior
    // point.
    std::size_t s = n - 2;
    // Tests interior points only, and the first match wins. Writing the bound as j + 3 <= n avoids
    // unsigned underflow: with n = 2 the loop does not run and segment 0 is used.
    for (std::size_t j = 0; j + 3 <= n; ++j)
        if (pos < x[j + 1] / span) {
            s = j;
            break;
        }
    const float a = x[s] / span, b = x[s + 1] / span;
    // The clamp holds the first level when the position lies before the first point. Two points at
    // the same x would divide by zero, so such a segment counts as finished.
    const float d = b > a ? std::clamp((pos - a) / (b - a), 0.0f, 1.0f) : 1.0f;
    switch (rounded_index(curve, 2.0f, 2)) {
        // Stepped: the left point's level holds until the next point is reached.
        case 0: return y[s];
        case 1: return y[s] + d * (y[s + 1] - y[s]);
        // Raised-cosine blend with flat ends: d = 0.25 moves only about 15% of the way, d = 0.5
        // exactly half.
        default:
            return y[s] +
                   (1.0f - std::cos(std::numbers::pi_v<float> * d)) / 2.0f * (y[s + 1] - y[s]);
    }
}

// Rebuilds the data derived from params_, each part only when its flag is set. Code that writes a
// tuning or matrix parameter has to set the matching flag, or tuning_ and routes_ keep describing
// the old values.
void PrismInstrument::refresh_tables() {
    if (tuning_dirty_) {
        tuning_ = prism_tuning_from(params_);
        tuning_dirty_ = false;
    }
    // Packs the source-by-destination matrix into a short list of active routes, so that readers
    // need only the first route_count_ entries; later entries may be stale. Routes come out
    // ordered by source, then by destination.
    if (routes_dirty_) {
        route_count_ = 0;
        for (std::size_t s = 0; s < kPrismSources; ++s)
            for (std::size_t d = 0; d < kPrismDestinations; ++d) {
                // The matrix is stored one source row after another. The stored 0..1 value is
                // centred on 0.5, so 0.81 becomes +0.62 and 0.3 becomes -0.4.
                const float amount =
                    2.0f * (params_[kPrismMatrixFirst + kPrismDestinations * s + d] - 0.5f);
                // Amounts this close to zero, within 0.002 of the stored 0.5, count as no route.
                // When every cell is active, routes_ needs room for kPrismSources ×
                // kPrismDestinations entries, and both indices must fit in eight bits.
                if (std::fabs(amount) > 0.004f)
                    routes_[route_count_++] = {static_cast<std::uint8_t>(s),
                                               static_cast<std::uint8_t>(d), amount};
            }
        routes_dirty_ = false;
    }
}

// Advances a xorshift generator and scales its state by 2^-32 into 0..1. The state must start
// non-zero, because zero maps to itself and each draw would then return 0. Every call changes
// random_, so the order of calls decides who gets which number.
float PrismInstrument::draw() {
    // The shift amounts 13, 17, 5 and their directions belong together: this is a known
    // full-period triple for 32-bit state, and changing one can shorten the cycle.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    // Converting to float rounds to 24 significant bits, so the very largest states come out as
    // exactly 1.0. Callers that scale this to an index need to allow for that.
    return static_cast<float>(random_) * 0x1p-32f;
}

}  // namespace zunt::daw::dsp
