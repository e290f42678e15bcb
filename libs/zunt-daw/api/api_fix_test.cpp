/*
 * Drives the note repair, section map, grid, naming, slicing, gluing and structure builtins by
 * their script names and checks what comes back. The tests fill the project of a quiet state
 * directly, call a builtin, then compare three things: the returned number or list, the project
 * itself, and `revision`, which scans leave alone and successful writes raise. Mixed lists are
 * flattened to text with "|" after every value, so one expected string can hold several records
 * back to back. The planner and between-holds hooks are globals, so a test that sets one has to
 * clear it before the next test runs.
 */
#include <gtest/gtest.h>

#include "api_fix.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>

#include "engine_hold.hpp"
#include "structure/riff_structure.hpp"
#include "theory/clip_analysis.hpp"
#include "theory/correction_plan.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::error_of;
using testing::list_of;
using testing::N;
using testing::S;

// [start, end, tag, ...] as text, for comparing mixed lists.
std::string tags_text(const DawResult& r) {
    return testing::values_text(r);
}

// Copies the text, because `section_map_text` returns a view and a later `daw_arr_tags_set` may
// replace the string behind it.
std::string stored_map(DawState& state) {
    return std::string(section_map_text(engine_of(state).project));
}

TEST(FixBuiltins, OnlyTheFamilysWholeNamesAreKnown) {
    auto state = testing::quiet_state();
    // The names are near misses of real ones: cut short, the bare family prefix, a suffix too
    // many, and upper case. Sharing a known prefix must not be enough to match.
    for (std::string_view name : {"daw_fix_runs", "daw_arr_tag", "daw_fix_", "daw_arr_",
                                  "daw_arr_tags_sets", "daw_arr_glue_apply_x", "daw_arr_TAGS"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(call(*state, name)), "unknown builtin " + std::string(name));
    }
    // The counterpart: a whole name is accepted, and reading the map of an untouched project gives
    // an empty list without raising the revision.
    EXPECT_EQ(tags_text(call(*state, "daw_arr_tags")), "");
    EXPECT_EQ(state->revision, 0u);
}

TEST(FixBuiltins, SectionMapReadsOnlyThreePartEntriesWithNumbers) {
    struct Case {
        std::string text, entries;
    };
    // In the first text the empty piece, "16:bad:verse" (no number as its end) and "32:48:a:b"
    // (four parts) are skipped, while the entries around them survive. An empty tag still counts
    // as a third part, so "0:4:" is kept, but "3:4" has only two parts and goes. Negative ends and
    // ends before the start are not checked here.
    const std::vector<Case> cases = {
        {"0:16:intro;;16:bad:verse;32:48:a:b;48:64:chorus", "0|16|intro|48|64|chorus|"},
        {"8:4:x", "8|4|x|"},  // an end before the start stays
        {"", ""},
        {"0:4:", "0|4||"},
        {"1.5:-2:a b;x:1:y;3:4", "1.5|-2|a b|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto state = testing::quiet_state();
        EXPECT_EQ(call(*state, "daw_arr_tags_set", {S(c.text)}).kind, DawResult::Kind::Value);
        EXPECT_EQ(tags_text(call(*state, "daw_arr_tags")), c.entries);
        EXPECT_EQ(stored_map(*state), c.text);  // the text stays as written
    }
}

TEST(FixBuiltins, TagsSetReplacesTheFirstEntryAndMarksEveryCall) {
    auto state = testing::quiet_state();
    engine_of(*state).project.meta = {{"title", "t"}, {"sections", "0:4:a"}, {"sections", "x"}};
    // The argument is turned into text rather than required to be text: the number 3 is stored as
    // "3". A list, as in the next call, and a missing argument both store empty text.
    call(*state, "daw_arr_tags_set", {N(3)});
    EXPECT_EQ(stored_map(*state), "3");
    EXPECT_EQ(state->revision, 1u);
    EXPECT_TRUE(state->dirty);
    call(*state, "daw_arr_tags_set", {testing::L({1, 2})});
    EXPECT_EQ(stored_map(*state), "");
    call(*state, "daw_arr_tags_set", {});  // unchanged text still marks
    // Three calls make three revisions, though the last one wrote an empty text over an empty
    // text.
    EXPECT_EQ(state->revision, 3u);
    const auto& meta = engine_of(*state).project.meta;
    ASSERT_EQ(meta.size(), 3u);  // the entry stays, emptied; the later duplicate is untouched
    EXPECT_EQ(meta[1].second, "");
    EXPECT_EQ(meta[2].second, "x");
    EXPECT_EQ(tags_text(call(*state, "daw_arr_tags")), "");

    // With no "sections" entry yet, the call adds one. Only the first argument is used, and 0.5 is
    // stored as "0.5".
    auto fresh = testing::quiet_state();
    call(*fresh, "daw_arr_tags_set", {N(0.5), S("ignored")});
    ASSERT_EQ(engine_of(*fresh).project.meta.size(), 1u);
    EXPECT_EQ(engine_of(*fresh).project.meta[0].first, "sections");
    EXPECT_EQ(stored_map(*fresh), "0.5");
}

// A clip for the grid tests: note clips may carry one note ending at `content_end`.
struct GridSpec {
    enum Kind { Notes, Looped, Audio };
    // Not explicit, so that the case tables can write a clip as {start} or {start, length}. A
    // `content_end` of 0 means that no note is added.
    GridSpec(double s, double l = 4, Kind k = Notes, double e = 0)
        : start(s), length(l), kind(k), content_end(e) {}
    double start, length;
    Kind kind;
    double content_end;
};

// Builds one track "T" for each inner list, with clips named "c" in list order, so the track and
// clip indexes in a proposal are positions in the table.
std::unique_ptr<DawState> grid_state(const std::vector<std::vector<GridSpec>>& tracks) {
    auto state = testing::quiet_state();
    auto& project = engine_of(*state).project;
    for (const auto& specs : tracks) {
        project.tracks.push_back(track_new("T", TrackKind::Instrument, 0, nullptr));
        for (const GridSpec& g : specs) {
            Clip clip = clip_new("c", g.start, g.length);
            // This replaces the note content, so an audio spec must leave `content_end` at 0: the
            // `std::get<NoteContent>` below throws on a clip that holds audio.
            if (g.kind == GridSpec::Audio) clip.content = AudioContent{};
            if (g.kind == GridSpec::Looped) clip.loop_length = 1;
            if (g.content_end > 0) {
                Note n;
                n.length = g.content_end;
                std::get<NoteContent>(clip.content).notes.push_back(n);
            }
            project.tracks.back().clips.push_back(std::move(clip));
        }
    }
    return state;
}

TEST(FixBuiltins, GridScanProposesWhatTheOptionsAsk) {
    using G = GridSpec;
    struct Case {
        const char* what;
        std::vector<std::vector<GridSpec>> tracks;
        double options;
        // Eight values a proposal: track index, clip index, label, the option bit that caused it,
        // old start, old length, new start, new length. "0|2|T / c|1|32.2|4|32|4|" moves clip 2
        // from 32.2 to 32 and keeps its length of 4.
        std::string proposals;
    };
    // Bit 1 moves starts, 2 rounds lengths, 4 trims overlaps, 8 closes gaps. For bit 2, 3.8
    // becomes 4, but 7.9 stays because its note ends at 8.3, past the rounded 8. For bits 4 and 8,
    // 0 + 4.5 runs 0.5 over the clip at 4 and is cut to 4, and 4 + 3.6 stops 0.4 short of 8 and
    // grows to 4. Trimming 0.9 to meet a clip at 0.2 would leave 0.2 beats, so nothing is
    // proposed.
    const std::vector<Case> cases = {
        {"one start off the bar", {{{0}, {16}, {32.2}, {48}}}, 1, "0|2|T / c|1|32.2|4|32|4|"},
        {"0.3 after moves, 1.5 does not, -0.2 to 0",
         {{{0}, {8}, {16.3}, {25.5}, {-0.2}}},
         1,
         "0|2|T / c|1|16.3|4|16|4|0|4|T / c|1|-0.2|4|0|4|"},
        {"notes past the snapped length keep a length off the grid",
         {{{0, 4}, {8, 4}, {16, 3.8}, {32, 7.9, G::Notes, 8.3}}},
         2,
         "0|2|T / c|2|16|3.8|16|4|"},
        {"looped and audio clips keep their length but are neighbours",
         {{{0, 4.5, G::Looped}, {4, 4.5}, {8, 3.5, G::Audio}}},
         2 | 4 | 8,
         "0|1|T / c|4|4|4.5|4|4|"},
        {"overlap 0.5 trimmed, gap 0.4 closed; overlap 1.5 and gap 0.6 left",
         {{{0, 4.5}, {4, 3.6}, {8, 5.5}, {12, 3.4}, {16}}},
         4 | 8,
         "0|0|T / c|4|0|4.5|0|4|0|1|T / c|8|4|3.6|4|4|"},
        {"a trim below a quarter beat is refused", {{{0, 0.9}, {0.2, 4}}}, 4, ""},
        {"options 0 and negative do nothing", {{{0.1}, {8, 4.5}, {12}}}, -5, ""},
        {"no clips", {{}}, 15, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = grid_state(c.tracks);
        EXPECT_EQ(tags_text(call(*state, "daw_arr_scan", {N(c.options)})), c.proposals);
        EXPECT_EQ(state->revision, 0u);
    }
}

// The first fix moves one clip, returns 1 and raises the revision once. The second finds the
// project already on the grid and returns 0 without a mark, so repeating the call is harmless to
// the revision.
TEST(FixBuiltins, GridFixWritesAndCountsOnlyLiveClips) {
    auto state = grid_state({{{0}, {16}, {32.2}, {48}}});
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_fix", {N(1)})), 1);
    EXPECT_EQ(engine_of(*state).project.tracks[0].clips[2].start, 32);
    EXPECT_EQ(state->revision, 1u);
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_fix", {N(1)})), 0);
    EXPECT_EQ(state->revision, 1u);

    // The moved clip is removed between the analysis and the write.
    state = grid_state({{{0}, {16}, {48}, {32.2}}});
    // The clip at 32.2 was put last so that `pop_back` removes exactly the one with a planned
    // move. The write must then notice that its target is gone, count 0 and leave the project
    // unmarked.
    grid_between_holds_for_tests = [](DawEngine& e) { e.project.tracks[0].clips.pop_back(); };
    const double written = testing::num_of(call(*state, "daw_arr_fix", {N(1)}));
    const std::string listed = tags_text(call(*state, "daw_arr_scan", {N(1)}));
    // Both results are taken before the hook is cleared and checked after it. Left set, the hook
    // would go on removing clips in later tests that call the grid builtins.
    grid_between_holds_for_tests = nullptr;
    EXPECT_EQ(written, 0);
    EXPECT_EQ(listed, "");
    EXPECT_EQ(state->revision, 0u);
    EXPECT_FALSE(state->dirty);
}

// A project with one track `name` and note clips (start, length, name); the map set first.
std::unique_ptr<DawState> naming_state(std::string name, std::string map,
                                       std::vector<std::tuple<double, double, std::string>> clips) {
    auto state = testing::quiet_state();
    auto& project = engine_of(*state).project;
    // The map goes straight into the meta list instead of through `daw_arr_tags_set`, so the
    // revision is still 0 and the tests count only the naming calls.
    project.meta.emplace_back("sections", std::move(map));
    project.tracks.push_back(track_new(std::move(name), TrackKind::Instrument, 0, nullptr));
    for (auto& [start, length, clip_name] : clips)
        project.tracks[0].clips.push_back(clip_new(std::move(clip_name), start, length));
    return state;
}

std::string clip_names(DawState& state) {
    std::string out;
    for (const Clip& c : engine_of(state).project.tracks[0].clips) out += c.name + "|";
    return out;
}

TEST(FixBuiltins, ClipsAreNamedAfterTheirTrackAndSection) {
    struct Case {
        const char* what;
        std::string map;
        std::vector<std::tuple<double, double, std::string>> clips;
        std::string names;
    };
    // "chorus" occurs twice in the map, so its first section is called "Chorus 1", and the second
    // clip inside it gets " (2)". The clip from 8 to 24 runs 8 beats past a section ending at 16,
    // more than the 4 allowed, and falls back to track name and number. "Pattern B" keeps its
    // letter in brackets, "Pattern " keeps an empty pair, and "Pattern ABCD" is 12 bytes long, so
    // its letters are dropped.
    const std::vector<Case> cases = {
        {"a repeated tag",
         "0:16:chorus;16:32:chorus",
         {{0, 4, "a"}, {4, 4, "b"}},
         "Bass - Chorus 1|Bass - Chorus 1 (2)|"},
        {"ending past the section and 4 beats",
         "0:16:verse",
         {{0, 4, "a"}, {8, 16, "b"}},
         "Bass - Verse|Bass 2|"},
        {"one clip in no section", "", {{0, 4, "a"}}, "Bass|"},
        {"pattern letters kept up to 11 bytes",
         "0:64:verse",
         {{0, 4, "Pattern B"}, {8, 4, "Pattern "}, {16, 4, "Pattern ABCD"}},
         "Bass - Verse [B]|Bass - Verse (2) []|Bass - Verse (3)|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = naming_state("Bass", c.map, c.clips);
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(1)})),
                  static_cast<double>(c.clips.size()));
        EXPECT_EQ(clip_names(*state), c.names);
    }
    // Unchanged names still count, and mark, every time.
    auto state = naming_state("Bass", "0:16:verse", {{0, 4, "a"}});
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(1)})), 1);
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(1)})), 1);
    EXPECT_EQ(state->revision, 2u);
    // A negative option value is not read as a bit mask: in two's complement -9 has bit 1 set, yet
    // nothing is named and the revision stays at 2.
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(-9)})), 0);
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(2)})), 0);  // no scenes
    EXPECT_EQ(state->revision, 2u);
}

TEST(FixBuiltins, TracksScenesAndSessionClipsAreNamed) {
    auto state = naming_state("Keys_Track 3", "0:64:drop", {{0, 4, "a"}});
    auto& project = engine_of(*state).project;
    project.scenes = {"s", "s", "s"};  // no slots: every scene sits at beat 0
    // Bit 8 names tracks and bit 2 names scenes, so the count is 1 + 3. "Keys_Track 3" is cut to
    // "Keys", and the three scenes, all in the one section "drop", are told apart by a number.
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(8 | 2)})), 4);
    EXPECT_EQ(project.tracks[0].name, "Keys");
    EXPECT_EQ(project.scenes, (std::vector<std::string>{"Drop (1)", "Drop (2)", "Drop (3)"}));

    call(*state, "daw_arr_tags_set", {S("0:8:intro;8:12:verse")});
    project.tracks[0].session_clips = {clip_new("x", 0, 8), clip_new("y", 0, 4)};
    // Scene 0 plays session clip 0, which is 8 beats long, so scene 1 starts at beat 8, inside
    // "verse". Scene 1 plays the 4-beat clip, so scene 2 starts at 12, where the map ends, and is
    // named by its number. The -1 marks a slot without a clip.
    project.slots = {{0}, {1}, {-1}};
    // Three scenes and two session clips make 5. The clips take the section of the scene that
    // plays them and the track name "Keys" left by the first call.
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_name", {N(2 | 4)})), 5);
    EXPECT_EQ(project.scenes, (std::vector<std::string>{"Intro", "Verse", "Scene 3"}));
    EXPECT_EQ(project.tracks[0].session_clips[0].name, "Keys - Intro");
    EXPECT_EQ(project.tracks[0].session_clips[1].name, "Keys - Verse");
}

TEST(FixBuiltins, EngineHoldsAreRecordedWhileARecorderIsInstalled) {
    auto state = testing::quiet_state();
    LockHoldRecord record;
    record_engine_holds(&record);
    call(*state, "daw_arr_tags");           // one hold
    call(*state, "daw_arr_scan", {N(15)});  // two: the analysis, then the live clips
    call(*state, "daw_arr_fix", {N(15)});
    {
        // The inner block ends this hold before the recorder is removed and before the last
        // `daw_arr_tags`, which locks the same engine and would otherwise wait on its own thread.
        // The sleep gives `longest` a known lower bound.
        EngineHold hold(engine_of(*state));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    record_engine_holds(nullptr);
    call(*state, "daw_arr_tags");
    // 1 for the tags, 2 for the scan, 2 for the fix and 1 for the explicit hold. The call after
    // the recorder was removed is not counted.
    EXPECT_EQ(record.holds, 6u);
    EXPECT_GE(record.longest, std::chrono::milliseconds(3));
    EXPECT_TRUE(engine_of(*state).lock.try_lock());  // every hold let go
    // The successful `try_lock` took the lock, so it has to be given back before the state
    // destroys its mutex.
    engine_of(*state).lock.unlock();
}

// The stub planner's fix totals, one per call, in order; 0 once they run out.
std::vector<std::uint32_t> stub_totals;
// Kept in globals because the planner hook is a plain function pointer and cannot carry state. The
// counter picks the next total and also tells a test how often a clip was planned at all.
std::size_t stub_calls = 0;

// Stands in for the correction plan: it hands back the analysed notes unchanged and only claims a
// number of fixes. The total is split with the odd one going to `passing_fixed`, so 5 becomes 2
// out of key and 3 passing.
CorrectionPlan stub_planner(const ClipAnalysis& analysis, std::uint32_t, double) {
    CorrectionPlan plan;
    plan.notes = analysis.notes;
    plan.changed.assign(plan.notes.size(), false);
    const std::uint32_t total = stub_calls < stub_totals.size() ? stub_totals[stub_calls] : 0;
    ++stub_calls;
    plan.out_of_key_fixed = total / 2;
    plan.passing_fixed = total - total / 2;
    return plan;
}

// Installs the stub planner with `totals` for the life of the object.
struct StubPlanner {
    explicit StubPlanner(std::vector<std::uint32_t> totals) {
        stub_totals = std::move(totals);
        stub_calls = 0;
        fix_planner_for_tests = stub_planner;
    }
    // Also clears the between-holds hook, which the constructor does not set: tests assign it by
    // hand after creating the stub and rely on this to remove it, even when they end early.
    ~StubPlanner() {
        fix_planner_for_tests = nullptr;
        fix_between_holds_for_tests = nullptr;
    }
};

// Makes `clips` note clips "p0", "p1" and so on, each 16 beats long and laid end to end, with a
// single note of key 61. The one note gives every clip something to analyse.
Track fix_track(std::string name, std::string kind, std::size_t clips) {
    Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = std::move(kind);
    for (std::size_t c = 0; c < clips; ++c) {
        Clip clip = clip_new("p" + std::to_string(c), 16.0 * static_cast<double>(c), 16);
        std::get<NoteContent>(clip.content).notes.edit().push_back(testing::note(61, 0, 1));
        t.clips.push_back(std::move(clip));
    }
    return t;
}

// Adds the tracks in argument order, so an argument's position is the track index seen in scan
// records. The engine lock is held while they are added and released on return, before a test
// calls a builtin.
template <class... More>
std::unique_ptr<DawState> fix_state(More... tracks) {
    auto state = testing::quiet_state();
    std::lock_guard<std::mutex> hold(engine_of(*state).lock);
    (engine_of(*state).project.tracks.push_back(std::move(tracks)), ...);
    return state;
}

TEST(FixBuiltins, RunStopsWhenTheTotalsStopFalling) {
    struct Case {
        std::vector<std::uint32_t> totals;
        double passes;
        // The expected list: 1 if the run ended on a pass without fixes, else 0; the number of
        // passes; the sum of all passes; then the total of each pass.
        std::vector<double> result;
    };
    // Falls by one each pass, so neither a zero nor a stalled total ends the run within the first
    // 12 passes and only the upper limit can.
    std::vector<std::uint32_t> falling;
    for (std::uint32_t t = 40; t > 0; --t) falling.push_back(t);
    // Two passes in a row that fail to lower the total end the run: 5, 3, 4, 4 stops, while 5, 3,
    // 4, 2, 0 is let past the single rise and finishes. The pass count is held between 1 and 12:
    // asking for 0 still runs once, and asking for 100 runs 12, whose totals 40 down to 29 add up
    // to 414.
    const std::vector<Case> cases = {
        {{5, 5, 5, 1}, 12, {0, 3, 15, 5, 5, 5}},
        {{5, 3, 4, 4, 0}, 12, {0, 4, 16, 5, 3, 4, 4}},
        {{5, 3, 4, 2, 0}, 12, {1, 5, 14, 5, 3, 4, 2, 0}},
        {{6, 2, 0}, 12, {1, 3, 8, 6, 2, 0}},
        {{5, 5}, 0, {0, 1, 5, 5}},
        {falling, 100, {0, 12, 414, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29}},
        {{}, 3, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.size());
        StubPlanner stub(c.totals);
        // One clip means one planner call a pass, so each stub total is the total of a whole pass.
        auto state = fix_state(fix_track("Lead", "synth", 1));
        EXPECT_EQ(list_of(call(*state, "daw_fix_run", {N(1), N(c.passes)})), c.result);
        // One edit per written clip; the report sums the run.
        const auto writes = static_cast<std::uint64_t>(
            std::count_if(c.result.begin() + 3, c.result.end(), [](double t) { return t > 0; }));
        EXPECT_EQ(state->revision, writes);
        const double sum = c.result[2];
        if (sum > 0) {
            // The stub rounds down on every pass, so the halves must be rounded one by one before
            // adding. For 5, 3, 4, 4 that is 2 + 1 + 2 + 2 = 7 of 16, where halving the sum would
            // give 8.
            const double half = [&] {
                double h = 0;
                for (auto it = c.result.begin() + 3; it != c.result.end(); ++it)
                    h += std::floor(*it / 2);
                return h;
            }();
            // The report merges the passes into one record for the clip: track, clip, label,
            // total, the out-of-key count, three counts the stub leaves at 0, and the passing
            // count.
            EXPECT_EQ(tags_text(call(*state, "daw_fix_report")),
                      fmt::format("0|0|Lead / p0|{}|{}|0|0|0|{}|", format_decimal(sum),
                                  format_decimal(half), format_decimal(sum - half)));
        } else {
            EXPECT_EQ(tags_text(call(*state, "daw_fix_report")), "");
        }
    }
}

TEST(FixBuiltins, ScanAndRunSkipDrumsAudioAndEmptyProjects) {
    // The drum project must not use up any total. If a skipped clip were planned after all, the 3
    // and the 0 would land on the wrong records further down.
    StubPlanner stub({3, 0, 2});
    auto drums = fix_state(fix_track("Kit", "drums", 2));
    EXPECT_EQ(tags_text(call(*drums, "daw_fix_scan", {N(1)})), "");
    // With nothing to plan, a run is one pass of 0 fixes that counts as finished, even though 5
    // passes were allowed.
    EXPECT_EQ(list_of(call(*drums, "daw_fix_run", {N(1), N(5)})),
              (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(drums->revision, 0u);
    EXPECT_EQ(stub_calls, 0u);

    // This track holds a note clip and a "synth" instrument, so only its kind can exclude it. The
    // "Keys" track below is the reverse case, an instrument track whose first clip holds audio.
    Track audio = fix_track("Voice", "synth", 1);
    audio.kind = TrackKind::Audio;
    Track mixed = fix_track("Keys", "synth", 2);
    mixed.clips[0].content = AudioContent{};
    auto state = fix_state(std::move(audio), fix_track("Kit", "drums", 1), std::move(mixed),
                           fix_track("Bass", "synth", 1));
    // Every melodic note clip gets its record, a clip with nothing to fix too.
    EXPECT_EQ(tags_text(call(*state, "daw_fix_scan", {N(1)})),
              "2|1|Keys / p1|3|1|0|0|0|2|3|0|Bass / p0|0|0|0|0|0|0|");
    EXPECT_EQ(state->revision, 0u);
}

TEST(FixBuiltins, RunCountsButDoesNotReportAClipGoneBeforeItsWrite) {
    // The first pass plans 5 fixes and counts them, then the hook empties the track before the
    // write. The second pass finds no clip, so its total is 0, the run ends as finished and the
    // stub's 4 is never asked for.
    StubPlanner stub({5, 4});
    auto state = fix_state(fix_track("Lead", "synth", 1));
    fix_between_holds_for_tests = [](DawEngine& e) { e.project.tracks[0].clips.clear(); };
    EXPECT_EQ(list_of(call(*state, "daw_fix_run", {N(1), N(5)})),
              (std::vector<double>{1, 2, 5, 5, 0}));
    EXPECT_EQ(tags_text(call(*state, "daw_fix_report")), "");
    EXPECT_EQ(state->revision, 0u);

    // A clip that gained a note since its analysis is not written either.
    StubPlanner again({5, 0});
    auto grown = fix_state(fix_track("Lead", "synth", 1));
    // The plan was made for one note, and the clip now has two, so the write is refused while the
    // 5 still counts. The second pass plans 0 fixes, which does not reach the hook again.
    fix_between_holds_for_tests = [](DawEngine& e) {
        std::get<NoteContent>(e.project.tracks[0].clips[0].content)
            .notes.edit()
            .push_back(testing::note(60, 2, 1));
    };
    EXPECT_EQ(list_of(call(*grown, "daw_fix_run", {N(1), N(5)})),
              (std::vector<double>{1, 2, 5, 5, 0}));
    EXPECT_EQ(grown->revision, 0u);
}

TEST(FixBuiltins, RunWritesThePlannedNotes) {
    // The real planner on a C major line with notes outside the key.
    auto state = fix_state(fix_track("Lead", "synth", 0));
    {
        Clip clip = clip_new("line", 0, 16);
        // One note a beat; 61, 66 and 68 are the ones outside C major.
        const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72, 61, 67, 64, 66, 60, 68, 67, 60};
        auto& notes = std::get<NoteContent>(clip.content).notes.edit();
        for (int i = 0; i < 16; ++i)
            notes.push_back(testing::note(static_cast<std::uint8_t>(keys[i]), i, 0.9));
        std::lock_guard<std::mutex> hold(engine_of(*state).lock);
        engine_of(*state).project.tracks[0].clips.push_back(std::move(clip));
    }
    const std::vector<double> scan = list_of(call(*state, "daw_fix_scan", {N(1)}));
    // Guards the indexing below: one clip gives one record of nine values, of which index 3 is the
    // fix total.
    ASSERT_EQ(scan.size(), 9u);
    EXPECT_GT(scan[3], 0);
    const std::vector<double> run = list_of(call(*state, "daw_fix_run", {N(1), N(5)}));
    EXPECT_EQ(run[0], 1);
    // The scan and the first pass plan the same unchanged notes, so their totals must agree.
    // Afterwards a new scan finds nothing left, and the report's total equals the sum over the
    // passes.
    EXPECT_EQ(run[3], scan[3]);
    EXPECT_EQ(list_of(call(*state, "daw_fix_scan", {N(1)}))[3], 0);
    EXPECT_EQ(list_of(call(*state, "daw_fix_report"))[3], run[2]);
}

}  // namespace
}  // namespace zunt::daw

namespace zunt::daw {
namespace {

// A track "Lead" with a clip "Riff" at beat 8: `bars` bars, bar b playing keys[b % keys.size()]
// (0: silent) as four quarter notes, plus `extra` notes.
std::unique_ptr<DawState> riff_state(std::size_t bars, const std::vector<int>& keys,
                                     std::vector<Note> extra = {}) {
    auto state = testing::quiet_state();
    Track track = track_new("Lead", TrackKind::Instrument, 0, nullptr);
    std::vector<Note> notes;
    // A bar's four notes climb by semitones from its key, so two bars are alike exactly when their
    // keys are. Keys repeat in turn: {60} makes every bar the same, and a 0 leaves a silent bar.
    for (std::size_t b = 0; b < bars; ++b)
        if (const int key = keys[b % keys.size()]; key != 0)
            for (int q = 0; q < 4; ++q)
                notes.push_back(
                    testing::note(static_cast<std::uint8_t>(key + q), 4.0 * b + q, 0.5));
    notes.insert(notes.end(), extra.begin(), extra.end());
    Clip clip = testing::note_clip(8, 4.0 * static_cast<double>(bars), std::move(notes));
    clip.name = "Riff";
    // Given a lyric so that the tests can see that a slice does not inherit it.
    clip.lyric_text = "la";
    track.clips.push_back(std::move(clip));
    engine_of(*state).project.tracks.push_back(std::move(track));
    return state;
}

TEST(SliceBuiltins, OneBarPlayedSixteenTimesBecomesOneLoopingPattern) {
    auto state = riff_state(16, {60});
    EXPECT_EQ(tags_text(call(*state, "daw_arr_slice_scan", {N(2)})),
              "0|0|Lead / Riff|1|16 bars become 1 clip(s) of 1 pattern(s), 15 bars folded into "
              "repeats|");
    EXPECT_EQ(state->revision, 0u);
    // The result counts the clips made, here one that loops its 4 beats over the full 64. The
    // revision rises once for the whole call.
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_slice_apply", {N(2)})), 1);
    EXPECT_EQ(state->revision, 1u);
    const auto& clips = engine_of(*state).project.tracks[0].clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].name, "Pattern A");
    EXPECT_EQ(clips[0].start, 8);
    EXPECT_EQ(clips[0].length, 64);
    EXPECT_EQ(clips[0].loop_length, 4);
    EXPECT_EQ(clips[0].lyric_text, "");
    EXPECT_EQ(std::get<NoteContent>(clips[0].content).notes.size(), 4u);  // the first bar only
    // Nothing left to slice: an empty scan and 0 without a mark.
    EXPECT_EQ(tags_text(call(*state, "daw_arr_slice_scan", {N(2)})), "");
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_slice_apply", {N(2)})), 0);
    EXPECT_EQ(state->revision, 1u);
}

TEST(SliceBuiltins, StretchesBoundsLengthsAndMinimumBars) {
    // Bars 0-1 and 4-5 differ, 2-3 are silent: two stretches of 2 bars. A note at -1e-6 starts
    // the first; one at 16 - 1e-6 the second; one in bar 1 ending at 9.5 beats makes the first
    // clip 12 beats long; notes before bar 0 or after the last bar belong to no slice.
    auto state = riff_state(
        6, {60, 62, 0, 0, 64, 66},
        {testing::note(42, -1e-6, 0.5), testing::note(41, 16 - 1e-6, 0.5),
         testing::note(43, 7, 2.5), testing::note(40, -2, 0.5), testing::note(39, 30, 0.5)});
    EXPECT_EQ(tags_text(call(*state, "daw_arr_slice_scan", {N(0)})),
              "0|0|Lead / Riff|2|6 bars become 2 clip(s) of 2 pattern(s)|");
    EXPECT_EQ(tags_text(call(*state, "daw_arr_slice_scan", {N(7)})), "");  // 6 bars < 7
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_slice_apply", {N(1)})), 2);
    const auto& clips = engine_of(*state).project.tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "Pattern A");
    EXPECT_EQ(clips[0].start, 8);
    // The note from 7 to 9.5 sticks out of the 8-beat stretch, and the length is rounded up to a
    // whole bar, 12. The clip may reach into the silent bars after it.
    EXPECT_EQ(clips[0].length, 12);
    EXPECT_EQ(clips[0].loop_length, 0);
    // Eight notes from the two bars, plus key 42 just before the start and key 43 in bar 1. The
    // second clip has eight plus key 41; keys 40 at beat -2 and 39 at beat 30 appear in neither.
    EXPECT_EQ(std::get<NoteContent>(clips[0].content).notes.size(), 10u);
    EXPECT_EQ(clips[1].name, "Pattern B");
    EXPECT_EQ(clips[1].start, 8 + 16);
    EXPECT_EQ(clips[1].length, 8);
    EXPECT_EQ(std::get<NoteContent>(clips[1].content).notes.size(), 9u);
}

// There is no zero digit in this numbering: 26 one-letter names take 0 to 25 and the 676
// two-letter names take 26 to 701, so the pairs check both sides of each change of length.
TEST(SliceBuiltins, PatternLetters) {
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [id, letters] : cases) EXPECT_EQ(pattern_letters(id), letters) << id;
}

}  // namespace
}  // namespace zunt::daw

namespace zunt::daw {
namespace {

// A track "Keys" of clips, each {start, length, name, loop length, key of its one note}.
struct GlueClip {
    double start, length = 4;
    std::string name = "c";
    double loop = 0;
    int key = 60;
};

std::unique_ptr<DawState> glue_state(const std::vector<GlueClip>& clips, bool audio = false) {
    auto state = testing::quiet_state();
    Track track = track_new("Keys", TrackKind::Instrument, 0, nullptr);
    for (const GlueClip& g : clips) {
        Clip clip = testing::note_clip(g.start, g.length,
                                       {testing::note(static_cast<std::uint8_t>(g.key), 0, 1)});
        clip.name = g.name;
        clip.loop_length = g.loop;
        track.clips.push_back(std::move(clip));
    }
    if (audio) {
        // Goes to the front of the list, so the note clips no longer start at index 0, and covers
        // beats 2 to 6, across the first of them.
        Clip a = clip_new("a", 2, 4);
        a.content = AudioContent{};
        track.clips.insert(track.clips.begin(), std::move(a));
    }
    engine_of(*state).project.tracks.push_back(std::move(track));
    return state;
}

TEST(GlueBuiltins, PhrasesOfNeighbours) {
    const std::vector<GlueClip> four{{0}, {4}, {8}, {12}};
    {
        auto state = glue_state(four);
        // A record gives the track index, its name, the note clips before and the clips after. The
        // apply returns how many clips disappeared, so 4 becoming 1 yields 3.
        EXPECT_EQ(tags_text(call(*state, "daw_arr_glue_scan", {N(0), N(0), N(0)})), "0|Keys|4|1|");
        EXPECT_EQ(state->revision, 0u);
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_glue_apply", {N(0), N(0), N(0)})), 3);
        EXPECT_EQ(state->revision, 1u);
        const auto& clips = engine_of(*state).project.tracks[0].clips;
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].name, "c +3");
        EXPECT_EQ(clips[0].length, 16);
        const auto& notes = std::get<NoteContent>(clips[0].content).notes.list();
        ASSERT_EQ(notes.size(), 4u);
        // Notes are stored relative to their clip, so the fourth clip's note moves from 0 to 12
        // when the joined clip starts at beat 0.
        EXPECT_EQ(notes[3].start, 12);
    }
    struct Case {
        const char* what;
        std::vector<GlueClip> clips;
        std::vector<DawValue> args;
        std::string scan;
    };
    // The arguments are the largest gap in beats, the longest phrase in bars (0 for no limit),
    // folding on or off, and the track. A limit of 2 bars splits 16 beats into two phrases. The
    // looped clip is never joined, so five clips become the pair before it, itself and the pair
    // after it... three in all. A negative track means every track.
    const std::vector<Case> cases = {
        {"a half-beat gap with g 0", {{0}, {4.5}, {9}, {13.5}}, {N(0)}, ""},
        {"a half-beat gap with g 0.5", {{0}, {4.5}, {9}, {13.5}}, {N(0.5)}, "0|Keys|4|1|"},
        {"overlaps always join", {{0, 6}, {4}, {6, 4}}, {N(0)}, "0|Keys|3|1|"},
        {"M = 2 bars", four, {N(0), N(2)}, "0|Keys|4|2|"},
        {"a looped clip splits phrases",
         {{0}, {4}, {8, 8, "c", 4}, {16}, {20}},
         {N(0)},
         "0|Keys|5|3|"},
        {"one note clip beside audio", {{0}}, {N(0)}, ""},
        {"a track filter past the last track", four, {N(0), N(0), N(0), N(3)}, ""},
        {"a negative track filter", four, {N(0), N(0), N(0), N(-1)}, "0|Keys|4|1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label decides whether the audio clip is added, so the two strings must stay equal.
        // The comparison goes through `string_view` because comparing two `const char*` would
        // compare addresses.
        auto state = glue_state(c.clips, std::string_view(c.what) == "one note clip beside audio");
        EXPECT_EQ(tags_text(call(*state, "daw_arr_glue_scan", c.args)), c.scan);
    }
    // Without a first name the phrase is numbered; M = 2 gives two clips of 8 beats.
    auto state = glue_state({{0, 4, ""}, {4}, {8, 4, ""}, {12}});
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_glue_apply", {N(0), N(2)})), 2);
    const auto& clips = engine_of(*state).project.tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "Phrase 1");
    EXPECT_EQ(clips[1].name, "Phrase 2");
    EXPECT_EQ(clips[1].start, 8);
    EXPECT_EQ(clips[1].length, 8);
}

TEST(GlueBuiltins, FoldingAndLyrics) {
    std::vector<GlueClip> eight;
    for (int i = 0; i < 8; ++i) eight.push_back({4.0 * i});
    {
        auto state = glue_state(eight);
        EXPECT_EQ(tags_text(call(*state, "daw_arr_glue_scan", {N(0), N(0), N(1)})), "0|Keys|8|1|");
        // Eight equal one-bar clips become one clip of 32 beats that loops its first 4, so a
        // single note is kept and seven clips go.
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_glue_apply", {N(0), N(0), N(1)})), 7);
        const auto& clips = engine_of(*state).project.tracks[0].clips;
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].length, 32);
        EXPECT_EQ(clips[0].loop_length, 4);
        EXPECT_EQ(std::get<NoteContent>(clips[0].content).notes.size(), 1u);
    }
    // A different key breaks the fold: the folded loop and the rest stay apart.
    eight[5].key = 62;
    {
        auto state = glue_state(eight);
        EXPECT_EQ(tags_text(call(*state, "daw_arr_glue_scan", {N(0), N(0), N(1)})), "0|Keys|8|3|");
    }
    for (const auto& [first, expected] :
         std::vector<std::pair<std::string, std::string>>{{"la", "la\ndi"}, {"", "di"}}) {
        auto state = glue_state({{0}, {4}});
        // The reference is to the track's clip list, so after the apply `clips[0]` reads the
        // joined clip.
        auto& clips = engine_of(*state).project.tracks[0].clips;
        clips[0].lyric_text = first;
        clips[1].lyric_text = "di";
        clips[1].lyric_lang = "en";
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_glue_apply", {N(0)})), 1);
        // Lyrics are joined by a line break only when both sides have text, so an empty first
        // lyric leaves no blank line. The language comes from the second clip because the first
        // has none.
        EXPECT_EQ(clips[0].lyric_text, expected);
        EXPECT_EQ(clips[0].lyric_lang, "en");
    }
}

}  // namespace
}  // namespace zunt::daw

namespace zunt::daw {
namespace {

// A track of one clip "Riff" at `start`, `beats` long, playing eighth notes of keys 60 .. 67 in
// turn.
Track eighths_track(std::string name, double start, double beats) {
    Track track = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
    std::vector<Note> notes;
    // Eight keys in eighth notes fill 4 beats, so every bar is the same riff. 32 beats give 64
    // notes, and the last, number 63, has key 67.
    for (double at = 0; at < beats - 1e-9; at += 0.5)
        notes.push_back(
            testing::note(static_cast<std::uint8_t>(60 + static_cast<int>(at * 2) % 8), at, 0.5));
    Clip clip = testing::note_clip(start, beats, std::move(notes));
    clip.name = "Riff";
    track.clips.push_back(std::move(clip));
    return track;
}

// A track of one clip "Chords" from beat 0, `beats` long: a held chord a bar, its root moving
// through `period` bars.
Track chords_track(std::string name, double beats, int period) {
    Track track = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
    std::vector<Note> notes;
    for (double at = 0; at < beats; at += 4) {
        // The modulo applies before the doubling: with a period of 2 the roots alternate between
        // 48 and 50, and with a period of 1 they stay at 48.
        const int root = 48 + static_cast<int>(at / 4) % period * 2;
        for (int k : {0, 4, 7})
            notes.push_back(testing::note(static_cast<std::uint8_t>(root + k), at, 4, 0.3f));
    }
    Clip clip = testing::note_clip(0, beats, std::move(notes));
    clip.name = "Chords";
    track.clips.push_back(std::move(clip));
    return track;
}

// A 96-bar song: a pad repeating one bar, the lead "Lead" stating its riff of `lead_beats` once
// from beat 0, and keys repeating a 2-bar page for 16 bars.
std::unique_ptr<DawState> riff_song(double lead_beats) {
    auto state = testing::quiet_state();
    auto& tracks = engine_of(*state).project.tracks;
    // The pad's 384 beats are what makes the song 96 bars long, leaving room after the lead's riff
    // for a second statement. The order fixes the indexes the tests use: 0 pad, 1 lead, 2 keys.
    tracks.push_back(chords_track("Pad", 384, 1));
    tracks.push_back(eighths_track("Lead", 0, lead_beats));
    tracks.push_back(chords_track("Keys", 64, 2));
    return state;
}

std::vector<NoteEvent> stored_events_of(const Clip& clip) {
    return stored_note_events(std::get<NoteContent>(clip.content).notes);
}

TEST(StructBuiltins, ScanRecordsAndNoOptions) {
    auto state = riff_song(32);
    // Bit 1 asks for pages and bit 2 for riffs. A riff record has clip index -1, since it speaks
    // of the track and not of one clip. Bars in the text count from 1, so bar 57 starts at beat
    // 224.
    EXPECT_EQ(tags_text(call(*state, "daw_arr_struct_scan", {N(3)})),
              "0|0|Pad / Chords|pages|96 bars become a 1-bar page repeated, turning every 4th "
              "and 8th time (100% alike now)|"
              "1|-1|Lead|riff|the riff gets 2 statement(s): 8 bars at bar 1; 8 bars at bar 57 (a "
              "repeat of the first)|"
              "2|0|Keys / Chords|pages|16 bars become a 2-bar page repeated, turning every 4th "
              "and 8th time (100% alike now)|");
    EXPECT_EQ(tags_text(call(*state, "daw_arr_struct_scan", {N(1)})).find("riff"),
              std::string::npos);
    // Text, 0 and 4, which has neither known bit, ask for nothing. Neither does -3, although its
    // two's complement form has bit 1 set.
    for (const DawValue& none : {N(0), N(-3), S("x"), N(4)}) {
        EXPECT_EQ(tags_text(call(*state, "daw_arr_struct_scan", {none})), "");
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_struct_apply", {none})), 0);
    }
    EXPECT_EQ(state->revision, 0u);
    EXPECT_FALSE(state->dirty);
}

TEST(StructBuiltins, TheRepeatOfARiffEndsWithATurn) {
    for (const int last_key : {67, 120}) {
        SCOPED_TRACE(last_key);
        auto state = riff_song(32);
        auto& lead = engine_of(*state).project.tracks[1];
        std::get<NoteContent>(lead.clips[0].content).notes[63].key =
            static_cast<std::uint8_t>(last_key);
        // A copy, because the apply below changes the clip list this clip lives in.
        const Clip before = lead.clips[0];
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_struct_apply", {N(2)})), 1);
        EXPECT_EQ(state->revision, 1u);
        ASSERT_EQ(lead.clips.size(), 2u);
        EXPECT_EQ(stored_events_of(lead.clips[0]), stored_events_of(before));  // as found
        const Clip& repeat = lead.clips[1];
        EXPECT_EQ(repeat.name, "Riff");
        EXPECT_EQ(repeat.start, 224);
        EXPECT_EQ(repeat.length, 32);
        EXPECT_EQ(repeat.loop_length, 0);
        // Of the last bar's notes (positions 56 .. 63), those at positions 59 and 62 are third
        // ones; only 59 (beat 29.5) lies off the beat. The last note is an octave up below 116.
        std::vector<NoteEvent> wanted = stored_events_of(before);
        wanted.erase(wanted.begin() + 59);
        // Keys end at 127, so an octave up is possible from 115 (127) but not from 116 (128). With
        // 67 the last note of the repeat becomes 79, and with 120 it stays.
        if (last_key < 116) wanted.back().key += 12;
        EXPECT_EQ(stored_events_of(repeat), wanted);
        const Note& n = std::get<NoteContent>(repeat.content).notes[0];
        EXPECT_EQ(std::tie(n.lyric, n.pan, n.cutoff, n.reso),
                  std::make_tuple("", 0.0f, 0.5f, 0.5f));
    }
}

TEST(StructBuiltins, StatementsCutOrStretchedToTheirLength) {
    {
        // 6 bars count as 8: the group is replaced by its bar repeated over 32 beats.
        auto state = riff_song(24);
        const auto group = stored_events_of(engine_of(*state).project.tracks[1].clips[0]);
        // Both statements are written, since the first no longer fits as found. With a riff of
        // exactly 8 bars only the repeat is new and the count is 1.
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_struct_apply", {N(2)})), 2);
        const auto& clips = engine_of(*state).project.tracks[1].clips;
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0].start, 0);
        EXPECT_EQ(clips[0].length, 32);
        EXPECT_EQ(stored_events_of(clips[0]), page_repeat_events(group, 1, 0, 1, 32));
        EXPECT_EQ(clips[1].start, 224);
    }
    {
        // 40 bars count as 32: the group is cut after 128 beats.
        auto state = riff_song(160);
        EXPECT_EQ(testing::num_of(call(*state, "daw_arr_struct_apply", {N(2)})), 2);
        const auto& clips = engine_of(*state).project.tracks[1].clips;
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0].length, 128);
        // 128 beats of eighth notes are 256 notes, so of the 320 in the 160-beat clip the last 64
        // are gone.
        EXPECT_EQ(std::get<NoteContent>(clips[0].content).notes.size(), 256u);
    }
}

TEST(StructBuiltins, PageClipsRebuiltFromTheirPage) {
    auto state = riff_song(32);
    // Copied before the apply, since the expected notes are worked out from the page as it was.
    const Clip keys = engine_of(*state).project.tracks[2].clips[0];
    EXPECT_EQ(testing::num_of(call(*state, "daw_arr_struct_apply", {N(1)})), 2);  // pad and keys
    // Two clips are rewritten by one call, which marks the project once.
    EXPECT_EQ(state->revision, 1u);
    const Clip& rebuilt = engine_of(*state).project.tracks[2].clips[0];
    EXPECT_EQ(std::tie(rebuilt.start, rebuilt.length, rebuilt.loop_length),
              std::tie(keys.start, keys.length, keys.loop_length));
    EXPECT_EQ(stored_events_of(rebuilt), page_repeat_events(stored_events_of(keys), 2, 0, 62, 64));
    EXPECT_EQ(engine_of(*state).project.tracks[1].clips.size(), 1u);  // the lead untouched
}

}  // namespace
}  // namespace zunt::daw
