/*
 * Builds drum settings from short texts, plays them with a known seed and checks the hits. Hits
 * carry no mark of where they came from, so the tests tell them apart by key and length: 0.08
 * beats for an extra hat, 0.12 for a hat from a row, 0.2 for a fill note. The tests of the first
 * bar and of the "euclid" rows go further and repeat the generator's draws beside the code, so
 * they depend on the exact order in which drum_pattern_notes draws.
 */
#include "compose/drum_pattern.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zunt::daw {
namespace {

PartSpec drum_spec(std::string_view text) {
    const SpecPairs pairs = spec_pairs_from_text(text);
    return part_spec_from_pairs(std::span(&pairs, 1), Key{}, PartRole::Drums);
}

// Each call seeds a new generator, so equal settings and seed give equal hits and a test can
// replay them from the same seed.
std::vector<NoteEvent> drums_of(const PartSpec& wanted, std::uint64_t seed = 7) {
    SeededRng rng = seeded_rng_new(seed);
    return drum_pattern_notes(wanted, rng);
}

// The end of the range is left out, so a hit on a bar line counts for the later bar alone.
std::size_t count_key(const std::vector<NoteEvent>& notes, int key, double from, double to) {
    return static_cast<std::size_t>(std::count_if(
        notes.begin(), notes.end(),
        [&](const NoteEvent& n) { return n.key == key && n.start >= from && n.start < to; }));
}

TEST(DrumGroove, PatternThenStyle) {
    struct Case {
        const char* text;
        const char* groove;
    };
    // The cases go through the order of choice: a pattern word beats the style, an unknown pattern
    // falls back to the style, and an unknown style or an empty text gives "fourfloor".
    const Case cases[] = {
        {"pattern=four", "fourfloor"},
        {"pattern=trap;style=house", "trap"},
        {"pattern=walking;style=dub", "onedrop"},
        {"style=Deep House", "house"},
        {"style=synthwave", "trance"},
        {"style=hyperpop", "trap"},
        {"style=polka", "fourfloor"},
        {"pattern=euclid", "euclid"},
        {"", "fourfloor"},
    };
    for (const Case& c : cases) EXPECT_EQ(drum_groove_of(drum_spec(c.text)), c.groove) << c.text;
    // "four" is no name in the groove table, so the row lookup takes its fallback; equal pointers
    // show that both get the very same rows.
    EXPECT_EQ(drum_groove_rows("four").data(), drum_groove_rows("fourfloor").data());
    for (std::string_view g : drum_grooves())
        for (const DrumRow& r : drum_groove_rows(g)) EXPECT_EQ(r.steps.size(), 16u) << g;
}

TEST(DrumPatternNotes, FillsCrashesAndBars) {
    EXPECT_TRUE(drums_of(drum_spec("bars=1;pattern=four")).size() > 0);
    PartSpec none = drum_spec("pattern=four");
    // Set after parsing, so that the generator itself is given zero bars.
    none.bars = 0;
    EXPECT_TRUE(drums_of(none).empty());

    // The fourth bar starts at beat 12 and its fill at 15. Fills of 0.5 are above 0.05 but not
    // above 0.6, so the fill is played on the snare, not the toms.
    const auto four = drums_of(drum_spec("bars=4;fills=0.5"));
    std::vector<NoteEvent> fill;
    for (const NoteEvent& n : four)
        if (n.start >= 15 && n.velocity >= 0.6f && n.length == 0.2 && n.key == 38)
            fill.push_back(n);
    ASSERT_EQ(fill.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fill[i].start, 15 + 0.25 * static_cast<double>(i));
        EXPECT_EQ(fill[i].velocity, (std::array<float, 4>{0.6f, 0.7f, 0.8f, 0.9f})[i]);
    }
    // The crash needs an eighth bar, and this part has four.
    EXPECT_EQ(count_key(four, 49, 0, 1e9), 0u);
    // Steps 12 to 15 of the kick, clap and hats are silent in a fill bar.
    for (int key : {36, 39, 42, 46}) EXPECT_EQ(count_key(four, key, 15, 16), 0u) << key;

    // Fills above 0.6 change the first three notes to the toms 45, 43 and 41; the last stays on
    // the snare.
    const auto eight = drums_of(drum_spec("bars=8;fills=0.7"));
    for (double bar : {3.0, 7.0}) {
        std::vector<int> keys;
        // Kicks are 0.2 beats long too, but a fill bar silences them in its last beat, so the
        // length picks out the fill alone.
        for (const NoteEvent& n : eight)
            if (n.start >= 4 * bar + 3 && n.start < 4 * bar + 4 && n.length == 0.2)
                keys.push_back(n.key);
        EXPECT_EQ(keys, (std::vector<int>{45, 43, 41, 38})) << bar;
    }
    ASSERT_EQ(count_key(eight, 49, 0, 1e9), 1u);
    const auto crash =
        std::find_if(eight.begin(), eight.end(), [](const NoteEvent& n) { return n.key == 49; });
    // Eight bars end at beat 32, so the crash starts right where the part ends.
    EXPECT_EQ(crash->start, 32);
    EXPECT_EQ(crash->length, 1);
    EXPECT_EQ(crash->velocity, 0.9f);
    // No fills: no fill bar, and so no crash either.
    EXPECT_EQ(count_key(drums_of(drum_spec("bars=8;fills=0")), 49, 0, 1e9), 0u);
}

TEST(DrumPatternNotes, DenseHatsAndThinning) {
    // Extra hats are the only hits on key 42 with this length.
    const auto dense_hats = [](const std::vector<NoteEvent>& notes) {
        return std::count_if(notes.begin(), notes.end(),
                             [](const NoteEvent& n) { return n.key == 42 && n.length == 0.08; });
    };
    // The "house" row already has a hat on all 16 steps, so none is added; the "techno" row has 8
    // and leaves room. The last case shows that a density of exactly 0.75 is not enough.
    EXPECT_EQ(dense_hats(drums_of(drum_spec("bars=8;style=house;density=1"))), 0);
    EXPECT_GT(dense_hats(drums_of(drum_spec("bars=8;style=techno;density=1"))), 0);
    EXPECT_EQ(dense_hats(drums_of(drum_spec("bars=8;style=techno;density=0.75"))), 0);

    // Density 0 gives the lowest chance of keeping an off-beat hat, 0.35. The "techno" row has
    // four hats a bar on the half beats, so 4000 bars make 16000 trials; their share strays by
    // about 0.004 as a rule, well inside the 0.02 allowed.
    PartSpec sparse = drum_spec("style=techno;density=0;fills=0");
    sparse.bars = 4000;
    const auto notes = drums_of(sparse);
    const double offbeat_hats =
        static_cast<double>(std::count_if(notes.begin(), notes.end(), [](const NoteEvent& n) {
            return n.key == 42 && std::fmod(n.start, 1) == 0.5;
        }));
    EXPECT_NEAR(offbeat_hats / (4000.0 * 4), 0.35, 0.02);
    // At density 1 nothing is thinned, so once the extra hats are taken off, the row's 8 hats
    // remain in each of the 64 bars.
    const auto full = drums_of(drum_spec("bars=64;style=techno;density=1;fills=0"));
    EXPECT_EQ(count_key(full, 42, 0, 1e9) - static_cast<std::size_t>(dense_hats(full)), 64u * 8);
}

TEST(DrumPatternNotes, Swing) {
    // Both texts give a delay of 0.04 beats, one as 0.5 × 0.08 and the other from the feel word.
    for (const char* text : {"bars=1;swing=0.5;pattern=dnb", "bars=1;feel=swing;pattern=dnb"}) {
        const auto notes = drums_of(drum_spec(text));
        // Guards against a pass with no late note at all. The ghost snare on step 13 of "dnb" is
        // never thinned, so there is one to find.
        bool odd_seen = false;
        for (const NoteEvent& n : notes) {
            // The delay is far less than half a step, so rounding finds the step: a start of 0.29
            // gives 1.16, step 1, and 0.04 is left over.
            const double step = std::round(n.start * 4);
            const double off = n.start - step * 0.25;
            if (static_cast<long>(step) % 2 == 1 || std::abs(off - 0.04) < 1e-9) {
                EXPECT_NEAR(off, 0.04, 1e-12) << text;
                odd_seen = true;
            } else {
                EXPECT_EQ(off, 0) << text;
            }
        }
        EXPECT_TRUE(odd_seen) << text;
    }
}

// The first bar of every groove at seed 7, played at density 1 so nothing is thinned: the rows'
// hits in order, each drawing a thinning unit (off-beat cymbals) and then its velocity unit.
TEST(DrumPatternNotes, FirstBarFollowsTheRows) {
    for (std::string_view groove : drum_grooves()) {
        // Its rows are made anew in each bar after a draw of their own, so the fixed rows do not
        // describe it.
        if (groove == "euclid") continue;
        PartSpec wanted = drum_spec("bars=1;density=1;fills=0");
        wanted.pattern = groove;
        const auto notes = drums_of(wanted);
        SeededRng rng = seeded_rng_new(7);
        std::size_t at = 0;
        for (const DrumRow& row : drum_groove_rows(groove)) {
            for (std::size_t s = 0; s < 16; ++s) {
                if (row.steps[s] == '.') continue;
                const bool cymbal =
                    row.key == 37 || row.key == 42 || row.key == 46 || row.key == 51;
                // The value does not matter at density 1, but the draw must be made to keep this
                // generator level with the one under test.
                if (s % 4 != 0 && cymbal) (void)rng_next_unit(rng);
                const float base =
                    (row.steps[s] == 'o' ? 0.55f : 0.9f) + (s % 4 == 0 ? 0.05f : 0.0f);
                // The same float operations in the same order as the code, since the velocities
                // are compared for exact equality.
                const float v = std::clamp(
                    base + (static_cast<float>(rng_next_unit(rng)) - 0.5f) * 0.12f, 0.2f, 1.0f);
                ASSERT_LT(at, notes.size()) << groove;
                EXPECT_EQ(notes[at].key, row.key) << groove << " step " << s;
                EXPECT_EQ(notes[at].start, 0.25 * static_cast<double>(s)) << groove;
                EXPECT_EQ(notes[at].velocity, v) << groove << " step " << s;
                ++at;
            }
        }
        // Extra hats are added after the bar's rows, so they follow the hits checked above and
        // must account for all the remaining notes.
        const std::size_t dense = static_cast<std::size_t>(std::count_if(
            notes.begin(), notes.end(), [](const NoteEvent& n) { return n.length == 0.08; }));
        EXPECT_EQ(at + dense, notes.size()) << groove;
    }
}

// The "euclid" rows: closed hats spread by density, open hats on 2, 8 and 13, side sticks at the
// rotation (raw state × 13) mod 16 drawn first in every bar.
TEST(DrumPatternNotes, EuclidRowsPerBar) {
    PartSpec wanted = drum_spec("bars=2;density=1;fills=0;pattern=euclid");
    const auto notes = drums_of(wanted);
    SeededRng rng = seeded_rng_new(7);
    // This must be the first draw after seeding, as the rotation is drawn before any hit of the
    // bar.
    const std::uint64_t offset = (rng_step(rng) * 13) % 16;
    std::vector<double> sticks, hats, open;
    for (const NoteEvent& n : notes) {
        // Notes are made bar by bar, so the first one at beat 4 or later ends the first bar.
        if (n.start >= 4) break;
        if (n.key == 37) sticks.push_back(n.start * 4);
        if (n.key == 42 && n.length == 0.12) hats.push_back(n.start * 4);
        if (n.key == 46) open.push_back(n.start * 4);
    }
    std::vector<double> want_sticks;
    for (std::uint64_t d : {0, 4, 7, 10, 13})
        want_sticks.push_back(static_cast<double>((offset + d) % 16));
    // The rotation wraps past the end of the bar while the hits come in step order: offset 5 gives
    // 5, 9, 12, 15, 2, sorted to 2, 5, 9, 12, 15.
    std::sort(want_sticks.begin(), want_sticks.end());
    EXPECT_EQ(sticks, want_sticks);
    // 13 hats at density 1: (1 + ceil(16 i / 13)) mod 16.
    std::vector<double> want_hats;
    // Adding 12 before the division rounds it up: i = 1 gives 28 / 13 = 2, step 3, and i = 12
    // gives 15 + 1 = 16, which wraps to step 0.
    for (int i = 0; i < 13; ++i) want_hats.push_back((((16 * i + 12) / 13) + 1) % 16);
    std::sort(want_hats.begin(), want_hats.end());
    EXPECT_EQ(hats, want_hats);
    EXPECT_EQ(open, (std::vector<double>{2, 8, 13}));
}

}  // namespace
}  // namespace zunt::daw
