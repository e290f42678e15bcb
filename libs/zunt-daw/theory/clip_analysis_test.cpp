#include "theory/clip_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using Events = std::vector<NoteEvent>;

// A track with one note clip.
Track one_clip_track(std::string kind, double start, double length, std::vector<Note> notes) {
    Track t = track_new("t", TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = std::move(kind);
    t.clips.push_back(testing::note_clip(start, length, std::move(notes)));
    return t;
}

ClipAnalysisInput input_of(Events own, std::vector<Events> others = {}, double length = 16) {
    return {std::move(own), 0, length, std::move(others)};
}

TEST(ClipAnalysis, WhatIsReadAndWhatIsNot) {
    std::vector<Track> tracks;
    tracks.push_back(one_clip_track("synth", 8, 1, {testing::note(60, 0, 1)}));
    // The clip lasts 1 beat but is read over 4: the note at 11 counts, the one at 12.5 not.
    tracks.push_back(one_clip_track("synth", 0, 32,
                                    {testing::note(64, 11, 0.5), testing::note(67, 12.5, 1),
                                     testing::note(50, 6, 3), testing::note(52, 6, 2.01)}));
    tracks.push_back(one_clip_track("drums", 0, 32, {testing::note(36, 8, 1)}));
    Track audio = one_clip_track("synth", 8, 4, {});
    audio.clips[0].content = AudioContent{};
    tracks.push_back(std::move(audio));
    const auto a = analyse_clip(tracks, 0, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->clip_start, 8);
    EXPECT_EQ(a->clip_length, 1);
    ASSERT_EQ(a->context.size(), 3u);
    // Rebased to the clip and ordered by start: the notes from 6 enter at 0 with what is left.
    EXPECT_EQ(a->context[0].start, 0);
    EXPECT_EQ(a->context[0].length, 1);
    EXPECT_EQ(a->context[1].start, 0);
    EXPECT_DOUBLE_EQ(a->context[1].length, 0.03);
    EXPECT_EQ(a->context[2].start, 3);
    ASSERT_FALSE(a->key_regions.empty());
    EXPECT_GE(a->key_regions.back().end, 4);

    EXPECT_FALSE(analyse_clip(tracks, 2, 0));  // drums
    EXPECT_FALSE(analyse_clip(tracks, 3, 0));  // audio
    EXPECT_FALSE(analyse_clip(tracks, 0, 1));
    EXPECT_FALSE(analyse_clip(tracks, 9, 0));
    // An empty clip still gives an analysis, with empty per-note lists and no key regions,
    // whatever the other tracks play; its main key is C minor.
    tracks.push_back(one_clip_track("synth", 0, 4, {}));
    const auto empty = analyse_clip(tracks, 4, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->notes.empty() && empty->off_notes.empty() && empty->doubled.empty());
    EXPECT_TRUE(empty->key_regions.empty());
    EXPECT_TRUE(empty->key_minor);
    EXPECT_EQ(empty->key_tonic, 0);
}

TEST(ClipAnalysis, BarsReadTheirNeighbours) {
    std::vector<bool> silent;
    const Events late{{15, 1, 1, 60}, {15, 1, 1, 64}};
    const WeightedNotes parts[] = {{late, 1}};
    const auto scores = bar_key_scores(parts, 3, silent);
    EXPECT_EQ(silent, (std::vector<bool>{true, true, false}));  // bar 2 reads beats 4..16
    EXPECT_EQ(scores[0], KeyScores{});
    const Events early{{3, 0.9, 1, 60}, {3, 0.9, 1, 64}};
    const WeightedNotes early_parts[] = {{early, 1}};
    bar_key_scores(early_parts, 3, silent);
    EXPECT_EQ(silent, (std::vector<bool>{false, false, true}));
    // Too little sound: the part does not count.
    const Events faint{{0, 0.1, 0, 60}};
    const WeightedNotes faint_parts[] = {{faint, 1}};
    bar_key_scores(faint_parts, 1, silent);
    EXPECT_EQ(silent, std::vector<bool>{true});
}

TEST(ClipAnalysis, PartWeights) {
    const Events lead{{0, 1, 1.0f, 72}, {1, 1, 1.2f, 74}, {2, 1, 0.0f, 76}, {3, 1, 1.8f, 77}};
    const auto [role, weight] = part_role_weight(lead);
    EXPECT_EQ(role, "lead");
    EXPECT_DOUBLE_EQ(weight, 1.3 * 1.7);
    EXPECT_EQ(part_role_weight({}).first, "empty");
    EXPECT_EQ(part_role_weight({}).second, 0);
    const Events bass{{0, 1, 0.5f, 40}, {1, 1, 0.5f, 43}};
    EXPECT_DOUBLE_EQ(part_role_weight(bass).second, (0.5 * 0.6 + 0.7) * 1.1);

    const auto a = analyse_clip_input(input_of({{0, 1, 0.8f, 60}}, {lead}));
    ASSERT_EQ(a.context.size(), 4u);
    EXPECT_FLOAT_EQ(a.context[0].velocity, 2.21f);
    EXPECT_FLOAT_EQ(a.context[1].velocity, 2.5f);
    EXPECT_FLOAT_EQ(a.context[2].velocity, 0.05f);
}

TEST(ClipAnalysis, ShortRegionsMerge) {
    std::vector<KeyRegion> r{{0, 8, 0.5, false, 2}, {8, 48, 0.7, false, 7}, {48, 60, 0.6, true, 4}};
    merge_short_regions(r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].start, 0);
    EXPECT_EQ(r[0].end, 60);
    EXPECT_EQ(r[0].tonic, 7);
    // A short region between two goes to the longer neighbour, then same keys join.
    r = {{0, 24, 0.5, false, 0}, {24, 30, 0.5, true, 9}, {30, 60, 0.5, false, 0}};
    merge_short_regions(r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].end, 60);
    r = {{0, 30, 0.5, false, 0}, {30, 60, 0.5, true, 9}};
    merge_short_regions(r);
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(main_key_region(r), &r[1]);  // equal lengths: the later
    EXPECT_EQ(main_key_region({}), nullptr);
}

TEST(ClipAnalysis, AJoinedRegionTakesTheLongerKeyUntilItsNotesAreRead) {
    // A 12-beat start joined to a 4-beat cadence keeps the start's key.
    std::vector<KeyRegion> r{{0, 12, 0.5, false, 0}, {12, 16, 0.9, false, 7}};
    merge_short_regions(r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tonic, 0);
    EXPECT_EQ(r[0].end, 16);
}

// Root-position triads from middle C, one a bar from beat `from`, named by (root, minor third).
Events bars_of_triads(std::initializer_list<std::pair<int, bool>> chords, double from = 0) {
    Events out;
    for (const auto& [root, minor] : chords) {
        for (int step : {0, minor ? 3 : 4, 7})
            out.push_back({from, 4, 0.8f, static_cast<std::uint8_t>(60 + root + step)});
        from += 4;
    }
    return out;
}

TEST(ClipAnalysis, ARegionTakesTheKeyItsNotesSupport) {
    // Am G F G: the bar votes lean to G major; the pooled notes, heard from the chord the loop
    // starts on, say A minor.
    const Events vamp = bars_of_triads({{9, true}, {7, false}, {5, false}, {7, false}});
    std::vector<KeyRegion> r{{0, 16, 0.7, false, 7}};
    read_region_keys(r, vamp);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].minor);
    EXPECT_EQ(r[0].tonic, 9);
    EXPECT_EQ(r[0].end, 16);
    EXPECT_GT(r[0].score, 0.6);
    // Two regions whose notes say one key become one; a region where nothing sounds keeps its
    // key.
    Events cadences = bars_of_triads({{0, false}, {5, false}, {7, false}, {0, false}});
    for (const NoteEvent& n : bars_of_triads({{0, false}, {5, false}, {7, false}, {0, false}}, 16))
        cadences.push_back(n);
    r = {{0, 16, 0.5, false, 0}, {16, 32, 0.5, false, 2}, {32, 48, 0.5, true, 4}};
    read_region_keys(r, cadences);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].end, 32);
    EXPECT_EQ(r[0].tonic, 0);
    EXPECT_FALSE(r[0].minor);
    EXPECT_EQ(r[1].tonic, 4);
    EXPECT_TRUE(r[1].minor);
}

// I-IV-V-I (i-iv-V-i in minor) as block chords from middle C up, one a bar from `from`.
Events cadence_in(std::uint8_t tonic, bool minor, double from = 0) {
    Events out;
    const int roots[] = {0, 5, 7, 0};
    for (int bar = 0; bar < 4; ++bar) {
        const int root = 60 + (tonic + roots[bar]) % 12;
        const int third = minor && bar != 2 ? 3 : 4;
        for (int step : {0, third, 7})
            out.push_back({from + 4.0 * bar, 4, 0.8f, static_cast<std::uint8_t>(root + step)});
    }
    return out;
}

TEST(ClipAnalysis, AShortCadenceIsInItsOwnKey) {
    for (const bool minor : {false, true})
        for (std::uint8_t tonic = 0; tonic < 12; ++tonic) {
            const ClipAnalysis a = analyse_clip_input(input_of(cadence_in(tonic, minor), {}, 16));
            EXPECT_EQ(a.key_tonic, tonic) << int{tonic} << (minor ? " minor" : " major");
            EXPECT_EQ(a.key_minor, minor) << int{tonic} << (minor ? " minor" : " major");
            EXPECT_EQ(a.key_regions.size(), 1u) << int{tonic} << (minor ? " minor" : " major");
        }
}

// A progression in `key`, one chord a bar, `times` over, in one of three voicings: 0 the chord
// from its root above middle C; 1 that with the root an octave and a half below (in the bass);
// 2 the root in the bass and the chord tones in close position around middle C.
Events progression_played(std::string_view numerals, Key key, int voicing, int times) {
    Events out;
    double at = 0;
    const std::vector<ProgressionChord> chords = parse_progression(numerals, key);
    for (int t = 0; t < times; ++t)
        for (const ProgressionChord& c : chords) {
            const ChordQuality& q = chord_qualities()[c.quality];
            if (voicing > 0) out.push_back({at, 4, 0.8f, static_cast<std::uint8_t>(36 + c.root)});
            for (std::size_t i = 0; i < q.tones; ++i) {
                const int pc = (c.root + q.intervals[i]) % 12;
                const int k = voicing < 2 ? 60 + c.root + q.intervals[i]
                              : pc > 6    ? 48 + pc
                                          : 60 + pc;
                out.push_back({at, 4, 0.8f, static_cast<std::uint8_t>(k)});
            }
            at += 4;
        }
    return out;
}

TEST(ClipAnalysis, ProgressionsReadInTheirOwnKeyAndMode) {
    struct Case {
        std::string_view numerals;
        bool minor;
    };
    // Minor cadences (with the dominant's seventh too), the aeolian vamps songwriters loop and
    // the major progressions that must stay right.
    const Case cases[] = {
        {"i iv V i", true},     {"i iv V7 i", true},         {"iv V i i", true},
        {"i VII VI VII", true}, {"i iv VII III", true},      {"i VI III VII", true},
        {"i III VI VII", true}, {"i VI iv V", true},         {"i iv v i", true},
        {"I IV V I", false},    {"I vi IV V I", false},      {"I V vi IV", false},
        {"I bVII IV I", false}, {"Imaj7 vi7 ii7 V7", false}, {"I I I I IV IV I I V IV I V", false}};
    int wrong = 0;
    for (const Case& c : cases)
        for (std::uint8_t tonic = 0; tonic < 12; ++tonic)
            for (int voicing = 0; voicing < 3; ++voicing)
                for (int times = 2; times <= 4; ++times) {
                    const Key key{tonic, c.minor};
                    const Events notes = progression_played(c.numerals, key, voicing, times);
                    const double length = notes.back().start + notes.back().length;
                    const ClipAnalysis a = analyse_clip_input(input_of(notes, {}, length));
                    const bool right =
                        a.key_tonic == tonic && a.key_minor == c.minor && a.key_regions.size() == 1;
                    wrong += right ? 0 : 1;
                    EXPECT_TRUE(right)
                        << c.numerals << " in " << key_text(key) << ", voicing " << voicing << ", "
                        << times << " times: " << key_text({a.key_tonic, a.key_minor}) << " in "
                        << a.key_regions.size() << " regions";
                }
    EXPECT_EQ(wrong, 0);
}

TEST(ClipAnalysis, AModulationKeepsBothKeys) {
    struct Case {
        std::uint8_t from_tonic;
        bool from_minor;
        std::uint8_t to_tonic;
        bool to_minor;
    };
    const Case cases[] = {
        {0, false, 8, false}, {2, false, 9, false}, {9, true, 0, true}, {7, false, 4, true}};
    for (const Case& c : cases) {
        // Each key for 32 beats: its cadence twice.
        Events notes;
        for (double at : {0.0, 16.0})
            for (const NoteEvent& n : cadence_in(c.from_tonic, c.from_minor, at))
                notes.push_back(n);
        for (double at : {32.0, 48.0})
            for (const NoteEvent& n : cadence_in(c.to_tonic, c.to_minor, at)) notes.push_back(n);
        const ClipAnalysis a = analyse_clip_input(input_of(notes, {}, 64));
        const std::string name = std::to_string(c.from_tonic) + " to " + std::to_string(c.to_tonic);
        ASSERT_EQ(a.key_regions.size(), 2u) << name;
        EXPECT_EQ(a.key_regions[0].tonic, c.from_tonic) << name;
        EXPECT_EQ(a.key_regions[0].minor, c.from_minor) << name;
        EXPECT_EQ(a.key_regions[1].tonic, c.to_tonic) << name;
        EXPECT_EQ(a.key_regions[1].minor, c.to_minor) << name;
        EXPECT_NEAR(a.key_regions[1].start, 32, 4) << name;
    }
}

TEST(ClipAnalysis, KeyChangesIntoAndOutOfMinorLandOnTheirBar) {
    // 16 bars of a cadence with its dominant's seventh (block chords over a bass), then 16 bars
    // of one in the new key: the change is found on the bar where it happens, and each side
    // reads in its own key, whether either side is minor or major.
    struct Case {
        int from;  // tonic above the case's base
        bool from_minor;
        int to;
        bool to_minor;
    };
    const Case cases[] = {
        {0, true, 3, true},     // A minor to C minor
        {3, false, 3, true},    // C major to C minor
        {0, true, 7, true},     // A minor to E minor
        {5, true, 5, false},    // D minor to D major
        {3, true, 3, false},    // C minor to C major
        {3, false, 0, true},    // C major to A minor
        {7, true, 10, false},   // E minor to G major
        {3, false, 8, false},   // C major to F major
        {3, false, 10, false},  // C major to G major
        {0, false, 7, false},   // A major to E major
    };
    for (const int base : {9, 0, 2, 6})
        for (const Case& c : cases) {
            const Key from{static_cast<std::uint8_t>((base + c.from) % 12), c.from_minor};
            const Key to{static_cast<std::uint8_t>((base + c.to) % 12), c.to_minor};
            Events notes = progression_played(c.from_minor ? "i iv V7 i" : "I IV V7 I", from, 1, 4);
            for (NoteEvent n :
                 progression_played(c.to_minor ? "i iv V7 i" : "I IV V7 I", to, 1, 4)) {
                n.start += 64;
                notes.push_back(n);
            }
            const ClipAnalysis a = analyse_clip_input(input_of(notes, {}, 128));
            const std::string name = key_text(from) + " to " + key_text(to);
            ASSERT_EQ(a.key_regions.size(), 2u) << name;
            EXPECT_EQ(key_text({a.key_regions[0].tonic, a.key_regions[0].minor}), key_text(from))
                << name;
            EXPECT_EQ(key_text({a.key_regions[1].tonic, a.key_regions[1].minor}), key_text(to))
                << name;
            EXPECT_EQ(a.key_regions[1].start, 64) << name;
            EXPECT_EQ(a.key_regions[1].end, 128) << name;
        }
}

// A tune written as note names with their octave and beats ("G4:1.5 A4:.5 G4", one beat when
// none is given, "r" a rest), moved by `shift` semitones.
Events tune(std::string_view text, int shift) {
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    Events out;
    double at = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string_view word = text.substr(i, end - i);
        i = end + 1;
        if (word.empty() || word == "|") continue;
        const std::size_t colon = word.find(':');
        const double beats =
            colon == std::string_view::npos ? 1.0 : std::stod(std::string(word.substr(colon + 1)));
        const std::string_view name = word.substr(0, colon);
        if (name != "r") {
            int key = kSteps[name[0] - 'A'];
            std::size_t k = 1;
            for (; name[k] == '#' || name[k] == 'b'; ++k) key += name[k] == '#' ? 1 : -1;
            key += 12 * (name[k] - '0' + 1) + shift;
            out.push_back({at, beats * 0.95, 0.8f, static_cast<std::uint8_t>(key)});
        }
        at += beats;
    }
    return out;
}

TEST(ClipAnalysis, AMelodyReadsAtLeastAsWellAsTheKeyOfItsNotes) {
    struct Case {
        std::string_view name;
        std::string_view notes;
        Key key;
    };
    // Public-domain tunes, many opening on the fifth or the third or with a pickup.
    const Case cases[] = {
        {"London Bridge",
         "G4:1.5 A4:.5 G4 F4 | E4 F4 G4:2 | D4 E4 F4:2 | E4 F4 G4:2 | G4:1.5 A4:.5 G4 F4 | "
         "E4 F4 G4:2 | D4:2 G4:2 | E4 C4:3",
         {0, false}},
        {"Auld Lang Syne",
         "G3 | C4:1.5 C4:.5 C4 E4 | D4:1.5 C4:.5 D4 E4:.5 D4:.5 | C4:1.5 C4:.5 E4 G4 | A4:3 A4 | "
         "G4:1.5 E4:.5 E4 C4 | D4:1.5 C4:.5 D4 E4:.5 D4:.5 | C4:1.5 A3:.5 A3 G3 | C4:3",
         {0, false}},
        {"Silent Night",
         "G4:1.5 A4:.5 G4 E4:3 G4:1.5 A4:.5 G4 E4:3 D5:2 D5 B4:3 C5:2 C5 G4:3 A4:2 A4 "
         "C5:1.5 B4:.5 A4 G4:1.5 A4:.5 G4 E4:3 A4:2 A4 C5:1.5 B4:.5 A4 G4:1.5 A4:.5 G4 E4:3 "
         "D5:2 D5 F5:1.5 D5:.5 B4 C5:3 E5:3 C5 G4 E4 G4:1.5 F4:.5 D4 C4:6",
         {0, false}},
        {"Twinkle Twinkle",
         "C4 C4 G4 G4 A4 A4 G4:2 F4 F4 E4 E4 D4 D4 C4:2 G4 G4 F4 F4 E4 E4 D4:2 G4 G4 F4 F4 E4 "
         "E4 D4:2 C4 C4 G4 G4 A4 A4 G4:2 F4 F4 E4 E4 D4 D4 C4:2",
         {0, false}},
        {"Ode to Joy",
         "E4 E4 F4 G4 G4 F4 E4 D4 C4 C4 D4 E4 E4:1.5 D4:.5 D4:2 E4 E4 F4 G4 G4 F4 E4 D4 C4 C4 "
         "D4 E4 D4:1.5 C4:.5 C4:2 D4 D4 E4 C4 D4 E4:.5 F4:.5 E4 C4 D4 E4:.5 F4:.5 E4 D4 C4 D4 "
         "G3:2 E4 E4 F4 G4 G4 F4 E4 D4 C4 C4 D4 E4 D4:1.5 C4:.5 C4:2",
         {0, false}},
        {"Frere Jacques",
         "C4 D4 E4 C4 C4 D4 E4 C4 E4 F4 G4:2 E4 F4 G4:2 G4:.5 A4:.5 G4:.5 F4:.5 E4 C4 G4:.5 "
         "A4:.5 G4:.5 F4:.5 E4 C4 C4 G3 C4:2 C4 G3 C4:2",
         {0, false}},
        {"Mary Had a Little Lamb",
         "E4 D4 C4 D4 E4 E4 E4:2 D4 D4 D4:2 E4 G4 G4:2 E4 D4 C4 D4 E4 E4 E4 E4 D4 D4 E4 D4 C4:4",
         {0, false}},
        {"Amazing Grace",
         "G3 | C4:2 E4:.5 C4:.5 | E4:2 D4 | C4:2 A3 | G3:2 G3 | C4:2 E4:.5 C4:.5 | E4:2 D4:.5 "
         "E4:.5 | G4:5 E4 | G4:1.5 E4:.5 G4:.5 E4:.5 | C4:2 G3 | A3:1.5 C4:.5 C4:.5 A3:.5 | "
         "G3:2 G3 | C4:2 E4:.5 C4:.5 | E4:2 D4 | C4:3",
         {0, false}},
        {"When the Saints",
         "r C4 E4 F4 G4:4 r C4 E4 F4 G4:4 r C4 E4 F4 G4:2 E4:2 C4:2 E4:2 D4:4 r E4 E4 D4 C4:3 "
         "C4 E4 G4:2 G4 F4:3 r E4 F4 G4:2 E4:2 C4:2 D4:2 C4:4",
         {0, false}},
        {"Greensleeves",
         "A3 | C4:2 D4 | E4:1.5 F4:.5 E4 | D4:2 B3 | G3:1.5 A3:.5 B3 | C4:2 A3 | A3:1.5 G#3:.5 "
         "A3 | B3:2 G#3 | E3:2 A3 | C4:2 D4 | E4:1.5 F4:.5 E4 | D4:2 B3 | G3:1.5 A3:.5 B3 | "
         "C4:1.5 B3:.5 A3 | G#3:1.5 F#3:.5 G#3 | A3:3",
         {9, true}},
    };
    int analysis_right = 0, notes_right = 0;
    for (const Case& c : cases)
        for (const int shift : {0, 5, -3}) {
            const Events notes = tune(c.notes, shift);
            const double length = notes.back().start + notes.back().length;
            const Key key{static_cast<std::uint8_t>((c.key.tonic + shift + 12) % 12), c.key.minor};
            const ClipAnalysis a = analyse_clip_input(input_of(notes, {}, std::ceil(length)));
            const KeyEstimate plain = key_from_notes(notes, std::ceil(length));
            const bool right = a.key_tonic == key.tonic && a.key_minor == key.minor;
            const bool plain_right = plain.tonic == key.tonic && plain.minor == key.minor;
            analysis_right += right ? 1 : 0;
            notes_right += plain_right ? 1 : 0;
            // Mary Had a Little Lamb never touches its tonic until the end: both read it wrong.
            EXPECT_TRUE(right || !plain_right) << c.name << " in " << key_text(key) << " read as "
                                               << key_text({a.key_tonic, a.key_minor});
        }
    EXPECT_GE(analysis_right, notes_right);
    EXPECT_GE(analysis_right, 27);
}

TEST(ClipAnalysis, DoublingClashesAndRepeats) {
    const Events own{{2, 1, 0.8f, 62}, {0, 1, 0.8f, 60}, {8, 0.4, 0.8f, 60}};
    struct Case {
        NoteEvent other;
        bool doubled, clash;
    };
    const Case cases[] = {
        {{1.5, 1.5, 0.8f, 74}, true, false},  // D5 held over the D4 at 2
        {{2.01, 1, 0.8f, 50}, true, false},   // starts within 0.02
        {{2.03, 1, 0.8f, 62}, false, false},  // too late
        {{0.75, 1, 0.8f, 61}, false, true},   // C sharp over C, overlapping 0.25
        {{0.5, 1, 0.8f, 59}, false, true},    // B3
        {{0, 1, 0.8f, 73}, false, true},      // C sharp 5: 13 semitones
        {{0, 1, 0.8f, 83}, false, false},     // B5: 23 semitones
        {{0.8, 1, 0.8f, 61}, false, false},   // overlap 0.2
        {{0, 0.15, 0.8f, 61}, false, false},  // too short to count
    };
    for (const Case& c : cases) {
        const auto a = analyse_clip_input(input_of(own, {{c.other}}));
        const bool clash = a.clashes[1] != 0;
        EXPECT_EQ(a.doubled[0] != 0, c.doubled) << c.other.start << " " << int(c.other.key);
        EXPECT_EQ(clash, c.clash) << c.other.start << " " << int(c.other.key);
    }
    // A note of 0.4 beats never clashes.
    const auto short_note = analyse_clip_input(input_of(own, {{{8, 1, 0.8f, 61}}}));
    EXPECT_EQ(short_note.clashes[2], 0);

    const auto three =
        analyse_clip_input(input_of({{0, 1, 1, 60}, {4, 1, 1, 60}, {8.01, 1, 1, 60}}));
    EXPECT_EQ(three.repeated, (std::vector<std::uint8_t>{1, 1, 1}));
    const auto two = analyse_clip_input(input_of({{0, 1, 1, 60}, {4, 1, 1, 60}, {8, 1, 1, 62}}));
    EXPECT_EQ(two.repeated, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(ClipAnalysis, HarmonyFromContextForASingleLine) {
    const Events melody{{0, 1, 0.8f, 76}, {1, 1, 0.8f, 74}, {2, 1, 0.8f, 72}, {3, 1, 0.8f, 71}};
    Events pad;
    for (std::uint8_t k : {48, 52, 55}) {
        pad.push_back({0, 4, 0.8f, static_cast<std::uint8_t>(k)});
        pad.push_back({4, 4, 0.8f, static_cast<std::uint8_t>(k + 5)});
    }
    const auto a = analyse_clip_input(input_of(melody, {pad}, 8));
    EXPECT_TRUE(a.single_line);
    EXPECT_TRUE(a.harmony_from_context);
    ASSERT_EQ(a.chords.size(), 2u);
    EXPECT_EQ(a.chords[0].root, 0);
    EXPECT_EQ(a.chords[1].root, 5);
    EXPECT_EQ(a.off_notes.size(), 4u);
    // With five context notes the clip's own notes join the harmony.
    pad.pop_back();
    EXPECT_FALSE(analyse_clip_input(input_of(melody, {pad}, 8)).harmony_from_context);
}

TEST(ClipAnalysis, NotesThatAreNotFiniteAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto a = analyse_clip_input(
        input_of({{nan, 1, 1, 61}, {0, 1, 1, 60}, {0, inf, 1, 61}, {4, 1, 1, 64}},
                 {{{nan, 1, 1, 61}, {0, 1, 1, 61}}}));
    ASSERT_EQ(a.notes.size(), 4u);
    EXPECT_EQ(a.off_notes[0], (NoteVerdict{1, -1}));
    EXPECT_EQ(a.clashes, (std::vector<std::uint8_t>{0, 1, 0, 0}));
}

}  // namespace
}  // namespace zunt::daw
