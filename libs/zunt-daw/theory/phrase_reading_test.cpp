/*
 * Checks the phrase reading on small chord and note lists with known marks, and the grouped motif
 * search against the direct scan. The helpers lay chords on a grid of four beats and notes on one
 * of half a beat, so the expected starts and ends can be worked out from positions. Most cases go
 * through cadence_reading and compare texts in their sorted order, which also pins the order of
 * marks of equal start. The last test builds random but repeatable lines and calls both motif
 * searches directly.
 */
#include "theory/phrase_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "theory/seeded_rng.hpp"

namespace zunt::daw::phrase_reading_test {

using Notes = std::vector<NoteEvent>;

// Chords of a numeral text in C major, one every 4 beats.
std::vector<Chord> numeral_chords(std::string_view text) {
    std::vector<Chord> out;
    for (const ProgressionChord& c : parse_progression(text, Key{})) {
        // The start comes from the number of chords so far: chord i covers beats 4i to 4i + 4.
        const double start = 4.0 * static_cast<double>(out.size());
        out.push_back({start, 4, c.quality, c.root, c.root, 0});
    }
    return out;
}

// Chords by name: a root pitch class and a quality suffix each.
std::vector<Chord> named_chords(std::initializer_list<std::pair<int, std::string_view>> chords) {
    std::vector<Chord> out;
    for (auto [root, suffix] : chords) {
        const double start = 4.0 * static_cast<double>(out.size());
        // The optional is read without a check, so a suffix must be one that the lookup knows.
        out.push_back({start, 4, *chord_quality_from_suffix(suffix),
                       static_cast<std::uint8_t>(root), static_cast<std::uint8_t>(root), 0});
    }
    return out;
}

std::vector<PhraseMark> of_kind(const std::vector<PhraseMark>& marks, std::string_view kind) {
    std::vector<PhraseMark> out;
    for (const PhraseMark& m : marks)
        if (m.kind == kind) out.push_back(m);
    return out;
}

// Eighth notes of length 0.5, one every half beat.
Notes eighths(std::initializer_list<int> keys) {
    // The length 0.5 is class 2 and the onsets are well under a beat apart, so neither rhythm nor
    // gaps get in the way of motifs and runs.
    Notes out;
    for (int k : keys)
        out.push_back(
            {0.5 * static_cast<double>(out.size()), 0.5, 0.8f, static_cast<std::uint8_t>(k)});
    return out;
}

std::vector<std::string> texts(const std::vector<PhraseMark>& marks) {
    std::vector<std::string> out;
    for (const PhraseMark& m : marks) out.push_back(m.text);
    return out;
}

TEST(PhraseLoops, RepeatsOfTheLongestWindowFirst) {
    struct Case {
        std::string_view chords;
        std::vector<std::string> loops;
        // End of the first loop in beats; not looked at when no loop is expected.
        double end;
    };
    // Sixteen chords have room for a window of eight twice, so that is found before the four-chord
    // loop could be counted four times. Twelve chords do not, and four is the longest length that
    // repeats. In the last case the fifth chord stays outside, so the loop ends at beat 16.
    const Case cases[] = {
        {"I V vi IV I V vi IV I V vi IV", {"I V vi IV x3"}, 48},
        {"I V vi IV I V vi IV I V vi IV I V vi IV", {"I V vi IV I V vi IV x2"}, 64},
        {"I I I I", {}, 0},
        {"I IV I IV V", {"I IV x2"}, 16},
    };
    for (const Case& c : cases) {
        const auto loops =
            of_kind(cadence_reading({}, numeral_chords(c.chords), {}), "progression");
        EXPECT_EQ(texts(loops), c.loops) << c.chords;
        if (!loops.empty()) {
            EXPECT_EQ(loops[0].start, 0);
            EXPECT_EQ(loops[0].end, c.end) << c.chords;
        }
    }
}

TEST(PhraseCadences, PairsReadInTheKeyOfTheLaterChord) {
    // Covers beats 0 to 8, which is both chords of a pair, with tonic 9.
    const KeyRegion a_minor{0, 8, 1, true, 9};
    struct Case {
        std::vector<Chord> chords;
        bool in_a_minor;
        std::string_view text;
    };
    // The pair of roots 7 and 9 appears twice and is told apart by the key alone. Root 11 in A
    // minor is 2 above the tonic, the other way to the modal cadence; 0 to 7 matches no pattern.
    const Case cases[] = {
        {named_chords({{7, "7"}, {0, ""}}), false, "authentic cadence V-I"},
        {named_chords({{7, ""}, {9, "m"}}), false, "deceptive cadence V-vi"},
        {named_chords({{7, ""}, {8, ""}}), false, "deceptive cadence V-vi"},
        {named_chords({{10, ""}, {0, ""}}), false, "backdoor cadence bVII-I"},
        {named_chords({{5, ""}, {0, ""}}), false, "plagal cadence IV-I"},
        {named_chords({{7, ""}, {9, "m"}}), true, "modal cadence VII-i"},
        {named_chords({{11, "dim"}, {9, "m"}}), true, "modal cadence VII-i"},
        {named_chords({{0, ""}, {7, ""}}), false, ""},
    };
    for (const Case& c : cases) {
        const auto marks = cadence_reading(
            {}, c.chords,
            c.in_a_minor ? std::span<const KeyRegion>(&a_minor, 1) : std::span<const KeyRegion>());
        if (c.text.empty()) {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        // Two chords are too few for a loop, so the cadence must be the only mark.
        ASSERT_EQ(marks.size(), 1u) << c.text;
        EXPECT_EQ(marks[0].text, c.text);
        EXPECT_EQ(marks[0].kind, "cadence");
        EXPECT_EQ(marks[0].start, 0);
        EXPECT_EQ(marks[0].end, 8);
    }
}

TEST(PhraseCadences, LoopBeforeCadenceOfEqualStart) {
    // Loop and first cadence both start at beat 0; the loop pass runs first and the stable sort
    // keeps it in front. The second cadence, at beat 8, is why the size is only bounded from
    // below.
    const auto marks = cadence_reading({}, numeral_chords("V I V I"), {});
    ASSERT_GE(marks.size(), 2u);
    EXPECT_EQ(marks[0].text, "V I x2");
    EXPECT_EQ(marks[1].text, "authentic cadence V-I");
    EXPECT_EQ(marks[1].start, 0);
}

TEST(PhraseMelody, MotifsRunsAndArpeggios) {
    struct Case {
        Notes notes;
        std::vector<std::string> marks;
    };
    // Three statements a whole tone apart, yet only two are marked. The five-step window, which
    // includes the leap of -5 into the next statement, is tried before the four-step one and fits
    // at notes 0 and 5 only; a third would need a sixteenth note. Note 10 is then covered, which
    // blocks the third statement.
    const std::initializer_list<int> rising = {60, 62, 64, 65, 67, 62, 64, 66,
                                               67, 69, 64, 66, 68, 69, 71};
    // The fourth case adds that sixteenth note, so the window also fits at note 10 and the three
    // places form a sequence. In the last case the two-beat wait before 65 stops the run at three
    // notes.
    const Case cases[] = {
        {eighths({60, 62, 64, 65, 67, 60, 62, 64, 65, 67}),
         {"motif A", "scale run up", "motif A", "scale run up"}},
        {eighths({60, 62, 64, 65, 67, 62, 64, 66, 67, 69}),
         {"motif A", "scale run up", "motif A (transposed)", "scale run up"}},
        {eighths(rising),
         {"motif A", "scale run up", "motif A (transposed)", "scale run up", "scale run up"}},
        {eighths({60, 62, 64, 65, 67, 62, 64, 66, 67, 69, 64, 66, 68, 69, 71, 66}),
         {"motif A (rising sequence)", "scale run up", "motif A (rising sequence)", "scale run up",
          "motif A (rising sequence)", "scale run up"}},
        {eighths({60, 62, 64, 65, 67, 60, 62, 64, 65, 67, 72, 71, 69, 67, 65, 72, 71, 69, 67, 65}),
         {"motif A", "scale run up", "motif A", "scale run up", "motif B", "scale run down",
          "motif B", "scale run down"}},
        {eighths({60, 62, 64}), {}},
        {Notes{{0, 0.5, 0.8f, 60}, {0.5, 0.5, 0.8f, 62}, {1, 0.5, 0.8f, 64}, {3, 0.5, 0.8f, 65}},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(cadence_reading(c.notes, {}, {})), c.marks);

    const auto seq = cadence_reading(cases[3].notes, {}, {});
    EXPECT_EQ(seq[0].kind, "sequence");
    const auto two = cadence_reading(cases[0].notes, {}, {});
    EXPECT_EQ(two[0].kind, "motif");
    // The second statement starts at note 5, beat 2.5, and ends with note 9 at 4.5 + 0.5.
    EXPECT_EQ(two[2].start, 2.5);
    EXPECT_EQ(two[2].end, 5);
    EXPECT_EQ(two[3].kind, "run");

    const auto c_major = named_chords({{0, ""}});
    EXPECT_EQ(texts(cadence_reading(eighths({60, 64, 67, 72}), c_major, {})),
              std::vector<std::string>{"arpeggio"});
    // 71 lies a major third above 67 but is no tone of the triad, so the figure stops at two
    // leaps.
    EXPECT_TRUE(cadence_reading(eighths({60, 64, 67, 71}), c_major, {}).empty());
}

TEST(PhraseMelody, BlockChordsReadByTheirTopNotes) {
    const Notes melody = eighths({60, 62, 64, 65, 67, 60, 62, 64, 65, 67});
    // The lower notes go in behind and in front of the melody, leaving the input unsorted, so
    // top_line has to order it.
    Notes with_chords = melody;
    for (const NoteEvent& n : melody) {
        with_chords.push_back({n.start, n.length, 0.8f, 48});
        with_chords.insert(with_chords.begin(), {n.start, n.length, 0.8f, 52});
    }
    EXPECT_EQ(texts(cadence_reading(with_chords, {}, {})), texts(cadence_reading(melody, {}, {})));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Key 90 would win its onset if either note were let through.
    with_chords.push_back({nan, 1, 0.8f, 90});
    with_chords.push_back({1, nan, 0.8f, 90});
    EXPECT_EQ(top_line(with_chords), melody);
}

// The grouped motif search gives the direct scan's marks, on lines built from a few cells so
// that motifs, overlaps and blocked places abound.
TEST(PhraseMelody, GroupedMotifSearchEqualsTheDirectScan) {
    // Counts the marks compared, so that the test cannot pass on lines without motifs.
    std::size_t found = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        SeededRng rng = seeded_rng_new(seed);
        Notes line;
        const std::size_t size = 8 + rng_pick(rng, 200);
        int key = 60;
        double start = 0;
        while (line.size() < size) {
            if (line.size() > 12 && rng_pick(rng, 3) == 0) {
                // A statement of an earlier stretch, moved by a few semitones.
                const std::size_t from = rng_pick(rng, line.size() - 10);
                const std::size_t count = 5 + rng_pick(rng, 6);
                // From -2 to 2; a shift of 0 restates the stretch exactly unless a key is clamped.
                const int shift = static_cast<int>(rng_pick(rng, 5)) - 2;
                for (std::size_t x = from; x < from + count; ++x) {
                    key = std::clamp(int{line[x].key} + shift, 30, 100);
                    line.push_back({start, line[x].length, 0.8f, static_cast<std::uint8_t>(key)});
                    start += 0.5;
                }
                continue;
            }
            const int cell = static_cast<int>(rng_pick(rng, 4));
            for (int x = 0; x < 3 + cell; ++x) {
                // Cell 0 holds the key still and so produces repeated notes, which both searches
                // must refuse.
                key += cell == 0 ? 0 : static_cast<int>(rng_pick(rng, 3)) - 1 + (x % 2) * cell;
                key = std::clamp(key, 30, 100);
                // The occasional 0.25 is another length class, so windows of equal intervals can
                // still differ in their steps.
                const double length = rng_pick(rng, 6) == 0 ? 0.25 : 0.5;
                line.push_back({start, length, 0.8f, static_cast<std::uint8_t>(key)});
                start += 0.5;
            }
        }
        // Both results are in search order, so comparing them by index also checks the order in
        // which motifs were found and lettered.
        const auto fast = motif_marks(line);
        const auto plain = motif_marks_plain(line);
        // Stops here on a mismatch, as the loop below indexes both lists by the size of one.
        ASSERT_EQ(fast.size(), plain.size()) << seed;
        found += fast.size();
        for (std::size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].text, plain[i].text) << seed;
            EXPECT_EQ(fast[i].start, plain[i].start) << seed;
            EXPECT_EQ(fast[i].end, plain[i].end) << seed;
            EXPECT_EQ(fast[i].kind, plain[i].kind) << seed;
        }
    }
    EXPECT_GT(found, 1500u);
}

}  // namespace zunt::daw::phrase_reading_test
