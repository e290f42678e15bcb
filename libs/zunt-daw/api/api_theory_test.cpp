/*
 * Calls the theory builtins by their script names and checks three things: the values they return,
 * the notes left in the clip and the state's revision, which tells whether a call marked an edit.
 * Tests of layouts, key moves and project harmony first put a hand-built analysis into the
 * one-slot cache, so their expected numbers do not depend on how the analyser reads a clip. That
 * analysis stays current until something is marked, so a test that marks and goes on has to cache
 * it again. The other tests let the builtins analyse real notes, or none at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api_theory_test_kit.hpp"
#include "compose/part_generator.hpp"
#include "compose/voicing.hpp"
#include "theory/analysis_cache.hpp"
#include "theory/clip_analysis.hpp"
#include "theory/part_settings.hpp"
#include "theory_values.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::error_of;
using testing::L;
using testing::list_of;
using testing::N;
using testing::notes_of;
using testing::num_of;
using testing::S;
using testing::state_with;
using testing::str_of;
using testing::theory_track;
using testing::values_text;

// Puts `analysis` in the analysis cache as the current one of (track, clip), so the layout of a
// known analysis can be read back.
void cache_analysis(DawState& state, std::size_t track, std::size_t clip, ClipAnalysis analysis) {
    // The slot counts as current while its stamp equals the revision plus the engine's change
    // counter, so the stamp is taken from both here, under the engine lock. A builtin that marks
    // the state moves the revision on and leaves this entry stale.
    DawEngine& e = engine_of(state);
    std::lock_guard<std::mutex> hold(e.lock);
    state.clip_analysis = std::make_shared<ClipAnalysisSlot>(
        ClipAnalysisSlot{true, state.revision + e.change_counter, track, clip,
                         std::make_shared<const ClipAnalysis>(std::move(analysis)), 0});
}

// Builtins append what they write, so passing the earlier note count as `from` leaves the keys of
// the added notes alone.
std::vector<int> keys_of(const std::vector<Note>& notes, std::size_t from = 0) {
    std::vector<int> keys;
    for (std::size_t i = from; i < notes.size(); ++i) keys.push_back(notes[i].key);
    return keys;
}

TEST(TheoryBuiltins, NamesOutsideTheTableAreUnknown) {
    auto state = testing::quiet_state();
    // Near misses of real names: bare prefixes, a letter too many, other case, another spelling.
    // The error must repeat the whole name as it was called.
    for (std::string_view name :
         {"daw_th_x", "daw_th_", "daw_style_", "daw_lib_", "daw_roll_", "daw_derive_",
          "daw_th_keyss", "daw_th_KEYS", "daw_derive_prompts", "daw_roll_arp_", "daw_th_harmonise",
          "daw_lib_scan2", "daw_style_edits"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(call(*state, name)), "unknown builtin " + std::string(name));
    }
}

TEST(TheoryBuiltins, ArgumentsReadAsIndicesAndPitchClasses) {
    // Tracks 0 to 2 are synths with empty note clips, 3 is a drum track holding one note, 4 holds
    // audio, and 9, used below, does not exist.
    std::vector<Track> tracks;
    for (int i = 0; i < 3; ++i)
        tracks.push_back(theory_track("synth", {testing::note_clip(0, 4, {})}));
    tracks.push_back(theory_track("drums", {testing::note_clip(0, 4, {testing::note(60, 0, 1)})}));
    Clip audio = clip_new("a", 0, 4);
    audio.content = AudioContent{};
    tracks.push_back(theory_track("synth", {std::move(audio)}));
    auto state = state_with(std::move(tracks));

    // "2.9" names track 2, "-4" track 0: the chord lands there, rooted on 14 (D) and 260 (E).
    EXPECT_EQ(num_of(call(*state, "daw_th_insert_chord", {S("2.9"), N(0), N(0), N(1), N(14)})), 3);
    // Root 14 modulo 12 is 2, and the lowest voicing key is 48, so D major lies at 50, 54 and 57.
    EXPECT_EQ(keys_of(notes_of(*state, 2)), (std::vector<int>{50, 54, 57}));
    EXPECT_EQ(num_of(call(*state, "daw_th_insert_chord", {S("-4"), N(0), N(0), N(1), N(260)})), 3);
    // Root 260 keeps its low 8 bits, 4, so E major starts at 52.
    EXPECT_EQ(keys_of(notes_of(*state, 0)), (std::vector<int>{52, 56, 59}));
    // Each insertion marks the state once, whatever the number of notes.
    EXPECT_EQ(state->revision, 2u);

    // A drum track and an audio clip have no analysis; a drum track's clip still takes a chord.
    for (const char* name : {"daw_th_keys", "daw_th_chords", "daw_th_summary", "daw_th_roles",
                             "daw_th_phrases", "daw_th_next", "daw_th_autocorrect"}) {
        SCOPED_TRACE(name);
        for (double track : {3.0, 4.0, 9.0})
            EXPECT_EQ(values_text(call(*state, name, {N(track), N(0)})), "");
    }
    // Without an analysis the key move returns before it marks, so this call adds nothing to the
    // revision checked below.
    EXPECT_EQ(num_of(call(*state, "daw_th_retune", {N(3), N(0), N(2)})), 0);
    // Insertion looks the clip up directly and needs no analysis, so the drum clip grows from one
    // note to four and the revision reaches 3.
    EXPECT_EQ(num_of(call(*state, "daw_th_insert_chord", {N(3), N(0), N(1)})), 3);
    EXPECT_EQ(notes_of(*state, 3).size(), 4u);
    EXPECT_EQ(state->revision, 3u);
    // An audio clip has no note list; both writers return 0 before their mark, and the revision
    // stays at 3.
    EXPECT_EQ(num_of(call(*state, "daw_th_insert_chord", {N(4), N(0), N(1)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_th_generate", {N(4), N(0), S("bars=1")})), 0);
    EXPECT_EQ(state->revision, 3u);
}

TEST(TheoryBuiltins, AnalysisIsMadeOncePerEdit) {
    auto state = state_with(theory_track(
        "synth",
        {testing::note_clip(
            0, 8, {testing::note(60, 0, 1), testing::note(64, 1, 1), testing::note(67, 2, 1)})}));
    const DawResult first = call(*state, "daw_th_chords");
    EXPECT_EQ(call(*state, "daw_th_chords").value, first.value);
    call(*state, "daw_th_summary");
    // Two chord calls and a summary of the same clip share one analysis. The counter lives in the
    // slot, so it shows a second run even when the results are equal.
    EXPECT_EQ(state->clip_analysis->analyses, 1u);
    call(*state, "daw_arr_tags_set", {S("0:4:intro")});  // an edit of another family
    call(*state, "daw_th_chords");
    EXPECT_EQ(state->clip_analysis->analyses, 2u);
}

// An analysis with two key regions (C major to beat 8, A minor from 8 to 64) and chords at
// 0 (C major), 4 (D major), 8 (C major, implied), 12 (E major), 70 (F minor, past every region).
ClipAnalysis known_analysis(double clip_length) {
    // A region row holds start, end, score, minor flag and tonic; a chord row starts with start,
    // length, quality and root and ends with the implied flag. The clip's own key, D major,
    // differs from both regions' keys, so a chord read against the wrong one changes its numeral
    // or its diatonic flag.
    ClipAnalysis a;
    a.clip_length = clip_length;
    a.key_regions = {{0, 8, 0.9, false, 0}, {8, 64, 0.8, true, 9}};
    a.chords = {{0, 4, 0, 0, 0, 0},
                {4, 4, 0, 2, 2, 0},
                {8, 4, 0, 0, 0, 1},
                {12, 4, 0, 4, 4, 0},
                {70, 2, 1, 5, 5, 0}};
    a.notes = {{0, 1, 1, 60}, {1, 1, 1, 61}, {2, 1, 1, 66}, {3, 1, 1, 65}};
    a.off_notes = {{0, -1}, {2, -1}, {4, 67}, {3, 64}};
    a.key_score = 0.5;
    a.key_minor = false;
    a.key_tonic = 2;
    a.single_line = true;
    return a;
}

TEST(TheoryBuiltins, AnalysisLayouts) {
    // The clip itself is empty: everything the layouts show comes from the cached analysis,
    // including the clip length they clamp to.
    auto state = state_with(theory_track("synth", {testing::note_clip(0, 16, {})}));
    cache_analysis(*state, 0, 0, known_analysis(16));
    // The row opens with key name, tonic, minor flag, key score and chord count. The value at
    // index 9 counts key changes: 1 for the two regions here, 0 once they are cleared below.
    EXPECT_EQ(values_text(call(*state, "daw_th_summary")), "D major|2|0|0.5|5|1|1|1|1|1|0|");
    // Region ends clamped to the clip's length, at least 4 beats.
    EXPECT_EQ(values_text(call(*state, "daw_th_keys")), "0|8|0|0|C major|8|16|9|1|A minor|");
    // A clip length of 2 is raised to 4, so the region ends 8 and 64 both come out as 4, while the
    // starts 0 and 8 are left alone.
    cache_analysis(*state, 0, 0, known_analysis(2));
    EXPECT_EQ(values_text(call(*state, "daw_th_keys")), "0|4|0|0|C major|8|4|9|1|A minor|");
    // D major is not diatonic in C major; C and E major are in A minor (the raised seventh), and
    // so is F minor, past every region and read in the last region's key.
    EXPECT_EQ(values_text(call(*state, "daw_th_chords")),
              "0|4|0|0|C|I|1|0|4|4|2|0|D|II|0|0|8|4|0|0|C|III|1|1|12|4|4|0|E|V|1|0|"
              "70|2|5|1|Fm|vi|1|0|");
    // The pairs come back in their stored order, and index 4 is listed although the analysis holds
    // notes 0 to 3.
    EXPECT_EQ(values_text(call(*state, "daw_th_roles")), "0|-1|2|-1|4|67|3|64|");

    // Without key regions the clip's key (D major) holds: D major is diatonic there.
    ClipAnalysis plain = known_analysis(16);
    plain.key_regions.clear();
    cache_analysis(*state, 0, 0, plain);
    const std::string chords = values_text(call(*state, "daw_th_chords"));
    EXPECT_NE(chords.find("4|4|2|0|D|I|1|0|"), std::string::npos) << chords;
    // The first 22 characters are the first seven values, which do not depend on the key regions.
    EXPECT_EQ(values_text(call(*state, "daw_th_summary")).substr(0, 22), "D major|2|0|0.5|5|1|1|");
    EXPECT_EQ(list_of(call(*state, "daw_th_summary"))[9], 0);  // no key changes
}

// One chord a bar, the root in the bass and the triad above, the progression played twice.
std::vector<Note> bass_and_triads(std::initializer_list<std::pair<int, bool>> chords) {
    // A minor chord on 9 gives the bass key 45 and the triad 69, 72, 76, all 4 beats long. Four
    // chords played twice fill 32 beats, the length of the clips below.
    std::vector<Note> out;
    double at = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [root, minor] : chords) {
            out.push_back(testing::note(36 + root, at, 4));
            for (int step : {0, minor ? 3 : 4, 7})
                out.push_back(testing::note(60 + root + step, at, 4));
            at += 4;
        }
    return out;
}

TEST(TheoryBuiltins, MinorCadencesAndVampsReadInTheirKey) {
    struct Case {
        std::initializer_list<std::pair<int, bool>> chords;
        std::string_view key;
    };
    // The last four progressions also fit the relative major entirely: Am G F G lies within C
    // major, and Dm Gm C F within F major. They must still read as minor. The first two carry a
    // major dominant, whose third is the raised seventh of the key.
    const Case cases[] = {
        {{{2, true}, {7, true}, {9, false}, {2, true}}, "D minor"},    // Dm Gm A Dm
        {{{4, true}, {9, true}, {11, false}, {4, true}}, "E minor"},   // Em Am B Em
        {{{9, true}, {7, false}, {5, false}, {7, false}}, "A minor"},  // Am G F G
        {{{6, true}, {4, false}, {2, false}, {4, false}}, "F# minor"},
        {{{2, true}, {7, true}, {0, false}, {5, false}}, "D minor"},  // Dm Gm C F
        {{{5, true}, {10, true}, {3, false}, {8, false}}, "F minor"},
    };
    for (const Case& c : cases) {
        auto state = state_with(
            theory_track("synth", {testing::note_clip(0, 32, bass_and_triads(c.chords))}));
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(
            values_text(call(*state, "daw_th_summary")).starts_with(std::string(c.key) + "|"));
        // Every chord of the progression is diatonic to the key it is read in.
        const std::vector<double> chords = list_of(call(*state, "daw_th_chords"));
        // Without at least one row of eight values the loop below would pass having checked
        // nothing.
        ASSERT_GE(chords.size(), 8u);
        // Index 6 of each eight-value row is the diatonic flag.
        for (std::size_t i = 6; i < chords.size(); i += 8) EXPECT_EQ(chords[i], 1) << i;
    }
    // An empty clip has no key regions, whatever the other tracks play, and C minor as its key.
    std::vector<Track> tracks;
    tracks.push_back(theory_track("synth", {testing::note_clip(0, 16, {})}));
    // This neighbour plays G major, which would show up in the results if the empty clip borrowed
    // its key from another track.
    tracks.push_back(
        theory_track("synth", {testing::note_clip(0, 32, bass_and_triads({{7, false}}))}));
    auto state = state_with(std::move(tracks));
    EXPECT_EQ(values_text(call(*state, "daw_th_keys")), "");
    EXPECT_TRUE(values_text(call(*state, "daw_th_summary")).starts_with("C minor|"));
}

TEST(TheoryBuiltins, NextChordsReadTheHistoryBeforeTheBeat) {
    auto state = state_with(theory_track("synth", {testing::note_clip(0, 16, {})}));
    const ClipAnalysis a = known_analysis(16);
    cache_analysis(*state, 0, 0, a);
    // Builds the answer from the same history and suggestion functions the builtin relies on, so
    // the test pins down which chords and which key reach them and not which chords they suggest.
    // The previous chord is the last of the history, or none when it is empty.
    const auto expected = [&](double beat, Key key) {
        const std::vector<Chord> before = chords_before_beat(a.chords, beat);
        std::optional<Chord> previous;
        if (!before.empty()) previous = before.back();
        DawResult r = DawResult::of(DawValue::list(suggestion_values(
            next_chord_suggestions(key.minor, key.tonic, previous, before), key)));
        return values_text(r);
    };
    // At 0 nothing came before; at 12, exactly where E major starts, only the chords at 0 and 8.
    EXPECT_EQ(values_text(call(*state, "daw_th_next", {N(0), N(0), N(0)})),
              expected(0, Key{0, false}));
    // Beat 12 lies in the region from 8 to 64, so the suggestions are made in A minor and not in
    // the clip's D major.
    EXPECT_EQ(values_text(call(*state, "daw_th_next", {N(0), N(0), N(12)})),
              expected(12, Key{9, true}));
    // Just past beat 12 the E major chord joins the history and changes the answer; were both
    // equal, the check above could not tell whether it had been left out.
    EXPECT_NE(expected(12, Key{9, true}), expected(12.02, Key{9, true}));
    // A suggestion takes five values, so the list length must divide by five.
    EXPECT_EQ(list_of(call(*state, "daw_th_next", {N(0), N(0), N(12)})).size() % 5, 0u);
}

TEST(TheoryBuiltins, InsertChordLengthsAndSoundingNotes) {
    struct Case {
        double length;
        std::vector<Note> before;  // notes already in the clip
        std::vector<int> keys;     // the chord's keys (C major at beat 4)
    };
    // With the chord at beat 4, a note ending at 3.95 or starting at 3.99 does not count as
    // sounding, and one ending at 3.96 does. Then the voicing moves from root position at 48 up to
    // 67, 72, 76, whose top is the highest key allowed.
    const double beat = 4;
    const std::vector<Case> cases = {
        {0.1, {}, {48, 52, 55}},
        {2, {}, {48, 52, 55}},
        // Ends exactly at beat - 0.05, or starts exactly at beat - 0.01: not sounding.
        {1, {testing::note(72, 0, beat - 0.05)}, {48, 52, 55}},
        {1, {testing::note(72, beat - 0.01, 1)}, {48, 52, 55}},
        // Sounding: the chord gathers around key 72.
        {1, {testing::note(72, 0, beat - 0.04)}, {67, 72, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto state = state_with(theory_track("synth", {testing::note_clip(0, 8, c.before)}));
        EXPECT_EQ(num_of(call(*state, "daw_th_insert_chord",
                              {N(0), N(0), N(beat), N(c.length), N(0), N(0)})),
                  static_cast<double>(c.keys.size()));
        const auto& notes = notes_of(*state);
        // The chord's notes are appended, so skipping the notes that were there before leaves the
        // chord alone.
        EXPECT_EQ(keys_of(notes, c.before.size()), c.keys);
        const Note& added = notes.back();
        // Lengths are raised to at least 0.25 and then shortened to 97 percent: 2 gives 1.94, 0.1
        // gives 0.25 × 0.97 = 0.2425, and 1 gives 0.97.
        EXPECT_DOUBLE_EQ(added.length, c.length == 2 ? 1.94 : c.length < 0.25 ? 0.2425 : 0.97);
        EXPECT_EQ(added.start, beat);
        EXPECT_FLOAT_EQ(added.velocity, 0.8f);
        EXPECT_EQ(state->revision, 1u);
    }
}

// A C major line in 16 beats with three notes outside the key; the plan re-pitches them.
std::vector<Note> line_with_wrong_notes() {
    // The notes outside C major are 61, 66 and 68, at beats 8, 11 and 13.
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72, 61, 67, 64, 66, 60, 68, 67, 60};
    std::vector<Note> notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back(testing::note(static_cast<std::uint8_t>(keys[i]), i, 0.9));
    return notes;
}

TEST(TheoryBuiltins, AutocorrectReportsAndAppliesOnRequest) {
    auto state =
        state_with(theory_track("synth", {testing::note_clip(0, 16, line_with_wrong_notes())}));
    const std::vector<Note> before = notes_of(*state);
    // The arguments are track, clip, option bits, the apply flag and the strength. The flag is
    // left out here, so the corrections are planned and counted but not written.
    const std::vector<double> report =
        list_of(call(*state, "daw_th_autocorrect", {N(0), N(0), N(1)}));
    ASSERT_EQ(report.size(), 6u);
    EXPECT_GT(report[0], 0);
    // The report is the total followed by the five counts it sums.
    EXPECT_EQ(report[0], report[1] + report[2] + report[3] + report[4] + report[5]);
    EXPECT_EQ(keys_of(notes_of(*state)), keys_of(before));  // no apply: unchanged
    EXPECT_EQ(state->revision, 0u);

    // Nothing to fix with no options: applying changes nothing and marks nothing.
    EXPECT_EQ(list_of(call(*state, "daw_th_autocorrect", {N(0), N(0), N(0), N(1)})),
              (std::vector<double>{0, 0, 0, 0, 0, 0}));
    // A total of 0 skips the write and the mark together, even with the apply flag set.
    EXPECT_EQ(state->revision, 0u);

    // The calls before this one changed nothing, so the plan is made from the same analysis and
    // the report must repeat the dry run exactly.
    EXPECT_EQ(list_of(call(*state, "daw_th_autocorrect", {N(0), N(0), N(1), N(1)})), report);
    EXPECT_NE(keys_of(notes_of(*state)), keys_of(before));
    // The mark also makes the cached analysis stale, so the next call reads the corrected notes.
    EXPECT_EQ(state->revision, 1u);
    // Applied once, the clip has nothing left of that kind.
    EXPECT_EQ(list_of(call(*state, "daw_th_autocorrect", {N(0), N(0), N(1)}))[0], 0);
}

TEST(TheoryBuiltins, AutocorrectLeavesAClipThatChangedSinceTheAnalysis) {
    auto state =
        state_with(theory_track("synth", {testing::note_clip(0, 16, line_with_wrong_notes())}));
    DawEngine& e = engine_of(*state);
    // Analysed, then a recording commits a note at the front without an edit the cache sees.
    const auto analysed_then_recorded = [&] {
        // The summary fills the cache before the lock is taken: the builtin takes that same lock
        // to copy the clip, and a thread cannot lock a std::mutex twice.
        call(*state, "daw_th_summary");
        std::lock_guard<std::mutex> hold(e.lock);
        auto& notes = std::get<NoteContent>(e.project.tracks[0].clips[0].content).notes.edit();
        // Inserting at the front shifts every position the analysis names. The clip then holds 17
        // notes against 16 analysed, and that difference in count is what stops the write.
        notes.insert(notes.begin(), testing::note(61, 0, 0.5));
    };
    analysed_then_recorded();
    const std::vector<int> before = keys_of(notes_of(*state));
    // The report still counts the planned corrections although none of them is written, and the
    // state is marked all the same.
    EXPECT_GT(list_of(call(*state, "daw_th_autocorrect", {N(0), N(0), N(1), N(1)}))[0], 0);
    EXPECT_EQ(keys_of(notes_of(*state)), before);
    // That mark made the cache stale, so the summary now analyses the 17 notes and the insertion
    // makes them 18, again one more than the analysis read.
    analysed_then_recorded();
    const std::vector<int> again = keys_of(notes_of(*state));
    EXPECT_EQ(num_of(call(*state, "daw_th_retune", {N(0), N(0), N(2)})), 0);
    EXPECT_EQ(keys_of(notes_of(*state)), again);
}

TEST(TheoryBuiltins, RetuneMovesByDegreeAndMarksEveryRun) {
    // Tonics and fifths of C: moving from C major to C minor keeps every key.
    std::vector<Note> plain;
    for (int i = 0; i < 8; ++i)
        plain.push_back(testing::note(static_cast<std::uint8_t>(i % 2 ? 67 : 60), i, 1));
    auto state =
        state_with(theory_track("synth", {testing::note_clip(0, 8, plain)}),
                   theory_track("synth", {testing::note_clip(0, 16, line_with_wrong_notes())}));
    // The analysis must list as many notes as the clip holds, here eight, or the key move would
    // leave the clip alone and return 0 for the wrong reason.
    ClipAnalysis c_major;
    for (const Note& n : plain) c_major.notes.push_back({n.start, n.length, n.velocity, n.key});
    c_major.key_minor = false;
    c_major.key_tonic = 0;
    cache_analysis(*state, 0, 0, c_major);
    EXPECT_EQ(num_of(call(*state, "daw_th_retune", {N(0), N(0), N(0), N(0)})), 0);
    // Asking for the key the clip already has returns before the mark.
    EXPECT_EQ(state->revision, 0u);
    cache_analysis(*state, 0, 0, c_major);
    EXPECT_EQ(num_of(call(*state, "daw_th_retune", {N(0), N(0), N(0), N(1)})), 0);
    // Moving to C minor does run: no key changes, so it returns 0, but the run is marked.
    EXPECT_EQ(state->revision, 1u);
    // The previous call moved the revision on, so without this the next one would analyse the clip
    // itself and might find another key to start from.
    cache_analysis(*state, 0, 0, c_major);
    // Tonic 14 wraps to 2, D major: 60 becomes 62 and 67 becomes 69, eight changed notes in all.
    EXPECT_EQ(num_of(call(*state, "daw_th_retune", {N(0), N(0), N(14), N(0)})), 8);
    EXPECT_EQ(keys_of(notes_of(*state)), (std::vector<int>{62, 69, 62, 69, 62, 69, 62, 69}));
    EXPECT_EQ(state->revision, 2u);
}

TEST(TheoryBuiltins, VocabularyText) {
    auto state = testing::quiet_state();
    // The style names are joined from the preset list in its order and the rest is fixed text, so
    // adding or reordering a preset changes this string.
    EXPECT_EQ(str_of(call(*state, "daw_th_vocab")),
              "styles: trance, deep house, house, disco, hyperpop, witch house, lofi, ambient, "
              "pop, rock, techno, dub, jazz, cinematic, synthwave, dnb. kinds: melody, chords, "
              "bass, arp, pad. contours: arch, rise, fall, wave, flat. feels: straight, "
              "syncopated, offbeat, swing, driving, staccato, sustained. densities: sparse, "
              "medium, busy.");
}

TEST(TheoryBuiltins, SpecTrustsTheAnswerOnlyForWhatTheRequestAsks) {
    auto state = testing::quiet_state();
    // The answer wraps its JSON in chatter and a code fence, and names the part and its
    // progression "type" and "chords" where the settings text says kind and prog.
    const std::string answer =
        "Sure! Here is your part:\n```json\n{\"type\": \"bass\", \"chords\": \"i VI III VII\", "
        "\"density\": 0.2, \"key\": \"E minor\", \"bars\": 4}\n```\nEnjoy.";
    const std::string busier =
        str_of(call(*state, "daw_th_spec", {S("make it busy"), S(answer), S("")}));
    // "make it busy" asks for neither chords nor a key, so both are removed from the answer before
    // merging. With no progression left, the settings end in the project harmony marker.
    EXPECT_NE(busier.find(";prog=;"), std::string::npos) << busier;  // the answer's chords dropped
    EXPECT_NE(busier.find("kind=bass"), std::string::npos) << busier;
    EXPECT_NE(busier.find("bars=4"), std::string::npos) << busier;
    EXPECT_NE(busier.find("key=C minor"), std::string::npos) << busier;  // the answer's key dropped
    EXPECT_TRUE(busier.ends_with(";harmony=project")) << busier;
    const PartSpec busy = part_spec_from_text(busier, Key{0, true});
    // Later layers win, in the order written settings, answer, description, so "busy" replaces the
    // answer's 0.2.
    EXPECT_GT(busy.density, 0.5);  // the description's density over the answer's

    const std::string plain = str_of(call(*state, "daw_th_spec", {S("a line"), S(answer), S("")}));
    // The words ask for no density of their own, so the answer's value stands.
    EXPECT_DOUBLE_EQ(part_spec_from_text(plain, Key{0, true}).density, 0.2);

    // Naming chords and key in the request lets the answer's progression and key through, and a
    // written progression leaves no reason for the marker.
    const std::string asked = str_of(
        call(*state, "daw_th_spec", {S("use these chords in this key"), S(answer), S("bars=2")}));
    EXPECT_NE(asked.find("prog=i VI III VII"), std::string::npos) << asked;
    EXPECT_NE(asked.find("key=E minor"), std::string::npos) << asked;
    EXPECT_NE(asked.find("bars=4"), std::string::npos) << asked;  // the answer over the given text
    EXPECT_EQ(asked.find("harmony=project"), std::string::npos) << asked;
}

TEST(TheoryBuiltins, SpecSummaryOverTheProjectsChords) {
    auto state = testing::quiet_state();
    EXPECT_TRUE(str_of(call(*state, "daw_th_spec_summary", {S("kind=bass;harmony=project")}))
                    .ends_with(" | bass | medium | over the project's chords"));
    // With the marker present the written progression is cut from the line, since the project's
    // chords take its place; without the marker, below, it stays.
    const std::string with_prog =
        str_of(call(*state, "daw_th_spec_summary", {S("kind=bass;prog=i iv;harmony=project")}));
    EXPECT_EQ(with_prog.find(" | i iv"), std::string::npos) << with_prog;
    EXPECT_NE(
        str_of(call(*state, "daw_th_spec_summary", {S("kind=bass;prog=i iv")})).find(" | i iv"),
        std::string::npos);
}

TEST(TheoryBuiltins, GenerateModes) {
    struct Case {
        double mode;
        std::vector<double> kept;  // starts of the clip's notes that stay
    };
    // The window starts at 16 and is 4 bars × 4 beats long. Both of its edges sit a millionth of a
    // beat early, so a note at 16 − 0.000001 is removed and one at 32 − 0.000001 is kept, while
    // notes half a millionth earlier fall on the other side.
    const double early = 16 - 0.000001, late = 32 - 0.000001;
    const std::vector<double> starts = {0, early - 0.0000005, early, 20, late - 0.0000005, late,
                                        40};
    // Mode 0 clears the whole clip, 1 adds to what is there, and 2 replaces the notes inside the
    // window.
    const std::vector<Case> cases = {
        {0, {}},
        {1, starts},
        {2, {0, early - 0.0000005, late, 40}},
    };
    // Just the number of notes is taken from this part, since the builtin generates in the key it
    // reads from the clip.
    const PartSpec wanted = part_spec_from_text("kind=melody;bars=4", Key{0, true});
    const std::size_t generated = generate_part(wanted).size();
    ASSERT_GT(generated, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<Note> notes;
        // Key 40 labels the old notes, so they can be told from the generated ones afterwards;
        // this relies on the melody not using that key.
        for (double s : starts) notes.push_back(testing::note(40, s, 0.5));
        auto state = state_with(theory_track("synth", {testing::note_clip(0, 64, notes)}));
        EXPECT_EQ(num_of(call(*state, "daw_th_generate",
                              {N(0), N(0), S("kind=melody;bars=4"), N(16), N(c.mode)})),
                  static_cast<double>(generated));
        std::vector<double> kept;
        for (const Note& n : notes_of(*state))
            if (n.key == 40) kept.push_back(n.start);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(notes_of(*state).size(), c.kept.size() + generated);
        EXPECT_EQ(state->revision, 1u);
    }
}

TEST(TheoryBuiltins, GenerateOverTheProjectsChordsAndGrowsTheClip) {
    const std::string text = "kind=bass;bars=8;harmony=project";
    // The cached analysis sets the key to A minor, the key `expected` is generated in, and
    // supplies the chords for the marker.
    const auto generated = [&](std::vector<Chord> chords, double clip_length) {
        auto state = state_with(theory_track("synth", {testing::note_clip(0, clip_length, {})}));
        ClipAnalysis a;
        a.chords = std::move(chords);
        a.key_minor = true;
        a.key_tonic = 9;
        cache_analysis(*state, 0, 0, a);
        call(*state, "daw_th_generate", {N(0), N(0), S(text), N(0), N(0)});
        EXPECT_EQ(state->revision, 1u);
        // The pair copies the notes, because the state that owns them ends with this lambda.
        return std::pair(notes_of(*state), engine_of(*state).project.tracks[0].clips[0].length);
    };
    const auto expected = [&](std::vector<TimedChord> timed) {
        PartSpec wanted = part_spec_from_text(text, Key{9, true});
        wanted.timed_chords = std::move(timed);
        return generate_part(wanted);
    };
    const auto same = [](const std::vector<Note>& notes, const std::vector<NoteEvent>& events) {
        if (notes.size() != events.size()) return false;
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (notes[i].key != events[i].key || notes[i].start != events[i].start) return false;
        return true;
    };
    // One chord in the window: the settings as written. Two: laid end to end from 0 to 32.
    const auto [one, grown] = generated({{4, 8, 0, 5, 5, 0}, {40, 4, 1, 7, 7, 0}}, 8);
    // The chord at 40 lies past the window of 8 × 4 = 32 beats, which leaves one, and fewer than
    // two are ignored.
    EXPECT_TRUE(same(one, expected({})));
    // The clip grows from 8 beats to the part's end.
    EXPECT_EQ(grown, 32);
    const auto [two, kept] = generated({{4, 8, 0, 5, 5, 0}, {12, 4, 1, 7, 7, 0}}, 64);
    // The first chord starts at 4 but is stretched back to 0 and lasts 12 beats, to the second
    // one's start; the second runs the remaining 20 to beat 32. A timed chord lists its root
    // before its quality, the reverse of the analysed chord.
    EXPECT_TRUE(same(two, expected({{0, 12, 5, 0}, {12, 20, 7, 1}})));
    // Shows that the project's chords do alter the part; otherwise the check above would prove
    // nothing.
    EXPECT_FALSE(same(two, expected({})));
    // A clip longer than the part keeps its length.
    EXPECT_EQ(kept, 64);
}

}  // namespace
}  // namespace zunt::daw
