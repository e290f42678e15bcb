#include "compose/voicing.hpp"

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

using Keys = std::vector<std::uint8_t>;

TEST(VoiceChord, RootPositionAndLeading) {
    EXPECT_EQ(voice_chord(0, 0, {}, 48, 76), (Keys{48, 52, 55}));
    EXPECT_EQ(voice_chord(0, 0, {}, 50, 76), (Keys{60, 64, 67}));
    EXPECT_EQ(voice_chord(0, 0, {}, 48, 53), (Keys{48, 52}));
    EXPECT_EQ(voice_chord(60, 0, {}, 48, 76), (Keys{48, 52, 55}));  // a key counts by its class
    const Keys before{52, 55, 60};
    EXPECT_EQ(voice_chord(0, 0, before, 48, 76), (Keys{52, 55, 60}));
    // A triad whose fifth has no key in the range comes out as a dyad.
    const Keys one{60};
    EXPECT_EQ(voice_chord(0, 0, one, 60, 64), (Keys{60, 64}));
    EXPECT_TRUE(voice_chord(0, 0, {}, 60, 50).empty());
    EXPECT_TRUE(voice_chord(0, 0, one, 60, 50).empty());
    // The power chord C-G after 54 and 66 (mean 60): C at 60 costs 6, G at 55 costs 1.75.
    const Keys wide{54, 66};
    EXPECT_EQ(voice_chord(0, 13, wide, 48, 76), (Keys{55, 60}));
    // F# is 6.9 away at 54 and at 66 after 60: the lower wins; C# takes 61.
    EXPECT_EQ(voice_chord(6, 13, one, 48, 76), (Keys{54, 61}));
}

TEST(HeldKeysAt, EdgesOfHolding) {
    std::vector<Note> notes(3);
    notes[0].start = 3.99, notes[0].length = 1.01, notes[0].key = 60;
    notes[1].start = 2, notes[1].length = 1.96, notes[1].key = 62;
    notes[2].start = 2, notes[2].length = 1.95, notes[2].key = 64;
    EXPECT_EQ(held_keys_at(notes, 4), (Keys{62}));
    std::vector<Chord> chords(3);
    chords[0].start = 0, chords[1].start = 3.98, chords[2].start = 3.995;
    EXPECT_EQ(chords_before_beat(chords, 4).size(), 2u);
}

std::vector<std::string> numerals(const std::vector<ChordSuggestion>& s) {
    std::vector<std::string> out;
    for (const auto& c : s) out.push_back(c.numeral);
    return out;
}

Chord chord_on(std::uint8_t root, std::uint8_t quality = 0) {
    Chord c;
    c.root = root;
    c.quality = quality;
    return c;
}

TEST(NextChordSuggestions, AfterDominantInC) {
    const std::vector<Chord> before{chord_on(7)};
    const auto s = next_chord_suggestions(false, 0, chord_on(7), before);
    EXPECT_EQ(numerals(s),
              (std::vector<std::string>{"I", "vi", "IV", "bVII", "iii", "iv", "bVI", "ii"}));
    EXPECT_DOUBLE_EQ(s[0].score, 1.0);
    EXPECT_DOUBLE_EQ(s[3].score, 0.225);
    EXPECT_EQ(s[3].root, 10);
}

TEST(NextChordSuggestions, RepetitionPenaltyAndBorrowedFromHome) {
    const std::vector<Chord> before{chord_on(0), chord_on(5), chord_on(0), chord_on(7)};
    const auto s = next_chord_suggestions(false, 0, before.back(), before);
    auto score_of = [&](std::uint8_t root) {
        for (const auto& c : s)
            if (c.root == root && c.quality <= 2) return c.score;
        return -100.0;
    };
    EXPECT_NEAR(score_of(0), 0.76, 1e-12);
    EXPECT_NEAR(score_of(5), 0.38, 1e-12);
    // V is -0.07 and falls off the first eight; checked on the full list through no cut
    const auto from_f = next_chord_suggestions(false, 0, chord_on(5), {});
    EXPECT_EQ(from_f[0].numeral, "V");
    bool has_bvii = false;
    for (const auto& c : from_f)
        if (c.numeral == "bVII") has_bvii = c.score == 0.45;
    EXPECT_TRUE(has_bvii);
}

TEST(NextChordSuggestions, MinorKeyAndOpening) {
    const auto s = next_chord_suggestions(true, 9, std::nullopt, {});
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0].numeral, "i");
    EXPECT_EQ(s[0].root, 9);
    bool major_v = false;
    for (const auto& c : s)
        if (c.root == 4) major_v = c.quality == 0 && c.numeral == "V";
    EXPECT_TRUE(major_v);
    // A root off the scale counts as no chord before.
    const auto off = next_chord_suggestions(false, 0, chord_on(1), {});
    EXPECT_EQ(off[0].numeral, "I");
    EXPECT_DOUBLE_EQ(off[0].score, 1.0);
}

}  // namespace
}  // namespace zunt::daw
