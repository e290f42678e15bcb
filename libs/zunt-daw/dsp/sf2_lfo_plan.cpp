// The SoundFont voice's LFO rows, eight updates at a time.
#include "sf2_lfo_plan.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lane_math.hpp"
#include "svf.hpp"

namespace zunt::daw::dsp {

namespace {

// The rows side by side in the lanes of one vector, each lane the scalar steps of one row. Always
// inlined (the vectors never cross a call).
#pragma GCC diagnostic ignored "-Wpsabi"
static_assert(Sf2LfoPlan::kRows == 8);
using Rows = F8;

ZUNT_VEC Rows rows(const std::array<float, 8>& a) {
    return simd::load<Rows>(a.data());
}
ZUNT_VEC void put(std::array<float, 8>& a, const Rows& v) {
    simd::store(a.data(), v);
}

// A triangle LFO's value at each clock: 0 until its delay has passed. `vfloor` in place of
// std::floor: the same value but for -0 (given as +0), which gives the same triangle.
ZUNT_VEC Rows lfo_at(const Rows& clock, float delay, float freq) {
    const Rows x = (clock - delay) * freq;
    const Rows tri = vabs((x - vfloor(x)) * 4.0f - 2.0f) - 1.0f;
    return vpick(clock <= delay, Rows{}, tri);
}

}  // namespace

// Built twice, for processors with AVX2 (the eight rows in one register) and for any, the one to
// run chosen at load time; both give the same bits.
[[gnu::target_clones("avx2", "default")]] void plan_lfos(Sf2LfoPlan& plan, const Sf2LfoInputs& in,
                                                        float clock) {
    constexpr std::size_t n = Sf2LfoPlan::kRows;
    const Sf2Zone& z = in.zone;
    for (std::size_t i = 0; i < n; ++i) {
        clock += in.step;
        plan.clock[i] = clock;
    }
    const Rows clocks = rows(plan.clock);
    const Rows mod = lfo_at(clocks, z.mod_lfo_delay, z.mod_lfo_freq);
    put(plan.mod_lfo, mod);
    put(plan.vib_lfo, lfo_at(clocks, z.vib_lfo_delay, z.vib_lfo_freq));
    plan.next = 0;
    // 10^0 is 1: a volume LFO still in its delay costs no powers.
    const bool silent_lfo = !simd::any_lane(mod != 0.0f) && std::isfinite(z.mod_lfo_to_volume);
    if (z.mod_lfo_to_volume != 0 && !silent_lfo) {
        put(plan.lfo_gain, mod * z.mod_lfo_to_volume / 20.0f);
        pow10_8(plan.lfo_gain.data(), plan.lfo_gain.data());
    } else {
        plan.lfo_gain.fill(1.0f);
    }

    plan.coefficients = false;
    if (!in.filtered) return;
    const Rows cents = mod * z.mod_lfo_to_filter + z.filter_cutoff;
    put(plan.cutoff_cents, cents);
    // A cutoff that holds (no modulation, or the LFO still in its delay) keeps the coefficients
    // the voice has.
    if (!simd::any_lane(~(cents == in.current_cutoff_cents))) return;
    std::array<float, n> x;
    put(x, cents / 1200.0f);
    exp2_8(x.data(), x.data());
    const Rows cutoff = simd::vmin(simd::vmax(8.176f * rows(x), simd::splat<Rows>(20.0f)),
                                   simd::splat<Rows>(0.45f * in.rate));
    put(x, std::numbers::pi_v<float> * cutoff / in.rate);
    tan8(x.data(), plan.g.data());
    const Rows g = rows(plan.g);
    const Rows a1 = 1.0f / (1.0f + g * (g + in.k));
    const Rows a2 = g * a1;
    put(plan.a1, a1);
    put(plan.a2, a2);
    put(plan.a3, g * a2);
    plan.coefficients = true;
}

}  // namespace zunt::daw::dsp
