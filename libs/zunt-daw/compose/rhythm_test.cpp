/*
 * Checks how rhythm texts become step masks and how arpeggios spread a chord's pitches over time.
 * The mask test runs a table of texts against expected masks, then two oversized numbers. The
 * arpeggio test passes one seeded generator through its calls, so the draws of the random order
 * depend on the calls before it, and a copy of the generator taken just before that call predicts
 * them.
 */
#include "compose/rhythm.hpp"

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

RhythmMask mask_of(std::initializer_list<int> bits) {
    RhythmMask m;
    for (int b : bits) m.push_back(b != 0);
    return m;
}

TEST(RhythmMaskParse, EuclidNamesAndLiterals) {
    struct Case {
        const char* text;
        RhythmMask mask;
    };
    // The onsets fall at i × 16 / 5 rounded up: 0, 3.2, 6.4, 9.6 and 12.8 give 0, 4, 7, 10 and 13.
    RhythmMask five_of_16(16, false);
    for (int s : {0, 4, 7, 10, 13}) five_of_16[static_cast<std::size_t>(s)] = true;
    // The third Euclidean number moves the onsets later with wraparound: 0, 3, 6 of eight steps
    // moved by 2 become 2, 5, 0. More onsets than steps fill the mask, zero steps count as one,
    // and a number too big for 64 bits is skipped like any unreadable piece.
    const Case cases[] = {
        {"euclid:3,8", mask_of({1, 0, 0, 1, 0, 0, 1, 0})},
        {"euclid:3,8,2", mask_of({1, 0, 1, 0, 0, 1, 0, 0})},
        {" Euclid: 5 / 16 ", five_of_16},
        {"euclid:16", {}},
        {"euclid:3", {}},
        {"euclid:9,4", mask_of({1, 1, 1, 1})},
        {"euclid:2,0", mask_of({1})},
        {"euclid:0,3", mask_of({0, 0, 0})},
        {"euclid:x,3,+2,8,1,5", mask_of({1, 1})},
        {"euclid:-1,3,8", mask_of({1, 0, 0, 1, 0, 0, 1, 0})},
        {"euclid:99999999999999999999,2,8", mask_of({1, 0, 0, 0, 1, 0, 0, 0})},
        {"X-x.", mask_of({1, 0, 1, 0})},
        {"x", {}},
        {"xo", {}},
        {"pulse", mask_of({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})},
        {"CHARLESTON", mask_of({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"16ths", {}},
        {"", {}},
        {"\xff\xfe", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rhythm_mask_parse(c.text), c.mask) << c.text;
    // The Euclidean form never makes more than 64 steps.
    EXPECT_EQ(rhythm_mask_parse("euclid:3,1000000000000").size(), kMaxEuclidSteps);
    // The rotation counts modulo the steps: 2^64 - 1 leaves 7 when divided by 8.
    EXPECT_EQ(rhythm_mask_parse("euclid:3,8,18446744073709551615"),
              rhythm_mask_parse("euclid:3,8,7"));
}

TEST(Arpeggiate, OrdersStepsAndMasks) {
    const std::vector<std::uint8_t> chord = {60, 64, 67};
    SeededRng rng = seeded_rng_new(7);
    // Eight half-beat steps fill the four beats; "pingpong" plays both end pitches twice in a row.
    const auto notes = arpeggiate(chord, "pingpong", {}, 0, 4, 0.5, 0.9, rng);
    std::vector<int> keys;
    for (const NoteEvent& n : notes) keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{60, 64, 67, 67, 64, 60, 60, 64}));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].start, 0.5 * static_cast<double>(i));
        EXPECT_EQ(notes[i].length, 0.45);
        EXPECT_EQ(notes[i].velocity, i % 2 == 0 ? 0.9f : 0.7f);
    }
    // The mask lets steps 0 and 4 of the eight sound, which puts the notes at beats 0 and 2.
    const auto pulse =
        arpeggiate(chord, "pingpong", rhythm_mask_parse("pulse"), 0, 4, 0.5, 0.9, rng);
    ASSERT_EQ(pulse.size(), 2u);
    EXPECT_EQ(pulse[0].start, 0);
    EXPECT_EQ(pulse[0].key, 60);
    EXPECT_EQ(pulse[1].start, 2);
    EXPECT_EQ(pulse[1].key, 64);
    // In doubles 0.3 / 0.1 comes out just under 3, yet three notes are due.
    EXPECT_EQ(arpeggiate(chord, "up", {}, 1, 0.3, 0.1, 0.1, rng).size(), 3u);
    const auto floor_len = arpeggiate(chord, "up", {}, 1, 0.3, 0.1, 0.1, rng);
    EXPECT_EQ(floor_len[0].length, 0.05);
    EXPECT_TRUE(arpeggiate({}, "up", {}, 0, 4, 0.5, 1, rng).empty());
    EXPECT_TRUE(arpeggiate(chord, "up", {}, 0, 4, 0, 1, rng).empty());
    EXPECT_TRUE(arpeggiate(chord, "up", {}, 0, -4, 0.5, 1, rng).empty());
    // The quotient of span and step is beyond the range of a double, so the step cap decides the
    // count.
    EXPECT_EQ(arpeggiate(chord, "up", {}, 0, 1e300, 1e-300, 1, rng).size(), kMaxArpeggioSteps);

    const auto keys_of = [&](std::string_view order, std::vector<std::uint8_t> pitches) {
        std::vector<int> out;
        for (const NoteEvent& n : arpeggiate(pitches, order, {}, 0, 6, 1, 1, rng))
            out.push_back(n.key);
        return out;
    };
    EXPECT_EQ(keys_of("down", chord), (std::vector<int>{67, 64, 60, 67, 64, 60}));
    // "updown" leaves out the repeated ends, so four pitches make a cycle of six; one or two
    // pitches have no inner pitch to play on the way down.
    EXPECT_EQ(keys_of("updown", {60, 64, 67, 72}), (std::vector<int>{60, 64, 67, 72, 67, 64}));
    EXPECT_EQ(keys_of("updown", {60}), (std::vector<int>{60, 60, 60, 60, 60, 60}));
    EXPECT_EQ(keys_of("updown", {60, 64}), (std::vector<int>{60, 64, 60, 64, 60, 64}));
    EXPECT_EQ(keys_of("sideways", chord), (std::vector<int>{60, 64, 67, 60, 64, 67}));
    // "random" picks sixteen indices once per call, before any step.
    SeededRng probe = rng;
    // The picks must be drawn from the copy before keys_of runs, since that call advances the
    // shared generator.
    std::vector<int> picked;
    for (int i = 0; i < 6; ++i) picked.push_back(chord[rng_pick(probe, 3)]);
    EXPECT_EQ(keys_of("random", chord), picked);
    // Six picks are used by the notes; drawing the other ten brings the copy level with a call
    // that drew all sixteen.
    for (int i = 6; i < 16; ++i) rng_pick(probe, 3);
    EXPECT_EQ(rng.state, probe.state);
    EXPECT_EQ(index_run(0, 3, 1, 2), (std::vector<std::size_t>{0, 1, 2, 1}));
}

}  // namespace
}  // namespace zunt::daw
