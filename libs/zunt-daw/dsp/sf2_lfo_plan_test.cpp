/*
 * Runs two voices side by side through each case and compares them after every update. One works
 * out its values alone with plain library calls, the other copies them from a plan's rows and
 * refills the plan when the rows run out. Each refill starts from the clock and cutoff the second
 * voice last took, so a wrong value in one plan carries into the next.
 */
#include "sf2_lfo_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace zunt::daw::dsp {
namespace {

// One update at a time with the library's calls, as a voice would work it out alone.
struct PlainVoice {
    float clock = 0, mod = 0, vib = 0, gain = 1;
    // NaN equals nothing, so the first update of a filtered voice works out its coefficients
    // whatever its cutoff.
    float cutoff_cents = std::numeric_limits<float>::quiet_NaN();
    float g = 0, a1 = 0, a2 = 0, a3 = 0;

    // The phase runs from 0 to 1: 0 gives 1, 0.25 gives 0, 0.5 gives -1, so an LFO leaves its
    // delay at its peak.
    static float tri(float x) { return std::fabs((x - std::floor(x)) * 4.0f - 2.0f) - 1.0f; }

    void update(const Sf2Zone& z, float rate, float k, bool filtered) {
        // The clock moves before it is read: the first update sees 16 / rate, not 0.
        clock += 16.0f / rate;
        mod = clock <= z.mod_lfo_delay ? 0.0f : tri((clock - z.mod_lfo_delay) * z.mod_lfo_freq);
        vib = clock <= z.vib_lfo_delay ? 0.0f : tri((clock - z.vib_lfo_delay) * z.vib_lfo_freq);
        // An infinite depth times a resting LFO's 0 is NaN, and so is the gain; only a zero depth
        // skips the power.
        gain = z.mod_lfo_to_volume != 0 ? std::pow(10.0f, mod * z.mod_lfo_to_volume / 20.0f) : 1.0f;
        const float cents = mod * z.mod_lfo_to_filter + z.filter_cutoff;
        if (!filtered || cents == cutoff_cents) return;
        cutoff_cents = cents;
        float cutoff = 8.176f * std::exp2(cents / 1200.0f);
        // With the value as first argument, both calls let a NaN through. At 22050 Hz the ceiling
        // is 9922.5 Hz.
        cutoff = std::min(std::max(cutoff, 20.0f), 0.45f * rate);
        g = std::tan(std::numbers::pi_v<float> * cutoff / rate);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
};

// As integers, equal NaNs match and +0 differs from -0; float comparison does the opposite.
std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

struct Case {
    const char* what;
    float rate, delay, freq, to_filter, cutoff, to_volume, k;
    bool filtered;
};

// The rows, read one per update as a voice reads them (coefficients only when the cutoff moves),
// against the plain updates over 1000 updates, bit for bit.
TEST(Sf2LfoPlan, RowsEqualThePlainUpdates) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"swept low-pass and tremolo", 48000, 0, 5.3f, 2400, 6000, -6, 0.7f, true},
        {"a delay ending inside a plan", 48000, 0.0081f, 2.0f, -1800, 9000, 3, 1.0f, true},
        {"cutoff held: no modulation", 44100, 0, 8.176f, 0, 7000, 0, 0.3f, true},
        {"no low-pass", 48000, 0.5f, 9.0f, 1200, 13500, -12, 1.0f, false},
        {"cutoff past 0.45 of the rate", 22050, 0, 1.5f, 4000, 12500, 0, 0.5f, true},
        {"cutoff below 20 Hz", 96000, 0, 40.0f, 3000, 200, -0.5f, 2.0f, true},
        {"cutoff around pi/4", 48000, 0, 0.7f, 300, 12950, 0, 0.9f, true},
        {"a NaN cutoff", 48000, 0, 3.0f, 100, kNan, 1, 1.0f, true},
        {"an infinite volume depth after a delay", 48000, 0.01f, 3.0f, 0, 5000, kInf, 1.0f, true},
    };
    for (const Case& c : cases) {
        Sf2Zone z;
        z.mod_lfo_delay = c.delay;
        z.mod_lfo_freq = c.freq;
        z.vib_lfo_delay = c.delay * 2;
        z.vib_lfo_freq = c.freq * 1.7f;
        z.mod_lfo_to_filter = c.to_filter;
        z.filter_cutoff = c.cutoff;
        z.mod_lfo_to_volume = c.to_volume;
        // `planned` only stores what it takes from the rows; its `update` is never called.
        PlainVoice plain, planned;
        Sf2LfoPlan plan;
        for (int u = 0; u < 1000; ++u) {
            // A new plan has `next` at kRows, so the first pass fills it.
            if (plan.next == Sf2LfoPlan::kRows)
                plan_lfos(plan, {z, 16.0f / c.rate, c.rate, c.k, c.filtered, planned.cutoff_cents},
                          planned.clock);
            const std::size_t r = plan.next++;
            planned.clock = plan.clock[r];
            planned.mod = plan.mod_lfo[r];
            planned.vib = plan.vib_lfo[r];
            planned.gain = plan.lfo_gain[r];
            if (c.filtered && !(plan.cutoff_cents[r] == planned.cutoff_cents)) {
                // Without this flag the coefficient rows are left over from an earlier plan or
                // still zero.
                ASSERT_TRUE(plan.coefficients) << c.what << ' ' << u;
                planned.cutoff_cents = plan.cutoff_cents[r];
                planned.g = plan.g[r];
                planned.a1 = plan.a1[r];
                planned.a2 = plan.a2[r];
                planned.a3 = plan.a3[r];
            }
            plain.update(z, c.rate, c.k, c.filtered);
            // A failure's field number counts along this list: 0 is the clock, 3 the gain, 8 a3.
            const float got[] = {planned.clock, planned.mod, planned.vib, planned.gain,
                                 planned.cutoff_cents, planned.g, planned.a1, planned.a2,
                                 planned.a3};
            const float want[] = {plain.clock, plain.mod, plain.vib, plain.gain,
                                  plain.cutoff_cents, plain.g, plain.a1, plain.a2, plain.a3};
            for (std::size_t f = 0; f < std::size(got); ++f)
                ASSERT_EQ(bits(got[f]), bits(want[f])) << c.what << " update " << u << " field " << f;
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
