/*
 * Runs the project builtins by name through daw_call against a real engine opened on a fake audio
 * backend, then checks the returned values and the DawState and Project behind them. The fixture
 * makes a new state for each test, and its helpers turn a result into a number or a text. The
 * history tests mostly use the tempo as the edit to follow: it starts at 120, so a value read back
 * tells which state was restored. Some tests write into the project directly to reach states
 * quickly; such writes bypass the edit count, which matters wherever undo or the counters are
 * checked next. The later tests put documents, samples and FIFOs into the temporary folder and
 * count decodes to see what a load or an undo reads again.
 */
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../dsp/sampler.hpp"
#include "platform/audio/fake_audio.hpp"
#include "sample_cache.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/flac_builder.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

// Calls of the A/B hook since SetUp. It lives outside the fixture, so the count would run on from
// one test into the next if SetUp did not zero it.
int ab_clears = 0;
void count_ab_clear(DawState&) {
    ++ab_clears;
}

class ProjectBuiltins : public TempDirTest {
  protected:
    // The base class goes first. The fake audio has its ranges cleared before the engine opens on
    // it, and the hook is in place before a test calls its first builtin.
    void SetUp() override {
        TempDirTest::SetUp();
        platform::FakeAudio none;
        none.ranges.reset();
        state = daw_state_new(audio_engine_open({}, std::nullopt, none));
        state->inst_ab_clear = count_ab_clear;
        ab_clears = 0;
    }

    // Runs one builtin. A result of another kind than Value marks the test as failed but does not
    // stop it, so the checks after it still run on whatever value came back.
    DawValue call(std::string_view name, std::vector<DawValue> args = {}) {
        DawResult r = daw_call(*state, name, args);
        EXPECT_EQ(r.kind, DawResult::Kind::Value) << name << ": " << r.error;
        return r.value;
    }
    // A result that is no number becomes -12345, which no test expects; -1 would not do, because
    // daw_track_dup returns it for a refusal.
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        DawValue v = call(name, std::move(args));
        return v.as_num() ? *v.as_num() : -12345;
    }
    std::string str(std::string_view name, std::vector<DawValue> args = {}) {
        DawValue v = call(name, std::move(args));
        return v.as_str() ? *v.as_str() : "(not a text)";
    }
    double bpm() { return num("daw_bpm"); }
    void set_bpm(double x) { call("daw_set_bpm", {DawValue::num(x)}); }
    // Hands out the live engine without taking its lock. A test that shares the engine with
    // another thread has to hold engine().lock itself, and must let it go before calling a builtin
    // that locks.
    DawEngine& engine() { return *state->output->engine; }
    Project& project() { return engine().project; }

    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before a builtin can open the returned path.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(path(name)) << text;
        return path(name);
    }

    std::unique_ptr<DawState> state;
};

// With 120 as the start, the first real push leaves undo = [120] and 128 as the snapshot. The
// first daw_undo records the unpushed 140, giving [120, 128], then restores 128 and puts 140 on
// the redo list. That is why two redos end at 140 though it was never pushed.
TEST_F(ProjectBuiltins, UndoAndRedoWalkThePushedStates) {
    call("daw_undo_push");
    call("daw_undo_push");  // nothing changed: no second step
    EXPECT_EQ(num("daw_can_undo"), 0);
    set_bpm(128);
    call("daw_undo_push");
    call("daw_undo_push");
    EXPECT_EQ(state->undo.size(), 1u);
    set_bpm(140);  // never pushed
    const double rev = num("daw_rev");
    call("daw_undo");
    EXPECT_EQ(bpm(), 128);
    // Recording the pending edit does not move the count; the one step comes from marking the
    // restored project as changed.
    EXPECT_EQ(num("daw_rev"), rev + 1);
    EXPECT_EQ(num("daw_dirty"), 1);
    call("daw_undo");
    EXPECT_EQ(bpm(), 120);
    EXPECT_EQ(num("daw_can_undo"), 0);
    call("daw_undo");  // an empty history changes nothing
    EXPECT_EQ(bpm(), 120);
    call("daw_redo");
    EXPECT_EQ(bpm(), 128);
    call("daw_redo");
    EXPECT_EQ(bpm(), 140);
    EXPECT_EQ(num("daw_can_redo"), 0);
    // Two undos and two redos restored something. The undo on the empty list returned before it
    // reached the hook.
    EXPECT_EQ(ab_clears, 4);  // every restore renumbers tracks
}

// The undo leaves redo = [128] and 120 as the snapshot. daw_redo then finds 90 unrecorded, pushes
// 120 onto the undo list, clears the redo list and returns without restoring, so the next undo
// leads from 90 to 120.
TEST_F(ProjectBuiltins, RedoRecordsEditsMadeSinceTheUndo) {
    set_bpm(128);
    call("daw_undo_push");
    call("daw_undo");
    EXPECT_EQ(bpm(), 120);
    set_bpm(90);  // an edit after the undo, not pushed
    call("daw_redo");
    EXPECT_EQ(bpm(), 90);  // kept, not replaced by the redo state
    EXPECT_EQ(num("daw_can_redo"), 0);
    call("daw_undo");
    EXPECT_EQ(bpm(), 120);
}

// A push stores the state before the edit, so the 150 pushes store 120, then 30 to 178. The newest
// hundred are 79 to 178, which puts 79 at the front. The text searched is the compact form, with
// no space after the colon.
TEST_F(ProjectBuiltins, PushesKeepTheNewestHundred) {
    for (int i = 0; i < 150; ++i) {
        set_bpm(30 + i);
        call("daw_undo_push");
    }
    ASSERT_EQ(state->undo.size(), 100u);
    EXPECT_NE(state->undo.front().text.find("\"tempo_bpm\":79.0"), std::string::npos);
}

// Saving (the style description), a bounce and playback (automated values) write into the
// project but are not edits: redo keeps its steps, and every undo takes back one edit.
TEST_F(ProjectBuiltins, OnlyTheUsersEditsAreHistory) {
    auto N = [](double x) { return DawValue::num(x); };
    auto S = [](std::string s) { return DawValue::str(std::move(s)); };
    const std::string song = path("song.json");
    const std::string wav = path("b.wav");
    // Three ways to write into the project without editing it. Each runs once between undo and
    // redo, and once before the last undo.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"save", [&] { EXPECT_EQ(num("daw_project_save", {S(song)}), 1); }},
        {"bounce", [&] { call("daw_bounce", {S(wav), N(0), N(4), N(0)}); }},
        {"playback",
         [&] {
             // The test takes the render thread's part here, so it holds the lock while it
             // renders. With `playing` set, the volume lane drives the track's level, which
             // history_edits_text zeroes before states are compared.
             std::lock_guard<std::mutex> hold(engine().lock);
             engine().playing = true;
             std::vector<float> block(2 * 1024);
             for (int i = 0; i < 30; ++i) engine_render_block(engine(), block);
             engine_stop(engine());
         }},
    };
    for (const auto& [name, between] : cases) {
        SCOPED_TRACE(name);
        call("daw_new");
        call("daw_track_add", {S("synth"), S("")});
        call("daw_clip_add_midi", {N(0), N(0), N(8)});
        call("daw_auto_lane_add", {N(0), S("vol")});
        // The lane rises from 0.2 to 0.9, so playback leaves the track's level at another value
        // than the recorded one. A flat lane might change nothing and prove nothing.
        call("daw_auto_set_points", {N(0), N(0), DawValue::list({N(0), N(0.2), N(8), N(0.9)})});
        call("daw_undo_push");
        // One push per note makes each note an undo step of its own, so the note count tells which
        // state is live.
        for (double beat : {0.0, 1.0}) {
            call("daw_note_add", {N(0), N(0), N(beat), N(0.5), N(60), N(0.8)});
            call("daw_undo_push");
        }
        auto notes = [&] {
            std::lock_guard<std::mutex> hold(engine().lock);
            return std::get<NoteContent>(project().tracks.at(0).clips.at(0).content).notes.size();
        };
        call("daw_undo");
        call("daw_undo");
        // If record_changes took these writes for an edit, the following daw_redo would clear its
        // list and bring no note back.
        between();
        call("daw_redo");
        EXPECT_EQ(notes(), 1u);
        call("daw_redo");
        EXPECT_EQ(notes(), 2u);
        EXPECT_EQ(num("daw_can_redo"), 0);
        // Counted as an edit, these writes would become a step of their own, and the undo below
        // would stop at two notes instead of one.
        between();
        call("daw_undo");  // takes back the second note, not what `between` wrote
        EXPECT_EQ(notes(), 1u);
    }
}

// Undo and redo move states between the lists; neither list grows past a hundred entries.
TEST_F(ProjectBuiltins, BothListsKeepTheNewestHundred) {
    // daw_undo records the new tempo, restores 120 and moves the edit to the redo list, which it
    // does not clear. At i = 90 the tempo is set to the 120 it already has: the texts match and no
    // step is made. The other 149 rounds are still enough to pass the limit.
    for (int i = 0; i < 150; ++i) {
        set_bpm(30 + i);
        call("daw_undo");
    }
    EXPECT_EQ(state->redo.size(), 100u);
    EXPECT_LE(state->undo.size(), 100u);
    // The first redo here finds an unrecorded edit, so it clears the whole redo list and restores
    // nothing. From then on the undo list grows by recorded edits alone.
    for (int i = 0; i < 150; ++i) {
        set_bpm(200 + i);
        call("daw_redo");
    }
    EXPECT_EQ(state->undo.size(), 100u);
    EXPECT_LE(state->redo.size(), 100u);
}

// Undo, redo and a track copy give the tracks back their run-time serials, by which a mix plan
// and the roles of a mix analysis name them.
TEST_F(ProjectBuiltins, TracksKeepTheirSerialsAcrossTheHistory) {
    auto S = [](std::string s) { return DawValue::str(std::move(s)); };
    auto serials = [&] {
        std::lock_guard<std::mutex> hold(engine().lock);
        std::vector<std::uint64_t> out;
        for (const Track& t : project().tracks) out.push_back(t.serial);
        return out;
    };
    for (const char* kind : {"synth", "drums", "synth"}) call("daw_track_add", {S(kind), S("")});
    call("daw_undo_push");
    const auto before = serials();
    // Renaming the middle track gives undo something to restore. The rebuilt tracks take their
    // serials from the history step by position, which project_load_into does only when the counts
    // match.
    call("daw_track_set_name", {DawValue::num(1), S("Bass")});
    call("daw_undo_push");
    call("daw_undo");
    EXPECT_EQ(serials(), before);
    call("daw_redo");
    EXPECT_EQ(serials(), before);
    // The copy of track 0 lands at index 1. Serials [a, b, c] must become [a, new, b, c], so the
    // old ones after the first are compared one place further on.
    EXPECT_EQ(num("daw_track_dup", {DawValue::num(0)}), 1);
    const auto after = serials();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(std::vector(after.begin() + 2, after.end()), std::vector(before.begin() + 1, before.end()));
    EXPECT_EQ(std::ranges::count(before, after[1]), 0);
}

// The launcher has slots for 256 tracks: a copy that would push a slot past them is refused.
TEST_F(ProjectBuiltins, ACopyThatWouldLoseALauncherSlotIsRefused) {
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        // Fills the launcher grid to its last column. In a row, -1 is an empty slot and 0 or more
        // a filled one; only column 255 is filled, so inserting a column anywhere before it would
        // push that slot out.
        for (int i = 0; i < 256; ++i)
            project().tracks.push_back(track_new(fmt::format("t{}", i), TrackKind::Audio, 0, nullptr));
        project().slots.assign(1, std::vector<std::int32_t>(256, -1));
        project().slots[0][255] = 0;
        project().tracks[255].session_clips.push_back(clip_new("s", 0, 4));
    }
    EXPECT_EQ(num("daw_track_dup", {DawValue::num(3)}), -1);
    EXPECT_EQ(str("daw_status"), "Track copy: refused, the launcher holds slots for 256 tracks and one would be lost");
    EXPECT_EQ(project().tracks.size(), 256u);
    // The last track's copy would sit past the grid with its slot: refused too.
    EXPECT_EQ(num("daw_track_dup", {DawValue::num(255), DawValue::num(1)}), -1);
    {
        // With the last column empty the same copy loses nothing, so it goes through. The limit is
        // on filled slots, not on tracks: the project now has 257.
        std::lock_guard<std::mutex> hold(engine().lock);
        project().slots[0][255] = -1;
    }
    EXPECT_EQ(num("daw_track_dup", {DawValue::num(3)}), 4);
    EXPECT_EQ(project().tracks.size(), 257u);
}

// The list is [120, 128, broken] with 130 live. step_history pops the broken entry, cannot parse
// it, and goes on to 128 within the same call, so one daw_undo still takes the user back one step.
TEST_F(ProjectBuiltins, UnreadableHistoryEntriesAreDropped) {
    set_bpm(128);
    call("daw_undo_push");
    set_bpm(130);
    call("daw_undo_push");
    state->undo.push_back({"{\"name\":", {}});
    call("daw_undo");
    EXPECT_EQ(bpm(), 128);
    EXPECT_EQ(state->undo.size(), 1u);  // the broken entry is gone, the new project is left
}

// Undo swaps in a whole new Project, yet the transport has to stay as it was. The lock is released
// before daw_undo, which takes the same non-recursive mutex and would otherwise never return.
TEST_F(ProjectBuiltins, RestoresKeepPlaybackGoing) {
    set_bpm(128);
    call("daw_undo_push");
    set_bpm(100);
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        engine().playing = true;
        engine().song_position = 7.5;
    }
    call("daw_undo");
    std::lock_guard<std::mutex> hold(engine().lock);
    EXPECT_TRUE(engine().playing);
    EXPECT_EQ(engine().song_position, 7.5);
}

// daw_new has to clear the path, the dirty flag and the history, and give the master chain its one
// default compressor. The path set here need not exist, since daw_set_project_path only stores the
// text.
TEST_F(ProjectBuiltins, NewProjectStartsClean) {
    set_bpm(99);
    call("daw_undo_push");
    call("daw_set_project_path", {DawValue::str("/x/y.json")});
    call("daw_new");
    EXPECT_EQ(bpm(), 120);
    EXPECT_EQ(str("daw_project_path"), "");
    EXPECT_EQ(num("daw_dirty"), 0);
    EXPECT_EQ(num("daw_can_undo"), 0);
    ASSERT_EQ(project().master_effects.size(), 1u);
    EXPECT_EQ(project().master_effects[0].name, "Compressor");
    EXPECT_EQ(ab_clears, 1);
    call("daw_undo_push");  // the new project is the undo point
    EXPECT_EQ(num("daw_can_undo"), 0);
}

TEST_F(ProjectBuiltins, OpeningADocument) {
    ProjectDoc doc = project_doc_new();
    doc.tempo_bpm = 133;
    doc.name = "Song";
    const std::string good = write("song.json", project_doc_to_json(doc, DocForm::Pretty));
    // The third line breaks at the stray 0. Two spaces, the quoted key, the colon, a space, "12"
    // and another space fill columns 1 to 18, so the parser stops at column 19.
    const std::string bad = write("bad.json", "{\n  \"name\": \"x\",\n  \"tempo_bpm\": 12 0\n}");
    set_bpm(100);
    call("daw_undo_push");

    EXPECT_EQ(num("daw_project_load", {DawValue::str(bad)}), 0);
    EXPECT_EQ(str("daw_status"), "Open failed: expected `,` or `}` at line 3 column 19");
    EXPECT_EQ(num("daw_project_load", {DawValue::str(path("none.json"))}), 0);
    EXPECT_EQ(str("daw_status"), "Open failed: No such file or directory (os error 2)");
    // A FIFO that no program writes would hold an ordinary open forever.
    const std::string fifo = path("pipe.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& odd : {std::string("/dev/zero"), std::string("/tmp"), fifo}) {
        EXPECT_EQ(num("daw_project_load", {DawValue::str(odd)}), 0);
        EXPECT_EQ(str("daw_status"), "Open failed: not a regular file") << odd;
    }
    // daw_project_load returns on a read error before it touches the project, the path or the
    // history, so the tempo and the one undo step outlast all five failed opens.
    EXPECT_EQ(bpm(), 100);
    EXPECT_EQ(num("daw_can_undo"), 1);
    EXPECT_EQ(ab_clears, 0);  // a failed open keeps the A/B memory

    EXPECT_EQ(num("daw_project_load", {DawValue::str(good)}), 1);
    EXPECT_EQ(str("daw_status"), "Opened " + good);
    // Reading the status also empties it, so a message is delivered once.
    EXPECT_EQ(str("daw_status"), "");
    EXPECT_EQ(bpm(), 133);
    EXPECT_EQ(str("daw_project_name"), "Song");
    EXPECT_EQ(str("daw_project_path"), good);
    EXPECT_EQ(num("daw_can_undo"), 0);
    EXPECT_EQ(num("daw_can_redo"), 0);
    EXPECT_EQ(num("daw_dirty"), 0);
    EXPECT_EQ(ab_clears, 1);
}

// A document whose SoundFont track names a FIFO opens, without the SoundFont, instead of waiting
// for a writer.
TEST_F(ProjectBuiltins, ADocumentNamingAFifoOpens) {
    const std::string fifo = path("pipe.sf2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProjectDoc doc = project_doc_new();
    TrackDoc track;
    track.name = "Keys";
    track.kind = "instrument";
    track.instrument = "sf2";
    track.patch = fifo;
    doc.tracks.push_back(track);
    const std::string song = write("song.json", project_doc_to_json(doc, DocForm::Pretty));
    // A SoundFont that does not load is no reason to refuse the document: the open still returns 1
    // and the track stays.
    EXPECT_EQ(num("daw_project_load", {DawValue::str(song)}), 1);
    EXPECT_EQ(project().tracks.size(), 1u);
}

TEST_F(ProjectBuiltins, NameMetaAndCounters) {
    call("daw_set_project_name", {DawValue::str("Tune")});
    EXPECT_EQ(str("daw_project_name"), "Tune");
    call("daw_meta_set", {DawValue::str("k"), DawValue::str("1")});
    // Adds a second entry with the same key behind the builtin's back. daw_meta_set and
    // daw_meta_get both stop at the first match, so the first entry becomes 3 and the second keeps
    // 2.
    project().meta.emplace_back("k", "2");
    call("daw_meta_set", {DawValue::str("k"), DawValue::str("3")});
    EXPECT_EQ(str("daw_meta_get", {DawValue::str("k")}), "3");
    EXPECT_EQ(project().meta.size(), 2u);
    EXPECT_EQ(str("daw_meta_get", {DawValue::str("K")}), "");
    // One for the name and one for each of the two meta writes. The direct emplace_back does not
    // count, and neither do the reads.
    EXPECT_EQ(num("daw_rev"), 3);
    call("daw_set_dirty", {DawValue::num(0)});
    EXPECT_EQ(num("daw_dirty"), 0);
    call("daw_set_dirty", {DawValue::num(1)});
    EXPECT_EQ(num("daw_dirty"), 1);
    engine().change_counter += 2;  // the render thread's own edits count too
    EXPECT_EQ(num("daw_rev"), 5);
}

TEST_F(ProjectBuiltins, DuplicatedTracksGetFreshNames) {
    struct Case {
        std::vector<std::string> names;
        std::size_t track;
        const char* want;
    };
    // copy_name cuts a " copy" suffix only when nothing or digits follow it, blanks aside. "x copy
    // 7 " therefore falls back to "x" and gives "x copy", which is free, while "Lead copy edit"
    // keeps its whole name and gets a new suffix. For " copy" the base is empty and the first
    // candidate is the track's own name, so counting starts at 2.
    const Case cases[] = {
        {{"Lead"}, 0, "Lead copy"},
        {{"Lead", "Lead copy"}, 1, "Lead copy 2"},
        {{"Lead", "Lead copy", "Lead copy 2"}, 2, "Lead copy 3"},
        {{"Bass", "Bass copy"}, 0, "Bass copy 2"},
        {{"Lead copy edit"}, 0, "Lead copy edit copy"},
        {{"x copy 7 "}, 0, "x copy"},
        {{" copy"}, 0, " copy 2"},  // the copied track's own name counts
    };
    for (const Case& c : cases) {
        call("daw_new");
        for (const std::string& n : c.names)
            project().tracks.push_back(track_new(n, TrackKind::Instrument, 0, nullptr));
        EXPECT_EQ(num("daw_track_dup", {DawValue::num(static_cast<double>(c.track))}), c.track + 1);
        EXPECT_EQ(project().tracks.at(c.track + 1).name, c.want);
    }
}

// Copying track 1 of three puts the copy at index 2. Route ends above 1 move up by one, so 1 to 2
// becomes 1 to 3, while 0 to 1 still points at the original. The short grid row has no column for
// track 1 and is left alone.
TEST_F(ProjectBuiltins, DuplicationShiftsRoutesAndGrid) {
    for (const char* n : {"a", "b", "c"})
        project().tracks.push_back(track_new(n, TrackKind::Instrument, 0, nullptr));
    project().tracks[1].clips.push_back(clip_new("c", 0, 4));
    project().tracks[1].session_clips.push_back(clip_new("s", 0, 4));
    project().routes = {{{}, 1, 2, 1, RouteKind::Send}, {{}, 0, 1, 1, RouteKind::Send}};
    project().slots = {{-1, 0, -1}, {-1}};
    for (double with_clips : {1.0, 0.0}) {
        // The tracks were written directly, so this push makes them the undo point. Without it the
        // undo at the end of the round would go back to the blank project, and the second round
        // would have nothing to copy.
        call("daw_undo_push");
        ASSERT_EQ(num("daw_track_dup", {DawValue::num(1), DawValue::num(with_clips)}), 2);
        const Project& p = project();
        ASSERT_EQ(p.tracks.size(), 4u);
        EXPECT_EQ(p.tracks[2].color, 0x45C870u);  // the palette at the old track count
        EXPECT_EQ(p.tracks[2].clips.size(), with_clips ? 1u : 0u);
        EXPECT_EQ(p.routes[0].from, 1u);
        EXPECT_EQ(p.routes[0].to, 3u);
        EXPECT_EQ(p.routes[1].to, 1u);
        EXPECT_EQ(p.slots[0], (std::vector<std::int32_t>{-1, 0, with_clips ? 0 : -1, -1}));
        EXPECT_EQ(p.slots[1], std::vector<std::int32_t>{-1});
        call("daw_undo");
    }
    // After the undo there are three tracks again, so index 3 is just past the end.
    EXPECT_EQ(num("daw_track_dup", {DawValue::num(3)}), -1);
    EXPECT_EQ(num("daw_track_dup", {DawValue::num(-1)}), 1);  // index 0
}

// The samples of the sampler on track `t`, one per zone.
std::vector<std::shared_ptr<const dsp::SampleData>> zone_samples(Project& p, std::size_t t) {
    // A track without an instrument, or with one of another kind, gives an empty list. The
    // returned pointers share ownership, so a caller that keeps them keeps the samples in memory.
    auto* sampler = dynamic_cast<dsp::Sampler*>(p.tracks.at(t).instrument.get());
    return sampler ? sampler->samples() : std::vector<std::shared_ptr<const dsp::SampleData>>{};
}

// song.json: one sampler track "Kit" whose zone names kit/tone.wav, 100 frames at 8 kHz beside it.
void write_sampler_song(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "kit");
    const auto wav = music::testing::wav_levels(1, 8000, 100, [](int) { return 1000; });
    std::ofstream(dir / "kit/tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    dsp::Config config;
    // The zone's path is relative and is resolved against the folder of the document, so the song
    // and its kit folder have to stay together.
    config.zones = {dsp::sampler_zone_new("tone", "kit/tone.wav")};
    ProjectDoc doc = project_doc_new();
    TrackDoc& track = doc.tracks.emplace_back();
    track.name = "Kit";
    track.instrument = "sampler";
    track.config = dsp::sampler_config_to_json(config);
    std::ofstream(dir / "song.json") << project_doc_to_json(doc, DocForm::Pretty);
}

TEST_F(ProjectBuiltins, ASamplerConfigThatCannotBeReadIsReportedAndSavedBackAsItWas) {
    // A zone without a file, then one key the reader refuses.
    const std::string zones = R"("zones":[{"name":"z","file":"","root":60,"lo":0,"hi":127,"vlo":1,)"
                              R"("vhi":127,"tune":0.0,"vol":0.0,"pan":0.0,"loop_mode":0,)"
                              R"("loop_start":0,"loop_end":0,"one_shot":false,"start":0,"end":0,)"
                              R"("reverse":false,"track":1.0}])";
    // Counts from 0 to 1024 inclusive, which makes 1025 points, one more than the reader accepts.
    std::string long_env = R"("env":[)";
    for (int i = 0; i <= 1024; ++i) long_env += fmt::format("{}[{},1.0]", i ? "," : "", i);
    long_env += "]";
    // The values sit just outside what the reader takes: 256 is one past a u8, and 1e39 is past
    // the largest float, about 3.4e38. `why` is the part of the message that names the cause.
    const struct {
        std::string key;
        std::string why;
    } cases[] = {
        {R"("env_rules":256)", "invalid value: integer `256`, expected u8"},
        {R"("env_sustain_end":-1)", "invalid value: integer `-1`, expected u64"},
        {R"("env_sustain_end":3.5)", "invalid type: floating point `3.5`, expected u64"},
        {R"("env_tick":1e300)", "number out of range"},
        {R"("vel_curve":1e39)", "number out of range"},
        {R"("fade":1e39)", "number out of range"},
        {R"("pan_env":{"pts":[],"sustain_end":-5})", "invalid value: integer `-5`, expected u64"},
        {long_env, "an envelope of more than 1024 points"},
    };
    for (const auto& c : cases) {
        ProjectDoc doc = project_doc_new();
        TrackDoc& track = doc.tracks.emplace_back();
        track.name = "Keys";
        track.instrument = "sampler";
        track.config = "{" + zones + "," + c.key + "}";
        // 0.25 is exact in binary, so the saved value can be compared for equality after its trip
        // through decimal text.
        track.state = {{"attack", 0.25f}};
        const std::string song = write("song.json", project_doc_to_json(doc, DocForm::Pretty));
        EXPECT_EQ(num("daw_project_load", {DawValue::str(song)}), 1);
        const std::string status = str("daw_status");
        EXPECT_TRUE(status.starts_with("Opened " + song +
                                       " with problems: track 1 \"Keys\": is silent: sampler config: "))
            << status;
        EXPECT_NE(status.find(c.why), std::string::npos) << status;
        // The track has no instrument to play but remembers its kind. Saving must still write the
        // configuration and the parameters as they were read, or one failed open followed by a
        // save would lose the user's sound.
        EXPECT_EQ(project().tracks.at(0).instrument, nullptr);
        EXPECT_EQ(project().tracks.at(0).instrument_kind, "sampler");

        call("daw_project_save", {DawValue::str(path("again.json"))});
        const auto saved = project_doc_read(path("again.json"));
        ASSERT_TRUE(saved) << saved.error();
        ASSERT_EQ(saved->tracks.size(), 1u);
        EXPECT_EQ(saved->tracks[0].config, track.config);
        EXPECT_EQ(saved->tracks[0].state, track.state);
    }
}

TEST_F(ProjectBuiltins, SamplerSamplesDecodedBeforeTheLockAndSharedByUndoAndJobs) {
    write_sampler_song(dir_);
    SampleCache& cache = *state->sample_cache;

    // The render thread's side: while the engine is locked the load still decodes its sample.
    bool decoded_while_locked = false;
    // Declared outside the block so that it can be joined after the lock is let go. Joining under
    // the lock would deadlock, since the load needs the lock for its final swap.
    std::thread loader;
    {
        std::unique_lock<std::mutex> hold(engine().lock);
        loader = std::thread([&] { call("daw_project_load", {DawValue::str(path("song.json"))}); });
        // If a load waited for the lock before decoding, this loop would never see a decode. The
        // deadline turns that into a failed check instead of a hang.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (cache.loads.load() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        decoded_while_locked = cache.loads.load() == 1;
    }
    loader.join();
    EXPECT_TRUE(decoded_while_locked);
    auto loaded = zone_samples(project(), 0);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_TRUE(loaded[0]);
    EXPECT_EQ(loaded[0]->frames(), 100u);

    // Undo and redo rebuild the sampler on the samples the live one holds.
    set_bpm(100);
    call("daw_undo_push");
    call("daw_undo");
    // Compares the pointers, not the contents: the rebuilt sampler has to share the very same
    // sample object.
    EXPECT_EQ(zone_samples(project(), 0).at(0), loaded[0]);
    call("daw_redo");
    EXPECT_EQ(zone_samples(project(), 0).at(0), loaded[0]);
    EXPECT_EQ(cache.loads.load(), 1u);

    // Held weakly: a new project frees them, and the next load decodes again.
    std::weak_ptr<const dsp::SampleData> watch = loaded[0];
    // The test's own pointers have to go first, or they would keep the sample alive and the check
    // below would fail whatever the project does.
    loaded.clear();
    call("daw_new");
    EXPECT_TRUE(watch.expired());
    call("daw_project_load", {DawValue::str(path("song.json"))});
    EXPECT_EQ(cache.loads.load(), 2u);

    // A render job's engine takes them from the cache too.
    ASSERT_EQ(num("daw_render_start", {DawValue::str(path("out.wav")), DawValue::num(0),
                                       DawValue::num(1), DawValue::num(0)}),
              1);
    // Polls for at most 3000 times 10 ms, about 30 seconds, so a job that never ends fails the
    // next check rather than blocking the run.
    for (int i = 0; i < 3000 && num("daw_render_state") == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(num("daw_render_state"), 2);
    EXPECT_EQ(cache.loads.load(), 2u);
}

// A project whose two audio clips and three sampler zones name one broken file (a small FLAC
// that would decode to past the frame bound) under different spellings decodes it once for the
// clips and once for the zones, and an undo that rebuilds the project decodes nothing again.
TEST_F(ProjectBuiltins, ABrokenFileNamedManyTimesIsDecodedOnce) {
    const auto flac = music::testing::flac_constant_blocks(4200);
    std::ofstream(path("x"), std::ios::binary)
        .write(reinterpret_cast<const char*>(flac.data()),
               static_cast<std::streamsize>(flac.size()));
    ProjectDoc doc = project_doc_new();
    TrackDoc& audio = doc.tracks.emplace_back();
    audio.name = "Loops";
    audio.kind = "audio";
    for (const char* spelling : {"x", "./x"}) {
        ClipDoc& clip = audio.clips.emplace_back();
        clip.len = 4;
        clip.audio_path = spelling;
    }
    dsp::Config config;
    for (const char* spelling : {"x", "./x", ".//x"})
        config.zones.push_back(dsp::sampler_zone_new("x", spelling));
    TrackDoc& kit = doc.tracks.emplace_back();
    kit.name = "Kit";
    kit.kind = "instrument";
    kit.instrument = "sampler";
    kit.config = dsp::sampler_config_to_json(config);
    std::ofstream(path("song.json")) << project_doc_to_json(doc, DocForm::Pretty);

    call("daw_project_load", {DawValue::str(path("song.json"))});
    ASSERT_EQ(project().tracks.size(), 2u);
    // The broken clips are dropped while their track stays. The history is taken from the live
    // project, so its documents no longer name these clips.
    EXPECT_TRUE(project().tracks[0].clips.empty());
    EXPECT_EQ(state->audio_map.decodes, 1u);
    EXPECT_EQ(state->sample_cache->loads.load(), 1u);
    set_bpm(100);
    call("daw_undo_push");
    call("daw_undo");
    EXPECT_EQ(state->audio_map.decodes, 1u);
    EXPECT_EQ(state->sample_cache->loads.load(), 1u);
}

TEST_F(ProjectBuiltins, SamplerOfADocumentOpenedByARelativePathSurvivesUndo) {
    write_sampler_song(dir_);
    // Opened as "<folder>/song.json" from the folder above it.
    const std::filesystem::path was = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed for this one load and
    // put back at once. The undo below then runs with the old directory, from which the relative
    // document path need not lead to the song.
    std::filesystem::current_path(dir_.parent_path());
    call("daw_project_load", {DawValue::str((dir_.filename() / "song.json").string())});
    std::filesystem::current_path(was);
    ASSERT_EQ(zone_samples(project(), 0).size(), 1u);
    ASSERT_TRUE(zone_samples(project(), 0)[0]);
    // Undo builds the sampler again from the configuration it kept: the zone's file, joined to
    // the document's folder once, still names the sample.
    set_bpm(100);
    call("daw_undo_push");
    call("daw_undo");
    ASSERT_EQ(zone_samples(project(), 0).size(), 1u);
    EXPECT_TRUE(zone_samples(project(), 0)[0]);
    EXPECT_EQ(project().tracks.at(0).instrument->query("error"), "");
}

}  // namespace
}  // namespace zunt::daw
