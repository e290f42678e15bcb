// The volume envelope of an exported instrument: its release curve at the ticks of the module's
// tempo, within each format's points, over the fade-out where that runs alongside.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tracker_write.hpp"

namespace zunt::daw::tracker_write {
namespace {

// A release falling `db` decibels over `seconds`, in steps of kExportReleaseStep, down to -100 dB.
std::vector<float> falling(double db, double seconds) {
    std::vector<float> curve;
    for (double t = kExportReleaseStep;; t += kExportReleaseStep) {
        const double level = std::pow(10.0, -db * t / seconds / 20.0);
        if (level < 0.00001) break;
        curve.push_back(static_cast<float>(level));
    }
    return curve;
}

// The envelope's level (0..1) at tick `n`, straight between its points.
double envelope_at(const std::vector<EnvelopePoint>& e, double n) {
    for (std::size_t i = 1; i < e.size(); ++i)
        if (n <= e[i].tick) {
            const double a = e[i - 1].level, b = e[i].level;
            return (a + (b - a) * (n - e[i - 1].tick) / (e[i].tick - e[i - 1].tick)) / 64.0;
        }
    return e.back().level / 64.0;
}

// Every envelope: at most its points, held at 64 on point 1, ticks rising, levels never rising,
// silent at the end and no later than the fade-out.
void expect_well_formed(const std::vector<EnvelopePoint>& e, std::size_t max_points,
                        EnvelopeFade fade) {
    ASSERT_GE(e.size(), 2u);
    EXPECT_LE(e.size(), max_points);
    EXPECT_EQ(e[0], (EnvelopePoint{0, 64}));
    EXPECT_EQ(e[1], (EnvelopePoint{1, 64}));
    for (std::size_t i = 2; i < e.size(); ++i) {
        EXPECT_GT(e[i].tick, e[i - 1].tick) << i;
        EXPECT_LE(e[i].level, e[i - 1].level) << i;
    }
    if (e.size() == 2) return;
    EXPECT_EQ(e.back().level, 0);
    if (fade.per_tick > 0) {
        EXPECT_LE(e.back().tick, 1.0 / fade.per_tick);
    }
}

// A decibel-linear release played through each format: tick by tick, the envelope (times the
// fade-out in an XM) stays within a decibel or so of the curve down to the envelope's floor
// (level 1 of 64, 36 dB down; an integer level is within half a step), then falls silent.
TEST(TrackerEnvelope, FollowsADecibelLinearReleaseDownToItsFloor) {
    struct Case {
        double db, seconds;  // the curve
        float release;       // the fade-out's seconds
        std::uint8_t tempo;
        std::size_t points;
        bool xm;
    };
    const Case cases[] = {
        {100, 0.6, 0.6f, 120, 12, true}, {100, 0.6, 0.6f, 120, 25, false},
        {100, 2.0, 1.5f, 125, 12, true}, {100, 2.0, 1.5f, 125, 25, false},
        {60, 1.0, 4.0f, 255, 12, true},  {60, 1.0, 4.0f, 255, 25, false},
        {100, 0.15, 0.2f, 90, 12, true}, {100, 0.15, 0.2f, 90, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} dB over {} s, fade {} s at {} BPM, {}", c.db, c.seconds,
                                 c.release, c.tempo, c.xm ? "xm" : "it"));
        // Each format's fade-out of the release (its players' arithmetic, at full precision).
        const EnvelopeFade fade{2.5 / (c.release * c.tempo), c.xm};
        const auto curve = falling(c.db, c.seconds);
        const auto e = release_envelope(curve, c.tempo, c.points, fade);
        expect_well_formed(e, c.points, fade);
        ASSERT_GT(e.size(), 3u);
        const double tick = 2.5 / c.tempo;
        bool floor_passed = false;
        for (double n = 2; n < e.back().tick + 4; ++n) {
            const double want = std::pow(10.0, -c.db * n * tick / c.seconds / 20.0);
            const double faded = c.xm ? std::max(1.0 - n * fade.per_tick, 0.0) : 1.0;
            const double got = envelope_at(e, n) * faded;
            if (want * 64 >= 1.5) {
                EXPECT_NEAR(got, want, 0.5 / 64 + 0.12 * want) << "tick " << n;
            } else if (floor_passed || want * 64 < 0.5) {
                EXPECT_LE(got, std::max(want, 1.5 / 64)) << "tick " << n;
            }
            floor_passed = floor_passed || want * 64 < 1.0;
        }
    }
}

// Without a curve, or when the fade-out ends a note within two ticks, the envelope is the held
// pair alone: the fade-out ends the note as before.
TEST(TrackerEnvelope, NoCurveOrAShorterFadeKeepsTheHeldPair) {
    const std::vector<EnvelopePoint> held{{0, 64}, {1, 64}};
    const auto curve = falling(100, 0.5);
    EXPECT_EQ(release_envelope({}, 120, 12, {0.05, true}), held);
    EXPECT_EQ(release_envelope(curve, 0, 12, {0.05, true}), held);
    EXPECT_EQ(release_envelope(curve, 120, 25, {1.0, false}), held);
    EXPECT_EQ(release_envelope(curve, 120, 25, {0.6, false}), held);
    EXPECT_EQ(release_envelope(curve, 120, 4, {0.05, true}), held);
    // Two ticks of fade-out: silent on the second.
    EXPECT_EQ(release_envelope(curve, 120, 25, {0.5, false}),
              (std::vector<EnvelopePoint>{{0, 64}, {1, 64}, {2, 0}}));
}

// A release the XM fade-out plays already (linear, as long as the fade) leaves the envelope at
// 64 to the fade's last tick; an IT, whose fade-out waits for the envelope's end, draws it.
TEST(TrackerEnvelope, TheFadeOutAlongsideIsNotPlayedTwice) {
    std::vector<float> linear;
    for (int k = 1; k < 50; ++k) linear.push_back(1.0f - static_cast<float>(k) / 50.0f);
    const EnvelopeFade xm{2.5 / (0.5 * 120), true}, it{2.5 / (0.5 * 120), false};
    EXPECT_EQ(release_envelope(linear, 120, 12, xm),
              (std::vector<EnvelopePoint>{{0, 64}, {1, 64}, {23, 64}, {24, 0}}));
    const auto e = release_envelope(linear, 120, 25, it);
    expect_well_formed(e, 25, it);
    ASSERT_GT(e.size(), 3u);
    for (double n = e[2].tick; n < 24; ++n) EXPECT_NEAR(envelope_at(e, n), 1 - n / 24, 0.02) << n;
}

// A release steeper than the ticks: a point on each tick while it falls, then silence; one that
// falls below half a step within the first tick is silent there.
TEST(TrackerEnvelope, AReleaseWithinFewTicksTakesEveryTick) {
    const EnvelopeFade fade{2.5 / (0.2 * 120), false};
    // 60 dB over 0.1 s: 25 dB down at tick 2 (level 3.6), 37.5 dB at tick 3 (0.85).
    EXPECT_EQ(release_envelope(falling(60, 0.1), 120, 25, fade),
              (std::vector<EnvelopePoint>{{0, 64}, {1, 64}, {2, 4}, {3, 1}, {4, 0}}));
    EXPECT_EQ(release_envelope(falling(100, 0.05), 120, 25, fade),
              (std::vector<EnvelopePoint>{{0, 64}, {1, 64}, {2, 0}}));
}

}  // namespace
}  // namespace zunt::daw::tracker_write
