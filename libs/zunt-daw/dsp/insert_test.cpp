/*
 * Drives the insert processor one frame at a time and in blocks, checking its output against
 * closed formulas, hand-worked values or a second processor. Tests write `params` directly: the
 * next processed frame sees that they differ and works out the coefficients again, so no call is
 * needed after a change, and `prepare` matters only where allocation is counted. Filter, hold,
 * echo and reverb state lives in the `ZoneInsert`, so a test builds a new one wherever an earlier
 * signal could colour the result. Tolerances are used where rounding is expected; exact or bitwise
 * comparison is used where the result must not differ at all.
 */
#include "insert.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/testing/every_insert_stage.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kCd = 44100.0f;

// Interleaved stereo, so the result holds 2 * frames samples. The fixed seed gives the same
// samples on each run with a given standard library.
std::vector<float> noise(std::size_t frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(2 * frames);
    for (float& x : v) x = u(gen);
    return v;
}

// The output RMS over the input RMS of a steady sine through one channel, after it settles.
float sine_gain(ZoneInsert& s, float hz) {
    double in = 0, out = 0;
    for (int i = 0; i < 44100; ++i) {
        const float x =
            std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / kCd);
        const auto [l, r] = insert_process(s, x, x);
        // The first half second is left out so that the filter's start-up transient doesn't enter
        // the ratio; both sums cover the same frames.
        if (i >= 22050) {
            in += x * x;
            out += l * l;
        }
        // Each channel has its own two integrator states but gets the same input, so the outputs
        // must agree exactly.
        EXPECT_EQ(l, r);
    }
    return static_cast<float>(std::sqrt(out / in));
}

TEST(ZoneInsert, TheDefaultsPassEveryFrameUntouched) {
    ZoneInsert s(kCd);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -0.0f,
                         std::numeric_limits<float>::denorm_min(), 1e30f};
    std::vector<float> frames = noise(256, 1);
    frames.insert(frames.end(), std::begin(odd), std::end(odd));
    // Makes the sample count even: 512 noise samples, five odd values and this one are 518.
    // Without it the loop would stop before 1e30, which would have no right-hand partner.
    frames.push_back(0.5f);
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        const auto [l, r] = insert_process(s, frames[i], frames[i + 1]);
        // Compared as bytes because a NaN is unequal to itself and -0 equals +0, so a plain
        // comparison would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::memcmp(&l, &frames[i], 4), 0);
        EXPECT_EQ(std::memcmp(&r, &frames[i + 1], 4), 0);
    }
    // The lines are made only when echo or verb is above 0, and the untouched filter state shows
    // that the stages were not run.
    EXPECT_TRUE(s.echo_lines[0].empty());
    EXPECT_TRUE(s.combs[0].buffer.empty());
    EXPECT_EQ(s.filter, (std::array<float, 4>{}));
    // Within 0.01 of the centre, punch and widen stay off.
    s.params.punch = 0.509f;
    s.params.widen = 0.491f;
    EXPECT_EQ(insert_process(s, 0.25f, -0.75f), std::make_pair(0.25f, -0.75f));
}

TEST(ZoneInsert, FilterModes) {
    const struct {
        float filter, cutoff, reso, hz, gain, tolerance;
    } cases[] = {
        {0.3f, 1.0f, 0.0f, 1000.0f, 1.0f, 0.002f},   // a low-pass at 18 kHz: near-transparent
        {0.3f, 0.5f, 0.25f, 8000.0f, 0.01f, 0.01f},  // low-pass at 735 Hz, far above it
        {0.6f, 0.5f, 0.25f, 100.0f, 0.02f, 0.02f},   // high-pass at 735 Hz, far below it
        {0.6f, 0.5f, 0.25f, 12000.0f, 1.0f, 0.01f},  // and far above it
        {0.9f, 0.5f, 0.0f, 734.85f, 1.0f, 0.01f},    // band-pass: unity at its centre
        {0.9f, 0.5f, 1.0f, 734.85f, 1.0f, 0.01f},   {0.9f, 0.5f, 0.0f, 100.0f, 0.28f, 0.03f},
    };
    // The filter setting picks the mode: 0.3 low-pass, 0.6 high-pass, 0.9 band-pass. The band-pass
    // runs at both ends of the resonance range and must keep a gain of 1 at its centre in both;
    // the 100 Hz case then checks how far it falls away below.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.filter << " " << c.cutoff << " " << c.hz);
        ZoneInsert s(kCd);
        s.params.filter = c.filter;
        s.params.cutoff = c.cutoff;
        s.params.reso = c.reso;
        EXPECT_NEAR(sine_gain(s, c.hz), c.gain, c.tolerance);
    }
}

TEST(ZoneInsert, DriveFollowsTheTanhCurve) {
    for (float drive : {0.01f, 0.3f, 1.0f}) {
        ZoneInsert s(kCd);
        s.params.drive = drive;
        for (float x : {0.0f, 1e-4f, 0.004f, 0.03f, 0.034f, 0.1f, 0.4f, 0.9f, 2.0f, 30.0f}) {
            for (float in : {x, -x}) {
                // At drive 1 the gain is 10 before the tanh and 1.4 / 2.5 = 0.56 after it, so an
                // input of 0.1 gives tanh(1) * 0.56, about 0.4265.
                const double expected = std::tanh(static_cast<double>(in) * (9.0 * drive + 1.0)) *
                                        1.4 / (1.5 * drive + 1.0);
                // The right channel gets the negated input, so the exact check below holds only if
                // the curve is perfectly odd.
                const auto [l, r] = insert_process(s, in, -in);
                EXPECT_NEAR(l, expected, 2e-7 + 1e-6 * std::abs(expected)) << drive << " " << in;
                EXPECT_EQ(r, -l);
            }
        }
    }
}

TEST(ZoneInsert, RateOneLetsEverySixteenthFrameThrough) {
    ZoneInsert s(kCd);
    s.params.rate = 1.0f;
    for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i);
        // The first frame let through is number 15; until then the initial zero is held, and the
        // formula alone would give -1. Integer division then steps by 16: frames 15 to 30 give 15,
        // frame 31 gives 31.
        const float held = i < 15 ? 0.0f : static_cast<float>((i + 1) / 16 * 16 - 1);
        EXPECT_EQ(insert_process(s, x, -x), std::make_pair(held, -held)) << i;
    }
}

TEST(ZoneInsert, CrushOneQuantisesToQuarters) {
    ZoneInsert s(kCd);
    s.params.crush = 1.0f;
    // A step is 0.25, so 0.3 is 1.2 steps and becomes 0.25. Halves go away from zero: 0.125 is
    // half a step and becomes 0.25, where rounding halves to even would give 0. The 2.05 case
    // shows that values above 1 are quantised, not clipped.
    const std::pair<float, float> cases[] = {{0.1f, 0.0f},  {0.125f, 0.25f}, {-0.125f, -0.25f},
                                             {0.3f, 0.25f}, {0.9f, 1.0f},    {-0.6f, -0.5f},
                                             {2.05f, 2.0f}};
    for (auto [in, out] : cases)
        EXPECT_EQ(insert_process(s, in, in), std::make_pair(out, out)) << in;
}

TEST(ZoneInsert, EchoDelaysAndPingPongs) {
    const struct {
        float time, fb;
        std::size_t delay;
        std::vector<std::pair<float, float>> repeats;  // at 1, 2, 3 delays
    } cases[] = {
        {0.0f, 0.0f, 441, {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}},
        {0.0f, 0.9f, 441, {{1.0f, 0.0f}, {0.0f, 0.9f}, {0.81f, 0.0f}}},
        {1.0f, 0.0f, 26459, {{1.0f, 0.0f}}},  // 0.01 + 0.59 falls just under 0.6 in f32
        {7.0f, 0.0f, 27349, {{1.0f, 0.0f}}},  // held at the line's length less one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ZoneInsert s(kCd);
        s.params.echo = 1.0f;
        s.params.time = c.time;
        s.params.fb = c.fb;
        std::vector<std::pair<float, float>> out;
        // A single impulse on the left only. The range includes frame 3 * delay, where the third
        // repeat is read.
        for (std::size_t i = 0; i <= 3 * c.delay; ++i)
            out.push_back(insert_process(s, i == 0 ? 1.0f : 0.0f, 0.0f));
        EXPECT_EQ(out[0], std::make_pair(1.0f, 0.0f));
        // Feedback crosses channels: at 0.9 the first repeat is on the left at full level, the
        // second on the right at 0.9, the third on the left again at 0.9 * 0.9 = 0.81.
        for (std::size_t k = 0; k < c.repeats.size(); ++k) {
            EXPECT_NEAR(out[(k + 1) * c.delay].first, c.repeats[k].first, 1e-6f);
            EXPECT_NEAR(out[(k + 1) * c.delay].second, c.repeats[k].second, 1e-6f);
        }
        // Silence on both sides of the first repeat pins the delay to the exact frame.
        EXPECT_EQ(out[c.delay - 1], std::make_pair(0.0f, 0.0f));
        EXPECT_EQ(out[c.delay + 1], std::make_pair(0.0f, 0.0f));
    }
}

TEST(ZoneInsert, WidenZeroIsMono) {
    ZoneInsert s(kCd);
    s.params.widen = 0.0f;
    // The middle of (1, 0.5) is 0.75 and the side 0.25. The side is scaled by twice the setting: 0
    // leaves 0.75 in both channels, and 1 doubles it to 0.5, giving 1.25 and 0.25.
    EXPECT_EQ(insert_process(s, 1.0f, 0.5f), std::make_pair(0.75f, 0.75f));
    s.params.widen = 1.0f;
    EXPECT_EQ(insert_process(s, 1.0f, 0.5f), std::make_pair(1.25f, 0.25f));
}

TEST(ZoneInsert, ANotANumberClearsTheStateAndTheNextFrameIsFresh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Turns on each stage except the rate reduction, which `rate` = 0 leaves off.
    const auto every_stage = [](ZoneInsert& s) {
        s.params = {.filter = 0.4f,
                    .cutoff = 0.6f,
                    .reso = 0.5f,
                    .drive = 0.3f,
                    .crush = 0.2f,
                    .rate = 0.0f,
                    .punch = 0.8f,
                    .squash = 0.5f,
                    .echo = 0.7f,
                    .time = 0.1f,
                    .fb = 0.6f,
                    .verb = 0.6f,
                    .size = 0.7f,
                    .widen = 0.8f};
    };
    ZoneInsert used(kCd);
    every_stage(used);
    const std::vector<float> before = noise(3000, 2);
    for (std::size_t i = 0; i < before.size(); i += 2)
        insert_process(used, before[i], before[i + 1]);
    // Only the left sample is NaN, yet both channels must be silenced. Left in the recursive
    // states, it would spoil later frames too.
    EXPECT_EQ(insert_process(used, nan, 0.5f), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(used.filter, (std::array<float, 4>{}));
    for (const auto& line : used.echo_lines)
        for (float x : line) ASSERT_EQ(x, 0.0f);

    // From here on it sounds as a fresh processor does, bit for bit.
    ZoneInsert fresh(kCd);
    every_stage(fresh);
    // Long enough to outlast the echo delay of roughly 3040 frames, so anything left in the lines
    // would be heard and break the match.
    const std::vector<float> after = noise(5000, 3);
    for (std::size_t i = 0; i < after.size(); i += 2)
        ASSERT_EQ(insert_process(used, after[i], after[i + 1]),
                  insert_process(fresh, after[i], after[i + 1]))
            << i / 2;
}

// Blocks of any length give the numbers frames one at a time give, bit for bit: across settings
// that change on the way, delays shorter than a block, short lines at a low rate, and frames that
// are not finite or overflow.
TEST(ZoneInsert, BlocksSoundAsFramesOneAtATime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const InsertParams every = zunt::daw::testing::kEveryInsertStage;
    // Each variant starts from a copy of `every`, so a case states only what differs from it.
    const auto with = [&](auto change) {
        InsertParams p = every;
        change(p);
        return p;
    };
    // Values at every `step`-th sample from `from` to before `to`.
    const auto every_so_often = [](std::size_t from, std::size_t to, std::size_t step, float x) {
        std::vector<std::pair<std::size_t, float>> odd;
        for (std::size_t i = from; i < to; i += step) odd.emplace_back(i, x);
        return odd;
    };
    // Negative times take the echo below the 64 frames worked at once: -0.0155 gives 0.01 - 0.59 *
    // 0.0155, about 0.00086 s or 37 frames at 44.1 kHz. A repeat then falls inside the stretch
    // being worked out.
    const struct {
        const char* name;
        float rate;
        InsertParams first, second;                      // the second from half-way on
        std::vector<std::pair<std::size_t, float>> odd;  // frames set to odd values
    } cases[] = {
        {"every stage", 48000.0f, every, every, {}},
        {"filter modes and stages turning on",
         44100.0f,
         with([](InsertParams& p) { p = {.filter = 0.3f, .punch = 0.2f}; }),
         with([](InsertParams& p) { p.filter = 0.6f; }),
         {}},
        {"an echo shorter than a block",
         44100.0f,
         with([](InsertParams& p) { p.time = -0.0155f; }),
         with([](InsertParams& p) { p.time = -1.0f; }),
         {}},
        {"a low rate's short lines",
         100.0f,
         every,
         with([](InsertParams& p) { p.rate = 1.0f; }),
         {}},
        {"frames not finite",
         48000.0f,
         every,
         every,
         {{100, nan}, {101, 0.5f}, {700, inf}, {701, nan}, {1500, 1e30f}, {2000, 3e38f}}},
        {"runs of frames not finite", 48000.0f, every, every, every_so_often(3001, 3302, 1, inf)},
        {"frames not finite here and there", 48000.0f, every, every,
         every_so_often(8000, 9000, 14, nan)},
        {"a reset while holding",
         48000.0f,
         with([](InsertParams& p) { p.rate = 1.0f; }),
         with([](InsertParams& p) { p.drive = 0.0f; }),
         {{64, nan}, {65, nan}, {300, -inf}}},
        {"denormal frames",
         48000.0f,
         every,
         every,
         {{10, std::numeric_limits<float>::denorm_min()}, {11, -1e-40f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frames = 6000;
        std::vector<float> in = noise(frames, 4);
        // `at` counts interleaved samples, not frames: 100 and 101 are the left and right of frame
        // 50, and a step of 14 from 8000 hits the left of every seventh frame.
        for (auto [at, x] : c.odd) in[at] = x;
        ZoneInsert one(c.rate), blocks(c.rate);
        // Adding -0 keeps even a -0 result intact, while starting from +0 would turn it into +0
        // and fail the bitwise check.
        std::vector<float> expected(2 * frames), got(2 * frames, -0.0f);  // -0 adds nothing
        std::mt19937 gen(7);
        for (std::size_t at = 0; at < frames;) {
            const std::size_t most = gen() % 2 ? 8 : 150;  // short blocks end on odd frames
            // Half the blocks have up to 8 frames and half up to 150, so some exceed the 64-frame
            // stretch and must be split. The minimum cuts the last block to what remains.
            const std::size_t n = std::min<std::size_t>(frames - at, 1 + gen() % most);
            // Chosen once per block, so a block that starts before frame 3000 keeps the first
            // settings to its end, for both processors.
            const InsertParams& p = at < frames / 2 ? c.first : c.second;
            one.params = blocks.params = p;
            for (std::size_t f = at; f < at + n; ++f)
                std::tie(expected[2 * f], expected[2 * f + 1]) =
                    insert_process(one, in[2 * f], in[2 * f + 1]);
            // Blocks never overlap, so each output sample is added to exactly once.
            insert_process_add(blocks, std::span<const float>(in).subspan(2 * at, 2 * n),
                               std::span<float>(got).subspan(2 * at, 2 * n));
            at += n;
        }
        // The first mismatch ends the whole test; state carries over, so later differences would
        // mostly be consequences of it.
        for (std::size_t i = 0; i < 2 * frames; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]),
                      std::bit_cast<std::uint32_t>(expected[i]))
                << "frame " << i / 2 << ": " << got[i] << " against " << expected[i];
    }
}

TEST(ZoneInsert, PreparedBuffersLeaveNothingToAllocate) {
    ZoneInsert s(48000.0f);
    s.params.echo = 0.5f;
    s.params.verb = 0.5f;
    // Must follow the settings, since it makes only the buffers they need; with the defaults there
    // would be none.
    s.prepare();
    // 0.62 * 48000 = 29760, plus 8.
    ASSERT_EQ(s.echo_lines[1].size(), 29768u);  // 0.62 s and 8
    ASSERT_EQ(s.combs[0].buffer.size(), 1214u);
    ASSERT_EQ(s.combs[7].buffer.size(), 1475u + 23u);
    ASSERT_EQ(s.allpasses[3].buffer.size(), 480u + 23u);
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    for (int i = 0; i < 1000; ++i) insert_process(s, 0.1f, -0.1f);
    // Switched off before the check so that nothing the assertion allocates is counted.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
}

}  // namespace
}  // namespace zunt::daw::dsp
