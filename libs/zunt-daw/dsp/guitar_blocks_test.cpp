/*
 * Pins down the numbers the guitar rig's signal blocks must keep. Filter designs are judged by
 * computing their magnitude response straight from the coefficients, while the burst, delay,
 * follower and phase cases drive the blocks sample by sample. Each test builds its own blocks, so
 * no state passes between them and their order does not matter. Exact comparisons are kept for
 * results that must be true zeros; elsewhere a tolerance absorbs float rounding.
 */
#include "guitar_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>

namespace zunt::daw::dsp {
namespace {

// |H| of a biquad at `hz` for the rate `fs`.
double biquad_gain(const BiquadCoeffs& c, double hz, double fs) {
    // This is z^-1 on the unit circle, so the transfer function evaluated here is the steady
    // response to a sine at hz.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs);
    const std::complex<double> z2 = z1 * z1;
    // Widening before the arithmetic keeps the check's own rounding out of the result; the 1.0 in
    // the denominator below is the a0 already divided out.
    const auto d = [](float v) { return static_cast<double>(v); };
    return std::abs((d(c.b0) + d(c.b1) * z1 + d(c.b2) * z2) / (1.0 + d(c.a1) * z1 + d(c.a2) * z2));
}

TEST(RigBlocks, ClippersMeetTheirEnds) {
    struct Case {
        float got, want;
    };
    // For the asymmetric case, -10 * 0.8 = -8 is held to -3, T gives -1, and dividing by 0.8 gives
    // -1.25. The negative side therefore ends further out than the positive one, which stops at 1.
    for (const Case& c :
         {Case{rig_clip(3.0f), 1.0f}, Case{rig_clip(-3.0f), -1.0f}, Case{rig_clip(50.0f), 1.0f},
          Case{rig_clip(0.0f), 0.0f}, Case{rig_clip_asym(-10.0f, 0.8f), -1.25f},
          Case{rig_clip_asym(10.0f, 0.8f), 1.0f}, Case{rig_clip_asym(-1.0f, 1.0f), rig_clip(-1.0f)},
          Case{rig_clip_blend(0.5f, 1.0f), 0.5f}, Case{rig_clip_blend(0.5f, 0.0f), rig_clip(0.5f)}})
        EXPECT_FLOAT_EQ(c.got, c.want);
    // T rises over -3..3 (within rounding where it flattens at the ends) and the hard blend
    // never leaves ±1.
    float last = rig_clip(-3.0f);
    // The blend is fed 4x, about -12 to 12, so its hard limit is exercised well outside ±1.
    for (float x = -3.0f; x <= 3.0f; x += 0.01f) {
        EXPECT_GE(rig_clip(x), last - 1e-6f) << x;
        last = rig_clip(x);
        EXPECT_LE(std::fabs(rig_clip_blend(4.0f * x, 1.0f)), 1.0f) << x;
    }
}

TEST(RigBlocks, ABiquadAfterABurstReachesExactZeros) {
    struct Case {
        BiquadCoeffs c;
    };
    for (const Case& k :
         {Case{rig_low_pass(300.0f, 1.414f, 48000.0f)}, Case{rig_high_pass(20.0f, 1.4f, 48000.0f)},
          Case{rig_peaking(720.0f, 1.6f, 14.0f, 48000.0f)},
          Case{rig_low_shelf(110.0f, -12.0f, 48000.0f)}}) {
        Biquad b{k.c};
        // The fixed seed and wrapping 32-bit arithmetic repeat the same burst on every run.
        // Dropping 8 bits leaves 24, and dividing by 2^23 then subtracting 1 maps them to -1..1.
        std::uint32_t noise = 7;
        for (int i = 0; i < 512; ++i) {
            noise = noise * 1664525u + 1013904223u;
            b.run(static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
        }
        // One zero output proves little, since s2 may still hold a value that moves into s1 on the
        // next step. Four in a row show that both states are empty.
        int zeros = 0;
        for (int i = 0; i < 200000 && zeros < 4; ++i) {
            const float y = b.run(0.0f);
            // With zero input the output is s1 itself, so a subnormal here would mean a state had
            // escaped the flush.
            ASSERT_TRUE(y == 0.0f || std::fabs(y) >= FLT_MIN) << "subnormal at " << i;
            zeros = y == 0.0f ? zeros + 1 : 0;
        }
        EXPECT_EQ(zeros, 4);
        EXPECT_EQ(b.s1, 0.0f);
        EXPECT_EQ(b.s2, 0.0f);
    }
}

TEST(RigBlocks, DesignsPutTheirCornersWhereAsked) {
    const float fs = 48000.0f;
    // d is twice the Q, so 1.414 gives a Q of 0.707 and that same gain at the corner.
    EXPECT_NEAR(biquad_gain(rig_low_pass(1000.0f, 1.414f, fs), 1000, fs), 0.7071, 1e-3);
    EXPECT_NEAR(biquad_gain(rig_low_pass(1000.0f, 1.414f, fs), 10, fs), 1.0, 1e-4);
    EXPECT_NEAR(biquad_gain(rig_high_pass(1000.0f, 1.414f, fs), 20000, fs), 1.0, 1e-3);
    // Linear gain is 10^(dB/20): 6 dB is 10^0.3 at the peak's centre, and the ±12 dB shelves below
    // are probed far beyond their corners, where they approach 10^±0.6.
    EXPECT_NEAR(biquad_gain(rig_peaking(720.0f, 1.6f, 6.0f, fs), 720, fs), std::pow(10, 0.3), 1e-3);
    EXPECT_NEAR(biquad_gain(rig_high_shelf(2200.0f, 12.0f, fs), 20000, fs), std::pow(10, 0.6),
                0.05);
    EXPECT_NEAR(biquad_gain(rig_low_shelf(110.0f, -12.0f, fs), 10, fs), std::pow(10, -0.6), 0.01);
    // A frequency past 0.45 fs is held there; the high shelf's is also raised to 10 Hz.
    const BiquadCoeffs held = rig_low_pass(0.45f * fs, 1.414f, fs);
    EXPECT_FLOAT_EQ(rig_low_pass(30000.0f, 1.414f, fs).b0, held.b0);
    EXPECT_FLOAT_EQ(rig_high_shelf(1.0f, 6.0f, fs).a1, rig_high_shelf(10.0f, 6.0f, fs).a1);
}

TEST(RigBlocks, TheAntiAliasCascadeSitsAt42PercentOfTheRateDesignedForTwiceIt) {
    OversampledStage stage;
    stage.design(44100.0f);
    // 0.42 * 44100 = 18522, designed for 2 * 44100 = 88200.
    const BiquadCoeffs want = rig_low_pass(18522.0f, 1.0824f, 88200.0f);
    EXPECT_FLOAT_EQ(stage.aa[0].c.b0, want.b0);
    EXPECT_FLOAT_EQ(stage.aa[0].c.a1, want.a1);
    // Fourth-order Butterworth: -3 dB at the corner, flat below.
    const double corner =
        biquad_gain(stage.aa[0].c, 18522, 88200) * biquad_gain(stage.aa[1].c, 18522, 88200);
    EXPECT_NEAR(20 * std::log10(corner), -3.01, 0.05);
    EXPECT_NEAR(biquad_gain(stage.aa[0].c, 1000, 88200) * biquad_gain(stage.aa[1].c, 1000, 88200),
                1.0, 1e-4);
    // The midpoint's output is dropped but its filter state stays: a step settles at the input.
    float y = 0;
    // Only the first midpoint differs, at 0.25; from then on both passes feed 0.5, and the
    // cascade's unity gain at 0 Hz brings the output there.
    for (int i = 0; i < 200; ++i) y = stage.run(0.5f, [](float v) { return v; });
    EXPECT_NEAR(y, 0.5f, 1e-5);
}

TEST(RigBlocks, FractionalReadsInterpolateWithinTheLine) {
    // Twenty writes into 16 slots wrap once and leave 5 to 20. Delays are held to 1..14, so 0.4
    // reads 19 and 40 reads 6, while 2.5 lands halfway between 18 and 17.
    RigDelayLine line(16);
    for (int i = 1; i <= 20; ++i) line.write(static_cast<float>(i));  // most recent: 20
    struct Case {
        float d, want;
    };
    for (const Case& c : {Case{0.4f, 19.0f}, Case{1.0f, 19.0f}, Case{2.5f, 17.5f},
                          Case{14.0f, 6.0f}, Case{40.0f, 6.0f}})
        EXPECT_FLOAT_EQ(line.read(c.d), c.want) << c.d;
}

TEST(RigBlocks, SmoothersFollowersAndPhases) {
    // A time of zero is held to one sample, giving 1 - 1/e instead of a division by zero. Below,
    // 10 ms at 1000 Hz is ten samples.
    EXPECT_FLOAT_EQ(rig_smooth_ms(0.0f, 48000.0f), 1.0f - std::exp(-1.0f));
    EXPECT_FLOAT_EQ(rig_smooth_ms(10.0f, 1000.0f), 1.0f - std::exp(-0.1f));
    EXPECT_FLOAT_EQ(rig_follow(0.0f, -1.0f, 0.5f, 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(rig_follow(1.0f, 0.0f, 0.5f, 0.1f), 0.9f);
    // Halving 1e-18 gives 5e-19, under the flush threshold, so the follower returns an exact zero.
    EXPECT_EQ(rig_follow(1e-18f, 0.0f, 0.5f, 0.5f), 0.0f);
    RigPhase phase;
    // The step is 0.25, exact in binary, so four advances reach 1 and wrap to 0 without drift.
    phase.set_rate(12000.0f, 48000.0f);
    for (int i = 0; i < 4; ++i) phase.advance();
    EXPECT_FLOAT_EQ(phase.phase, 0.0f);
}

TEST(RigBlocks, TheOscillatorSineMatchesTheLibrarysWithinAFloat) {
    // Every phase an oscillator reads, offsets past one turn included.
    double worst = 0;
    // Covers -1 to 3 turns in steps of 1/20000, so the folding is tried on negative phases as well
    // as on whole turns past the first.
    for (int i = -20000; i <= 60000; ++i) {
        const float turns = static_cast<float>(i) / 20000.0f;
        const double want = std::sin(2.0 * std::numbers::pi * static_cast<double>(turns));
        worst = std::max(worst, std::fabs(rig_sin_turns(turns) - want));
    }
    EXPECT_LT(worst, 3e-7);
    EXPECT_EQ(rig_sin_turns(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(rig_sin_turns(0.25f), 1.0f);
    // 0.75 is first reduced to -0.25, the edge of the polynomial's range, where its error is
    // greatest.
    EXPECT_FLOAT_EQ(rig_sin_turns(0.75f), -1.0f);
}

}  // namespace
}  // namespace zunt::daw::dsp
