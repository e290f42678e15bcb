// The theory builtins that write voices, derive sounds and read style thumbprints.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "api_theory_arms.hpp"
#include "api_theory_test_kit.hpp"
#include "compose/clip_arpeggio.hpp"
#include "engine_hold.hpp"
#include "theory/analysis_cache.hpp"
#include "theory/harmoniser.hpp"
#include "theory/music_library.hpp"
#include "theory/note_analysis.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/testing/fake_model.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw::theory_tools_test {

using testing::call;
using testing::engine_of;
using testing::L;
using testing::list_of;
using testing::N;
using testing::num_of;
using testing::S;
using testing::str_of;
using testing::values_text;
using testing::notes_of;
using testing::state_with;
using testing::theory_track;
using testing::KnobInstrument;

// Hands out the live project without taking the engine's lock, so the tests read or change it only
// between builtin calls, when no call is running.
Project& project_of(DawState& state) {
    return engine_of(state).project;
}
// The cast is unchecked: the track must hold a KnobInstrument. Track 1 of `knob_state` has no
// instrument at all, so only track 0 may be asked for there.
KnobInstrument& knobs_of(DawState& state, std::size_t track = 0) {
    return static_cast<KnobInstrument&>(*project_of(state).tracks[track].instrument);
}

// Turns stored notes into the event type that `harmonise` returns, so a written clip can be
// compared with a computed harmony. The order of the notes is kept and counts in that comparison.
std::vector<NoteEvent> events_of(const std::vector<Note>& notes) {
    std::vector<NoteEvent> out;
    for (const Note& n : notes) out.push_back({n.start, n.length, n.velocity, n.key});
    return out;
}

// ---- Harmony -----------------------------------------------------------------------------------

TEST(HarmonyBuiltins, SummaryOfARequest) {
    auto state = testing::quiet_state();
    // With no argument the request falls back to one voice a third below; the harmonize test
    // relies on the same default when it passes an empty request.
    EXPECT_EQ(str_of(call(*state, "daw_th_harm_summary")), "1 voice: third below");
    EXPECT_EQ(str_of(call(*state, "daw_th_harm_summary", {S("a third above, held, soft")})),
              "1 voice: third above, held, level 60%");
    // A bare count keeps the default third below as the first voice and adds a fifth below as the
    // second.
    EXPECT_EQ(str_of(call(*state, "daw_th_harm_summary", {S("two")})),
              "2 voices: third below, fifth below");
}

// A melody clip at beat 4 on track 0 (a C major line), an empty track 2 to take the harmony, and
// on track 1 whatever the case puts there.
std::unique_ptr<DawState> melody_state(std::vector<Clip> source_clips) {
    // Note starts are relative to their clip: the first note, at 0, sounds at project beat 4, and
    // the last one ends at beat 12.
    std::vector<Note> line;
    const std::uint8_t keys[] = {60, 64, 67, 72, 71, 67, 65, 64};
    for (int i = 0; i < 8; ++i) line.push_back(testing::note(keys[i], i, 1, 0.9f));
    std::vector<Track> tracks;
    tracks.push_back(theory_track("synth", {testing::note_clip(4, 8, line)}));
    tracks.push_back(theory_track("synth", std::move(source_clips)));
    tracks.push_back(theory_track("drums", {}));
    return state_with(std::move(tracks));
}

// The expected notes are computed with the same analysis and harmoniser that the builtin should
// use, and before the call, because the new clip changes what the analysis hears afterwards.
TEST(HarmonyBuiltins, HarmonizeWritesAClipOverTheMelodysChords) {
    auto state = melody_state({});
    const auto analysis = cached_clip_analysis(*state, 0, 0);
    ASSERT_TRUE(analysis);
    const HarmonyRequest third = harmony_request_parse("third below");
    const auto own = harmonise(analysis->notes, analysis->chords, analysis->key_regions,
                               analysis->key_minor, analysis->key_tonic, third);
    // An empty harmony would let the count below match at 0 without anything having been written.
    ASSERT_FALSE(own.empty());

    // The arguments are melody track, melody clip, note positions, the track to take chords from
    // (-1 for the melody's own), the request and the target track. The answer is the number of
    // notes written.
    EXPECT_EQ(num_of(call(*state, "daw_th_harmonize",
                          {N(0), N(0), S("all"), N(-1), S("third below"), N(2)})),
              static_cast<double>(own.size()));
    // The whole harmony counts as one edit, however many notes it holds.
    EXPECT_EQ(state->revision, 1u);
    const Clip& clip = project_of(*state).tracks[2].clips.at(0);
    EXPECT_EQ(clip.name, "Harmony");
    // The new clip takes over the melody clip's start and length, so its note starts can stay
    // relative to the clip just as the melody's are.
    EXPECT_EQ(clip.start, 4);
    EXPECT_EQ(clip.length, 8);
    EXPECT_EQ(events_of(notes_of(*state, 2)), own);

    // Positions [1, 3] harmonise those two notes only. The harmony clip now sounds beside the
    // melody, so the melody is analysed again.
    const auto again = cached_clip_analysis(*state, 0, 0);
    // Positions count from 0, so these are the notes with keys 64 and 72. The chords and keys
    // still come from the analysis of the whole melody; only the notes to harmonise are narrowed
    // down.
    const std::vector<std::uint64_t> two = {1, 3};
    const auto picked = harmonise(select_note_events(again->notes, two), again->chords,
                                  again->key_regions, again->key_minor, again->key_tonic, third);
    // The empty request stands for a third below, as `third` does, and one voice over two notes
    // gives 2.
    EXPECT_EQ(num_of(call(*state, "daw_th_harmonize", {N(0), N(0), L({1, 3}), N(-1), S(""), N(2)})),
              2);
    // A second call adds its own clip behind the first one instead of merging the notes into it,
    // hence clip index 1.
    EXPECT_EQ(events_of(notes_of(*state, 2, 1)), picked);

    // A target one past the last track, and positions past the notes, write nothing.
    EXPECT_EQ(num_of(call(*state, "daw_th_harmonize", {N(0), N(0), L({}), N(-1), S(""), N(3)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_th_harmonize", {N(0), N(0), L({9}), N(-1), S(""), N(2)})), 0);
    // Here the melody asked for is the harmony clip itself, on the drum track, and that yields
    // nothing either.
    EXPECT_EQ(num_of(call(*state, "daw_th_harmonize", {N(2), N(0), L({}), N(-1), S(""), N(2)})), 0);
    // Calls that write nothing leave the clips as they were and count no edit: two clips and two
    // edits from the two successful calls.
    EXPECT_EQ(project_of(*state).tracks[2].clips.size(), 2u);
    EXPECT_EQ(state->revision, 2u);
}

TEST(HarmonyBuiltins, ChordsOfAnotherTrackInTheMelodysWindow) {
    // Builds a fresh state for each run, so an earlier harmony cannot influence a later one.
    // `from` is the track that the chords are taken from.
    const auto own_harmony = [](std::vector<Clip> source, double from) {
        auto state = melody_state(std::move(source));
        call(*state, "daw_th_harmonize", {N(0), N(0), S(""), N(from), S("choir"), N(2)});
        return events_of(notes_of(*state, 2));
    };
    // Two notes in the window are too few: the melody's own chords.
    const Clip two = testing::note_clip(4, 8, {testing::note(53, 0, 8), testing::note(57, 0, 8)});
    // Both runs have the same clip on track 1, so whatever it does to the melody's own analysis is
    // equal on both sides and only the chord source differs.
    EXPECT_EQ(own_harmony({two}, 1), own_harmony({two}, -1));
    // The melody's own track is no other track.
    EXPECT_EQ(own_harmony({}, 0), own_harmony({}, -1));

    // A held F major triad from beat 2 (before the melody clip) to 14, and a note past the
    // window, on a drum track, which the melody's own analysis does not hear.
    std::vector<Note> triad = {testing::note(53, 0, 12), testing::note(57, 0, 12),
                               testing::note(60, 0, 12), testing::note(40, 11, 1)};
    auto state = melody_state({testing::note_clip(2, 14, triad)});
    // `melody_state` gives track 1 the word "synth", so it is changed here, before the first
    // analysis is asked for.
    project_of(*state).tracks[1].instrument_kind = "drums";
    const auto analysis = cached_clip_analysis(*state, 0, 0);
    // The expected notes are moved into the melody clip's time: the triad starts at 2 - 4 = -2,
    // which is cut to 0, and ends at 14 - 4 = 10, which is not cut to the window's 8 beats. Key 40
    // sounds at beat 13, which is 9 in clip time, and drops out.
    const std::vector<NoteEvent> window = {{0, 10, 1, 53}, {0, 10, 1, 57}, {0, 10, 1, 60}};
    const auto expected =
        harmonise(analysis->notes, chords_of_notes(window, 8, 2, 0), analysis->key_regions,
                  analysis->key_minor, analysis->key_tonic, harmony_request_parse("choir"));
    // The track number 1.9 is cut down to 1. Rounding it would pick track 2, which has no notes to
    // take chords from.
    EXPECT_EQ(num_of(call(*state, "daw_th_harmonize", {N(0), N(0), S(""), N(1.9), S("choir"), N(2)})),
              static_cast<double>(expected.size()));
    EXPECT_EQ(events_of(notes_of(*state, 2)), expected);
    // Shows that the other track's chords really change the result; if both harmonies were equal,
    // the check above could pass with the wrong source.
    EXPECT_NE(expected, harmonise(analysis->notes, analysis->chords, analysis->key_regions,
                                  analysis->key_minor, analysis->key_tonic,
                                  harmony_request_parse("choir")));
}

// ---- Arpeggiator -------------------------------------------------------------------------------

// A C major triad held for 4 beats at beat 0.
std::unique_ptr<DawState> chord_state() {
    // The clip is 8 beats long but the chord lasts only 4, so the test can tell that the arpeggio
    // fills the chord's span and not the clip's.
    return state_with(theory_track(
        "synth", {testing::note_clip(0, 8, {testing::note(60, 0, 4), testing::note(64, 0, 4),
                                            testing::note(67, 0, 4)})}));
}

TEST(RollArp, RatesOctavesAndGates) {
    struct Case {
        // Text is a fraction of a whole note of 4 beats, so "1/8" is 4 / 8 = 0.5 beats, while a
        // number such as 0.75 is taken as beats. "0" and "fast" both end at the shortest step,
        // 0.0625.
        DawValue rate;
        double octaves, gate;
        double step;                // between the arpeggio's starts
        // The triad has 3 keys per octave. Octaves 0 still plays one octave, and 9 stops at four:
        // 4 * 3 = 12 keys. At "1/2" only two steps fit into 4 beats, so the third key is never
        // reached.
        std::size_t pitches;        // distinct keys played
        // At a step of 1 beat, gate 0 still leaves a length of 0.05 and gate 3 is held at 1.5,
        // where notes overlap the next step.
        double length;              // of each step note
    };
    const Case cases[] = {
        {S("1/16"), 1, 1, 0.25, 3, 0.25},
        {S("1/8"), 1, 1, 0.5, 3, 0.5},
        {S("1/4"), 1, 1, 1, 3, 1},
        {S("1/2"), 1, 1, 2, 2, 2},
        {N(0.75), 1, 1, 0.75, 3, 0.75},
        {S("0"), 1, 1, 0.0625, 3, 0.0625},
        {S("fast"), 1, 1, 0.0625, 3, 0.0625},
        {S("1/4"), 0, 1, 1, 3, 1},
        {S("1/16"), 9, 1, 0.25, 12, 0.25},
        {S("1/4"), 1, 0, 1, 3, 0.05},
        {S("1/4"), 1, 3, 1, 3, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(values_text(DawResult::of(DawValue::list({c.rate, N(c.octaves), N(c.gate)}))));
        auto state = chord_state();
        const double added = num_of(call(*state, "daw_roll_arp",
                                         {N(0), N(0), S("all"), c.rate, S("UP"), N(c.octaves),
                                          N(c.gate), S(""), N(0)}));
        const auto& notes = notes_of(*state);
        // The answer equals the clip's whole note count, which also proves that the three held
        // notes were replaced and not kept beside the arpeggio.
        ASSERT_EQ(added, static_cast<double>(notes.size()));
        ASSERT_GE(notes.size(), 2u);
        std::set<int> keys;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            keys.insert(notes[i].key);
            // The steps are exact binary fractions, so the starts carry no rounding drift; 0.05 is
            // not one, which is why the lengths get a tolerance.
            EXPECT_DOUBLE_EQ(notes[i].start, static_cast<double>(i) * c.step);
            EXPECT_NEAR(notes[i].length, c.length, 1e-9);
        }
        // The number of steps is rounded to the nearest whole: 4 / 0.75 = 5.33 gives 5 notes,
        // although a sixth could still start at 3.75. A step of 0.25 gives 16.
        EXPECT_EQ(notes.size(), static_cast<std::size_t>(4 / c.step + 0.5));
        EXPECT_EQ(keys.size(), c.pitches);
        EXPECT_EQ(notes[0].key, 60);
        EXPECT_EQ(state->revision, 1u);
    }
}

// The three notes follow each other without overlap, so each one is a chord of its own and comes
// back as a single note.
TEST(RollArp, ChosenPositions) {
    const std::vector<Note> three = {testing::note(60, 0, 1), testing::note(62, 1, 1),
                                     testing::note(64, 2, 1)};
    struct Case {
        DawValue chosen;
        double added;
        // Keys are listed in stored order: rolled notes go behind those left alone, so rolling
        // only key 60 gives 62, 64, 60. An empty list chooses every note, as "all" does. Positions
        // {2, 1} still come back in time order, 62 before 64.
        std::vector<int> keys;  // the clip's keys afterwards
    };
    const Case cases[] = {
        // Position 0 twice removes one note; 99 is past the notes. A single note rolls into
        // itself and is appended again.
        {L({0, 0, 99}), 1, {62, 64, 60}},
        {L({}), 3, {60, 62, 64}},
        {S("all"), 3, {60, 62, 64}},
        {L({7}), 0, {60, 62, 64}},
        {L({2, 1}), 2, {60, 62, 64}},
    };
    for (const Case& c : cases) {
        auto state = state_with(theory_track("synth", {testing::note_clip(0, 4, three)}));
        EXPECT_EQ(num_of(call(*state, "daw_roll_arp", {N(0), N(0), c.chosen, S("1/16")})), c.added);
        std::vector<int> keys;
        for (const Note& n : notes_of(*state)) keys.push_back(n.key);
        EXPECT_EQ(keys, c.keys);
        // Every case counts one edit, even {7}, which chooses no existing note and adds none.
        EXPECT_EQ(state->revision, 1u);
    }

    Clip audio = clip_new("a", 0, 4);
    // An audio clip has no notes to roll. This call and the one for a track that does not exist
    // return 0 before any edit is counted.
    audio.content = AudioContent{};
    auto state = state_with(theory_track("synth", {std::move(audio)}));
    EXPECT_EQ(num_of(call(*state, "daw_roll_arp", {N(0), N(0)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_roll_arp", {N(1), N(0)})), 0);
    EXPECT_EQ(state->revision, 0u);
}

// ---- Sound derivation --------------------------------------------------------------------------

std::unique_ptr<DawState> knob_state(std::vector<SavedParam> knobs) {
    std::vector<Track> tracks;
    tracks.push_back(theory_track("synth", {}, std::make_unique<KnobInstrument>(std::move(knobs))));
    tracks.push_back(theory_track("synth", {}));  // no instrument
    return state_with(std::move(tracks));
}

TEST(DeriveBuiltins, ExampleNudgesTheChosenValues) {
    auto state = knob_state({{"cut", 1.0f}, {"res", 0.5f}, {"volume", 0.5f}, {"t12", 0.5f}});
    // `volume` and `t12` stay out of the text because they are mix settings, not part of the
    // sound. The first knob moves by 0.18: down from 1.00, where going up would pass 1, and up
    // from 0.50 in the second state below.
    EXPECT_EQ(str_of(call(*state, "daw_derive_example", {N(0), N(3)})),
              "<|user|>\nKnobs parameters (each 0 to 1): {\"cut\": 1.00, \"res\": 0.50}\nRequest: a "
              "similar but different sound\n<|assistant|>\n{\"cut\": 0.82, \"res\": 0.35}\n");
    EXPECT_EQ(str_of(call(*state, "daw_derive_prompt", {N(0)})),
              "Knobs parameters (each 0 to 1): {\"cut\": 1.00, \"res\": 0.50}");
    auto half = knob_state({{"body", 0.5f}});
    // Without arguments the builtin takes track 0.
    EXPECT_EQ(str_of(call(*half, "daw_derive_example")),
              "<|user|>\nKnobs parameters (each 0 to 1): {\"body\": 0.50}\nRequest: a similar but "
              "different sound\n<|assistant|>\n{\"body\": 0.68}\n");

    // Track 1 has no instrument and track 2 does not exist. The builtins that answer with text
    // give an empty one, those that change knobs give 0, and none of them counts an edit.
    for (const char* name : {"daw_derive_prompt", "daw_derive_example"})
        for (double track : {1.0, 2.0}) EXPECT_EQ(str_of(call(*state, name, {N(track)})), "");
    for (const char* name : {"daw_derive_local", "daw_derive_apply"})
        for (double track : {1.0, 2.0}) EXPECT_EQ(num_of(call(*state, name, {N(track)})), 0);
    EXPECT_EQ(state->revision, 0u);
}

TEST(DeriveBuiltins, LocalVariationIsSeededAndLeavesMixSettings) {
    std::vector<SavedParam> knobs;
    // Forty equal knobs make the number of changed ones large enough to test by range, and
    // starting at 0.5 leaves room for a move of 0.3 either way.
    for (int i = 0; i < 40; ++i) knobs.push_back({fmt::format("k{}", i), 0.5f});
    knobs.push_back({"volume", 0.5f});
    knobs.push_back({"t12", 0.5f});
    knobs.push_back({"m1 amt", 0.5f});
    auto a = knob_state(knobs), b = knob_state(knobs);
    // The arguments are track, seed and amount. Amount 0 sets no knob at all, yet the call still
    // counts as an edit.
    EXPECT_EQ(num_of(call(*a, "daw_derive_local", {N(0), N(5), N(0)})), 0);
    EXPECT_EQ(knobs_of(*a).sets, 0u);
    EXPECT_EQ(a->revision, 1u);

    const double changed = num_of(call(*a, "daw_derive_local", {N(0), N(5), N(1)}));
    EXPECT_GT(changed, 3);
    EXPECT_LT(changed, 30);
    // `a` has already run once with this seed and `b` has not, so equal results show that each
    // call starts its random sequence afresh.
    EXPECT_EQ(num_of(call(*b, "daw_derive_local", {N(0), N(5), N(1)})), changed);
    std::size_t moved = 0;
    for (const SavedParam& k : knobs) {
        EXPECT_EQ(knobs_of(*a).value(k.name), knobs_of(*b).value(k.name)) << k.name;
        if (knobs_of(*a).value(k.name) != 0.5f) ++moved;
        // No knob moves further than 0.3 at amount 1; the small extra allows for float rounding.
        EXPECT_LE(std::fabs(knobs_of(*a).value(k.name) - 0.5f), 0.3f + 1e-6f);
    }
    EXPECT_EQ(moved, static_cast<std::size_t>(changed));
    for (const char* fixed : {"volume", "t12", "m1 amt"}) EXPECT_EQ(knobs_of(*a).value(fixed), 0.5f);
}

// The answer mixes one usable value with ones to be skipped: two mix settings, a name that no knob
// has, and a text where a number belongs.
TEST(DeriveBuiltins, ApplyMovesTowardTheAnswer) {
    const std::string answer = testing::model_reply(
        "{\"AMP_A\": 0.9, \"volume\": 1, \"t12\": 0, \"nothing\": 0.3, \"body\": \"loud\"}");
    struct Case {
        // Names match without regard to case, and an underscore counts as a space, so "AMP_A"
        // reaches all three spellings.
        std::string knob;
        double mix;
        // The knob goes from its old value toward the answer by `mix`: 0.5 + 0.5 * (0.9 - 0.5) =
        // 0.7. A mix of 2 overshoots to 1.3 and is held at 1.0.
        float value;  // "amp a" or "Amp A" afterwards, from 0.5
    };
    const Case cases[] = {
        {"amp a", 0, 0.5f}, {"amp a", 1, 0.9f}, {"Amp A", 1, 0.9f}, {"amp a", 2, 1.0f},
        {"amp a", 0.5, 0.7f}, {"amp a", 9, 1.0f}, {"amp_a", 1, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob + " " + std::to_string(c.mix));
        auto state = knob_state({{c.knob, 0.5f}, {"body", 0.5f}, {"volume", 0.5f}, {"t12", 0.5f}});
        const double changed = num_of(call(*state, "daw_derive_apply", {N(0), S(answer), N(c.mix)}));
        // Only knobs that really moved are counted, so mix 0 gives 0 although the name matched.
        // The edit is counted all the same.
        EXPECT_EQ(changed, c.value != 0.5f ? 1 : 0);
        EXPECT_EQ(knobs_of(*state).value(c.knob), c.value);
        for (const char* fixed : {"body", "volume", "t12"}) EXPECT_EQ(knobs_of(*state).value(fixed), 0.5f);
        EXPECT_EQ(state->revision, 1u);
    }
}

TEST(DeriveBuiltins, AnAnswerToThePromptSetsExactlyItsValues) {
    auto state = testing::quiet_state();
    ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("synth")})), 0);
    const std::string prompt = str_of(call(*state, "daw_derive_prompt", {N(0), N(5)}));
    const std::string head = "Zunt Synth X parameters (each 0 to 1): {";
    ASSERT_TRUE(prompt.starts_with(head)) << prompt;
    // The model answers a new value for every parameter it was shown.
    std::vector<std::string> names;
    std::string json = "{";
    // Walks the quoted names: `at` is an opening quote, the inner search finds its closing quote
    // and the outer one the next opening quote. After the last name the search finds nothing and
    // the loop ends.
    for (std::size_t at = prompt.find('"'); at != std::string::npos;
         at = prompt.find('"', prompt.find('"', at + 1) + 1)) {
        names.push_back(prompt.substr(at + 1, prompt.find('"', at + 1) - at - 1));
        // The n-th name gets 0.1 + 0.03 * n, so the first is 0.130 and a 24th would be 0.820: all
        // different and all within 0 to 1.
        json += fmt::format("{}\"{}\": {:.3f}", names.size() > 1 ? ", " : "", names.back(),
                            0.1 + 0.03 * static_cast<double>(names.size()));
    }
    json += "}";
    ASSERT_GT(names.size(), 4u);
    ASSERT_LE(names.size(), 24u);
    // One colon per name plus the one in the heading; more would mean that the quote search had
    // missed a parameter.
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), ':'), static_cast<long>(names.size()) + 1);

    // Each value as the synth itself takes it (a switch keeps to its steps).
    auto fresh = instrument_create("synth", 48000);
    // Sets the value on a separate synth and reads it back. The fallback -1 lies outside the range
    // of the answered values, so a name the synth does not know fails the comparison.
    const auto taken = [&](std::string_view name, float v) {
        fresh->set_param(name, v);
        return fresh->get_param(name).value_or(-1.0f);
    };
    const Instrument& synth = *project_of(*state).tracks[0].instrument;
    // The snapshot has to come before the answer is applied. The loop below reads it by index
    // beside `params()`, so both must list the parameters in the same order.
    const std::vector<SavedParam> before = synth.save_params();
    call(*state, "daw_derive_apply", {N(0), S(testing::model_reply(json)), N(1)});
    std::size_t i = 0, set = 0;
    for (const Param& p : synth.params()) {
        std::string under(p.name);
        // The prompt writes names with underscores for spaces, so the synth's names are put into
        // that form before they are looked up.
        std::replace(under.begin(), under.end(), ' ', '_');
        const auto at = std::find(names.begin(), names.end(), under);
        if (at == names.end()) {
            EXPECT_EQ(p.value, before[i].value) << p.name;
        } else {
            // The + 1 repeats the numbering used when the answer was written, where the name was
            // already in the list when its value was computed.
            const double v = 0.1 + 0.03 * static_cast<double>(at - names.begin() + 1);
            EXPECT_EQ(p.value, taken(p.name, static_cast<float>(v))) << p.name;
            ++set;
        }
        ++i;
    }
    // A name from the prompt that matched no parameter would leave this count short.
    EXPECT_EQ(set, names.size());
}

// ---- Style thumbprints -------------------------------------------------------------------------

TEST(StyleBuiltins, ThumbprintIsDescribedOncePerEdit) {
    auto state = testing::quiet_state();
    call(*state, "daw_track_add", {S("synth")});
    call(*state, "daw_clip_add_midi", {N(0), N(0), N(16)});
    // The sixteen keys step by 5 within an octave and so touch all twelve pitch classes.
    for (int i = 0; i < 16; ++i)
        call(*state, "daw_note_add", {N(0), N(0), N(i), N(1), N(60 + (i * 5) % 12), N(0.8)});
    // The fields are empty until a thumbprint has been made; describing the project is what fills
    // them in.
    EXPECT_EQ(str_of(call(*state, "daw_style_fields")), "");
    const std::string story = str_of(call(*state, "daw_style_thumbprint"));
    EXPECT_NE(story, "");
    // Nothing was edited in between, so the same text comes back without a second description, as
    // the counter shows.
    EXPECT_EQ(str_of(call(*state, "daw_style_thumbprint")), story);
    EXPECT_EQ(state->style_descriptions, 1u);
    const std::uint64_t edits = state->revision;
    const std::string fields = str_of(call(*state, "daw_style_fields"));
    EXPECT_NE(fields.find("key="), std::string::npos) << fields;
    // Setting tags is an edit, which makes the stored description stale, so the next request
    // describes the project again.
    call(*state, "daw_arr_tags_set", {S("0:4:intro")});
    call(*state, "daw_style_thumbprint");
    EXPECT_EQ(state->style_descriptions, 2u);
    EXPECT_EQ(state->revision, edits + 1);  // describing is no edit

    // A new project is described afresh though no edit was counted.
    call(*state, "daw_new");
    // A check of the edit count alone would hand back the old project's story here.
    EXPECT_EQ(str_of(call(*state, "daw_style_thumbprint")),
              "An empty project: nothing to describe yet.");
}

TEST(StyleBuiltins, EditRewritesTheFieldsWithoutStoringThem) {
    auto state = testing::quiet_state();
    project_of(*state).meta = {{"style_fields", "key=C minor;lead.density=0.4;bpm=120"}};
    // A changed field moves to the end with its new value, while the others keep their order.
    EXPECT_EQ(str_of(call(*state, "daw_style_edit", {S("make it busy")})),
              "key=C minor;bpm=120;lead.density=0.8");
    EXPECT_EQ(str_of(call(*state, "daw_style_fields")), "key=C minor;lead.density=0.4;bpm=120");
    // Text without a known wish returns the fields untouched and in their old order; with no
    // stored fields the answer is empty.
    EXPECT_EQ(str_of(call(*state, "daw_style_edit", {S("hello")})),
              "key=C minor;lead.density=0.4;bpm=120");
    EXPECT_EQ(str_of(call(*testing::quiet_state(), "daw_style_edit", {S("hello")})), "");
}

class StyleFiles : public TempDirTest {};

// The track has both a note and a knob, so the arpeggio and derive builtins have something to work
// on while their holds are counted.
TEST_F(StyleFiles, EngineHoldsPerBuiltin) {
    std::vector<Track> tracks;
    tracks.push_back(theory_track("synth", {testing::note_clip(0, 4, {testing::note(60, 0, 4)})},
                                  std::make_unique<KnobInstrument>(std::vector<SavedParam>{
                                      {"cut", 0.5f}})));
    auto state = state_with(std::move(tracks));
    struct Case {
        const char* name;
        std::vector<DawValue> args;
        // How often the call takes the engine's lock. Builtins working only from their text or
        // from files need none; those that touch the project do all their work in a single hold.
        std::uint64_t holds;
    };
    const Case cases[] = {
        {"daw_th_harm_summary", {S("third")}, 0},
        {"daw_style_from_file", {S(path("none.mid"))}, 0},
        {"daw_lib_scan", {S(dir_.string())}, 0},
        {"daw_roll_arp", {N(0), N(0)}, 1},
        {"daw_derive_prompt", {N(0)}, 1},
        {"daw_derive_example", {N(0)}, 1},
        {"daw_derive_local", {N(0), N(1), N(1)}, 1},
        {"daw_derive_apply", {N(0), S("{\"cut\": 1}"), N(1)}, 1},
        {"daw_style_fields", {}, 1},
        {"daw_style_edit", {S("busy")}, 1},
    };
    for (const Case& c : cases) {
        LockHoldRecord record;
        record_engine_holds(&record);
        call(*state, c.name, c.args);
        // The recorder is detached before `record` goes out of scope, since the engine side would
        // otherwise keep a pointer to a dead object.
        record_engine_holds(nullptr);
        EXPECT_EQ(record.holds, c.holds) << c.name;
    }
}

TEST_F(StyleFiles, FromFileAndLibraryScanRecords) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the builtin reads it.
    std::ofstream(path("notes.mid")) << "these are words, not music";
    auto state = testing::quiet_state();
    EXPECT_EQ(values_text(call(*state, "daw_style_from_file", {S(path("notes.mid"))})), "");
    EXPECT_EQ(values_text(call(*state, "daw_style_from_file", {S(path("missing.mid"))})), "");
    EXPECT_EQ(values_text(call(*state, "daw_lib_scan", {S(path("missing"))})), "");

    // A song written by the workstation's own MIDI export, read back as a file.
    ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("synth")})), 0);
    ASSERT_EQ(num_of(call(*state, "daw_clip_add_midi", {N(0), N(0), N(8)})), 0);
    for (int i = 0; i < 8; ++i)
        call(*state, "daw_note_add", {N(0), N(0), N(i), N(1), N(60 + (i * 7) % 12), N(0.8)});
    // The song gets its own directory, so the scan does not meet notes.mid and returns a single
    // record.
    std::filesystem::create_directory(path("lib"));
    ASSERT_EQ(num_of(call(*state, "daw_midi_export", {N(0), S(path("lib/song.mid"))})), 1);
    const DawResult file = call(*state, "daw_style_from_file", {S(path("lib/song.mid"))});
    const auto* pair = file.value.as_list();
    // The pointer looks into `file`, which therefore has to stay alive while the pair is read. The
    // pair holds the story and then the fields.
    ASSERT_TRUE(pair && pair->size() == 2);
    const std::string story = *(*pair)[0].as_str(), fields = *(*pair)[1].as_str();
    EXPECT_NE(story, "");

    const DawResult scan = call(*state, "daw_lib_scan", {S(path("lib"))});
    const auto* records = scan.value.as_list();
    // A scan returns one flat list with eight values per file, not a list of lists, so one song
    // gives exactly 8.
    ASSERT_TRUE(records && records->size() == 8);
    EXPECT_EQ(*(*records)[0].as_str(), path("lib/song.mid"));
    EXPECT_EQ(*(*records)[1].as_str(), "song");
    // Key, bpm and prog repeat what the fields text says, with "?" standing in for a field that is
    // absent.
    EXPECT_EQ(*(*records)[2].as_str(), spec_text_value(fields, "key").value_or("?"));
    EXPECT_EQ(*(*records)[3].as_str(), spec_text_value(fields, "bpm").value_or("?"));
    EXPECT_EQ(*(*records)[4].as_num(), 2);
    EXPECT_EQ(*(*records)[5].as_str(), spec_text_value(fields, "prog").value_or("?"));
    // Story and fields must equal what reading the same file directly gave, so both builtins
    // describe a file alike.
    EXPECT_EQ(*(*records)[6].as_str(), story);
    EXPECT_EQ(*(*records)[7].as_str(), fields);
}

}  // namespace zunt::daw::theory_tools_test
