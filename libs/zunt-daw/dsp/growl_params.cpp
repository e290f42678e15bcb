// The growl's parameter lookup, its preset bank read once, its wavetables built once by additive
// synthesis, and the "filter" and "wave" display curves.
#include "growl_params.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zunt::daw::dsp {

// Turns parameter names into indices, hands out the parsed presets and the wavetables, and draws
// two display curves from a parameter set. A name is found by linear search, and an unknown one
// gives Gp::Count, which callers must test before indexing. Presets and waves are each built on
// first use and then kept, so their first call is the slow one. The curves are worked out from the
// parameters alone and touch no running voice; the wave curve reads the same cycles that
// growl_wave returns.
std::size_t growl_param_index(std::string_view name) {
    const auto names = growl_param_names();
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The span points into a static vector, so it stays usable after the call and the bank text is
// parsed once.
std::span<const PatchPreset> growl_presets() {
    static const std::vector<PatchPreset> presets = patch_bank_parse(growl_preset_bank_text());
    return presets;
}

namespace {

constexpr std::size_t kGrowlHarmonics = 32;
// The highest harmonic kept at each level. It halves from level to level, so level 0 has all 32
// and level 5 is a bare sine, which leaves fewer partials to fold back on high notes.
constexpr std::size_t kLevelLimits[6] = {32, 16, 8, 4, 2, 1};

using Spectrum = std::array<double, kGrowlHarmonics + 1>;  // h[1..32]; h[0] unused

// A bump of height 1 at x = 0 that falls to about 0.37 at x = 1 or -1. With (x - 7) / 2 it peaks
// at harmonic 7 and reaches 0.37 at 5 and 9.
double gauss(double x) {
    return std::exp(-x * x);
}

bool prime_or_one(int n) {
    constexpr int kSet[] = {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
    return std::find(std::begin(kSet), std::end(kSet), n) != std::end(kSet);
}

// The 32 harmonic amplitudes of table t, frame A or B.
Spectrum spectrum(std::size_t t, bool b) {
    Spectrum h{};
    for (int n = 1; n <= static_cast<int>(kGrowlHarmonics); ++n) {
        const double x = n;
        double v = 0;
        // Even cases are frame A and odd ones frame B, so table 1 frame B is case 3. The default
        // is case 7, table 3 frame B.
        switch (t * 2 + (b ? 1 : 0)) {
            case 0: v = 1 / x; break;
            case 1: v = n % 2 ? 1 / x : 0; break;
            case 2: v = 1 / (x * x); break;
            case 3:
                v = (0.35 + 3 * gauss((x - 7) / 2) + 2.2 * gauss((x - 15) / 3) +
                     1.4 * gauss((x - 24) / 3)) /
                    x;
                if (n % 3 == 0) v = -v;
                break;
            case 4: v = (0.2 + 2.5 * gauss((x - 4) / 1.5) + 1.2 * gauss((x - 8) / 2)) / x; break;
            case 5: v = (0.2 + 2 * gauss((x - 5) / 1.5) + 2.4 * gauss((x - 17) / 3)) / x; break;
            // Odd harmonics with alternating signs, 1, -1/9, 1/25, which sum to a triangle.
            case 6: v = n % 2 ? (n % 4 == 1 ? 1 : -1) / (x * x) : 0; break;
            default: v = prime_or_one(n) ? 1 / std::sqrt(x) : 0.04; break;
        }
        h[static_cast<std::size_t>(n)] = v;
    }
    return h;
}

struct WaveSet {
    std::array<WaveCycle, 4 * 2 * 6> cycles;
};

WaveSet build_waves() {
    std::array<float, kWaveSize> sine{};
    for (std::size_t i = 0; i < kWaveSize; ++i)
        sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(kWaveSize)));
    WaveSet set;
    std::array<std::array<double, kWaveSize>, 6> partial{};
    std::array<double, kWaveSize> sum{};
    for (std::size_t t = 0; t < 4; ++t) {
        for (int b = 0; b < 2; ++b) {
            const Spectrum h = spectrum(t, b == 1);
            sum.fill(0);
            // Summed harmonic by harmonic; each level takes the sum where its limit is reached.
            for (std::size_t n = 1; n <= kGrowlHarmonics; ++n) {
                // Harmonic n at sample i has the phase of sample n * i of the sine, so wrapping
                // the index gives an exact lookup without interpolation.
                for (std::size_t i = 0; i < kWaveSize; ++i)
                    sum[i] += h[n] * static_cast<double>(sine[(n * i) % kWaveSize]);
                for (std::size_t m = 0; m < 6; ++m)
                    if (kLevelLimits[m] == n) partial[m] = sum;
            }
            // The peak comes from the full 32-harmonic level and scales all six, so a harmonic
            // keeps its strength when the level changes. A reduced level can therefore pass 1: the
            // square's lone fundamental ends near 1.08.
            double peak = 0;
            for (double v : partial[0]) peak = std::max(peak, std::fabs(v));
            if (peak == 0) peak = 1;
            for (std::size_t m = 0; m < 6; ++m) {
                WaveCycle& out = set.cycles[(t * 2 + static_cast<std::size_t>(b)) * 6 + m];
                for (std::size_t i = 0; i < kWaveSize; ++i)
                    out[i] = static_cast<float>(partial[m][i] / peak);
            }
        }
    }
    return set;
}

}  // namespace

// Too large a table or level is clamped to the last one. The index must match the layout in
// build_waves: table 2, frame B, level 3 is (2 * 2 + 1) * 6 + 3 = 33.
const WaveCycle& growl_wave(std::size_t table, bool frame_b, std::size_t level) {
    static const WaveSet set = build_waves();
    return set.cycles[(std::min<std::size_t>(table, 3) * 2 + (frame_b ? 1 : 0)) * 6 +
                      std::min<std::size_t>(level, 5)];
}

namespace {

// At least two points, so that the filter curve's division by n - 1 never meets zero.
std::size_t curve_points(std::size_t count) {
    return count < 3 ? 2 : std::min<std::size_t>(count, 1024);
}

// Negative values and NaN fail the comparison and give 0, before the cast to an unsigned type.
std::size_t round_index(float x, std::size_t top) {
    const float r = std::round(x);
    return r > 0 ? std::min(static_cast<std::size_t>(r), top) : 0;
}

}  // namespace

std::vector<float> growl_filter_curve(const GrowlParams& p, std::size_t count) {
    using C = std::complex<double>;
    const std::size_t n = curve_points(count);
    const std::size_t mode = round_index(p[Gp::Ftype] * 4, 4);
    const double cut = p[Gp::Cut], res = p[Gp::Res];
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double f = 20 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(n - 1));
        C h;
        if (mode < 4) {
            // Frequency relative to the cutoff: cut 0.4 gives 30 * 2^3.68, about 385 Hz.
            const double x = f / (30 * std::exp2(9.2 * cut));
            // The bracket is Q, from 0.5 at res 0 to 18.5 at res 1; res 0.3 gives 2.12.
            const double k = 1 / (0.5 + 18 * res * res);
            const C d(1 - x * x, k * x);
            switch (mode) {
                case 0: h = 1.0 / d; break;
                case 1: h = C(0, k * x) / d; break;
                case 2: h = -x * x / d; break;
                default: h = (1 - x * x) / d; break;
            }
        } else {
            const double vp = 4.0 * p[Gp::Vow];
            // The cap at 3 keeps row + 1 within the vowel table: vow 1 gives vp 4, so row 3 with t
            // = 1, which is exactly the last vowel.
            const std::size_t row = std::min<std::size_t>(static_cast<std::size_t>(vp), 3);
            const double t = vp - static_cast<double>(row);
            const double shift = std::exp2((cut - 0.5) * 2);
            const double k = 1 / (12 * res + 5);
            constexpr double kWeights[3] = {1.6, 1.1, 0.7};
            for (std::size_t j = 0; j < 3; ++j) {
                const double fj =
                    (kGrowlVowels[row][j] + (kGrowlVowels[row + 1][j] - kGrowlVowels[row][j]) * t) *
                    shift;
                const double x = f / fj;
                // The three bands are added as complex numbers, so their phases can reinforce or
                // cancel before the magnitude is taken.
                h += kWeights[j] * C(0, k * x) / C(1 - x * x, k * x);
            }
        }
        // The floor of 1e-6 (-120 dB) keeps the logarithm finite where the notch reaches zero.
        const double db = 20 * std::log10(std::max(std::abs(h), 1e-6));
        // Maps -24 dB to 0, 0 dB to 0.5 and +24 dB to 1.
        out[i] = static_cast<float>(std::clamp((db + 24) / 48, 0.0, 1.0));
    }
    return out;
}

std::vector<float> growl_wave_curve(const GrowlParams& p, std::size_t count) {
    const std::size_t n = curve_points(count);
    const std::size_t table = round_index(p[Gp::Table] * 3, 3);
    const WaveCycle& a = growl_wave(table, false, 0);
    const WaveCycle& b = growl_wave(table, true, 0);
    const double angle = p[Gp::Pos] * std::numbers::pi / 2;
    // An equal-power crossfade: pos 0.5 weights both frames by 0.707, so where they agree the
    // result can exceed 1, and it is not clamped.
    const double wa = std::cos(angle), wb = std::sin(angle);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by n rather than n - 1 leaves out the end of the cycle, which would repeat its
        // first point.
        const double x = static_cast<double>(i) / static_cast<double>(n) * kWaveSize;
        const std::size_t j0 = static_cast<std::size_t>(x) % kWaveSize;
        const std::size_t j1 = (j0 + 1) % kWaveSize;
        const double fr = x - std::floor(x);
        const double va = a[j0] + (a[j1] - a[j0]) * fr;
        const double vb = b[j0] + (b[j1] - b[j0]) * fr;
        out[i] = static_cast<float>(va * wa + vb * wb);
    }
    return out;
}

}  // namespace zunt::daw::dsp
