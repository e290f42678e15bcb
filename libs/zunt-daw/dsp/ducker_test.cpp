/*
 * Checks the ducker against an independent double-precision copy of its envelope and against
 * floors worked out by hand. A helper creates the effect through the host's factory, and another
 * feeds it blocks of ones, so that the output samples are the gains themselves. On top of these
 * the tests cover parameter mapping, strength and mix, key crossings, overlapping triggers, odd
 * and empty blocks, the drawn curve and allocation. Many expected frame numbers follow from the
 * default duck, which lasts about 107.6 ms or 5163 frames at 48 kHz.
 */
#include "ducker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kDuckRate = 48000.0f;
constexpr std::size_t kDuckBlock = 64;

// `fx` refers to the effect that `slot` owns, so it is valid for as long as the rig keeps its
// slot.
struct DuckerRig {
    FxSlot slot;
    DuckerEffect& fx;
};

DuckerRig new_ducker() {
    std::optional<FxSlot> slot = fx_create("Ducker", kDuckRate);
    EXPECT_TRUE(slot.has_value());
    auto* fx = dynamic_cast<DuckerEffect*>(slot->effect.get());
    EXPECT_NE(fx, nullptr);
    // Moving the slot hands over the pointer and leaves the effect where it is, so the reference
    // taken before the move still holds.
    return {std::move(*slot), *fx};
}

// The gain of each frame of `frames` frames of ones, in 64-frame sub-blocks, with `triggers`
// handed to the first sub-block and `key` (per sub-block) to each.
std::vector<float> gains(DuckerEffect& fx, std::size_t frames, std::vector<DuckTrigger> triggers,
                         const std::vector<std::optional<float>>& keys = {}) {
    std::vector<float> out;
    std::vector<float> block(2 * kDuckBlock);
    // Whole sub-blocks are run, so a `frames` that is no multiple of 64 is rounded up. Sub-blocks
    // past the end of `keys` get no key.
    for (std::size_t b = 0; b * kDuckBlock < frames; ++b) {
        fx.key_level(b < keys.size() ? keys[b] : std::nullopt);
        fx.set_triggers(b == 0 ? triggers : std::vector<DuckTrigger>{});
        // `process` multiplies in place, so the ones have to be written again before each call.
        std::fill(block.begin(), block.end(), 1.0f);
        fx.process(block);
        for (std::size_t i = 0; i < kDuckBlock; ++i) {
            EXPECT_EQ(block[2 * i], block[2 * i + 1]);
            out.push_back(block[2 * i]);
        }
    }
    return out;
}

// The envelope as written, in double, for a duck from 1 to `floor`.
double reference_gain(const DuckerSettings& s, double floor, double t) {
    if (t < s.attack_s) {
        const double c = std::clamp(t / s.attack_s, 0.0, 1.0);
        return 1 + (floor - 1) * (3 - 2 * c) * c * c;
    }
    if (t - s.attack_s < s.hold_s) return floor;
    const double c = std::clamp((t - s.attack_s - s.hold_s) / s.release_s, 0.0, 1.0);
    return floor + (1 - floor) * std::pow(c, double{s.curve});
}

// These are the values the factory leaves, not the struct's own: an attack value of 0.08 gives
// 0.0064 * 0.04 + 0.0005 = 0.000756 s, where the struct starts at 0.004 s.
TEST(Ducker, DefaultsMapToTheirUnits) {
    DuckerRig d = new_ducker();
    const DuckerSettings& s = d.fx.settings();
    EXPECT_FLOAT_EQ(s.depth_db, 13.5f);
    EXPECT_NEAR(s.attack_s, 0.000756, 1e-6);
    EXPECT_NEAR(s.hold_s, 0.03, 1e-7);
    EXPECT_NEAR(s.release_s, 0.0768, 1e-6);
    EXPECT_NEAR(s.curve, 1.66, 1e-6);
    EXPECT_NEAR(s.threshold, 0.0398, 1e-4);
    EXPECT_EQ(s.mix, 1.0f);
    // Out-of-range values are clamped by the ducker itself; other effects' names do nothing.
    d.fx.set_param("attack", -3.0f);
    EXPECT_NEAR(d.fx.settings().attack_s, 0.0005, 1e-9);
    d.fx.set_param("depth", 7.0f);
    EXPECT_FLOAT_EQ(d.fx.settings().depth_db, 30.0f);
    d.fx.set_param("ratio", 0.0f);
    d.fx.set_param("Mix", 0.0f);
    EXPECT_EQ(d.fx.settings().mix, 1.0f);
}

TEST(Ducker, ATriggerAtFrameZeroFollowsAttackHoldAndRelease) {
    DuckerRig d = new_ducker();
    const DuckerSettings s = d.fx.settings();
    const auto g = gains(d.fx, 9600, {{0, 1.0f}});
    const double floor = std::pow(10.0, -13.5 / 20);
    EXPECT_NEAR(floor, 0.211, 5e-4);
    EXPECT_EQ(g[0], 1.0f) << "the attack starts at elapsed 0";
    // Summing in float repeats the ducker's own rounding; i / rate would drift away from it over
    // thousands of frames.
    float t = 0;  // the elapsed time as the ducker sums it
    for (std::size_t i = 0; i < g.size(); ++i, t += 1.0f / kDuckRate)
        ASSERT_NEAR(g[i], reference_gain(s, floor, t), 2e-5) << i;
    // The attack lasts 36.3 frames, so frame 37 is the first on the floor. The hold runs 1440
    // frames from there, which keeps frame 1437 inside it.
    const auto attack_end = static_cast<std::size_t>(std::ceil(s.attack_s * kDuckRate));
    EXPECT_NEAR(g[attack_end], floor, 1e-6);
    EXPECT_NEAR(g[attack_end + 1400], floor, 1e-6) << "held for 30 ms";
    // The length truncates to 5162 frames; two more step past the last release frame and leave
    // room for rounding in the summed time.
    const auto end =
        static_cast<std::size_t>((s.attack_s + s.hold_s + s.release_s) * kDuckRate) + 2;
    EXPECT_NEAR(g[end], 1.0f, 1e-6);
    EXPECT_EQ(g.back(), 1.0f);
    EXPECT_FALSE(d.fx.active());
    EXPECT_EQ(d.fx.current_gain(), 1.0f);
}

TEST(Ducker, StrengthSetsTheFloorAndMixOnlyTheOutput) {
    struct Case {
        float strength, mix;
        double want_floor;  // the lowest output gain
    };
    // Strengths -2 and 7 have to act as 0 and 1. Strength 0.5 uses 0.55 + 0.45 * 0.5 = 0.775 of
    // the depth, and a mix of 0.5 puts the output halfway between 1 and the floor.
    const Case cases[] = {
        {0.0f, 1.0f, std::pow(10.0, -0.55 * 13.5 / 20)},
        {-2.0f, 1.0f, std::pow(10.0, -0.55 * 13.5 / 20)},
        {0.5f, 1.0f, std::pow(10.0, -0.775 * 13.5 / 20)},
        {7.0f, 1.0f, std::pow(10.0, -13.5 / 20)},
        {1.0f, 0.0f, 1.0},
        {1.0f, 0.5f, 0.5 + 0.5 * std::pow(10.0, -13.5 / 20)},
    };
    for (const Case& c : cases) {
        DuckerRig d = new_ducker();
        d.fx.set_param("mix", c.mix);
        // 640 frames end within the hold, so the floor has been reached and the duck is still
        // running.
        const auto g = gains(d.fx, 640, {{3, c.strength}});
        EXPECT_NEAR(*std::min_element(g.begin(), g.end()), c.want_floor, 1e-5) << c.strength;
        EXPECT_TRUE(d.fx.active()) << "the envelope runs at every mix";
    }
}

TEST(Ducker, AKeyDucksOnceWhileAboveAndAgainAfterAGap) {
    DuckerRig d = new_ducker();
    // 120 sub-blocks of 64 frames (160 ms) outlast a whole default duck (108 ms).
    std::vector<std::optional<float>> keys(120, 0.5f);
    auto g = gains(d.fx, 120 * kDuckBlock, {}, keys);
    std::size_t dips = 0;
    // A dip is a step from exactly 1 to below it, so a restart within a running duck would not be
    // counted.
    for (std::size_t i = 1; i < g.size(); ++i)
        if (g[i] < 1.0f && g[i - 1] == 1.0f) ++dips;
    EXPECT_EQ(dips, 1u);
    EXPECT_EQ(g.back(), 1.0f);
    // Absent for one sub-block, then above again: a second duck. Below the threshold counts too.
    for (std::optional<float> gap : {std::optional<float>{}, std::optional<float>{0.01f}}) {
        DuckerRig again = new_ducker();
        keys.assign(200, 0.5f);
        // Sub-block 100 starts at frame 6400, after the first duck is over, and the key returns in
        // sub-block 101.
        keys[100] = gap;
        g = gains(again.fx, 200 * kDuckBlock, {}, keys);
        dips = 0;
        for (std::size_t i = 1; i < g.size(); ++i)
            if (g[i] < 1.0f && g[i - 1] == 1.0f) ++dips;
        EXPECT_EQ(dips, 2u);
        EXPECT_EQ(g[101 * kDuckBlock - 1], 1.0f);
        // The crossing's first frame still has gain 1, as elapsed time is 0 there, so the drop
        // shows one frame later.
        EXPECT_LT(g[101 * kDuckBlock + 1], 1.0f) << "ducks in the sub-block of the crossing";
    }
}

TEST(Ducker, AWeakTriggerInADeepDuckNeverRaisesTheGain) {
    DuckerRig d = new_ducker();
    d.fx.set_param("depth", 1.0f);  // 30 dB
    // At frame 40 the gain already sits on the 30 dB floor, about 0.032. The weak triggers ask for
    // 16.5 and 17.85 dB, which are higher gains, so both keep the current one.
    auto g = gains(d.fx, 128, {{0, 1.0f}, {40, 0.0f}, {40, 0.1f}});
    for (std::size_t i = 1; i < g.size(); ++i) ASSERT_LE(g[i], g[i - 1]) << i;
    EXPECT_NEAR(g.back(), std::pow(10.0, -1.5), 1e-5);
    // Triggers past the sub-block never fire; an empty block keeps the running state.
    DuckerRig late = new_ducker();
    g = gains(late.fx, 64, {{64, 1.0f}, {500, 1.0f}});
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](float x) { return x == 1.0f; }));
    EXPECT_FALSE(late.fx.active());
    // 33 samples make 16 frames and one sample left over.
    std::vector<float> odd(2 * 16 + 1, 1.0f);
    late.fx.process(std::span<float>(odd).first(0));
    late.fx.set_triggers(std::vector<DuckTrigger>{{0, 1.0f}});
    late.fx.process(odd);
    EXPECT_EQ(odd.back(), 1.0f) << "the odd last sample stays";
    EXPECT_LT(odd[30], 1.0f);
}

TEST(Ducker, TheCurveSpansTheWholeDuckAndTheMeterGivesSixtyFourPoints) {
    DuckerSettings s;
    // The two points are the start of the attack and a time past the release, and both have gain
    // 1.
    EXPECT_EQ(ducker_curve(s, 2), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(ducker_curve(s, 0).size(), 2u);
    const auto c = ducker_curve(s, 101);
    const double floor = std::pow(10.0, -13.5 / 20);
    const double total = 1.15 * (s.attack_s + s.hold_s + s.release_s);
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_NEAR(c[i], reference_gain(s, floor, static_cast<double>(i) * total / 100), 1e-5);
    DuckerRig d = new_ducker();
    const auto m = d.fx.meter();
    ASSERT_EQ(m.size(), 64u);
    EXPECT_EQ(m, ducker_curve(d.fx.settings(), 64));
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](float x) { return x >= 0 && x <= 1; }));
}

TEST(Ducker, ProcessAllocatesNothing) {
    DuckerRig d = new_ducker();
    std::vector<float> block(2 * kDuckBlock, 0.5f);
    // Out of order, so that the sort in `process` has work to do while allocations are counted.
    const std::vector<DuckTrigger> triggers = {{9, 0.7f}, {2, 1.0f}, {40, 0.2f}};
    d.fx.set_triggers(triggers);
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    for (int i = 0; i < 100; ++i) {
        d.fx.process(block);
        d.fx.set_triggers(triggers);
    }
    // Counting stops before the check, so nothing the test framework allocates is included.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
}

}  // namespace
}  // namespace zunt::daw::dsp
