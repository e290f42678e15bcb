/*
 * Feeds small hand-made note lists to the chord, key, role and register readers and compares the
 * answers with known ones. A second part makes 1000 random lists and requires the sweeps to give
 * exactly what the plain loops give, also for a tail read through the whole list's order. All
 * rounds draw from one seeded generator, so a round number names a repeatable case, and a draw
 * added or moved changes the cases after it.
 */
#include "theory/note_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "theory/seeded_rng.hpp"

namespace zunt::daw {
namespace {

using Notes = std::vector<NoteEvent>;

NoteEvent held(std::uint8_t key, double start = 0, double length = 4, float velocity = 0.8f) {
    return {start, length, velocity, key};
}

TEST(ChordsOfNotes, TriadsInversionsAndSevenths) {
    // C, E and G fill two 2-beat steps with the same chord, so one chord of length 4 comes back,
    // not two of length 2.
    auto c = chords_of_notes(Notes{held(48), held(52), held(55)}, 4, 2, 7);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].length, 4);
    EXPECT_EQ(c[0].quality, 0);
    EXPECT_EQ(c[0].root, 0);
    EXPECT_EQ(c[0].bass, 48);
    EXPECT_EQ(c[0].mark, 7);

    // With E lowest the bass is 52, but the root must stay C.
    c = chords_of_notes(Notes{held(52), held(55), held(60)}, 4, 2, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].root, 0);
    EXPECT_EQ(c[0].bass, 52);

    c = chords_of_notes(Notes{held(60), held(64)}, 2, 2, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].root, 0);
    EXPECT_EQ(c[0].quality, 0);

    // The B flat at velocity 0 must not turn the triad into a seventh chord; at the default 0.8 it
    // must.
    const Notes weak_seventh{held(60), held(64), held(67), held(70, 0, 4, 0.0f)};
    EXPECT_EQ(chords_of_notes(weak_seventh, 2, 2, 0)[0].quality, 0);
    const Notes strong_seventh{held(60), held(64), held(67), held(70)};
    EXPECT_EQ(chords_of_notes(strong_seventh, 2, 2, 0)[0].quality, 6);  // "7"

    c = chords_of_notes(Notes{held(69)}, 2, 2, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].root, 9);
    EXPECT_EQ(c[0].quality, 0);
    EXPECT_TRUE(chords_of_notes({}, 8, 2, 0).empty());
    EXPECT_TRUE(chords_of_notes(Notes{held(60)}, 8, 0, 0).empty());
}

TEST(ChordsOfNotes, BassOnlyThroughTheBodyOfTheStep) {
    // A low A that ends at 0.4 of a 2-beat step gives no bass bonus: C E G stays C major with
    // the bass on its root, and the A still weighs in the profile.
    const Notes notes{held(45, 0, 0.4), held(60, 0, 2), held(64, 0, 2), held(67, 0, 2)};
    const auto c = chords_of_notes(notes, 2, 2, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].bass, 60);
    const Notes through{held(45, 0, 2), held(60, 0, 2), held(64, 0, 2), held(67, 0, 2)};
    EXPECT_EQ(chords_of_notes(through, 2, 2, 0)[0].bass, 45);
}

TEST(RegionsFromNotes, EmptyShortAndLowKeys) {
    EXPECT_TRUE(regions_from_notes({}, 16).empty());
    // The span of 1 is raised to 4, which is why the region ends at 4 though the notes stop at 1.
    const auto r = regions_from_notes(Notes{held(67, 0, 1), held(71, 0, 1), held(62, 0, 1)}, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tonic, 7);
    EXPECT_EQ(r[0].end, 4);
    // Below key 52 a note weighs 1.8 times: C at 48 against A at 57 of 1.8 times the length.
    const auto low = regions_from_notes(Notes{held(48, 0, 1), held(57, 0, 1.8)}, 4);
    // C and A weigh the same in both lists: 1 × 1.8 against 1.8 × 1, and 1 against 1. The scores
    // may differ only by rounding.
    const auto high = regions_from_notes(Notes{held(60, 0, 1), held(57, 0, 1)}, 4);
    EXPECT_NEAR(low[0].score, high[0].score, 1e-12);
    EXPECT_EQ(low[0].tonic, high[0].tonic);
}

TEST(NoteRoles, RolesAndRegisters) {
    EXPECT_EQ(role_of_notes({}, true), "drums");
    EXPECT_EQ(role_of_notes({}, false), "empty");
    // 0.06 × 8 = 0.48 rounds to 0, so on the eighth grid the two notes share one onset. The pad
    // and the chords below differ in length, 2 against 1.
    EXPECT_EQ(role_of_notes(Notes{held(60, 0, 2), held(64, 0.06, 2)}, false), "pad");
    EXPECT_EQ(role_of_notes(Notes{held(60, 0, 1), held(64, 0, 1)}, false), "chords");
    // Eight notes rise by semitones from median - 4 to median + 3, one every quarter beat, so
    // `median` is the upper of the two middle keys.
    auto line = [](int median) {
        Notes n;
        for (int i = 0; i < 8; ++i)
            n.push_back(held(static_cast<std::uint8_t>(median - 4 + i), 0.25 * i, 0.25));
        return n;
    };
    EXPECT_EQ(role_of_notes(line(60), false), "arp");
    EXPECT_EQ(role_of_notes(line(51), false), "lead");
    EXPECT_EQ(role_of_notes(line(49), false), "bass");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(role_of_notes(Notes{held(60, nan, 1)}, false), "empty");

    EXPECT_EQ(register_name(Notes{held(60), held(64), held(67), held(72)}), "middle register");
    EXPECT_EQ(register_name(Notes{held(76)}), "high register");
    EXPECT_EQ(register_name(Notes{held(75)}), "middle register");
    EXPECT_EQ(register_name(Notes{held(50)}), "low-middle register");
    EXPECT_EQ(register_name(Notes{held(47)}), "low register");
}

// Scores are compared without a tolerance: the sweep must give the same doubles as the plain loop,
// not just close ones.
bool same_regions(const std::vector<KeyRegion>& a, const std::vector<KeyRegion>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].score != b[i].score ||
            a[i].minor != b[i].minor || a[i].tonic != b[i].tonic)
            return false;
    return true;
}

bool same_chords(const std::vector<Chord>& a, const std::vector<Chord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].length != b[i].length ||
            a[i].quality != b[i].quality || a[i].root != b[i].root || a[i].bass != b[i].bass)
            return false;
    return true;
}

TEST(NoteAnalysisSweep, EqualsThePlainLoops) {
    SeededRng rng = seeded_rng_new(91);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int round = 0; round < 1000; ++round) {
        Notes notes;
        const std::uint64_t count = rng_pick(rng, 60);
        const double span = 4.0 * static_cast<double>(1 + rng_pick(rng, 12));
        for (std::uint64_t i = 0; i < count; ++i) {
            NoteEvent n;
            // Starts run from 2 beats before zero to 2 beats past the span, so notes that hang
            // over either end or lie outside are covered.
            n.start = rng_next_unit(rng) * (span + 4) - 2;
            // About one note in eight may last up to 30 beats, so it can sound across many steps
            // and bars.
            n.length = rng_pick(rng, 8) == 0 ? rng_next_unit(rng) * 30 : rng_next_unit(rng) * 2;
            if (rng_pick(rng, 50) == 0) n.start = nan;
            n.velocity = static_cast<float>(rng_next_unit(rng));
            n.key = static_cast<std::uint8_t>(rng_pick(rng, 128));
            notes.push_back(n);
        }
        // Whole bars, a span that cuts a bar, and two non-finite values that the readers replace
        // with a default.
        const double spans[] = {span, span - 1.5, INFINITY, nan};
        const double s = spans[rng_pick(rng, 4)];
        ASSERT_TRUE(same_regions(regions_from_notes(notes, s), regions_from_notes_plain(notes, s)))
            << round;
        const double step = std::array{2.0, 1.0, 0.5, 0.75}[rng_pick(rng, 4)];
        ASSERT_TRUE(same_chords(chords_of_notes(notes, s, step, 0),
                                chords_of_notes_plain(notes, s, step, 0)))
            << round;
        // The notes from a place on, read through the whole list's order: the chords and the
        // onset count of those notes alone.
        const std::size_t from = rng_pick(rng, notes.size() + 1);
        const std::span<const NoteEvent> tail = std::span<const NoteEvent>(notes).subspan(from);
        std::vector<std::uint32_t> order;
        // The filter keeps the start order, and the places still index `notes`, not `tail`. With
        // `from` equal to the size the order is empty.
        for (std::uint32_t i : note_order_by_start(notes))
            if (i >= from) order.push_back(i);
        ASSERT_TRUE(same_chords(chords_of_ordered_notes(notes, order, s, step, 1),
                                chords_of_notes_plain(tail, s, step, 1)))
            << round;
        // `order` leaves out NaN starts, while notes_per_onset would count them at onset 0, so
        // they are removed before the two are compared.
        Notes finite;
        for (const NoteEvent& n : tail)
            if (!std::isnan(n.start)) finite.push_back(n);
        ASSERT_EQ(notes_per_onset_in_order(notes, order), notes_per_onset(finite)) << round;
    }
}

}  // namespace
}  // namespace zunt::daw
