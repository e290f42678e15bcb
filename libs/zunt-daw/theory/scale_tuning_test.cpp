#include "theory/scale_tuning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "theory/key_profiles.hpp"

namespace zunt::daw {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::vector<double> frames_of(std::initializer_list<std::pair<double, int>> runs) {
    std::vector<double> out;
    for (auto [pitch, count] : runs) out.insert(out.end(), static_cast<std::size_t>(count), pitch);
    return out;
}

struct Span {
    std::size_t first, end;
    double pitch;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spans_of(std::span<const double> frames) {
    std::vector<Span> out;
    for (const MelodySegment& s : melody_segments(frames)) out.push_back({s.first, s.end, s.pitch});
    return out;
}

TEST(MelodySegments, NotesOutliersGapsAndShortRuns) {
    struct Case {
        const char* what;
        std::vector<double> frames;
        std::vector<Span> want;
    };
    const Case cases[] = {
        {"one held note", frames_of({{kNone, 3}, {60.2, 10}, {kNone, 5}}), {{3, 13, 60.2}}},
        {"five values are too few", frames_of({{60, 5}}), {}},
        {"six are enough", frames_of({{60, 6}}), {{0, 6, 60}}},
        // One frame off among it and the next two: an outlier, skipped; the note goes on.
        {"lone outlier", frames_of({{60, 6}, {63, 1}, {60, 6}}), {{0, 13, 60}}},
        // Two off frames among three: a new note begins at the first (where the old one's
        // outlier, 60, is skipped in turn).
        {"two off in three",
         frames_of({{60, 6}, {63, 1}, {60, 1}, {63, 6}}),
         {{0, 6, 60}, {6, 14, 63}}},
        // Off frames three apart are each alone in their window.
        {"off frames spread",
         frames_of({{60, 6}, {63, 1}, {60, 2}, {63, 1}, {60, 6}}),
         {{0, 16, 60}}},
        // A gap of 3 unpitched frames is bridged; 4 end the note.
        {"gap of three", frames_of({{60, 6}, {kNone, 3}, {60, 6}}), {{0, 15, 60}}},
        {"gap of four", frames_of({{60, 6}, {kNone, 4}, {61, 6}}), {{0, 6, 60}, {10, 16, 61}}},
        // The upper median: of 60 60 60 60.5 60.5 60.5 it is 60.5.
        {"upper median", frames_of({{60, 3}, {60.5, 3}}), {{0, 6, 60.5}}},
        {"nothing pitched", frames_of({{kNone, 20}}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(spans_of(c.frames), c.want) << c.what;
}

TEST(MelodySegments, TheReferenceIsTheMedianOfTheLastEightValues) {
    // After eight frames at 60.7 the reference is 60.7, so 61.4 joins the note; the median of the
    // whole note (60) would make it an outlier, and the note would end a frame earlier.
    const std::vector<double> frames = frames_of({{60, 10}, {60.7, 8}, {61.4, 1}});
    const auto got = melody_segments(frames);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].end, frames.size());
}

TEST(ScaleTargets, NearestPitchHysteresisAndTheFourCentFloor) {
    const ScaleFlags c_major = key_scale_mask(false, 0);
    // Between E and F (64.5): both in C major, at equal distance: the lower, E.
    EXPECT_EQ(nearest_scale_pitch(64.5, c_major), 64);
    EXPECT_EQ(nearest_scale_pitch(66.4, c_major), 67);
    EXPECT_EQ(nearest_scale_pitch(65.9, c_major), 65);  // F# lies outside: F is 0.9, G 1.1 away

    struct Case {
        const char* what;
        std::vector<double> pitches;
        double strength;
        std::vector<int> targets;
        std::vector<double> corrections;
    };
    const Case cases[] = {
        // 66.6 lies 0.4 from G and 2.6 from the previous target E: E is not kept.
        {"far from the last", {64.1, 66.6}, 1, {64, 67}, {-10, 40}},
        // 65.55 goes to F (0.55 away). 66.05 is 0.95 from G and 1.05 from F: F lies within 0.18
        // of G's distance, so the note stays on F; 66.2 (0.8 and 1.2) goes to G.
        {"the previous target holds", {65.55, 66.05}, 1, {65, 65}, {-55, -105}},
        {"past the hysteresis", {65.55, 66.2}, 1, {65, 67}, {-55, 80}},
        // Half strength: 3.9 cents of correction are dropped, 4.1 kept.
        {"strength and floor", {60.078, 62.082, 64.2}, 0.5, {60, 62, 64}, {0, -4.1, -10}},
        {"strength zero", {60.4}, 0, {60}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<MelodySegment> segments;
        for (double p : c.pitches) segments.push_back({0, 6, p, 0, 0});
        const TuningPlanFigures figures = plan_scale_targets(segments, c_major, c.strength);
        double before = 0, after = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].target, c.targets[i]) << c.what << " " << i;
            EXPECT_NEAR(segments[i].correction, c.corrections[i], 1e-9) << c.what << " " << i;
            const double offset = (segments[i].target - c.pitches[i]) * 100;
            before += std::fabs(offset);
            after += std::fabs(offset - segments[i].correction);
        }
        EXPECT_NEAR(figures.before, before / static_cast<double>(segments.size()), 1e-9) << c.what;
        EXPECT_NEAR(figures.after, after / static_cast<double>(segments.size()), 1e-9) << c.what;
    }
}

TEST(ScaleTargets, AClipPitchedUpReadsTheScaleLower) {
    // C major heard through a clip pitched +2: the take must sound in Bb major.
    const ScaleFlags sounding = sounding_scale(key_scale_mask(false, 0), 2.0f);
    EXPECT_EQ(sounding, key_scale_mask(false, 10));
    EXPECT_EQ(sounding_scale(key_scale_mask(false, 0), -2.5f), key_scale_mask(false, 3));
    EXPECT_EQ(sounding_scale(key_scale_mask(true, 9), 0.4f), key_scale_mask(true, 9));
    // 64.5 rounds to 65; of Bb major's D, Eb, F and G the nearest is F.
    EXPECT_EQ(nearest_scale_pitch(64.5, sounding), 65);
}

TEST(CorrectionCurve, TransitionsOnlyAcrossShortGaps) {
    const double period = 1.0 / 64;  // exact, so the frame counts below are too
    // Two notes 3 frames (0.047 s) apart, corrections 0 and 100 cents, retune 10 frames: half 5,
    // centred on frame (20 + 23) / 2 = 21, so frames 16 to 25.
    std::vector<MelodySegment> near = {{0, 20, 60, 60, 0}, {23, 50, 61, 61, 100}};
    const auto linear = correction_curve(near, 60, period, 10 * period, 1.0 / 3, 2.0 / 3);
    ASSERT_EQ(linear.size(), 62u);
    // P1 = 1/3 and P2 = 2/3 make the cubic the straight line t.
    for (std::size_t f = 16; f < 26; ++f)
        EXPECT_NEAR(linear[f], 10.0 * static_cast<double>(f - 16), 1e-9) << f;
    EXPECT_EQ(linear[15], 0);
    EXPECT_EQ(linear[26], 100);
    EXPECT_EQ(linear[50], 100);  // the end frame takes the note's correction too
    EXPECT_EQ(linear[51], 0);

    // Control points 1 and 1.2 overshoot: at t = 0.8 the cubic is 1.0688, clamped to 1.05.
    const auto overshoot = correction_curve(near, 60, period, 10 * period, 1, 1.2);
    EXPECT_NEAR(overshoot[24], 105, 1e-9);
    EXPECT_NEAR(overshoot[18], 100 * (3 * 0.64 * 0.2 + 3 * 0.8 * 0.04 * 1.2 + 0.008), 1e-9);

    // 4 frames (0.0625 s) apart: no transition; each note keeps its own correction.
    std::vector<MelodySegment> apart = {{0, 20, 60, 60, 0}, {24, 50, 61, 61, 100}};
    const auto kept = correction_curve(apart, 60, period, 10 * period, 0.5, 0.5);
    EXPECT_EQ(kept[20], 0);
    EXPECT_EQ(kept[23], 0);
    EXPECT_EQ(kept[24], 100);

    // Equal corrections need no transition.
    std::vector<MelodySegment> same = {{0, 20, 60, 60, 30}, {22, 50, 61, 61, 30}};
    const auto flat = correction_curve(same, 60, period, 10 * period, 0, 0);
    EXPECT_EQ(flat[21], 0);
    EXPECT_EQ(flat[20], 30);
}

TEST(ScaleTuning, DeviationAndStems) {
    const ScaleFlags c_major = key_scale_mask(false, 0);
    EXPECT_NEAR(scale_deviation(frames_of({{68.6, 2}, {kNone, 3}, {60.1, 2}}), c_major, 7), 25,
                1e-9);
    EXPECT_EQ(scale_deviation(frames_of({{kNone, 3}}), c_major, 7), 7);
    EXPECT_EQ(key_tuned_stem("vox (tuned) (in key) (in key)"), "vox");
    EXPECT_EQ(key_tuned_stem("vox (in key) (tuned)"), "vox (in key)");
    EXPECT_EQ(key_tuned_stem("take"), "take");
}

}  // namespace
}  // namespace zunt::daw
