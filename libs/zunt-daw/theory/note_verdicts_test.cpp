/*
 * Checks the note classification, the replacement of a key that is outside the scale, and the
 * triad test on small hand-built melodies. Cases are laid out as notes, a key region and chords,
 * and a helper wraps the single region in an array, runs the whole classification and picks out
 * one note's verdict. The remaining tests call the functions directly, to cover missing regions,
 * neighbour lookup, cost ties and the two-beat reach of a triad. Expected values are a kind with
 * its suggested key, where -1 means no suggestion.
 */
#include "theory/note_verdicts.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zunt::daw {
namespace {

using VerdictNotes = std::vector<NoteEvent>;

// The key comes first here although it is the last field of the event, so a case reads as key,
// start, length. The length defaults to one beat, which is too long for a passing note; those
// cases pass 0.5.
NoteEvent verdict_note(std::uint8_t key, double start, double length = 1) {
    return {start, length, 0.8f, key};
}
const KeyRegion kVerdictCMajor{0, 64, 0.9, false, 0};
const KeyRegion kVerdictAMinor{0, 64, 0.9, true, 9};
const Chord kCChord{0, 8, 0, 0, 0, 0};
// The root 4 with a minor quality gives E, G and B. F (65) then lies a semitone above the E, which
// is why the strong-beat rub expects 64.
const Chord kEmChord{0, 8, 1, 4, 4, 0};

NoteVerdict verdict_of(const VerdictNotes& notes, std::size_t i, const KeyRegion& region,
                       std::vector<Chord> chords) {
    const KeyRegion regions[] = {region};
    // The verdicts are computed for the whole melody, since a note's kind depends on its
    // neighbours; at() throws if the result is shorter than the index asks for.
    return off_harmony_notes(notes, regions, chords).at(i);
}

TEST(NoteVerdicts, KindsAgainstKeyAndChord) {
    struct Case {
        const char* what;
        VerdictNotes notes;
        std::size_t index;
        KeyRegion region;
        std::vector<Chord> chords;
        NoteVerdict want;
    };
    // Several rows differ from a neighbouring row in one respect, so they pin a limit: F at beat 0
    // is a rub, but not at 0.5 or with length 0.4. G sharp stays a scale tone in A minor because
    // it is the raised seventh, 9 + 11 = 20, pitch class 8.
    const Case cases[] = {
        {"chord tone", {verdict_note(64, 0)}, 0, kVerdictCMajor, {kCChord}, {0, -1}},
        {"scale tone", {verdict_note(62, 1, 0.5)}, 0, kVerdictCMajor, {kCChord}, {1, -1}},
        {"rub on the strong beat", {verdict_note(65, 0)}, 0, kVerdictCMajor, {kEmChord}, {3, 64}},
        {"off the strong beat", {verdict_note(65, 0.5)}, 0, kVerdictCMajor, {kEmChord}, {1, -1}},
        {"short rub", {verdict_note(65, 0, 0.4)}, 0, kVerdictCMajor, {kEmChord}, {1, -1}},
        {"passing into G",
         {verdict_note(66, 1.5, 0.5), verdict_note(67, 2)},
         0,
         kVerdictCMajor,
         {},
         {2, -1}},
        {"passing out of F",
         {verdict_note(65, 1), verdict_note(66, 1.5, 0.5)},
         1,
         kVerdictCMajor,
         {},
         {2, -1}},
        {"between near onsets",
         {verdict_note(64, 1), verdict_note(66, 1.5, 0.5), verdict_note(64, 5)},
         1,
         kVerdictCMajor,
         {},
         {2, -1}},
        {"held too long",
         {verdict_note(66, 1.5, 1), verdict_note(67, 2)},
         0,
         kVerdictCMajor,
         {},
         {4, 65}},
        {"G sharp in A minor", {verdict_note(68, 0, 2)}, 0, kVerdictAMinor, {}, {1, -1}},
        {"not finite",
         {verdict_note(66, std::numeric_limits<double>::quiet_NaN())},
         0,
         kVerdictCMajor,
         {},
         {1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict_of(c.notes, c.index, c.region, c.chords), c.want) << c.what;
}

TEST(NoteVerdicts, NoRegionsMakeEveryNoteAScaleTone) {
    // None of these keys lies in C major, so a key assumed by default would show up here as
    // another kind.
    const VerdictNotes notes{verdict_note(61, 0), verdict_note(66, 1), verdict_note(70, 2)};
    for (const NoteVerdict& v : off_harmony_notes(notes, {}, {}))
        EXPECT_EQ(v, (NoteVerdict{1, -1}));
    EXPECT_TRUE(off_harmony_notes({}, std::span<const KeyRegion>(&kVerdictCMajor, 1), {}).empty());
}

TEST(NoteVerdicts, NeighboursIgnoreNotesOfTheSameOnsetOrKey) {
    // The next other note of the F sharp is the G at 2.5, past the repeated F sharp: a step.
    const VerdictNotes notes{verdict_note(64, 0), verdict_note(62, 1.495),
                             verdict_note(66, 1.5, 0.5), verdict_note(66, 2, 0.25),
                             verdict_note(67, 2.5)};
    EXPECT_EQ(verdict_of(notes, 2, kVerdictCMajor, {}), (NoteVerdict{2, -1}));
    // Six semitones to the G: no step, no near onsets, so out of the key, going up.
    const VerdictNotes leap{verdict_note(60, 0), verdict_note(66, 1, 0.5), verdict_note(72, 4)};
    EXPECT_EQ(verdict_of(leap, 1, kVerdictCMajor, {}), (NoteVerdict{4, 67}));
}

TEST(SuggestScaleKey, CostsTiesAndDirection) {
    // F (65) and G (67) both lie one semitone from 66, so the lower wins until a direction of +1
    // favours G.
    EXPECT_EQ(suggest_scale_key(false, 0, nullptr, 66, 0), 65);
    EXPECT_EQ(suggest_scale_key(false, 0, nullptr, 66, 1), 67);
    EXPECT_EQ(suggest_scale_key(false, 0, nullptr, 66, -1), 65);
    // Chord tones pull: E (2 - 0.6) and A (3 - 0.6) still lose to F (1) under A minor...
    const Chord a_minor{0, 4, 1, 9, 9, 0};
    EXPECT_EQ(suggest_scale_key(false, 0, &a_minor, 66, 0), 65);
    // ...while G (1 - 0.6) wins under E minor.
    EXPECT_EQ(suggest_scale_key(false, 0, &kEmChord, 66, 0), 67);
    // 127 is a G and already in the scale, so it stays; 1 lies between 0 and 2 and takes the
    // lower.
    EXPECT_EQ(suggest_scale_key(false, 0, nullptr, 127, 0), 127);
    EXPECT_EQ(suggest_scale_key(false, 0, nullptr, 1, 0), 0);
}

TEST(InTriad, BothWays) {
    const VerdictNotes ceg{verdict_note(60, 0), verdict_note(64, 1), verdict_note(67, 2)};
    EXPECT_TRUE(in_triad(ceg, 1));
    const VerdictNotes with_d{verdict_note(60, 0), verdict_note(62, 0.5), verdict_note(64, 1),
                              verdict_note(67, 2)};
    // Index 1 is the D. The notes around it do complete C major, but no triad containing the D is
    // complete.
    EXPECT_FALSE(in_triad(with_d, 1));
    const VerdictNotes too_far{verdict_note(60, 0), verdict_note(64, 1), verdict_note(67, 3.5)};
    // The G starts 3.5 beats after the C, beyond the two-beat reach.
    EXPECT_FALSE(in_triad(too_far, 0));
    const VerdictNotes minor{verdict_note(69, 0), verdict_note(72, 0), verdict_note(76, 0)};
    EXPECT_TRUE(in_triad(minor, 1));
}

}  // namespace
}  // namespace zunt::daw
