/*
 * These tests call the "daw_script_" builtins by name on a quiet state, then read the results from
 * three places: the number or text returned, the state's status, revision and dirty flag, and the
 * engine's project. The later ones open whole documents and follow a script through load, copy,
 * save, reload and render, above all one that ends up without a program. Two scope guards change
 * process-wide settings, a hook on the making of script states and a smaller room for delay lines,
 * and undo them on exit. The byte figures in the expected messages follow from the limit a test
 * sets and the delay lines its scripts ask for, at 48 kHz.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "api_script.hpp"
#include "dsp/script_dsp.hpp"
#include "dsp/script_fx.hpp"
#include "dsp/script_host.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/script_room.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::error_of;
using testing::N;
using testing::num_of;
using testing::S;
using testing::str_of;

constexpr std::string_view kHalf = "param g 0.5\nout = l * g";

TEST(ScriptBuiltins, CheckCompilesInTheGivenMode) {
    auto state = testing::quiet_state();
    struct Case {
        std::string source, kind, answer;
    };
    const std::vector<Case> cases = {
        {"out = x + 1", "instrument", "line 1: unknown name 'x' (assign it first)"},
        {"y = l * 2", "effect", ""},
        {"y = l * 2", "instrument", "an instrument must write out (or out_l / out_r)"},
        {"y = l * 2", "Instrument", ""},  // only the exact word picks instrument mode
        {"out = 1", "instrument", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " / " + c.kind);
        EXPECT_EQ(str_of(call(*state, "daw_script_check", {S(c.source), S(c.kind)})), c.answer);
    }
    // A number in the place of the source still gets an answer as text, not a failed call. Any
    // kind but the exact word "instrument" means effect mode, so leaving the kind out does too.
    EXPECT_EQ(str_of(call(*state, "daw_script_check", {N(5)})),
              "line 1: expected  name = expression,  param ...  or  state ...");
    // The check only compiles and is not even handed the state, so none of the calls above may
    // count as an edit.
    EXPECT_EQ(state->revision, 0u);
    EXPECT_EQ(error_of(call(*state, "daw_script_nope")), "unknown builtin daw_script_nope");
}

TEST(ScriptBuiltins, InstAddMakesAScriptTrackOrReportsTheError) {
    auto state = testing::quiet_state();
    EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("Lead"), S("out = (1"), S("a.dsp")})),
              -1);
    // The load fails before the engine lock is taken and before the state is marked, so a refused
    // script leaves a status text and -1 but no track and no new revision.
    EXPECT_EQ(state->status, "Script instrument: line 1: missing )");
    EXPECT_EQ(state->revision, 0u);
    EXPECT_TRUE(engine_of(*state).project.tracks.empty());
    const std::string source = "param cutoff 1200 100 8000\nout = lp(saw(freq), cutoff)";
    EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("Lead"), S(source), S("a.dsp")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("Two"), S(source), S("")})), 1);
    EXPECT_EQ(state->revision, 2u);
    EXPECT_TRUE(state->dirty);
    const Track& t = engine_of(*state).project.tracks[0];
    EXPECT_EQ(t.name, "Lead");
    EXPECT_EQ(t.instrument_kind, "script");
    EXPECT_TRUE(t.effects.empty());
    // The colour is picked from the palette by the index the track gets, so neighbours in the list
    // differ.
    EXPECT_NE(t.color, engine_of(*state).project.tracks[1].color);
    ASSERT_NE(t.instrument, nullptr);
    EXPECT_EQ(t.instrument->query("path"), "a.dsp");
    // The parameter is read as a position in its range, not in its own unit: (1200 - 100) / (8000
    // - 100) = 1100 / 7900 = 0.1392.
    EXPECT_NEAR(*t.instrument->get_param("cutoff"), 0.1392f, 1e-4f);
}

TEST(ScriptBuiltins, FxAddAppendsToTheChosenChain) {
    auto state = testing::quiet_state();
    for (int i = 0; i < 3; ++i) call(*state, "daw_track_add", {S("synth")});
    DawEngine& e = engine_of(*state);
    // The chains are measured before the adds because the answer of an add is the chain's old
    // length, whatever effects a new track already has.
    const std::size_t on_master = e.project.master_effects.size();
    const std::size_t on_two = e.project.tracks[2].effects.size();
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(num_of(call(*state, "daw_script_fx_add",
                          {N(-1), S("Half"), S(std::string(kHalf)), S("fx/half.dsp")})),
              static_cast<double>(on_master));
    // The chain number may come as text: "2" is parsed to 2 and picks the third track, while -1
    // above picked the master chain.
    EXPECT_EQ(num_of(call(*state, "daw_script_fx_add",
                          {S("2"), S("Half"), S(std::string(kHalf)), S("")})),
              static_cast<double>(on_two));
    // Three tracks have the indexes 0 to 2, so 3 is past the end. This is found under the lock,
    // after the effect has been built, and the effect is then dropped.
    EXPECT_EQ(
        num_of(call(*state, "daw_script_fx_add", {N(3), S("Half"), S(std::string(kHalf)), S("")})),
        -1);
    EXPECT_EQ(num_of(call(*state, "daw_script_fx_add", {N(0), S("Bad"), S("out = 3 $"), S("")})),
              -1);
    EXPECT_EQ(state->status, "Script effect: line 1: unexpected character '$'");
    // Of the four calls only the two that appended a slot mark the state; the bad index and the
    // bad source add no revision.
    EXPECT_EQ(state->revision, revision + 2);
    const FxSlot& slot = e.project.master_effects[on_master];
    EXPECT_EQ(slot.name, "Half");
    ASSERT_EQ(slot.params.size(), 1u);
    EXPECT_EQ(slot.params[0].name, "g");
    EXPECT_EQ(slot.params[0].value, 0.5f);
    EXPECT_EQ(slot.effect->query("path"), "fx/half.dsp");
    EXPECT_EQ(e.project.tracks[2].effects.size(), on_two + 1);
    for (const Track& t : e.project.tracks) EXPECT_LE(t.effects.size(), on_two + 1);
}

TEST(ScriptBuiltins, ReloadUpdatesEveryUserOfThePath) {
    auto state = testing::quiet_state();
    DawEngine& e = engine_of(*state);
    const std::string v1 = "param mix 0.5\nout = l * mix";
    call(*state, "daw_script_fx_add", {N(-1), S("M"), S(v1), S("fx/a.dsp")});
    call(*state, "daw_script_inst_add",
         {S("Inst"), S("param mix 0.5\nout = osc(freq) * mix"), S("fx/a.dsp")});
    call(*state, "daw_script_fx_add", {N(0), S("T"), S(v1), S("fx/a.dsp")});
    call(*state, "daw_script_fx_add", {N(0), S("Other"), S(v1), S("fx/b.dsp")});
    call(*state, "daw_script_inst_add", {S("No path"), S("out = 1"), S("")});
    // The reference is taken after the last add to the master chain, since another push could move
    // the slots. The reloads below replace what is inside a slot and leave the slot where it is.
    FxSlot& master = e.project.master_effects.back();
    fx_slot_set_param(master, 0, 0.75f);

    state->dirty = false;
    const std::uint64_t revision = state->revision;
    // No effect or instrument has this path, so the count is 0, and the state is marked only when
    // the count is above 0.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("fx/none.dsp"), S("out = 1")})), 0);
    EXPECT_FALSE(state->dirty);
    EXPECT_EQ(state->revision, revision);
    // Two effects and one instrument; the instrument with no path is not the effects' match.
    const std::string v2 = "param drive 0.3\nparam mix 0.1\ny = l * mix * drive";
    // This source compiles as an effect but not as an instrument, as it writes no out. The two
    // compilations are kept apart, so the master effect and the one on track 0 take it (2) while
    // the instrument of the same path does not.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("fx/a.dsp"), S(v2)})), 2);
    EXPECT_TRUE(state->dirty);
    ASSERT_EQ(master.params.size(), 2u);
    // Values are carried over by name, not by place: mix moves from index 0 to index 1 and keeps
    // its 0.75 instead of the new default 0.1, while drive is new and starts at its default 0.3.
    EXPECT_EQ(master.params[0].name, "drive");
    EXPECT_FLOAT_EQ(master.params[0].value, 0.3f);
    EXPECT_EQ(master.params[1].value, 0.75f);
    EXPECT_EQ(e.project.tracks[0].effects.back().effect->query("error"), "");
    // The second slot from the end is "T", because "Other" was added after it. Its mix stays at
    // 0.5, the value it had before the reload, and drive prints as the float nearest to 0.3
    // widened to a double.
    EXPECT_EQ(
        e.project.tracks[0].effects[e.project.tracks[0].effects.size() - 2].effect->query("params"),
        R"([["drive",0.30000001192092896],["mix",0.5]])");
    // v2 writes no output: the instrument keeps its program and reports why.
    EXPECT_EQ(e.project.tracks[0].instrument->query("error"),
              "an instrument must write out (or out_l / out_r)");
    // This source writes out, so it compiles in both modes and the instrument joins the two
    // effects. Its mix is still 0.5 afterwards, not the new default 0.2: the failed reload before
    // did not disturb it.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload",
                          {S("fx/a.dsp"), S("param mix 0.2\nout = l * mix")})),
              3);
    EXPECT_EQ(e.project.tracks[0].instrument->get_param("mix"), 0.5f);
    // An empty path matches no effect but an instrument without a path.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S(""), S("out = 0.5")})), 1);
    // A source that does not compile counts nothing and leaves every user as it was.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("fx/a.dsp"), S("out = (")})), 0);
    // Even a refused source leaves a trace: each matching effect is handed the error to report,
    // while its program and its one parameter stay those of the last good reload.
    EXPECT_EQ(master.effect->query("error"), "line 1: unexpected None");
    EXPECT_EQ(master.params.size(), 1u);
}

// The engine the watchers look at, and what they saw: how many script states and effects were
// made, and how many of them while some thread held the engine lock.
DawEngine* watched_engine = nullptr;
// Both counters are changed on the thread that makes the state, never on the probing thread.
std::size_t made = 0, made_under_lock = 0;

void watch_lock() {
    // The "Watched" effect calls this from its factory, which stays registered after its test, so
    // calls come in with no guard alive. With no engine set they are ignored, and so is what a
    // test makes during its setup.
    if (!watched_engine) return;
    ++made;
    // Asked from another thread: the maker's own thread may hold the lock.
    const bool free = std::async(std::launch::async, [] {
                          // The probe must try and not wait: the maker is blocked in get() below,
                          // so if it holds the lock itself, a waiting probe would never return. A
                          // successful try is undone at once, which leaves the lock as it was
                          // found.
                          if (!watched_engine->lock.try_lock()) return false;
                          watched_engine->lock.unlock();
                          return true;
                      }).get();
    if (!free) ++made_under_lock;
}

// Watches every script state and "Watched" effect made from here to the end of the scope.
struct WatchStates {
    explicit WatchStates(DawEngine& e) {
        // The engine is set and the counters are cleared before the hook goes in, so the first
        // state made is already counted. Declare the guard after the test's state: it is then
        // destroyed first, while the engine it points to still exists.
        watched_engine = &e;
        made = made_under_lock = 0;
        dsp::scriptdsp_watch_states(watch_lock);
    }
    ~WatchStates() {
        dsp::scriptdsp_watch_states(nullptr);
        watched_engine = nullptr;
    }
};

TEST(ScriptBuiltins, AReloadMakesItsStatesWithoutTheEngineLock) {
    auto state = testing::quiet_state();
    const std::string v1 = "param mix 0.5\nout = l * mix";
    call(*state, "daw_script_inst_add", {S("Inst"), S(v1), S("a.dsp")});
    call(*state, "daw_script_fx_add", {N(-1), S("M"), S(v1), S("a.dsp")});
    call(*state, "daw_script_fx_add", {N(0), S("T"), S(v1), S("a.dsp")});
    // The watch starts only now, so the states made by the three adds above are not in the count.
    WatchStates watch(engine_of(*state));
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("a.dsp"), S("out = l * 0.25")})), 3);
    // One Script Synth takes eight voice states and each of the two Script FX takes one, 10 in
    // all. The exact number also shows that no state is made twice, once ahead of the install and
    // again inside it.
    EXPECT_EQ(made, 8u + 2u);
    EXPECT_EQ(made_under_lock, 0u);
    EXPECT_EQ(engine_of(*state).project.tracks[0].instrument->query("error"), "");
}

// An effect of this test's own that notes where it is made.
class Watched final : public Effect {
  public:
    void process(std::span<float>) override {}
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "Watched"; }
};
// The table has static storage, so it stays valid for as long as the registered effect may refer
// to it.
constexpr FxParamSpec kWatchedSpecs[] = {{"level", 0.5f}};

TEST(ScriptBuiltins, UndoAndRedoBuildTheProjectWithoutTheEngineLock) {
    // The hook on script states does not see the making of other effects, so this factory reports
    // to the watcher itself. Together the two show whether any part of a rebuilt project is made
    // under the lock.
    fx_register({"Watched", kWatchedSpecs, [](float) -> std::unique_ptr<Effect> {
                     watch_lock();
                     return std::make_unique<Watched>();
                 }});
    auto state = testing::quiet_state();
    call(*state, "daw_script_inst_add", {S("Inst"), S("out = osc(freq)"), S("a.dsp")});
    call(*state, "daw_fx_add", {N(0), S("Watched")});
    // The two pushes stand on either side of the tempo change, so the undo and the redo each have
    // a project to go to, and a tempo of 90 at the end shows that the redo was carried out.
    call(*state, "daw_undo_push");
    call(*state, "daw_set_bpm", {N(90)});
    call(*state, "daw_undo_push");
    WatchStates watch(engine_of(*state));
    call(*state, "daw_undo");
    call(*state, "daw_redo");
    EXPECT_EQ(engine_of(*state).project.bpm, 90);
    // Undo and redo each build the whole project again: eight voice states for the script track
    // and one "Watched" effect, so 2 * 9 = 18.
    EXPECT_EQ(made, 2 * (8u + 1u));
    EXPECT_EQ(made_under_lock, 0u);
}

TEST(ScriptBuiltins, ScriptTracksAndSlotsComeBackFromTheDocument) {
    auto state = testing::quiet_state();
    DawEngine& e = engine_of(*state);
    call(*state, "daw_script_inst_add",
         {S("Lead"), S("param cutoff 1200 100 8000\nparam drive 0.3\nout = saw(freq) * drive"),
          S("lead.dsp")});
    call(*state, "daw_script_fx_add", {N(-1), S("Half"), S(std::string(kHalf)), S("fx/half.dsp")});
    // Both values are moved away from the defaults in the sources (0.3 and 0.5), or a load that
    // only compiled the scripts again and dropped the saved values would pass too.
    e.project.tracks[0].instrument->set_param("drive", 0.9f);
    fx_slot_set_param(e.project.master_effects.back(), 0, 0.25f);
    e.project.master_effects.back().bypass = true;
    const ProjectDoc doc = project_to_doc(e.project);
    const auto text = project_doc_to_json(doc, DocForm::Pretty);
    auto read = project_doc_parse(text);
    ASSERT_TRUE(read) << read.error();
    DawEngine other(e.sample_rate, 1);
    AudioMap audio;
    engine_load_project(other, *read, std::nullopt, audio);
    ASSERT_EQ(other.project.tracks.size(), 1u);
    const Track& t = other.project.tracks[0];
    EXPECT_EQ(t.instrument_kind, "script");
    EXPECT_EQ(t.instrument->get_param("drive"), 0.9f);
    EXPECT_EQ(t.instrument->query("path"), "lead.dsp");
    const FxSlot& half = other.project.master_effects.back();
    EXPECT_EQ(half.name, "Half");
    EXPECT_TRUE(half.bypass);
    ASSERT_EQ(half.params.size(), 1u);
    EXPECT_EQ(half.params[0].value, 0.25f);
    // The value is held in two places, the slot's own parameters and the effect, so both are
    // checked. The comparison of whole documents that follows covers the fields not looked at one
    // by one.
    EXPECT_EQ(half.effect->query("params"), R"([["g",0.25]])");
    EXPECT_EQ(project_to_doc(other.project), doc);
}

// A program whose frame would cost tens of microseconds is refused before anything is built.
TEST(ScriptBuiltins, AProgramOverTheCostLimitIsRefusedAtOnce) {
    auto state = testing::quiet_state();
    std::string tans = "out = tan(t)";
    for (int i = 1; i < 3073; ++i) tans += " + tan(t)";
    const std::string why =
        "line 1: too costly: 43023 units of work a frame by this line, more than the limit of 4096";
    // The limit is applied in the compilation that the three builtins share. The check gives the
    // bare text, the two adds put their own prefix before the same text, and neither gets as far
    // as the project.
    EXPECT_EQ(str_of(call(*state, "daw_script_check", {S(tans), S("instrument")})), why);
    EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("T"), S(tans), S("t.dsp")})), -1);
    EXPECT_EQ(state->status, "Script instrument: " + why);
    EXPECT_EQ(num_of(call(*state, "daw_script_fx_add", {N(-1), S("T"), S(tans), S("t.dsp")})), -1);
    EXPECT_EQ(state->status, "Script effect: " + why);
    EXPECT_TRUE(engine_of(*state).project.tracks.empty());
    EXPECT_EQ(state->revision, 0u);
}

// A document edited by hand: the track's script and the master's script effect no longer compile.
TEST(ScriptBuiltins, OpeningNamesEachScriptThatDoesNotCompileAndSavesItBackAsItWas) {
    auto state = testing::quiet_state();
    TempDir dir;
    ProjectDoc doc = project_doc_new();
    TrackDoc& track = doc.tracks.emplace_back();
    track.name = "Lead";
    track.instrument = "script";
    track.config = R"({"knobs":{"drive":0.25},"path":"lead.dsp",)"
                   R"("source":"param drive 0.3\nout = saw(freq) * nope"})";
    track.state = {{"drive", 0.25f}};
    FxDoc& fx = doc.master_effects.emplace_back();
    fx.name = "Half";
    // The raw string needs its own delimiter because the script ends in a parenthesis followed by
    // a quote, which would close a plain R"( string too early.
    fx.config = R"j({"path":"fx/half.dsp","source":"out = )"})j";
    TrackDoc& fine = doc.tracks.emplace_back();
    fine.name = "Fine";
    fine.instrument = "script";
    fine.config = R"j({"knobs":{},"path":"","source":"out = saw(freq)"})j";
    // The copies are what the saved file is compared with later. They are read through the index
    // because the second emplace_back may have moved the tracks and left the earlier reference
    // dangling.
    const TrackDoc lead = doc.tracks[0];
    const FxDoc half = doc.master_effects[0];
    const std::string song = (dir.path() / "song.json").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load opens the file.
    std::ofstream(song) << project_doc_to_json(doc, DocForm::Pretty);

    EXPECT_EQ(num_of(call(*state, "daw_project_load", {S(song)})), 1);
    EXPECT_EQ(state->status,
              "Opened " + song +
                  " with problems: master: effect \"Half\": script: line 1: unexpected "
                  "Some(Sym(\")\")); "
                  "track 1 \"Lead\": is silent: script lead.dsp: line 2: unknown name 'nope' "
                  "(assign it first)");
    const Project& p = engine_of(*state).project;
    ASSERT_EQ(p.tracks.size(), 2u);
    // An instrument that is null while the kind is still "script" is how a silent script track is
    // recognised, both when silent scripts are listed and when a reload looks for tracks to
    // revive.
    EXPECT_EQ(p.tracks[0].instrument, nullptr);
    EXPECT_EQ(p.tracks[0].instrument_kind, "script");
    EXPECT_NE(p.tracks[1].instrument, nullptr);

    const std::string again = (dir.path() / "again.json").string();
    call(*state, "daw_project_save", {S(again)});
    const auto saved = project_doc_read(again);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->tracks.size(), 2u);
    // The text must come back unchanged, broken source included, so that opening and saving does
    // not lose a script that could not be built.
    EXPECT_EQ(saved->tracks[0].config, lead.config);
    EXPECT_EQ(saved->tracks[0].state, lead.state);
    ASSERT_EQ(saved->master_effects.size(), doc.master_effects.size());
    EXPECT_EQ(saved->master_effects.back().config, half.config);
}

// A smaller room for the test's project, put back afterwards.
struct RoomLimit {
    // The limit belongs to the process, not to one engine, so it would carry over into the next
    // test. The destructor puts it back even when a failed ASSERT leaves the test early.
    explicit RoomLimit(std::size_t bytes) { script_room_set_limit(bytes); }
    ~RoomLimit() { script_room_set_limit(0); }
};

// A script of `n` delay lines, each two seconds long: 4 x 96,004 x n bytes a state at 48 kHz.
std::string delays_script(int n) {
    std::string source = "x = l + freq * 0\n";
    // The room a line takes does not follow the 0.1 written in the call: each counts with its full
    // 96,004 samples. Each line also feeds the next, so all n are part of the result.
    for (int i = 0; i < n; ++i) source += "x = x + delay(x, 0.1) * 0.1\n";
    return source + "out = x\n";
}

// Four delay lines: 12.3 MB a Script Synth (eight voices), 1.5 MB a Script FX, in a room of 40 MB.
TEST(ScriptBuiltins, TheDelayLinesOfAllScriptsShareOneRoom) {
    const RoomLimit limit(40'000'000);
    auto state = testing::quiet_state();
    DawEngine& e = engine_of(*state);
    // The sizes below hold only at this rate, because the length of a delay line in samples grows
    // with it.
    ASSERT_EQ(e.sample_rate, 48000.0f);
    const std::string four = delays_script(4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("S"), S(four), S("a.dsp")})), i);
    // Three synths hold 36,865,536 bytes and a fourth needs 12,288,512 more: 49,154,048 in all,
    // 9.2 MB over the limit.
    EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("S"), S(four), S("a.dsp")})), -1);
    EXPECT_EQ(state->status,
              "Script instrument: delay lines of 12.3 MB pass the 40 MB the scripts of a project "
              "may hold together by 9.2 MB");
    EXPECT_EQ(e.project.tracks.size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(num_of(call(*state, "daw_script_fx_add", {N(-1), S("F"), S(four), S("f.dsp")})),
                  i);
    // With two effects the project holds 39,937,664 bytes, which leaves 62,336. A third needs
    // 1,536,064, so nearly all of it is over.
    EXPECT_EQ(num_of(call(*state, "daw_script_fx_add", {N(0), S("F"), S(four), S("f.dsp")})), -1);
    EXPECT_EQ(state->status,
              "Script effect: delay lines of 1.5 MB pass the 40 MB the scripts of a project may "
              "hold together by 1.5 MB");
    EXPECT_TRUE(e.project.tracks[0].effects.empty());
    const std::size_t full = project_script_bytes(e.project);
    EXPECT_EQ(full, (3 * 8 + 2) * 4 * 96004 * sizeof(float));

    // A reload in place of the same delay lines fits; one that needs more is refused everywhere,
    // with the delay lines of all its users told.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("a.dsp"), S(delays_script(5))})), 0);
    // Five lines for three synths of eight voices come to 46,081,920 bytes. The old lines of those
    // synths are counted as given back, so only the two effects (3,072,128) stand beside them, and
    // the excess is 9.2 MB. It is all or nothing: no synth takes the source, though one alone
    // would have fit.
    EXPECT_EQ(e.project.tracks[0].instrument->query("error"),
              "delay lines of 46.1 MB pass the 40 MB the scripts of a project may hold together by "
              "9.2 MB");
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("a.dsp"), S(delays_script(3))})), 3);
    // Going back to four lines fits a project that is nearly full only because the three-line
    // states being replaced are not counted against the new ones.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("a.dsp"), S(four)})), 3);
    EXPECT_EQ(project_script_bytes(e.project), full);

    // A Script FX given a source through its commands is held to the same room.
    const auto fx_command = [&](const std::string& source) {
        return call(*state, "daw_fx_command", {N(-1), N(0), S("load_source"), N(0), S(source)});
    };
    // An empty list is the command's sign of failure, and a list with one entry means the source
    // was taken. Here 6,144,256 bytes meet a room of 1,598,400, which already includes the
    // effect's own old lines, so 4.5 MB are over.
    EXPECT_EQ(fx_command(delays_script(16)).value.as_list()->size(), 0u);
    EXPECT_EQ(e.project.master_effects[0].effect->query("error"),
              "delay lines of 6.1 MB pass the 40 MB the scripts of a project may hold together by "
              "4.5 MB");
    EXPECT_EQ(fx_command(delays_script(2)).value.as_list()->size(), 1u);
    EXPECT_EQ(fx_command(four).value.as_list()->size(), 1u);
    EXPECT_EQ(project_script_bytes(e.project), full);
}

// A project that asks for more than the room opens with the scripts past it silent, and says so.
TEST(ScriptBuiltins, AProjectPastTheRoomOpensWithTheExcessTold) {
    auto state = testing::quiet_state();
    TempDir dir;
    ProjectDoc doc = project_doc_new();
    const std::string four = dsp::script_config_text("a.dsp", delays_script(4));
    for (const char* name : {"One", "Two", "Three"}) {
        TrackDoc& t = doc.tracks.emplace_back();
        t.name = name;
        t.instrument = "script";
        t.config = four;
    }
    for (int i = 0; i < 2; ++i) {
        FxDoc& fx = doc.master_effects.emplace_back();
        fx.name = "F";
        fx.config = four;
    }
    const std::string song = (dir.path() / "song.json").string();
    std::ofstream(song) << project_doc_to_json(doc, DocForm::Pretty);
    const RoomLimit limit(30'000'000);
    EXPECT_EQ(num_of(call(*state, "daw_project_load", {S(song)})), 1);
    // The 9.9 MB show that the master effects count before the third track: 3,072,128 for them,
    // 24,577,024 for the first two tracks and 12,288,512 for the third make 39,937,664 against
    // 30,000,000.
    EXPECT_EQ(state->status, "Opened " + song +
                                 " with problems: track 3 \"Three\": is silent: script a.dsp: "
                                 "delay lines of 12.3 MB pass the 30 MB the scripts of a project "
                                 "may hold together by 9.9 MB");
    const Project& p = engine_of(*state).project;
    EXPECT_NE(p.tracks[1].instrument, nullptr);
    EXPECT_EQ(p.tracks[2].instrument, nullptr);
    EXPECT_EQ(project_to_doc(p).tracks[2].config, four);
}

// A render starts its effects anew, but a script effect the room left silent stays silent in it
// and is named, rather than built there with room the project did not give it.
TEST(ScriptBuiltins, AScriptEffectPastTheRoomStaysSilentInARender) {
    auto state = testing::quiet_state();
    TempDir dir;
    ProjectDoc doc = project_doc_new();
    for (const char* name : {"One", "Two"}) {
        TrackDoc& t = doc.tracks.emplace_back();
        t.name = name;
        t.instrument = "script";
        t.config = dsp::script_config_text("a.dsp", delays_script(4));
    }
    FxDoc& fx = doc.tracks[1].effects.emplace_back();
    fx.name = "F";
    // The two synths hold 24,577,024 bytes and these sixteen lines need 6,144,256: 30,721,280
    // together, just past the limit, so the effect alone is left without its program.
    fx.config = dsp::script_config_text("f.dsp", delays_script(16));
    const std::string song = (dir.path() / "song.json").string();
    std::ofstream(song) << project_doc_to_json(doc, DocForm::Pretty);
    const RoomLimit limit(30'000'000);
    EXPECT_EQ(num_of(call(*state, "daw_project_load", {S(song)})), 1);
    const Project& p = engine_of(*state).project;
    const std::vector<std::string> silent{"track 2 \"Two\" effect \"F\""};
    ASSERT_EQ(project_silent_scripts(p), silent);
    const std::string out = (dir.path() / "mix.wav").string();
    EXPECT_EQ(num_of(call(*state, "daw_bounce", {S(out), N(0), N(1)})), 1);
    EXPECT_EQ(state->status, "Rendered " + out + "; scripts left silent: " + silent[0]);
    // The list is compared again after the bounce because a render that built the effect would
    // also change the live project or push it past its room.
    EXPECT_EQ(project_silent_scripts(p), silent);
    EXPECT_LE(project_script_bytes(p), script_room_limit());
}

// Writes the document as `song.json` in `dir` and opens it; the opening's status.
std::string open_song(DawState& state, const TempDir& dir, const ProjectDoc& doc) {
    const std::string song = (dir.path() / "song.json").string();
    std::ofstream(song) << project_doc_to_json(doc, DocForm::Pretty);
    EXPECT_EQ(num_of(call(state, "daw_project_load", {S(song)})), 1);
    // The status is taken out and left empty, so a later check of it sees only what the next call
    // wrote.
    return std::exchange(state.status, {});
}

// A script effect opened without its script (one that does not compile, one past the room) keeps
// the values its document held: saved and copied as read, given to its knobs once a reload brings
// a script.
TEST(ScriptBuiltins, AScriptEffectOpenedWithoutItsScriptKeepsItsValues) {
    const RoomLimit limit(5'000'000);
    auto state = testing::quiet_state();
    TempDir dir;
    const std::string knob = "param g 0.5\n";
    // The scripts declare g alone, while the first document also holds a value for wet. That value
    // has no knob to go to and shows what becomes of extra values.
    const FxDoc broken{"Broken", {{"g", 0.25f}, {"wet", 0.75f}}, false, "",
                       dsp::script_config_text("fx/half.dsp", knob + "out = l * g * nope")};
    const FxDoc big{"Big", {{"g", 0.125f}}, true, "",
                    dsp::script_config_text("fx/big.dsp", knob + delays_script(16))};
    ProjectDoc doc = project_doc_new();
    doc.master_effects = {broken, big};
    TrackDoc& track = doc.tracks.emplace_back();
    track.name = "T";
    track.effects = {broken};
    const std::string status = open_song(*state, dir, doc);
    EXPECT_NE(status.find("master: effect \"Big\": script: delay lines of 6.1 MB pass the 5 MB"),
              std::string::npos)
        << status;
    const Project& p = engine_of(*state).project;
    ASSERT_EQ(p.master_effects.size(), 2u);
    // Without a program there are no knobs to list, so the slots show no parameters. The
    // document's values are kept apart from them, in unbuilt_params.
    for (const FxSlot* slot : {&p.master_effects[0], &p.master_effects[1], &p.tracks[0].effects[0]})
        EXPECT_TRUE(slot->params.empty()) << slot->name;

    const std::string again = (dir.path() / "again.json").string();
    call(*state, "daw_project_save", {S(again)});
    const auto saved = project_doc_read(again);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->master_effects, doc.master_effects);
    ASSERT_EQ(saved->tracks.size(), 1u);
    EXPECT_EQ(saved->tracks[0].effects, track.effects);
    EXPECT_EQ(num_of(call(*state, "daw_track_dup", {N(0)})), 1);
    EXPECT_EQ(project_to_doc(p).tracks[1].effects, track.effects);

    // The script fixed: each slot of it takes the value of its knob; the others are dropped.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("fx/half.dsp"), S(std::string(kHalf))})),
              3);
    for (const FxSlot* slot : {&p.master_effects[0], &p.tracks[1].effects[0]}) {
        EXPECT_EQ(slot->effect->query("params"), R"([["g",0.25]])");
        // The kept values are handed over once and emptied. If they stayed, the next reload would
        // put them over any change made to the knobs since.
        EXPECT_TRUE(slot->unbuilt_params.empty());
    }
    EXPECT_EQ(project_to_doc(p).master_effects[0].params,
              (std::vector<SavedParam>{{"g", 0.25f}}));
    EXPECT_EQ(project_to_doc(p).master_effects[1].params, big.params);
}

// Four delay lines: a script track of 12.3 MB at 48 kHz.
TrackDoc script_track_doc(const std::string& name, int delays) {
    TrackDoc t;
    t.name = name;
    t.instrument = "script";
    // The path is made from the track's name, so tracks with different names are never matched by
    // the same reload.
    t.config = dsp::script_config_text(name + ".dsp", delays_script(delays));
    return t;
}

// A copy whose scripts would pass the room is refused and told; one that fits is made quietly.
TEST(ScriptBuiltins, ACopyOfATrackPastTheRoomIsRefusedAndTold) {
    const RoomLimit limit(30'000'000);
    auto state = testing::quiet_state();
    const std::string four = delays_script(4);
    EXPECT_EQ(num_of(call(*state, "daw_script_inst_add", {S("A"), S(four), S("a.dsp")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_track_add", {S("synth")})), 1);
    EXPECT_GE(num_of(call(*state, "daw_script_fx_add", {N(1), S("F"), S(four), S("f.dsp")})), 0);
    // The copy goes in right after its original, so the synth track with the effect moves from
    // index 1 to index 2. The project now holds 26,113,088 bytes.
    EXPECT_EQ(num_of(call(*state, "daw_track_dup", {N(0)})), 1);
    EXPECT_EQ(state->status, "");
    const Project& p = engine_of(*state).project;
    ASSERT_EQ(p.tracks.size(), 3u);
    const std::uint64_t revision = state->revision;
    // Another copy of the script track would make 38,401,600 bytes, 8.4 MB past the limit. It is
    // turned down whole: no silent copy is added and the revision stays.
    EXPECT_EQ(num_of(call(*state, "daw_track_dup", {N(1)})), -1);
    EXPECT_EQ(state->status,
              "Track copy: delay lines of 12.3 MB pass the 30 MB the scripts of a project may hold "
              "together by 8.4 MB");
    EXPECT_EQ(p.tracks.size(), 3u);
    EXPECT_EQ(state->revision, revision);
    state->status.clear();
    EXPECT_EQ(num_of(call(*state, "daw_track_dup", {N(2)})), 3);  // the effect's 1.5 MB fit
    EXPECT_EQ(state->status, "");
    EXPECT_TRUE(dynamic_cast<dsp::ScriptFx&>(*p.tracks[3].effects.back().effect).has_program());
}

// A script left silent at opening is tried again when a copy rebuilds the project; when it then
// takes the room of another, the scripts left silent are named.
TEST(ScriptBuiltins, ACopyThatLeavesAnotherScriptSilentSaysSo) {
    auto state = testing::quiet_state();
    TempDir dir;
    ProjectDoc doc = project_doc_new();
    doc.tracks = {script_track_doc("Big", 16), script_track_doc("Small", 4)};
    {
        // This limit lives in its own block because its destructor resets the setting. Were it
        // still alive when the next one is set, its end would wipe out the 70 MB.
        const RoomLimit limit(30'000'000);
        EXPECT_NE(open_song(*state, dir, doc).find("track 1 \"Big\": is silent"), std::string::npos);
    }
    const RoomLimit limit(70'000'000);
    EXPECT_EQ(num_of(call(*state, "daw_track_dup", {N(1)})), 2);
    // Big needs 49,154,048 bytes and each Small 12,288,512. Big and one Small fit into 70 MB, but
    // the copy brings the total to 73,731,072. Tracks are built in order, so the last one is left
    // without room.
    EXPECT_EQ(state->status, "Track copy; scripts left silent: track 3 \"Small copy\"");
    const Project& p = engine_of(*state).project;
    EXPECT_NE(p.tracks[0].instrument, nullptr);
    EXPECT_EQ(p.tracks[2].instrument, nullptr);
}

// A script track left silent because its script did not compile comes back with a reload of its
// path once the script compiles, with the parameters its document held; until then a copy of
// it is silent too, and says so.
TEST(ScriptBuiltins, ASilentScriptTrackComesBackWithAReload) {
    auto state = testing::quiet_state();
    TempDir dir;
    ProjectDoc doc = project_doc_new();
    doc.tracks = {script_track_doc("Lead", 1)};
    doc.tracks[0].config = dsp::script_config_text("lead.dsp", "out = nope");
    doc.tracks[0].state = {{"drive", 0.25f}};
    EXPECT_NE(open_song(*state, dir, doc).find("track 1 \"Lead\": is silent"), std::string::npos);
    const Project& p = engine_of(*state).project;
    ASSERT_EQ(p.tracks[0].instrument, nullptr);

    EXPECT_EQ(num_of(call(*state, "daw_track_dup", {N(0)})), 1);
    EXPECT_EQ(state->status,
              "Track copy; scripts left silent: track 1 \"Lead\", track 2 \"Lead copy\"");

    // The reload gives up on silent tracks as soon as the source fails as an instrument. The one
    // after it compiles but names a path that neither kept configuration holds, so it revives
    // nothing either.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("lead.dsp"), S("out = (")})), 0);
    EXPECT_EQ(p.tracks[0].instrument, nullptr);
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("other.dsp"), S("out = 0")})), 0);
    const char* good = "param drive 0.5\nout = saw(freq) * drive";
    // These tracks have no instrument for the usual install to match. They are found by the path
    // in the configuration they kept, and the original and its copy both count.
    EXPECT_EQ(num_of(call(*state, "daw_script_reload", {S("lead.dsp"), S(good)})), 2);
    for (const Track& t : p.tracks) {
        ASSERT_NE(t.instrument, nullptr) << t.name;
        // 0.25 is the value the document held. The new source alone would give its default of 0.5.
        EXPECT_EQ(t.instrument->get_param("drive"), 0.25f) << t.name;
        EXPECT_EQ(t.instrument->query("path"), "lead.dsp");
        EXPECT_TRUE(t.unbuilt_config.empty());
    }
    EXPECT_TRUE(project_silent_scripts(p).empty());
}

// Waits for the render job, then gives its message.
std::string render_job_message(DawState& state) {
    // The job runs beside the test, so its state is polled while it reads 1, for at most 3000 * 10
    // ms = 30 seconds. A job that hangs then fails the check below instead of blocking the run.
    for (int i = 0; i < 3000 && num_of(call(state, "daw_render_state")) == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(num_of(call(state, "daw_render_state")), 2);
    return str_of(call(state, "daw_render_message"));
}

// A render names every script it could not play, the bounce of the live project and the jobs
// that build their own alike.
TEST(ScriptBuiltins, ARenderNamesTheScriptsItLeftSilent) {
    auto state = testing::quiet_state();
    TempDir dir;
    ProjectDoc doc = project_doc_new();
    doc.tracks = {script_track_doc("Lead", 1), script_track_doc("Pad", 1)};
    doc.tracks[0].config = dsp::script_config_text("lead.dsp", "out = nope");
    FxDoc& fx = doc.tracks[1].effects.emplace_back();
    fx.name = "Half";
    fx.config = dsp::script_config_text("half.dsp", "out = )");
    doc.master_effects.push_back(fx);
    for (TrackDoc& t : doc.tracks) {
        ClipDoc& clip = t.clips.emplace_back();
        clip.len = 1;
        clip.midi_notes.emplace_back().len = 1;
    }
    open_song(*state, dir, doc);
    // The order is fixed: the master chain first, then each track with its instrument before its
    // effects. Tracks are numbered from 1 here, though the builtins count them from 0.
    const std::string silent =
        "; scripts left silent: master effect \"Half\", track 1 \"Lead\", track 2 \"Pad\" effect "
        "\"Half\"";
    const std::string out = (dir.path() / "mix.wav").string();
    EXPECT_EQ(num_of(call(*state, "daw_bounce", {S(out), N(0), N(1)})), 1);
    EXPECT_EQ(state->status, "Rendered " + out + silent);
    EXPECT_EQ(num_of(call(*state, "daw_render_start", {S(out), N(0), N(1)})), 1);
    EXPECT_EQ(render_job_message(*state), "Rendered " + out + silent);
    call(*state, "daw_render_ack");
    EXPECT_EQ(num_of(call(*state, "daw_render_start",
                          {S((dir.path() / "stem.wav").string()), N(0), N(1), N(0), N(32), S(""),
                           N(0.5), N(1)})),
              1);
    // Both tracks are counted as stems although "Lead" has no instrument, and the message names
    // the folder, not a single file. The list of silent scripts is the same as for the mix.
    EXPECT_EQ(render_job_message(*state),
              "Rendered 2 stems in " + dir.path().string() + silent);
}

}  // namespace
}  // namespace zunt::daw
