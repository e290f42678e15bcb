/*
 * Checks how an articulation run turns one parameter, the model's optional answer and the track's
 * notes into automation points. The helpers build small projects, parameters, answers and runs
 * with a fixed seed, so two renderings from equal inputs can be compared point by point. The tests
 * go from the inputs (section range, note onsets, cycle snapping, value ranges) to artic_render,
 * which combines them. Passing nullptr as the answer yields the tool's own choice, and that result
 * is the baseline for answers that must be refused. The final test crosses patterns, classes,
 * sections and non-finite numbers to hold the output limits.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "articulate/artic.hpp"

namespace zunt::daw {
namespace {

// Note starts count from the start of the clip, not of the song. The default loop length of 0
// leaves the clip unlooped.
Clip notes_clip(double start, double length, std::vector<double> note_starts,
                double loop_length = 0) {
    Clip clip = clip_new("c", start, length);
    clip.loop_length = loop_length;
    auto& notes = std::get<NoteContent>(clip.content).notes;
    for (double s : note_starts) {
        Note note;
        note.start = s;
        note.length = 0.5;
        notes.push_back(note);
    }
    return clip;
}

// The clips land on track 0, so callers ask for the section of track index 0.
Project render_project(std::vector<Clip> clips) {
    Project project;
    project.tracks.push_back(track_new("T", TrackKind::Instrument, 0, nullptr));
    project.tracks[0].clips = std::move(clips);
    return project;
}

// The key fills the first two fields alike. It matters to the rendering, since the pan tests
// depend on the key being "pan".
ArticParam render_param(ArticClass cls, float value = 0.5f, std::string key = "Cutoff") {
    return {key, key, 0, value, cls};
}

// An empty optional stands for a number the model left out, which the rendering must then work out
// itself.
ArticEntry render_entry(std::string pattern, std::optional<double> rate = {},
                        std::optional<float> lo = {}, std::optional<float> hi = {}) {
    return {0, std::move(pattern), rate, lo, hi};
}

// The amount is left untouched, so the depth comes from default_amount. The fade test relies on
// this when it passes 0.5 to artic_range_for.
ArticRun render_run(std::vector<ArticPattern> extra = {}) {
    ArticRun run;
    run.seed = 53;
    run.default_amount = 0.5f;
    run.extra = std::move(extra);
    return run;
}

// The end is exclusive: every_beat(0, 32) gives 32 onsets, at beats 0 to 31.
std::vector<ArticOnset> every_beat(double from, double to) {
    std::vector<ArticOnset> out;
    for (double b = from; b < to; b += 1) out.push_back({b, 0.5});
    return out;
}

// Compares exactly, without tolerance, because equal inputs and an equal seed must repeat the same
// arithmetic.
bool same_points(const std::vector<AutoPoint>& a, const std::vector<AutoPoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].beat != b[i].beat || a[i].value != b[i].value) return false;
    return true;
}

TEST(ArticRender, SectionIsTheLoopElseTheClipsInWholeBars) {
    struct Case {
        const char* what;
        std::vector<Clip> clips;
        bool loop_on;
        double loop_start, loop_end;
        double start, end;
    };
    // Edges round outwards to bars of 4 beats: 3 goes down to 0 and 21 up to 24. A section has at
    // least 8 beats, so the 2-beat clip gives 0 to 8. A half-beat loop is ignored in favour of the
    // clips, where 40 to 44 grows to 40 to 48. Without clips the range is 0 to 32, and 2048 beats
    // is the upper limit.
    const Case cases[] = {
        {"clips 3..21", {notes_clip(3, 10, {}), notes_clip(12, 9, {})}, false, 0, 16, 0, 24},
        {"one 2-beat clip", {notes_clip(0, 2, {})}, false, 0, 16, 0, 8},
        {"no clips", {}, false, 0, 16, 0, 32},
        {"loop too short", {notes_clip(40, 4, {})}, true, 16, 16.5, 40, 48},
        {"loop 16..30", {notes_clip(0, 4, {})}, true, 16, 30, 16, 32},
        {"beyond 2048 beats", {notes_clip(0, 5000, {})}, false, 0, 16, 0, 2048},
    };
    for (const Case& c : cases) {
        Project project = render_project(c.clips);
        project.loop_on = c.loop_on;
        project.loop_start = c.loop_start;
        project.loop_end = c.loop_end;
        const ArticSection s = artic_section_range(project, 0);
        EXPECT_EQ(s.start, c.start) << c.what;
        EXPECT_EQ(s.end, c.end) << c.what;
    }
    // Another track's clips, or none at all.
    Project project = render_project({notes_clip(0, 40, {})});
    // Track 1 has no clips of its own, so the 40-beat clip on track 0 sets the range. The empty
    // project after it shows that a track index with no track behind it still gives the default of
    // 32 beats.
    project.tracks.push_back(track_new("U", TrackKind::Instrument, 0, nullptr));
    EXPECT_EQ(artic_section_range(project, 1).end, 40);
    EXPECT_EQ(artic_section_range(Project{}, 0).end, 32);
}

TEST(ArticRender, OnsetsRepeatOverTheClipLoopAndCloseOnesMerge) {
    Track track = track_new("T", TrackKind::Instrument, 0, nullptr);
    // The loop of 2 beats repeats the note at 0 four times within the 8-beat clip, at 10, 12, 14
    // and 16. The note at 2.5 lies past the loop's end and gives no onset.
    track.clips.push_back(notes_clip(10, 8, {0, 2.5}, 2));
    // This clip is added second but starts earlier, so the expected order also proves that onsets
    // are sorted across clips.
    track.clips.push_back(notes_clip(0, 4, {1, 1.05}));
    auto& notes = std::get<NoteContent>(track.clips[1].content).notes;
    // Lengthens the later of the two close notes. The merged onset must keep the beat of the first
    // and the length of the longer, so neither note alone would pass.
    notes[1].length = 3;
    Clip audio;
    // A clip with audio content has no notes to gather and must be passed over.
    audio.content = AudioContent{};
    track.clips.push_back(std::move(audio));
    const auto onsets = artic_note_onsets(track);
    ASSERT_EQ(onsets.size(), 5U);
    EXPECT_EQ(onsets[0].beat, 1);
    EXPECT_EQ(onsets[0].length, 3);  // the longer of the two merged notes
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(onsets[i].beat, 10 + 2.0 * (i - 1));
}

TEST(ArticRender, OnsetsOfAHugeLoopedClipStopAtTheGatheringLimit) {
    // 20,000 notes in a 1-beat loop repeated 512 times: ten million onsets before the merge.
    Track track = track_new("T", TrackKind::Instrument, 0, nullptr);
    std::vector<double> starts(20'000);
    // Starts run from 0 to just below 1, so all of them fall inside the 1-beat loop and none is
    // dropped for lying beyond it.
    for (std::size_t i = 0; i < starts.size(); ++i) starts[i] = static_cast<double>(i) / 20'000;
    track.clips.push_back(notes_clip(0, 512, starts, 1));
    const auto onsets = artic_note_onsets(track);
    // Every gathered onset lies within the first 210 passes; merged they keep 0.06 apart.
    ASSERT_FALSE(onsets.empty());
    EXPECT_LT(onsets.back().beat, 210);
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_GE(onsets[i].beat - onsets[i - 1].beat, 0.06);
}

TEST(ArticRender, CyclesSnapToTheNearestPowerOfTwoOnALogScale) {
    // Rounding happens on the exponent: log2(3) is about 1.58, which rounds to 2 and gives 4, and
    // log2(0.75) is about -0.42, which rounds to 0 and gives 1. Results stay within 0.25 and 32,
    // so 100 gives 32 and -5 gives 0.25. NaN and infinity have no nearest power and give 1.
    const std::pair<double, double> cases[] = {
        {3, 4},     {0.35, 0.25}, {100, 32}, {0.75, 1},
        {-5, 0.25}, {std::numeric_limits<double>::quiet_NaN(), 1},
        {HUGE_VAL, 1},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(artic_snap_cycle(x), want) << x;
}

TEST(ArticRender, RangesShiftInsideZeroToOne) {
    auto near = [](std::pair<double, double> got, double lo, double hi) {
        EXPECT_NEAR(got.first, lo, 1e-12);
        EXPECT_NEAR(got.second, hi, 1e-12);
    };
    // A range that sticks out is moved, not cut, so it keeps its width: 0.85 to 1.15 slides down
    // by 0.15 to 0.7 to 1.0.
    near(artic_range_fit(0.95 - 0.1, 0.95 + 0.2), 0.7, 1.0);
    near(artic_range_fit(0.02 - 0.1, 0.02 + 0.1), 0, 0.2);
    near(artic_range_fit(0.5, 0.51), 0.5, 0.51);  // the least width only when shifted
    // The range is only 0.01 wide when it is shifted up to 0, so it is widened to the least width
    // of 0.04.
    near(artic_range_fit(-0.01, 0.0), 0, 0.04);
    // Depth 0.3 on a filter: d = 0.2; a fade reaches 2d below and 0.2d above the value.
    near(artic_range_for(ArticPattern::fade, ArticClass::filter, 0.5, 0.3), 0.1, 0.54);
    // The riser leans the other way: with d = 0.2 it reaches 0.3d below the value, 0.44, and 2d
    // above it, 0.9.
    near(artic_range_for(ArticPattern::riser, ArticClass::filter, 0.5, 0.3), 0.44, 0.9);
    // With an infinite current value the range is centred on 0.5. Pitch moves far less than a
    // filter at the same depth, here 0.06 to each side.
    near(artic_range_for(ArticPattern::sweep, ArticClass::pitch, HUGE_VAL, 0.3), 0.44, 0.56);
}

TEST(ArticRender, PumpTakesOneBeatWhateverRateTheModelGives) {
    // The capital letter is deliberate test input, since pattern words are matched without regard
    // to case. The rate of 4 must have no effect.
    const ArticEntry pump = render_entry("Pump", 4);
    const auto points = artic_render(render_param(ArticClass::filter), 0, 0, &pump, render_run(),
                                     {0, 32}, {});
    ASSERT_EQ(points.size(), 96U);
    // Three points per beat over 32 beats make the 96. The first of each three sits on the beat
    // and is lower than the third, which is the dip and recovery of a pump.
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_NEAR(points[3 * i].beat, static_cast<double>(i), 1e-9);
        EXPECT_LT(points[3 * i].value, points[3 * i + 2].value);
    }
}

TEST(ArticRender, UnsuitableChoicesGiveWayToTheToolsOwn) {
    const ArticParam filter = render_param(ArticClass::filter);
    const ArticParam pitch = render_param(ArticClass::pitch);
    const ArticRun run = render_run();
    const ArticSection s{0, 32};
    // These baselines use the same index, seed and section as the calls below, so a refused answer
    // has to reproduce them exactly.
    const auto tool_filter = artic_render(filter, 0, 0, nullptr, run, s, {});
    const auto tool_pitch = artic_render(pitch, 0, 0, nullptr, run, s, {});
    ASSERT_GE(tool_filter.size(), 2U);

    // A mix parameter may swell, but not without notes.
    const ArticParam mix = render_param(ArticClass::mix);
    const ArticEntry swell = render_entry("swell");
    const auto tool_mix = artic_render(mix, 0, 0, nullptr, run, s, {});
    EXPECT_TRUE(same_points(artic_render(mix, 0, 0, &swell, run, s, {}), tool_mix));
    // Both notes lie inside the section, so the swell that was refused above is now drawn.
    const std::vector<ArticOnset> notes = {{4, 1}, {12, 1}};
    EXPECT_EQ(artic_render(mix, 0, 0, &swell, run, s, notes).size(), 7U);
    const ArticEntry pump = render_entry("pump");  // not for pitch
    EXPECT_TRUE(same_points(artic_render(pitch, 0, 0, &pump, run, s, {}), tool_pitch));
    // A word that names no pattern is handled like a pattern the class does not allow: the tool
    // chooses instead.
    const ArticEntry nonsense = render_entry("ramp-up");
    EXPECT_TRUE(same_points(artic_render(pitch, 0, 0, &nonsense, run, s, {}), tool_pitch));

    // The request's extra patterns make it acceptable.
    const auto pumped = artic_render(pitch, 0, 0, &pump, render_run({ArticPattern::pump}), s, {});
    // The same count as in the pump test, 3 points on each of 32 beats, so the pump really was
    // drawn on the pitch parameter.
    EXPECT_EQ(pumped.size(), 96U);
    // hold leaves the lane alone.
    const ArticEntry hold = render_entry(" Static ");
    EXPECT_TRUE(artic_render(pitch, 0, 0, &hold, run, s, {}).empty());
}

TEST(ArticRender, AModelRangeCountsOnlyNearTheCurrentValue) {
    const ArticParam param = render_param(ArticClass::filter, 0.2f);
    const ArticRun run = render_run();
    const ArticSection s{0, 32};
    const ArticEntry plain = render_entry("sweep", 8);
    // This range lies far from the current value of 0.2, so it is dropped and the computed range
    // is used.
    const ArticEntry far = render_entry("sweep", 8, 0.9f, 0.95f);
    // This range contains the value but is only 0.02 wide, which is too narrow to count.
    const ArticEntry narrow = render_entry("sweep", 8, 0.2f, 0.22f);
    // The ends are given in reverse. They are swapped, not refused, which is why the points below
    // span 0.1 to 0.3.
    const ArticEntry near = render_entry("sweep", 8, 0.3f, 0.1f);
    const auto computed = artic_render(param, 0, 0, &plain, run, s, {});
    EXPECT_TRUE(same_points(artic_render(param, 0, 0, &far, run, s, {}), computed));
    EXPECT_TRUE(same_points(artic_render(param, 0, 0, &narrow, run, s, {}), computed));
    const auto own = artic_render(param, 0, 0, &near, run, s, {});
    ASSERT_FALSE(own.empty());
    float lo = 1, hi = 0;
    for (const AutoPoint& p : own) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
    EXPECT_FLOAT_EQ(lo, 0.1f);
    EXPECT_FLOAT_EQ(hi, 0.3f);
}

TEST(ArticRender, FadeFallsOverTheWholeSectionInThirteenPoints) {
    const ArticEntry fade = render_entry("fade out");
    const auto points = artic_render(render_param(ArticClass::filter, 0.7f), 0, 0, &fade,
                                     render_run({ArticPattern::fade}), {0, 32}, {});
    ASSERT_EQ(points.size(), 13U);
    // The expected ends come from the same range function, with the depth of 0.5 that render_run
    // sets.
    const auto [lo, hi] = artic_range_for(ArticPattern::fade, ArticClass::filter, 0.7f, 0.5);
    EXPECT_EQ(points.front().beat, 0);
    EXPECT_FLOAT_EQ(points.front().value, static_cast<float>(hi));
    EXPECT_EQ(points.back().beat, 32);
    EXPECT_FLOAT_EQ(points.back().value, static_cast<float>(lo));
    // Thirteen points make 12 equal steps of 32 / 12, about 2.67 beats, and each value must be
    // strictly lower than the one before.
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].beat, 32.0 * i / 12, 1e-9);
        EXPECT_LT(points[i].value, points[i - 1].value);
    }
}

TEST(ArticRender, NotePatternsFollowTheOnsetsAndTheLastOneEndsBeforeTheSectionDoes) {
    const ArticRun run = render_run();
    const ArticParam filter = render_param(ArticClass::filter);
    // Only the onsets at 0, 8 and 31.98 are inside the section. With the opening point they give 1
    // + 4 * 3 = 13 points.
    std::vector<ArticOnset> onsets = {{-4, 1}, {0, 1}, {8, 1}, {31.98, 1}, {40, 1}};
    const ArticEntry gate = render_entry("gate");
    const auto points = artic_render(filter, 0, 0, &gate, run, {0, 32}, onsets);
    // (0, lo) then four points per onset in the section, the one at 0 moved past its neighbour.
    ASSERT_EQ(points.size(), 13U);
    EXPECT_NEAR(points[2].beat, 0.004, 1e-12);
    // Index 5 is the first point of the second onset, after the opening point and four for the
    // first. It lies 0.006 beats ahead of the note at 8.
    EXPECT_NEAR(points[5].beat, 7.994, 1e-12);
    // The last onset's length is its gap to the end, 0.03 beats (below the shortest 0.05).
    EXPECT_NEAR(points.back().beat, 31.98 + 0.9 * 0.03 + 0.01, 1e-9);

    const ArticEntry pluck = render_entry("pluck");
    const auto plucks = artic_render(filter, 0, 0, &pluck, run, {0, 32}, every_beat(0, 32));
    ASSERT_EQ(plucks.size(), 1U + 3 * 32);
    EXPECT_EQ(plucks[0].value, plucks[1].value);  // starts high, and high again on the note
    EXPECT_NEAR(plucks[2].beat, 0.35, 1e-12);
    // Notes all outside the section: the pattern is drawn as wobble.
    const auto outside = artic_render(filter, 0, 0, &pluck, run, {0, 32}, every_beat(64, 70));
    EXPECT_GT(outside.size(), 9U);
}

TEST(ArticRender, FillsDoubleTheSpeedOverEachPhrasesLastBar) {
    const ArticEntry wobble = render_entry("wobble", 2);
    const ArticParam filter = render_param(ArticClass::filter);
    ArticRun run = render_run();
    // The run is captured by reference, so the second call sees fills switched off.
    auto count_in_last_bar = [&] {
        const auto points = artic_render(filter, 0, 0, &wobble, run, {0, 64}, {});
        // Beats 12 to 16 are the fourth bar, the last of a four-bar phrase, where a fill adds
        // points.
        return std::ranges::count_if(points, [](const AutoPoint& p) {
            return p.beat >= 12 && p.beat < 16;
        });
    };
    const auto filled = count_in_last_bar();
    run.fills = false;
    EXPECT_GT(filled, count_in_last_bar());
}

TEST(ArticRender, PanMovesAroundTheCentreInMinusOneToOne) {
    ArticParam pan = render_param(ArticClass::stereo, 0.5f, "pan");
    ArticRun run = render_run();
    run.amount = 1;
    // The answer's 0 to 1 scale maps onto -1 to 1 as 2x - 1, so 0.25 becomes -0.5 and 0.75 becomes
    // 0.5.
    const ArticEntry sweep = render_entry("sweep", 8, 0.25f, 0.75f);
    const auto points = artic_render(pan, 0, 0, &sweep, run, {0, 32}, {});
    ASSERT_FALSE(points.empty());
    // The maximum starts at -1 because pan values can be negative.
    float lo = 1, hi = -1;
    for (const AutoPoint& p : points) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
    EXPECT_FLOAT_EQ(lo, -0.5f);
    EXPECT_FLOAT_EQ(hi, 0.5f);

    double sum = 0;
    const auto chosen = artic_render(pan, 0, 0, nullptr, run, {0, 32}, {});
    for (const AutoPoint& p : chosen) sum += p.value;
    // The tool's own pan movement must balance around the centre on average. The tolerance leaves
    // room for uneven shapes.
    EXPECT_NEAR(sum / static_cast<double>(chosen.size()), 0, 0.35);
}

// Every pattern on every class, with and without notes and with hostile numbers: the points
// are finite, ordered, in range and bounded.
TEST(ArticRender, EveryRenderingIsOrderedBoundedAndFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ArticEntry> entries = {
        render_entry(""),
        render_entry("wobble", 0.01),
        render_entry("stutter", 1e308, fnan, HUGE_VALF),
        render_entry("random", nan, -1e30f, 1e30f),
        render_entry("steps", HUGE_VAL, 0, 1),
        render_entry("drift", 0.125),
        render_entry("riser"),
        render_entry("build"),
        render_entry("pluck", 0.25),
        render_entry("open", 3),
        render_entry("breathe", -2),
        render_entry("sweep", 1e-300),
        render_entry("pump"),
        render_entry("gate"),
        render_entry("fade"),
        render_entry("swell"),
    };
    std::vector<ArticPattern> all;
    // With all patterns allowed as extras, an entry is not refused merely because its class does
    // not list the pattern.
    for (std::size_t i = 0; i < kArticPatternCount; ++i) all.push_back(static_cast<ArticPattern>(i));
    ArticRun run = render_run(all);
    run.seed = ~std::uint64_t{0};
    run.rate_factor = 0.5;
    std::vector<ArticOnset> onsets = every_beat(0, 2048);
    // A gate then gives at most 1 + 4 * 1400 = 5601 points, below the limit of 6000 asserted in
    // the loop. Raising this count means checking that limit again.
    onsets.resize(1400);  // a gate gives four points per onset
    const ArticSection sections[] = {{0, 8}, {0, 2048}, {16, 48}};
    const float values[] = {0.5f, fnan, HUGE_VALF, -3};
    for (std::size_t c = 0; c < kArticClassCount; ++c) {
        for (const ArticEntry& e : entries) {
            for (const ArticSection& s : sections) {
                for (const bool notes : {false, true}) {
                    // Varies the current value with the class and the word's length, without
                    // another nested loop. "riser" has 5 letters, so class 0 takes index 1, NaN,
                    // and class 1 takes index 2, infinity.
                    const float v = values[(c + e.pattern.size()) % 4];
                    // Class number 9 is paired with the pan key, and only this case may go down to
                    // -1. The number follows the order of the enum, so reordering the classes
                    // means updating it here and in the lower bound.
                    const std::string key = c == 9 ? "pan" : "p";
                    const ArticParam param{key, key, 7, v, static_cast<ArticClass>(c)};
                    const auto points = artic_render(param, c, ~std::uint64_t{0} - c, &e, run, s,
                                                     notes ? onsets : std::vector<ArticOnset>{});
                    const float low = c == 9 ? -1.0f : 0.0f;
                    ASSERT_LE(points.size(), 6000U);
                    for (std::size_t i = 0; i < points.size(); ++i) {
                        ASSERT_TRUE(std::isfinite(points[i].beat));
                        // Comparisons with NaN are false, so the two range checks also reject
                        // values that are not finite.
                        ASSERT_GE(points[i].value, low);
                        ASSERT_LE(points[i].value, 1.0f);
                        if (i > 0) {
                            // Neighbouring points keep at least 0.004 beats apart. The 1e-9 allows
                            // for rounding when large beats are subtracted.
                            ASSERT_GE(points[i].beat - points[i - 1].beat, 0.004 - 1e-9);
                        }
                    }
                }
            }
        }
    }
    // A section that is not finite gives nothing, and a huge one stops at 2048 beats.
    const ArticParam param = render_param(ArticClass::filter);
    // Works on a copy, because the checks after the loop still need the run with its finite
    // numbers.
    ArticRun odd = run;
    odd.rate_factor = HUGE_VAL;
    odd.amount = fnan;
    odd.extra.insert(odd.extra.end(), all.begin(), all.end());  // repeated words
    // No answer is given, so varying the index and seed argument takes the tool through many
    // choices of its own.
    for (std::size_t k = 0; k < 64; ++k) {
        for (const auto& p : artic_render(param, k, k, nullptr, odd, {0, 2048}, onsets))
            ASSERT_TRUE(std::isfinite(p.beat) && p.value >= 0 && p.value <= 1);
    }
    EXPECT_TRUE(artic_render(param, 0, 0, nullptr, run, {nan, 32}, {}).empty());
    const ArticEntry riser = render_entry("riser");
    const auto long_one = artic_render(param, 0, 0, &riser, run, {0, 1e300}, {});
    // The 2048 beats hold 64 risers of 32 beats, each drawn with 9 points.
    EXPECT_EQ(long_one.size(), 9U * 64);
}

}  // namespace
}  // namespace zunt::daw
