/*
 * Checks the planner with small hand-made note lists whose expected keys, starts and lengths can
 * be worked out from its thresholds. Most tests go through plan_of, which supplies a single C
 * major region, and turn on one or two fix flags so that a pass can be seen by itself; results are
 * read by input position. Two tests also carry a plan, one computed and one written by hand, into
 * a NoteList to check removal and write-back.
 */
#include "theory/correction_plan.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zunt::daw {
namespace {

using PlanNotes = std::vector<NoteEvent>;

const KeyRegion kPlanCMajor{0, 64, 1, false, 0};

CorrectionPlan plan_of(const PlanNotes& notes, std::uint8_t flags, CorrectionOptions o,
                       std::vector<Chord> chords = {}) {
    const KeyRegion regions[] = {kPlanCMajor};
    return theory_plan_notes(notes, regions, chords, flags, o);
}

std::vector<int> plan_keys(const CorrectionPlan& plan) {
    std::vector<int> keys;
    for (const NoteEvent& n : plan.notes) keys.push_back(n.key);
    return keys;
}

TEST(CorrectionPlan, ConfidenceAgainstStrength) {
    // An out-of-key F sharp (doubled), and a passing D sharp (repeated).
    const PlanNotes notes{{0, 1, 1, 66}, {4, 0.5, 1, 64}, {4.5, 0.5, 1, 63}, {5, 1, 1, 62}};
    const std::uint8_t doubled[] = {1, 0, 0, 0};
    const std::uint8_t repeated[] = {0, 0, 1, 0};
    auto plan = plan_of(notes, kFixOutOfKey | kFixPassing, {doubled, repeated, {}, {}, 0.75});
    EXPECT_EQ(plan_keys(plan), (std::vector<int>{65, 64, 63, 62}));
    EXPECT_EQ(plan.changed, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(plan.out_of_key_fixed, 1u);
    EXPECT_EQ(plan.passing_fixed, 0u);
    // With the repeated mark the D sharp has 0.45 - 0.3 = 0.15, below the 0.325 that strength 0.75
    // asks for; without it, 0.45 is enough.
    plan = plan_of(notes, kFixOutOfKey | kFixPassing, {doubled, {}, {}, {}, 0.75});
    EXPECT_EQ(plan_keys(plan), (std::vector<int>{65, 64, 62, 62}));
    EXPECT_EQ(plan.passing_fixed, 1u);
    // Each kind only under its own flag; no strength at all asks for certainty above 0.85.
    EXPECT_EQ(plan_keys(plan_of(notes, kFixPassing, {doubled, {}, {}, {}, 0.75})),
              (std::vector<int>{66, 64, 62, 62}));
    // The F sharp reaches 1.0 - 0.45 + 0.1 = 0.65 and the D sharp 0.45, both short of 0.85.
    EXPECT_EQ(plan_keys(plan_of(notes, kFixOutOfKey | kFixPassing, {doubled, {}, {}, {}, 0})),
              (std::vector<int>{66, 64, 63, 62}));
}

TEST(CorrectionPlan, RubsBesideOtherTracks) {
    const PlanNotes rub{{0, 1, 1, 65}};
    const Chord e_minor{0, 4, 1, 4, 4, 0};
    // Lies far from the rub: at strength 0.85 or less, a context that is not empty spares a rub
    // wherever its notes are.
    const PlanNotes context{{40, 1, 1, 30}};
    auto plan = plan_of(rub, kFixRubs, {{}, {}, {}, context, 1.0}, {e_minor});
    EXPECT_EQ(plan_keys(plan), std::vector<int>{64});
    EXPECT_EQ(plan.rubs_fixed, 1u);
    EXPECT_EQ(plan_keys(plan_of(rub, kFixRubs, {{}, {}, {}, context, 0.8}, {e_minor})),
              std::vector<int>{65});
    EXPECT_EQ(plan_keys(plan_of(rub, kFixRubs, {{}, {}, {}, {}, 0.8}, {e_minor})),
              std::vector<int>{64});
}

TEST(CorrectionPlan, GentleStrengthBesideOtherTracks) {
    const PlanNotes context{{40, 1, 1, 30}};
    // The threshold is 0.5, which every F sharp here passes with at least 1.0, so the outcomes
    // below turn on length, clash flag and triad alone.
    const CorrectionOptions gentle{{}, {}, {}, context, 0.5};
    // Half a beat is under the 0.75 needed when no clash is flagged.
    EXPECT_EQ(plan_keys(plan_of({{0, 0.5, 1, 66}}, kFixOutOfKey, gentle)), std::vector<int>{66});
    EXPECT_EQ(plan_keys(plan_of({{0, 1, 1, 66}}, kFixOutOfKey, gentle)), std::vector<int>{65});
    // Marked as clashing, the short note is corrected too.
    const std::uint8_t clashes[] = {1};
    EXPECT_EQ(plan_keys(plan_of({{0, 0.5, 1, 66}}, kFixOutOfKey, {{}, {}, clashes, context, 0.5})),
              std::vector<int>{65});
    // The F sharp of a D major triad is left alone.
    EXPECT_EQ(
        plan_keys(plan_of({{0, 1, 1, 62}, {1, 1, 1, 66}, {2, 1, 1, 69}}, kFixOutOfKey, gentle)),
        (std::vector<int>{62, 66, 69}));
}

TEST(CorrectionPlan, CorrectionsAvoidOtherTracks) {
    // D sharp between C and G: out of the key, E suggested (the line rises).
    const PlanNotes notes{{0, 1, 1, 60}, {2, 1, 1, 63}, {4, 1, 1, 67}};
    struct Case {
        std::vector<std::uint8_t> context_keys;
        int want;
    };
    // In the last case every candidate fails: 64 rubs against 63, 65 against 66 and 62 against 61,
    // while 63 and 66 are outside the scale.
    const Case cases[] = {
        {{}, 64},           {{30}, 64}, {{63}, 65},  // E rubs: one up
        {{65, 66}, 62},      // E and F rub, F sharp and D sharp are not in the key: two down
        {{61, 63, 66}, 63},  // nothing fits: left alone
    };
    for (const Case& c : cases) {
        PlanNotes context;
        for (std::uint8_t k : c.context_keys) context.push_back({2, 1, 1, k});
        const auto plan = plan_of(notes, kFixOutOfKey, {{}, {}, {}, context, 1.0});
        EXPECT_EQ(plan.notes[1].key, c.want) << c.context_keys.size();
        // 63 is the note's own key, so it stands for no correction and a count of zero.
        EXPECT_EQ(plan.out_of_key_fixed, c.want != 63 ? 1u : 0u);
    }
}

std::vector<double> starts_after(const PlanNotes& notes, double strength) {
    const auto plan = plan_of(notes, kFixTiming, {{}, {}, {}, {}, strength});
    std::vector<double> out;
    for (const NoteEvent& n : plan.notes) out.push_back(n.start);
    return out;
}

PlanNotes at_starts(std::vector<double> starts, double length = 0.5) {
    PlanNotes notes;
    std::uint8_t key = 60;
    for (double s : starts) notes.push_back({s, length, 1, key++});
    return notes;
}

TEST(CorrectionPlan, TimingGrids) {
    // The whole-beat grid is chosen in these four checks, as 2.1 and 2.15 are both within its
    // 0.19. The reach for moving is 0.289 at strength 0.75 and 0.105 at 0, which is why only 2.15
    // at strength 0 stays.
    EXPECT_EQ(starts_after(at_starts({0, 1.02, 2.1, 3}), 0.75), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(starts_after(at_starts({0, 1.02, 2.15, 3}), 0.75), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(starts_after(at_starts({0, 1.02, 2.1, 3}), 0), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(starts_after(at_starts({0, 1.02, 2.15, 3}), 0), (std::vector<double>{0, 1, 2.15, 3}));
    const auto triplets = starts_after(at_starts({0, 0.333, 0.667, 1, 1.333, 1.667}, 0.3), 1);
    // Exact comparison holds because snapping multiplies the rounded step by 1.0 / 3.0, and
    // doubling a double loses nothing here.
    EXPECT_EQ(triplets[1], 1.0 / 3.0);
    EXPECT_EQ(triplets[2], 2.0 / 3.0);

    // On a grid of quarters, an end 0.015 off snaps and one 0.03 off stays.
    PlanNotes quarters = at_starts({0, 0.25, 0.75, 1.25, 1.75}, 0.2);
    // Ends at 0.75 + 1.265 = 2.015 and is cut to 2.0; the next note ends at 2.03, too far off. The
    // other notes end 0.05 from the grid.
    quarters[2].length = 1.265;
    quarters[3].length = 0.78;
    const auto plan = plan_of(quarters, kFixTiming, {{}, {}, {}, {}, 1});
    EXPECT_DOUBLE_EQ(plan.notes[2].length, 1.25);
    EXPECT_EQ(plan.notes[3].length, 0.78);
    EXPECT_EQ(plan.timing_fixed, 1u);
    EXPECT_EQ(plan.changed, (std::vector<bool>{false, false, true, false, false}));
}

TEST(CorrectionPlan, OverlappingRepeats) {
    // Listed out of time order, so the pass has to sort by key and start yet report at these
    // positions.
    const PlanNotes notes{{1.005, 0.5, 1, 60}, {1.0, 1, 1, 60}, {0, 2, 1, 64},
                          {1, 1, 1, 64},       {3, 1, 1, 67},   {3.004, 1, 1, 67}};
    const auto plan = plan_of(notes, kFixOverlaps, {});
    EXPECT_EQ(plan.notes[0].length, 0);  // the shorter of two at once
    EXPECT_EQ(plan.notes[1].length, 1);
    EXPECT_EQ(plan.notes[2].length, 1);  // cut where the repeat starts
    EXPECT_EQ(plan.notes[4].length, 1);  // equal lengths: the second goes
    EXPECT_EQ(plan.notes[5].length, 0);
    EXPECT_EQ(plan.overlaps_fixed, 3u);

    // Lengths are not copied over, since removal reads only the plan's. Notes 0 and 5 go, so
    // clip[3] is planned note 4.
    NoteList clip;
    for (const NoteEvent& n : notes) {
        Note note;
        note.start = n.start;
        note.key = n.key;
        clip.push_back(note);
    }
    clip.push_back(Note{});  // past the plan: stays
    apply_plan_removals(clip, plan.notes);
    ASSERT_EQ(clip.size(), 5u);
    EXPECT_EQ(clip[0].start, 1.0);
    EXPECT_EQ(clip[3].start, 3);
}

TEST(CorrectionPlan, EmptyAndNotFinite) {
    const auto empty = plan_of({}, 31, {});
    EXPECT_TRUE(empty.notes.empty());
    EXPECT_EQ(empty.out_of_key_fixed + empty.timing_fixed + empty.overlaps_fixed, 0u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the third note is finite. With that one start the whole-beat grid fits, and 0.02 snaps
    // to 0.
    const PlanNotes odd{{nan, 1, 1, 66}, {0.1, nan, 1, 60}, {0.02, 1, 1, 60}};
    const auto plan = plan_of(odd, 31, {{}, {}, {}, {}, 1});
    EXPECT_EQ(plan.changed, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(plan.notes[2].start, 0);
}

TEST(CorrectionPlan, WritingAPlanKeepsWhatItDoesNotChange) {
    // Notes 1 and 4 changed, note 3 planned to nothing; the clip has one note past the plan.
    CorrectionPlan plan;
    // Each field differs from the clip's, so a write to an unchanged note or to a velocity would
    // show.
    for (int i = 0; i < 5; ++i) plan.notes.push_back({i + 0.5, 2, 0.1f, 70});
    plan.changed = {false, true, false, true, true};
    plan.notes[3].length = 0;
    NoteList clip;
    for (int i = 0; i < 6; ++i) {
        Note note{"la", static_cast<double>(i),           1, 0.6f, 0.25f, 0.2f,
                  0.3f, static_cast<std::uint8_t>(60 + i)};
        clip.push_back(note);
    }
    apply_correction_plan(clip, plan);
    ASSERT_EQ(clip.size(), 5u);
    // Note 3 is gone, so index 3 here is former note 4, and the last entry is the note past the
    // plan.
    const double starts[] = {0, 1.5, 2, 4.5, 5};
    const int keys[] = {60, 70, 62, 70, 65};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clip[i].start, starts[i]);
        EXPECT_EQ(clip[i].key, keys[i]);
        EXPECT_EQ(clip[i].length, i == 1 || i == 3 ? 2 : 1);
        EXPECT_EQ(clip[i].velocity, 0.6f);  // velocity, pan, filter and lyric stay
        EXPECT_EQ(clip[i].pan, 0.25f);
        EXPECT_EQ(clip[i].lyric, "la");
    }
}

}  // namespace
}  // namespace zunt::daw
