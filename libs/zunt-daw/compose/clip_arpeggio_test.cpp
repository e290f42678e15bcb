/*
 * Feeds small hand-written note lists to roll_arpeggio and notes_at_indices and compares the
 * events that come back. The helpers shorten the lists and the calls: roll keeps the gate at half
 * a step and the rhythm empty, so a test names just the rate, order, octaves or seed it turns on.
 * Expected step counts follow from the chord's length divided by the rate. The random-order test
 * instead replays arpeggiate with its own generator, which must be seeded once and passed through
 * both chords in turn.
 */
#include "compose/clip_arpeggio.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "compose/rhythm.hpp"

namespace zunt::daw::clip_arpeggio_test {

using Events = std::vector<NoteEvent>;

// The cast is needed because an int may not be narrowed to a byte inside braces; keys must
// therefore fit 0 to 255.
NoteEvent ev(double start, double length, float velocity, int key) {
    return {start, length, velocity, static_cast<std::uint8_t>(key)};
}

std::vector<int> keys_of(const Events& events) {
    std::vector<int> out;
    for (const NoteEvent& e : events) out.push_back(e.key);
    return out;
}

// With the gate fixed at 0.5 a step sounds for half the rate, 0.125 beats at the default rate of
// 0.25.
Events roll(const Events& notes, double rate = 0.25, std::string_view order = "up", int octaves = 1,
            std::uint64_t seed = 1) {
    return roll_arpeggio(notes, rate, order, octaves, 0.5, "", seed);
}

TEST(RollArpeggio, SingleNotesComeBackUnchangedInStartOrder) {
    const Events notes = {ev(2, 1, 0.5f, 64), ev(0, 1, 0.6f, 60), ev(1, 0.5f, 0.7f, 62)};
    EXPECT_EQ(roll(notes), (Events{notes[1], notes[2], notes[0]}));
    EXPECT_TRUE(roll({}).empty());
}

TEST(RollArpeggio, NotesLessThanThreeHundredthsApartFormAChord) {
    // A gap of exactly 0.03 is already outside the window, so both notes stay single.
    const Events apart = {ev(0, 1, 0.9f, 60), ev(0.03, 1, 0.9f, 64)};
    EXPECT_EQ(roll(apart), apart);
    // The later, higher note is listed first to show that input order does not matter; one beat at
    // 0.25 gives four steps, twice through the two keys.
    const Events chord = {ev(0.02, 1, 0.9f, 64), ev(0, 1, 0.9f, 60)};
    EXPECT_EQ(keys_of(roll(chord)), (std::vector<int>{60, 64, 60, 64}));
    // The chord window counts from the group's first note, not from the previous one.
    const Events chain = {ev(0, 1, 0.9f, 60), ev(0.02, 1, 0.9f, 64), ev(0.04, 1, 0.9f, 67)};
    // The third note is 0.02 after the second but 0.04 after the first, so it stays out: four
    // steps from the chord plus one kept note. It comes last although it starts at 0.04, before
    // the later steps, because the output goes group by group.
    const Events got = roll(chain);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.back(), chain[2]);
}

TEST(RollArpeggio, ChordOverOctavesLeavesOutKeysFrom128) {
    const Events c_major = {ev(0, 1.5, 0.9f, 67), ev(0, 1.5, 0.9f, 60), ev(0, 1.5, 0.9f, 64)};
    // 1.5 beats at 0.25 give six steps, exactly one pass over three keys in two octaves.
    const Events got = roll(c_major, 0.25, "up", 2);
    EXPECT_EQ(keys_of(got), (std::vector<int>{60, 64, 67, 72, 76, 79}));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].start, 0.25 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(got[i].length, 0.125);
        EXPECT_FLOAT_EQ(got[i].velocity, i % 4 == 0 ? 0.9f : 0.7f);
    }
    // Of the raised keys just 115 + 12 = 127 is still below 128, since 119 and 122 become 131 and
    // 134. That leaves four keys, which two beats at 0.25 play twice.
    const Events high = {ev(0, 2, 0.9f, 115), ev(0, 2, 0.9f, 119), ev(0, 2, 0.9f, 122)};
    EXPECT_EQ(keys_of(roll(high, 0.25, "up", 3)),
              (std::vector<int>{115, 119, 122, 127, 115, 119, 122, 127}));
    // Zero octaves count as one.
    EXPECT_EQ(keys_of(roll(c_major, 0.5, "down", 0)), (std::vector<int>{67, 64, 60}));
}

TEST(RollArpeggio, OneKeyTwiceIsStillAChord) {
    // Two notes make a chord even on the same key, and the louder one, 0.45, sets the scale.
    const Events twice = {ev(0, 1, 0.45f, 60), ev(0, 1, 0.3f, 60)};
    const Events got = roll(twice);
    ASSERT_EQ(keys_of(got), (std::vector<int>{60, 60, 60, 60}));
    // Velocities scale with the chord's loudest note: 0.9 × 0.45 / 0.9 on the beat, 0.7 × 0.45 /
    // 0.9 off it; never below 0.1.
    EXPECT_FLOAT_EQ(got[0].velocity, 0.45f);
    EXPECT_FLOAT_EQ(got[1].velocity, 0.35f);
    // On the beat 0.9 × 0.05 / 0.9 is 0.05 and off it less still, so both land on the lower bound.
    const Events quiet = {ev(0, 1, 0.05f, 60), ev(0, 1, 0.05f, 64)};
    for (const NoteEvent& e : roll(quiet)) EXPECT_FLOAT_EQ(e.velocity, 0.1f);
}

TEST(RollArpeggio, ARateLongerThanTheChordSpansTheRate) {
    // The longest note lasts 0.5 beats, less than one step of 2, so the chord is stretched to a
    // single step.
    const Events short_chord = {ev(3, 0.5, 0.9f, 60), ev(3, 0.25, 0.9f, 64)};
    const Events got = roll(short_chord, 2.0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].start, 3.0);
    EXPECT_EQ(got[0].length, 1.0);  // the gate's share of the one step
    EXPECT_EQ(got[0].key, 60);
}

TEST(RollArpeggio, OneGeneratorRunsOnAcrossChordsAndTheSameSeedRepeats) {
    const Events chords = {ev(0, 2, 0.9f, 60), ev(0, 2, 0.9f, 64), ev(0, 2, 0.9f, 67),
                           ev(0, 2, 0.9f, 71), ev(4, 2, 0.9f, 60), ev(4, 2, 0.9f, 64),
                           ev(4, 2, 0.9f, 67), ev(4, 2, 0.9f, 71)};
    const Events got = roll(chords, 0.25, "random", 1, 99);
    EXPECT_EQ(roll(chords, 0.25, "random", 1, 99), got);
    ASSERT_EQ(got.size(), 16u);
    // Both chords drawn from one generator seeded once.
    SeededRng rng = seeded_rng_new(99);
    // The chord's keys in rising order, as arpeggiate must get them for the draws to match.
    const std::uint8_t pitches[] = {60, 64, 67, 71};
    Events want = arpeggiate(pitches, "random", {}, 0, 2, 0.25, 0.5, rng);
    // The second call takes up the generator where the first left it; reseeding here would repeat
    // the first chord's order.
    const Events second = arpeggiate(pitches, "random", {}, 4, 2, 0.25, 0.5, rng);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(keys_of(got), keys_of(want));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].start, want[i].start);
    // The two chords' draws differ, and another seed draws differently.
    EXPECT_NE(keys_of(Events(got.begin(), got.begin() + 8)),
              keys_of(Events(got.begin() + 8, got.end())));
    EXPECT_NE(keys_of(roll(chords, 0.25, "random", 1, 100)), keys_of(got));
}

TEST(RollArpeggio, RhythmMaskSkipsSteps) {
    const Events chord = {ev(0, 1, 0.9f, 60), ev(0, 1, 0.9f, 64)};
    // The mask plays steps 0 and 2. The second note is 64, not 60, so a skipped step does not use
    // up a key of the order.
    const Events got = roll_arpeggio(chord, 0.25, "up", 1, 0.5, "x.x.", 1);
    EXPECT_EQ(keys_of(got), (std::vector<int>{60, 64}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[1].start, 0.5);
}

// A chord held for a billion beats fills the call's whole allowance of arpeggio notes; the chord
// after it keeps its notes.
TEST(RollArpeggio, ArpeggioNotesOfOneCallAreBounded) {
    // The first chord would need 1e9 / 0.0625 = 16 billion steps, so the limit has to stop the
    // making of notes, not trim a finished list.
    const Events chords = {ev(0, 1e9, 0.9f, 60), ev(0, 1e9, 0.9f, 64), ev(8, 1, 0.9f, 62),
                           ev(8, 1, 0.9f, 65)};
    const Events got = roll(chords, 0.0625);
    ASSERT_EQ(got.size(), kMaxArpeggioSteps + 2);
    EXPECT_EQ(got[got.size() - 2], chords[2]);
    EXPECT_EQ(got.back(), chords[3]);
}

TEST(NotesAtIndices, PickedNotesInTheGivenOrder) {
    std::vector<Note> notes(3);
    // Each note gets its own start, velocity and key, so a wrong pick shows in the comparison; the
    // quarter velocities are exact in binary and can be compared with equality.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        notes[i].start = static_cast<double>(i);
        notes[i].length = 0.5;
        notes[i].velocity = 0.25f * static_cast<float>(i + 1);
        notes[i].key = static_cast<std::uint8_t>(60 + i);
    }
    // Position 7 lies outside the three notes and is dropped without leaving a gap, while 2 is
    // asked for twice and comes back twice.
    const std::uint64_t picked[] = {2, 0, 7, 2};
    EXPECT_EQ(notes_at_indices(notes, picked),
              (Events{ev(2, 0.5, 0.75f, 62), ev(0, 0.5, 0.25f, 60), ev(2, 0.5, 0.75f, 62)}));
}

}  // namespace zunt::daw::clip_arpeggio_test
