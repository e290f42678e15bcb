#include "theory/harmoniser.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

namespace zunt::daw {
namespace {

using Kind = HarmonyVoice::Kind;
using HarmonyVoices = std::vector<HarmonyVoice>;

HarmonyVoice interval_voice(int steps) {
    return {Kind::Interval, steps};
}
HarmonyVoice tone_voice(int n) {
    return {Kind::ChordTone, n};
}
const HarmonyVoice kBass{Kind::RootBass, 0};
const HarmonyVoice kCounter{Kind::Counter, 0};

TEST(HarmonyRequestParse, Words) {
    struct Case {
        const char* text;
        HarmonyVoices voices;
        float level;
        bool held;
    };
    const Case cases[] = {
        {"", {interval_voice(-2)}, 0.8f, false},
        {"three voices", {interval_voice(-2), interval_voice(-4), interval_voice(2)}, 0.8f, false},
        {"four voices above",
         {interval_voice(2), interval_voice(4), interval_voice(-2), interval_voice(7)},
         0.8f,
         false},
        {"duet", {interval_voice(-2), interval_voice(-4)}, 0.8f, false},
        {"jazz choir", {tone_voice(1), tone_voice(2), kBass, tone_voice(3)}, 0.8f, false},
        {"choir bass", {tone_voice(1), tone_voice(2), kBass}, 0.8f, false},
        {"bass", {kBass}, 0.8f, false},
        {"third fifth sixth octave counter",
         {interval_voice(-2), interval_voice(-4), interval_voice(-5), interval_voice(-7)},
         0.8f,
         false},
        {"A Third And A Fifth ABOVE, legato", {interval_voice(2), interval_voice(4)}, 0.8f, true},
        {"overdrive power", {interval_voice(4)}, 0.8f, false},
        {"soft and loud", {interval_voice(-2)}, 0.6f, false},
        {"full pad", {interval_voice(-2)}, 0.95f, true},
        {"counter melody, close", {kCounter, tone_voice(1), tone_voice(2)}, 0.8f, false},
    };
    for (const Case& c : cases) {
        const HarmonyRequest r = harmony_request_parse(c.text);
        EXPECT_EQ(r.voices, c.voices) << c.text;
        EXPECT_EQ(r.level, c.level) << c.text;
        EXPECT_EQ(r.held, c.held) << c.text;
    }
    // Bytes that are not UTF-8 still read.
    EXPECT_EQ(harmony_request_parse("\xff\xfe third").voices, HarmonyVoices{interval_voice(-2)});
}

TEST(HarmonySummary, VoicesHeldAndLevel) {
    struct Case {
        HarmonyRequest request;
        const char* text;
    };
    const Case cases[] = {
        {harmony_request_parse(""), "1 voice: third below"},
        {harmony_request_parse("a third above, held, soft"), "1 voice: third above, held, level 60%"},
        {harmony_request_parse("duet, loud"), "2 voices: third below, fifth below, level 95%"},
        {{{interval_voice(0), interval_voice(-7), interval_voice(9), tone_voice(2)}, 0.8f, false},
         "4 voices: unison above, octave below, interval above, chord tone 2 below"},
        {{{kBass, kCounter}, 0.84f, false}, "2 voices: chord root bass, counter line"},
        {{{kBass}, 0.86f, true}, "1 voice: chord root bass, held, level 86%"},
        {{{kBass}, 0.745f, false}, "1 voice: chord root bass, level 75%"},
    };
    for (const Case& c : cases) EXPECT_EQ(harmony_summary(c.request), c.text);
}

TEST(ScaleStep, MajorAndMinor) {
    struct Case {
        bool minor;
        int tonic, key, steps, want;
    };
    const Case cases[] = {
        {false, 0, 60, 2, 64}, {false, 0, 60, -2, 57}, {false, 0, 60, 7, 72}, {false, 0, 60, 0, 60},
        {false, 0, 61, 1, 62}, {false, 0, 61, 0, 60},  {true, 9, 57, -1, 55}, {false, 0, -5, 0, -5},
        {false, 7, 3, 1, 4},
        // A minor key's raised seventh is its seventh degree, not the tonic eleven semitones below.
        {true, 9, 68, 0, 67},  {true, 9, 68, 2, 71},   {true, 9, 68, -2, 64}, {true, 9, 56, 1, 57},
        {true, 6, 77, 0, 76},  {true, 6, 77, 2, 80},   {true, 6, 77, 7, 88},  {true, 9, 45, 0, 45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale_step(c.minor, c.tonic, c.key, c.steps), c.want)
            << c.key << " by " << c.steps;
}

TEST(NearestChordTone, CandidatesAndClashes) {
    // Over C major: E itself is the melody and nothing else within two semitones is a tone.
    EXPECT_EQ(nearest_chord_tone(0, 0, 64, 64, 0, 127), std::nullopt);
    EXPECT_EQ(nearest_chord_tone(0, 0, 66, 60, 0, 127), 67);
    // G would rub a semitone against F sharp: E instead.
    EXPECT_EQ(nearest_chord_tone(0, 0, 65, 66, 0, 127), 64);
    // A semitone more than an octave away is allowed.
    EXPECT_EQ(nearest_chord_tone(0, 0, 66, 54, 0, 127), 67);
    EXPECT_EQ(nearest_chord_tone(0, 0, 64, 60, 65, 127), std::nullopt);
    EXPECT_EQ(nearest_chord_tone(0, 0, 62, 50, 0, 127), 60);  // a tie goes to the lower
}

const KeyRegion kHarmonyCMajor{0, 64, 1, false, 0};
const Chord kHarmonyC{0, 16, 0, 0, 0, 0};

std::vector<NoteEvent> harmony(std::vector<NoteEvent> melody, std::string_view request,
                               std::vector<Chord> chords = {kHarmonyC}) {
    const KeyRegion regions[] = {kHarmonyCMajor};
    return harmonise(melody, chords, regions, true, 9, harmony_request_parse(request));
}

std::vector<int> harmony_keys(const std::vector<NoteEvent>& notes) {
    std::vector<int> keys;
    for (const NoteEvent& n : notes) keys.push_back(n.key);
    return keys;
}

TEST(Harmonise, VoicesOverTheChord) {
    const std::vector<NoteEvent> e4{{0, 1, 0.5f, 64}};
    EXPECT_EQ(harmony_keys(harmony(e4, "third above")), std::vector<int>{67});
    EXPECT_EQ(harmony_keys(harmony(e4, "third")), std::vector<int>{60});
    // Root bass: the highest E at most an octave below C4.
    const Chord e_minor{0, 16, 1, 4, 4, 0};
    EXPECT_EQ(harmony_keys(harmony({{0, 1, 0.5f, 60}}, "bass", {e_minor})), std::vector<int>{40});
    // Chord tones below C4 over C major: G3, E3.
    EXPECT_EQ(harmony_keys(harmony({{0, 1, 0.5f, 60}}, "triad")), (std::vector<int>{52, 55}));
    // Without a chord, a third below in the region's key.
    EXPECT_EQ(harmony_keys(harmony(e4, "third", {})), std::vector<int>{60});
    // Outside any region, the default key (A minor): a third below E is C.
    const std::vector<NoteEvent> late{{100, 1, 0.5f, 64}};
    EXPECT_EQ(harmony_keys(harmony(late, "third", {})), std::vector<int>{60});
}

TEST(Harmonise, OnlyTheTopOfSimultaneousNotes) {
    const auto out = harmony({{0, 1, 0.5f, 64}, {0.01, 1, 0.5f, 67}}, "octave above");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, 79);
    EXPECT_EQ(out[0].start, 0.01);
}

TEST(Harmonise, KeysOutsideMidiAreDropped) {
    EXPECT_TRUE(harmony({{0, 1, 0.5f, 125}}, "octave above").empty());
    EXPECT_TRUE(harmony({{0, 1, 0.5f, 3}}, "octave").empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(harmony({{nan, 1, 0.5f, 60}, {0, nan, 0.5f, 60}}, "third").empty());
}

TEST(Harmonise, HeldLevelAndOrder) {
    const auto out = harmony({{2, 1, 0.9f, 67}, {0, 0.5, 0.9f, 64}}, "third above, sustain, soft");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].start, 0);
    EXPECT_DOUBLE_EQ(out[0].length, 1.98);
    EXPECT_EQ(out[1].length, 1);  // the last note keeps its own length
    EXPECT_FLOAT_EQ(out[0].velocity, 0.9f * 0.6f);
    const auto loud = harmony({{0, 1, 1.0f, 64}, {0, 1, 0.01f, 60}}, "two voices loud");
    for (const NoteEvent& n : loud) EXPECT_LE(n.velocity, 1.0f);
    EXPECT_EQ(loud.size(), 2u);  // the lower note is left out, both voices harmonise E
    EXPECT_LE(loud[0].start, loud[1].start);
    EXPECT_LT(loud[0].key, loud[1].key);
}

TEST(Harmonise, CounterLineMovesAgainstTheMelody) {
    const auto out = harmony({{0, 1, 0.8f, 60}, {1, 1, 0.8f, 64}, {2, 1, 0.8f, 67}}, "counter");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].key, 55);          // the first chord tone below C4
    EXPECT_LT(out[1].key, out[0].key);  // the melody rises, the line falls
    EXPECT_LE(out[2].key, out[1].key);
}

TEST(Harmonise, OctaveVoicesDoubleTheMelodyExactly) {
    // The leading tone of a minor key over its dominant: an octave is the melody's own octave,
    // never the tonic a semitone away.
    const KeyRegion a_minor{0, 64, 1, true, 9}, fs_minor{0, 64, 1, true, 6};
    const Chord e_major{0, 16, 0, 4, 4, 0}, cs_major{0, 16, 0, 1, 1, 0};
    struct Case {
        KeyRegion region;
        std::vector<Chord> chords;
        int melody;
        const char* request;
        std::vector<int> want;
    };
    const Case cases[] = {
        {a_minor, {e_major}, 68, "octave above", {80}},
        {a_minor, {e_major}, 68, "octave", {56}},
        {a_minor, {}, 68, "octave above", {80}},
        {fs_minor, {cs_major}, 77, "octave above", {89}},
        {fs_minor, {}, 65, "octave", {53}},
        // A third above the leading tone is the dominant's fifth, above the melody.
        {a_minor, {e_major}, 68, "third above", {71}},
        {a_minor, {}, 68, "third above", {71}},
        // Over C major, a D's octave stays a D rather than moving to a chord tone.
        {kHarmonyCMajor, {kHarmonyC}, 62, "octave above", {74}},
        {a_minor, {e_major}, 68, "four voices above", {64, 71, 76, 80}},
    };
    for (const Case& c : cases) {
        const KeyRegion regions[] = {c.region};
        const std::vector<NoteEvent> melody{{0, 1, 0.5f, static_cast<std::uint8_t>(c.melody)}};
        const auto out =
            harmonise(melody, c.chords, regions, false, 0, harmony_request_parse(c.request));
        EXPECT_EQ(harmony_keys(out), c.want) << c.melody << " " << c.request;
    }
}

TEST(Harmonise, VoicesOfOneRequestNeverDoubleEachOther) {
    // C, F, G7, Am, a bar each, under a stepwise melody.
    const std::vector<Chord> chords = {{0, 4, 0, 0, 0, 0}, {4, 4, 0, 5, 5, 0},
                                       {8, 4, 6, 7, 7, 0}, {12, 4, 1, 9, 9, 0}};
    const int keys[] = {60, 62, 64, 65, 65, 67, 69, 72, 67, 71, 74, 65, 69, 72, 76, 64};
    std::vector<NoteEvent> melody;
    for (int b = 0; b < 16; ++b) melody.push_back({double(b), 1, 0.8f, std::uint8_t(keys[b])});
    for (const char* request : {"a third and a fifth above", "a third and a fifth below",
                                "third fifth sixth above", "four voices above", "jazz choir",
                                "triad counter", "three voices"}) {
        const auto out = harmony(melody, request, chords);
        const std::size_t voices = harmony_request_parse(request).voices.size();
        std::map<double, std::vector<int>> by_beat;
        for (const NoteEvent& n : out) by_beat[n.start].push_back(n.key);
        ASSERT_EQ(by_beat.size(), 16u) << request;
        std::size_t notes = 0;
        for (const auto& [beat, at] : by_beat) {
            const std::set<int> distinct(at.begin(), at.end());
            EXPECT_EQ(distinct.size(), at.size()) << request << " at beat " << beat;
            for (int key : at) EXPECT_NE(key, keys[int(beat)]) << request << " at beat " << beat;
            notes += at.size();
        }
        EXPECT_EQ(notes, 16 * voices) << request;  // every voice found a key of its own
    }
}

TEST(NoteSelection, PicksInTheirOwnOrder) {
    const std::vector<NoteEvent> events{{0, 1, 1, 60}, {1, 1, 1, 62}, {2, 1, 1, 64}};
    const std::uint64_t picks[] = {2, 0, 2, 9};
    EXPECT_EQ(harmony_keys(select_note_events(events, picks)), (std::vector<int>{60, 64}));
    EXPECT_EQ(select_note_events(events, {}).size(), 3u);
}

}  // namespace
}  // namespace zunt::daw
