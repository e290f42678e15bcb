/*
 * Drives the vocal editor through its named daw_ve_ commands and checks the replies, the status
 * line, the stored edit state, the clip's audio and the files on disk. The main fixture
 * synthesises a short sung line, writes it as a WAV and places it in a clip, so expected pitches
 * and times follow from the synthesis. Analysis comes first in the editing tests: it tags the clip
 * and stores the state that the helpers read back and overwrite. Tests often store hand-made notes
 * over the analysed ones to get exact numbers. Two tests also measure rendered pitches with an
 * external program and are skipped without it.
 */
#include "api_vocal_edit.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

#include <fmt/format.h>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Synthesis, the written WAV and the fade lengths share this rate, so a sample count divided by it
// gives the seconds the tests expect.
constexpr double kVeRate = 44100;

// A harmonic line, one note of 0.5 s per pitch (MIDI numbers, fractions allowed), 0.1 s of
// silence after each.
std::vector<float> ve_sung_line(std::initializer_list<double> pitches) {
    std::vector<float> out;
    // The phase is accumulated rather than computed from the sample index, and runs on from one
    // pitch to the next.
    double phase = 0;
    for (double pitch : pitches) {
        // Equal temperament around A4: 69 gives 440 Hz, and 60 gives 440 * 2^(-9/12), about 261.6
        // Hz.
        const double hz = 440 * std::exp2((pitch - 69) / 12);
        for (int i = 0; i < static_cast<int>(0.5 * kVeRate); ++i) {
            phase += 2 * std::numbers::pi * hz / kVeRate;
            // A linear fade of 441 samples, 10 ms, at each end. The first sample has gain 0 and
            // the last 1/441, so notes start and stop without a click.
            const double fade = std::min({1.0, i / 441.0, (0.5 * kVeRate - i) / 441.0});
            const auto s =
                static_cast<float>(fade * (0.3 * std::sin(phase) + 0.15 * std::sin(2 * phase) +
                                           0.08 * std::sin(3 * phase)));
            // Samples are interleaved stereo, with the same value on both sides.
            out.insert(out.end(), {s, s});
        }
        // 4410 frames of silence, doubled for two channels. With the note this makes 0.6 s per
        // pitch, so four pitches last 2.4 s.
        out.resize(out.size() + 2 * static_cast<std::size_t>(0.1 * kVeRate), 0.0f);
    }
    return out;
}

// Builds a note from the three values the tests care about, start and length in beats, and leaves
// the other fields at their defaults.
Note ve_key(double start, double length, std::uint8_t key) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    return n;
}

// The median pitch (MIDI) aubiopitch hears in a file between two times.
double heard_pitch(const std::string& file, double from, double to) {
    // The program prints one line per analysis frame, a time in seconds and a pitch, which the
    // loop below reads in pairs. The single quotes keep a path with spaces in one piece.
    const auto [text, status] = run_command_output("aubiopitch -u midi -i '" + file + "'");
    // -1 is far from every pitch the tests expect, so a failed run or an empty window shows up as
    // a failed comparison.
    if (status != 0) return -1;
    std::istringstream in(text);
    std::vector<double> found;
    double t = 0, p = 0;
    while (in >> t >> p)
        if (t >= from && t < to && p > 20) found.push_back(p);
    if (found.empty()) return -1;
    std::ranges::sort(found);
    // With an even count this takes the upper of the two middle values. A median keeps a few stray
    // frames from moving the result.
    return found[found.size() / 2];
}

// Track 0 "Lead" (audio) holds "take.wav" (C4 D4 E4 G4, 0.6 s apart) in a clip of 8 beats at
// 120 bpm; the project file lies in the test's folder.
class VocalEditor : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        // Renders go to an audio folder beside the project file, so this path keeps them inside
        // the temporary folder.
        state->project_path = path("song.zunt");
        take_with(ve_sung_line({60, 62, 64, 67}));
    }
    // Appends a track each time it is called. A test that wants its own take as track 0 must clear
    // the tracks first. The assertions leave only this helper, not the test that called it.
    void take_with(const std::vector<float>& samples, std::string name = "take.wav") {
        AudioFileSettings settings;
        settings.sample_rate = kVeRate;
        settings.bit_depth = 32;
        ASSERT_TRUE(write_audio_file(settings, samples, path(name)));
        // The clip gets its audio from the state's own audio map, the same map that the rendering
        // tests later ask whether a file is still held.
        auto take = audio_map_get(path(name), state->audio_map);
        ASSERT_TRUE(take);
        Track lead = track_new("Lead", TrackKind::Audio, 0, nullptr);
        Clip clip = clip_new("verse", 0, 8);
        clip.content = AudioContent{.audio = *take};
        lead.clips.push_back(std::move(clip));
        project().tracks.push_back(std::move(lead));
    }
    Project& project() { return engine_of(*state).project; }
    // Clip 0 of the given track. The tests below show some of the positions: 1 is the note count,
    // 5 the compare flag, and 6 to 10 are vdepth, vrate, retune, temp and troot.
    std::vector<double> info(double track = 0) {
        return list_of(call(*state, "daw_ve_info", {N(track), N(0)}));
    }
    // Drops the four characters "ved:" from the clip's tag. It needs an analysed clip: substr
    // throws when the tag is shorter than four characters.
    std::string id() { return project().tracks[0].clips[0].tag.substr(4); }
    // Reads the state afresh from the project's metadata on each call, so a check sees what a
    // command really saved. It dereferences the result unchecked and so needs a stored state.
    VocalEditState stored() { return *vocal_edit_settings_parse(project().meta, id()); }
    // Writes straight to the metadata without going through a command, so a test can set up any
    // notes or counters it likes.
    void store(const VocalEditState& s) { vocal_edit_state_write(project().meta, id(), s); }
    // The path of the audio the clip now holds: the source before a render or during a compare,
    // the rendered file otherwise. Empty when there is no audio.
    std::string playing() {
        const auto& audio = std::get<AudioContent>(project().tracks[0].clips[0].content).audio;
        return audio ? audio->path : "";
    }
    // Sends one field change for the notes listed in sel. An empty list means all notes, and the
    // reply is 1 when the change was accepted, 0 when refused.
    double set(std::string sel, std::string what, double v) {
        return num_of(call(*state, "daw_ve_set", {N(0), N(0), S(sel), S(what), N(v)}));
    }
    std::unique_ptr<DawState> state;
};

TEST_F(VocalEditor, AnalyzeFindsTheNotesAndBindsTheClip) {
    // Before analysis the first two values are 0; afterwards they are 1 and the note count, while
    // the rest stays as it was. The 2.4 is the take's length in seconds.
    EXPECT_EQ(info(), (std::vector<double>{0, 0, 0, 0.5, 2.4, 0, 0, 5.5, 12, 0, 0, 0}));
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal editor: 4 notes");
    EXPECT_EQ(state->revision, 1u);
    EXPECT_EQ(info(), (std::vector<double>{1, 4, 0, 0.5, 2.4, 0, 0, 5.5, 12, 0, 0, 0}));
    const VocalEditState s = stored();
    EXPECT_EQ(s.src, path("take.wav"));
    ASSERT_EQ(s.notes.size(), 4u);
    const double keys[] = {60, 62, 64, 67};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(s.notes[i].pitch, keys[i], 0.1);
        // Each pitch takes 0.6 s with its silence, so the notes begin near 0, 0.6, 1.2 and 1.8 s.
        EXPECT_NEAR(s.notes[i].start, 0.6 * static_cast<double>(i), 0.03);
        EXPECT_GT(s.notes[i].level, 0.8);
    }
    const auto blobs = list_of(call(*state, "daw_ve_blobs", {N(0), N(0)}));
    // Nine numbers for each of the four notes. Index 9 + 4 is therefore the fifth value of the
    // second note, its pitch.
    ASSERT_EQ(blobs.size(), 36u);
    EXPECT_EQ(blobs[9 + 4], s.notes[1].pitch);

    // Again after edits: same id and source, fresh notes and settings, the render count kept.
    VocalEditState edited = s;
    // Three things are disturbed: the render count, which must survive, and a setting and the note
    // list, which a new analysis must replace.
    edited.rev = 5;
    edited.vdepth = 30;
    edited.notes.pop_back();
    store(edited);
    const std::string first_id = id();
    // The counter tells a real analysis from a cached one, since both return the same four notes.
    const std::size_t analyses = vocal_edit_analyses_made();
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    EXPECT_EQ(vocal_edit_analyses_made(), analyses);  // the cached analysis
    EXPECT_EQ(id(), first_id);
    EXPECT_EQ(stored().rev, 5u);
    EXPECT_EQ(stored().vdepth, 0);

    // A second clip made within the same milliseconds as states already there (the next two
    // seconds' ids are taken) gets an id of its own.
    Clip copy = clip_new("again", 8, 8);
    copy.content = std::get<AudioContent>(project().tracks[0].clips[0].content);
    project().tracks[0].clips.push_back(std::move(copy));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Ids are milliseconds cut to eight digits. Taking the next 2000 of them forces a collision
    // for an analysis that starts within two seconds, so it has to look further for a free id.
    for (long long k = 0; k < 2000; ++k)
        project().meta.emplace_back(fmt::format("ved.{}", (now + k) % 100000000), "taken");
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(1)})), 4);
    const std::string second = project().tracks[0].clips[1].tag.substr(4);
    // The "taken" entries must be left alone. Had the id been reused, the lookup would still find
    // that word or the clips would share one state.
    EXPECT_NE(project_meta_get(project().meta, "ved." + second), "taken");
    EXPECT_EQ(vocal_edit_settings_parse(project().meta, second)->notes.size(), 4u);
}

TEST_F(VocalEditor, AnalyzeRefusalsAndAudioWithoutAFile) {
    // Clip 3 does not exist. The call answers 0 and leaves the status line empty, unlike the
    // refusals below, which say why.
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(3)})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "");
    Track keys = track_new("keys", TrackKind::Instrument, 0, nullptr);
    keys.clips.push_back(clip_new("n", 0, 4));
    project().tracks.push_back(std::move(keys));
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(1), N(0)})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal editor: that is not an audio clip");
    EXPECT_EQ(info(1), std::vector<double>{});

    auto silent = std::make_shared<SharedAudio>();
    silent->rate = 44100;
    silent->samples.assign(44100, 0.0f);
    // The reference is taken after the second track was pushed, because growing the vector could
    // move the clips and leave it dangling.
    auto& audio = std::get<AudioContent>(project().tracks[0].clips[0].content);
    audio.audio = silent;
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal editor: no sung notes found in that clip");

    // A take that lives only in memory is written once, and the state names that file.
    auto memory = std::make_shared<SharedAudio>();
    memory->rate = 44100;
    memory->name = "take 1";
    memory->samples = ve_sung_line({60, 62});
    audio.audio = memory;
    EXPECT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 2);
    // The file name carries the id that the analysis gave the clip, so it can only be built after
    // the call.
    const std::string file = path("audio/vocal_src_" + id() + ".wav");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(stored().src, file);
    EXPECT_EQ(playing(), file);

    // A source that is gone fails the calls that need it with the loader's message.
    VocalEditState s = stored();
    s.src = path("gone.wav");
    store(s);
    // The expected text is fetched from the loader itself, so the test does not depend on its
    // wording.
    const std::string loader = audio_map_get(path("gone.wav"), state->audio_map).error();
    EXPECT_EQ(error_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), loader);
    EXPECT_EQ(error_of(call(*state, "daw_ve_curve", {N(0), N(0), N(0), N(8)})), loader);
    EXPECT_EQ(error_of(call(*state, "daw_ve_compare", {N(0), N(0), N(1)})), loader);
    // Render reports the failure in a list that starts with 0, where the three calls above return
    // an error.
    EXPECT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)})),
              (std::vector<double>{0, -12345}));
    EXPECT_EQ(error_of(call(*state, "daw_ve_nope", {N(0), N(0)})), "unknown builtin daw_ve_nope");
}

TEST_F(VocalEditor, ClipsThatAreNotEditedGetTheirOwnAnswers) {
    // Each command has its own answer for a clip without an edit state: an empty list, 0, or -1
    // where the normal reply is a count that may be 0.
    const struct {
        std::string_view name;
        std::vector<double> answer;
    } cases[] = {
        {"daw_ve_blobs", {}},   {"daw_ve_curve", {}},     {"daw_ve_set", {0}},
        {"daw_ve_opt", {0}},    {"daw_ve_reset", {0}},    {"daw_ve_split", {0}},
        {"daw_ve_merge", {0}},  {"daw_ve_quantize", {0}}, {"daw_ve_correct", {0}},
        {"daw_ve_align", {-1}}, {"daw_ve_compare", {0}},  {"daw_ve_to_midi", {-1}},
        {"daw_ve_guides", {}},
    };
    for (const auto& c : cases) {
        const DawResult r = call(*state, c.name, {N(0), N(0)});
        // Plain numbers are wrapped in a list of one, so both shapes of reply can be compared with
        // the same table column.
        const auto got = r.value.as_list() ? list_of(r) : std::vector<double>{num_of(r)};
        EXPECT_EQ(got, c.answer) << c.name;
    }
    // Render is checked apart from the table because its list holds a text as well as a number.
    const DawResult render = call(*state, "daw_ve_render", {N(0), N(0)});
    ASSERT_TRUE(render.value.as_list());
    EXPECT_EQ(render.value,
              DawValue::list({DawValue::num(0), DawValue::str("analyse the vocal first")}));
    // Refused calls must not count as changes to the project.
    EXPECT_EQ(state->revision, 0u);
}

TEST_F(VocalEditor, EditsKeepTheirBounds) {
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    VocalEditState s = stored();
    // Puts the notes at 0-0.5, 1-1.5, 2-2.5 and 3-3.5 s, so every limit below is a round number.
    for (std::size_t i = 0; i < 4; ++i) {
        s.notes[i].start = s.notes[i].orig_start = static_cast<double>(i);
        s.notes[i].end = s.notes[i].orig_end = static_cast<double>(i) + 0.5;
    }
    store(s);
    // A start before the beginning of the audio is held at 0.
    EXPECT_EQ(set("0", "on", -3), 1);
    EXPECT_EQ(stored().notes[0].start, 0);
    EXPECT_EQ(set("0", "off", 9), 1);  // up to the next note's start
    EXPECT_EQ(stored().notes[0].end, 1);
    // A selection that names no note, and below it an unknown field, are both refused with 0.
    EXPECT_EQ(set("abc", "on", 0.2), 0);
    EXPECT_EQ(set("0", "fly", 1), 0);
    // A block of two between unselected neighbours stops at both.
    EXPECT_EQ(set("1,2", "move", 5), 1);
    // The pair spans 1 to 2.5 s and the next note starts at 3, so the requested 5 s becomes 0.5 s
    // and the distance between the two notes is kept.
    EXPECT_DOUBLE_EQ(stored().notes[2].end, 3.0);
    EXPECT_EQ(set("1, 2", "move", -5), 1);
    // Going back, the pair stops at 1.0, where note 0 now ends after its end was dragged there
    // above.
    EXPECT_DOUBLE_EQ(stored().notes[1].start, 1.0);
    // With every note selected the block already begins at 0, so it cannot move left at all.
    EXPECT_EQ(set("", "move", -50), 1);
    EXPECT_EQ(stored().notes[0].start, 0);
    EXPECT_EQ(set("3", "dshift", 40), 1);
    EXPECT_EQ(stored().notes[3].shift, 36);
    // The change is given in decibels and stored as a factor: 10^(6.0206 / 20) is 2.
    EXPECT_EQ(set("3", "dgain", 6.0206), 1);
    EXPECT_NEAR(stored().notes[3].gain, 2, 1e-4);
    EXPECT_EQ(set("3", "drift", 7), 1);
    EXPECT_EQ(stored().notes[3].drift, 1);
    EXPECT_EQ(num_of(call(*state, "daw_ve_reset", {N(0), N(0), S("3")})), 1);
    EXPECT_TRUE(vocal_edit_note_unchanged(stored().notes[3]));

    // Each value lies outside its option's range. The root wraps round, -1 becoming 11, while the
    // others are held at their nearest limit.
    const struct {
        std::string key;
        double value, stored;
    } opts[] = {
        {"troot", -1, 11}, {"temp", 7, 4}, {"vdepth", 300, 100}, {"vrate", 1, 2}, {"retune", 0, 1}};
    for (const auto& o : opts) {
        EXPECT_EQ(num_of(call(*state, "daw_ve_opt", {N(0), N(0), S(o.key), N(o.value)})), 1);
        const auto shown = info();
        const double got = o.key == "troot"    ? shown[10]
                           : o.key == "temp"   ? shown[9]
                           : o.key == "vdepth" ? shown[6]
                           : o.key == "vrate"  ? shown[7]
                                               : shown[8];
        EXPECT_EQ(got, o.stored) << o.key;
    }
    // An unknown key answers 0, like an unknown field above.
    EXPECT_EQ(num_of(call(*state, "daw_ve_opt", {N(0), N(0), S("bypass"), N(1)})), 0);

    EXPECT_EQ(num_of(call(*state, "daw_ve_quantize", {N(0), N(0), S(""), N(1)})), 0);
    // Splitting note 1 at 1.02 would leave a first piece of 0.02 s, which is refused; 1.25 cuts it
    // into two pieces of 0.25 s.
    EXPECT_EQ(num_of(call(*state, "daw_ve_split", {N(0), N(0), N(1), N(1.02)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_ve_split", {N(0), N(0), N(1), N(1.25)})), 1);
    s = stored();
    ASSERT_EQ(s.notes.size(), 5u);
    EXPECT_EQ(s.notes[1].end, 1.25);
    EXPECT_EQ(s.notes[2].orig_start, 1.25);
    // Note 4 is the last of five and has no following note to merge with.
    EXPECT_EQ(num_of(call(*state, "daw_ve_merge", {N(0), N(0), N(4)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_ve_merge", {N(0), N(0), N(1)})), 1);
    EXPECT_EQ(stored().notes.size(), 4u);
    EXPECT_EQ(stored().notes[1].end, 1.5);
    EXPECT_EQ(list_of(call(*state, "daw_ve_curve", {N(0), N(0), N(0), N(1)})).size(), 4u);
    EXPECT_EQ(list_of(call(*state, "daw_ve_curve", {N(0), N(0), N(0), N(1000)})).size(), 800u);
    // The merge brought the list back to four notes, so index 4 no longer exists.
    EXPECT_EQ(list_of(call(*state, "daw_ve_curve", {N(0), N(0), N(4), N(8)})),
              std::vector<double>{});
}

TEST_F(VocalEditor, SplitAndMergeKeepThePitchOfUnvoicedStretches) {
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    VocalEditState s = stored();
    // A note over silence only: its halves and their merge keep the pitch they had.
    s.notes = {s.notes[0], {2.45, 2.9, 2.45, 2.9, 50, 0, 0, 1, 1}};
    store(s);
    EXPECT_EQ(num_of(call(*state, "daw_ve_split", {N(0), N(0), N(1), N(2.6)})), 1);
    EXPECT_EQ(stored().notes[1].pitch, 50);
    EXPECT_EQ(stored().notes[2].pitch, 50);
    EXPECT_EQ(num_of(call(*state, "daw_ve_merge", {N(0), N(0), N(1)})), 1);
    EXPECT_EQ(stored().notes[1].pitch, 50);
}

TEST_F(VocalEditor, ToMidiWritesANewTrack) {
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    EXPECT_EQ(num_of(call(*state, "daw_ve_to_midi", {N(0), N(0)})), 4);
    EXPECT_EQ(str_of(call(*state, "daw_status")),
              "Vocal editor: 4 notes written to a new MIDI track");
    ASSERT_EQ(project().tracks.size(), 2u);
    const Track& t = project().tracks[1];
    EXPECT_EQ(t.name, "Lead notes");
    EXPECT_EQ(t.color, 0xF7941Eu);
    EXPECT_EQ(t.instrument_kind, "synth");
    EXPECT_EQ(t.clips[0].name, "verse notes");
    const auto& notes = std::get<NoteContent>(t.clips[0].content).notes;
    ASSERT_EQ(notes.size(), 4u);
    // The analysed pitch of E4 is only near 64; the written key is the whole note.
    EXPECT_EQ(notes[2].key, 64);

    // Notes all before the clip's audio offset.
    std::get<AudioContent>(project().tracks[0].clips[0].content).offset = 3;
    // The offset is in seconds and the last note ends near 2.3 s, so all four fall before the clip
    // begins.
    EXPECT_EQ(num_of(call(*state, "daw_ve_to_midi", {N(0), N(0)})), -1);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal editor: no notes inside the clip");
}

TEST_F(VocalEditor, GuidesListOtherTracks) {
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    Track keys = track_new("keys", TrackKind::Instrument, 0, nullptr);
    Clip c = clip_new("n", 2, 4);
    c.content = NoteContent{{ve_key(0, 1, 60)}};
    keys.clips.push_back(c);
    Track drums = track_new("drums", TrackKind::Instrument, 0, nullptr);
    drums.instrument_kind = "drums";
    // The same clip as on the keys track, so the instrument kind alone decides that this track is
    // left out.
    drums.clips.push_back(c);
    Track late = track_new("late", TrackKind::Instrument, 0, nullptr);
    // The two tracks above hold copies and keep their start at beat 2. Beat 9 lies past the edited
    // clip, which ends at beat 8.
    c.start = 9;
    late.clips.push_back(c);
    Track other = track_new("other vocal", TrackKind::Audio, 0, nullptr);
    Clip v = clip_new("v", 1, 2);
    v.tag = "ved:1";
    other.clips.push_back(v);
    // The order of the pushes fixes the track numbers: keys 1, drums 2, late 3, other vocal 4.
    for (Track* t : {&keys, &drums, &late, &other}) project().tracks.push_back(std::move(*t));
    const DawResult r = call(*state, "daw_ve_guides", {N(0), N(0)});
    // Three values for each guide: track number, name, and 0 for a MIDI track or 1 for a vocal
    // one.
    EXPECT_EQ(r.value, DawValue::list({N(1), S("keys"), N(0), N(4), S("other vocal"), N(1)}));
    EXPECT_EQ(list_of(call(*state, "daw_ve_guides", {N(0), N(7)})), std::vector<double>{});
}

// Hand-made notes for the pitch and timing tools: one per second, all 0.5 s long.
class VocalEditTools : public VocalEditor {
  protected:
    void SetUp() override {
        VocalEditor::SetUp();
        // The analysis gives the clip its tag and stored state, without which the helpers below
        // have nothing to replace.
        ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    }
    void notes_at(std::initializer_list<double> pitches) {
        VocalEditState s = stored();
        s.notes.clear();
        double t = 0;
        for (double p : pitches) {
            // Original and current times are equal, shift and drift are 0 and the gain is 1, so
            // each note starts out unedited.
            s.notes.push_back({t, t + 0.5, t, t + 0.5, p, 0, 0, 1, 1});
            t += 1;
        }
        store(s);
    }
    // An empty selection corrects all notes. A drift of -1 leaves the notes' own drift as it is.
    double correct(std::string sel, double amount, double drift, double scale, double root) {
        return num_of(call(*state, "daw_ve_correct",
                           {N(0), N(0), S(sel), N(amount), N(drift), N(scale), N(root)}));
    }
    // The pitch each note will sound at: the analysed pitch plus its shift.
    std::vector<double> sung() {
        std::vector<double> out;
        for (const VocalEditNote& n : stored().notes) out.push_back(n.pitch + n.shift);
        return out;
    }
};

TEST_F(VocalEditTools, CorrectPullsOntoTheScaleWithHysteresis) {
    // After 62, a note at 63.4 is 0.6 from 64 and 1.4 from 62, so it moves on. A note at 63.05 is
    // 0.95 from 64 and 1.05 from 62, within the 0.18 margin, so it stays on 62.
    const struct {
        std::initializer_list<double> pitches;
        std::vector<double> targets;
    } cases[] = {
        {{61.5, 63.4}, {62, 64}},
        {{61.5, 63.05}, {62, 62}},
        {{65.6, 66.6}, {65, 67}},  // F sharp is not in C major
    };
    for (const auto& c : cases) {
        notes_at(c.pitches);
        EXPECT_EQ(correct("", 1, -1, 0, 0), 2);
        const auto got = sung();
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.targets[i], 1e-9);
    }
    notes_at({61.5, 62});
    // With amount 0 no pitch moves and a drift of -1 changes nothing. A drift of 1 then counts
    // both notes once, and not again when repeated.
    EXPECT_EQ(correct("", 0, -1, 0, 0), 0);
    EXPECT_EQ(correct("", 0, 1, 0, 0), 2);
    EXPECT_EQ(correct("", 0, 1, 0, 0), 0);
    EXPECT_EQ(stored().notes[0].drift, 1);

    // In the second temperament on C, E sits 13.69 cents low.
    notes_at({63.8});
    ASSERT_EQ(num_of(call(*state, "daw_ve_opt", {N(0), N(0), S("temp"), N(1)})), 1);
    EXPECT_EQ(correct("0", 1, -1, 0, 0), 1);
    EXPECT_NEAR(sung()[0], 64 - 0.1369, 1e-9);
    // A root of -11 is C sharp: G sharp (68) is in its major pentatonic, A (69) is not.
    notes_at({68.6});
    EXPECT_EQ(correct("0", 1, -1, 5, -11), 1);
    // The correction root picks the scale, while the tuning still follows the clip's own root,
    // here C. G sharp is therefore looked up as degree 8.
    EXPECT_NEAR(sung()[0], 68 + temperament_table()[1].cents[8] / 100, 1e-9);
}

TEST_F(VocalEditTools, AlignToAMidiGuide) {
    // Notes at 0-0.5 s and 1-1.5 s (beats 0-1 and 2-3); one guide note over beats 0.5-3.5.
    notes_at({61.3, 62.8, 70});
    Track keys = track_new("keys", TrackKind::Instrument, 0, nullptr);
    Clip c = clip_new("n", 0, 8);
    c.content = NoteContent{{ve_key(0.5, 3, 50)}};
    keys.clips.push_back(std::move(c));
    project().tracks.push_back(std::move(keys));
    const auto align = [&](double pitch, double timing, double strength) {
        return num_of(
            call(*state, "daw_ve_align", {N(0), N(0), N(1), N(pitch), N(timing), N(strength)}));
    };
    EXPECT_EQ(align(0, 0, 1), 2);  // the third note is more than half a beat from the guide
    // With pitch and timing both off, the call only reports how many notes found a guide.
    EXPECT_EQ(sung(), (std::vector<double>{61.3, 62.8, 70}));
    // Notes 0 and 1 share the guide and move as one block: 0-1.5 s becomes 0.25-1.75 s, the
    // guide's span at 0.5 s per beat. Key 50 raised by an octave gives 62 for both.
    EXPECT_EQ(align(1, 1, 1), 2);
    const VocalEditState s = stored();
    EXPECT_NEAR(s.notes[0].start, 0.25, 1e-12);
    EXPECT_NEAR(s.notes[0].end, 0.75, 1e-12);
    EXPECT_NEAR(s.notes[1].start, 1.25, 1e-12);
    EXPECT_NEAR(s.notes[1].end, 1.75, 1e-12);
    EXPECT_EQ(s.notes[2].start, 2);
    EXPECT_NEAR(sung()[0], 62, 1e-9);
    EXPECT_NEAR(sung()[1], 62, 1e-9);
    EXPECT_EQ(sung()[2], 70);
    // The reply counts matched notes, not moved ones, so a second run gives 2 again.
    EXPECT_EQ(align(1, 1, 1), 2);
    EXPECT_EQ(num_of(call(*state, "daw_ve_align", {N(0), N(0), N(9), N(1), N(1), N(1)})), -1);
    // At beat 40 the guide is far outside the edited clip, and a track without usable guides
    // answers -1 like a missing track.
    project().tracks[1].clips[0].start = 40;
    EXPECT_EQ(align(1, 1, 1), -1);
}

TEST_F(VocalEditTools, AlignToAVocalGuideKeepsItsFraction) {
    notes_at({60.2});
    // A second vocal-edit clip on another track, its one note sung at 55.37.
    Track other = track_new("duet", TrackKind::Audio, 0, nullptr);
    Clip v = clip_new("v", 0, 8);
    v.tag = "ved:7";
    // Audio content without any audio is enough, because the guide's notes come from the stored
    // state and not from sound.
    v.content = AudioContent{};
    other.clips.push_back(std::move(v));
    project().tracks.push_back(std::move(other));
    VocalEditState guide;
    guide.notes = {{0.1, 0.6, 0.1, 0.6, 55, 0.37, 0, 1, 1}};
    vocal_edit_state_write(project().meta, "7", guide);
    EXPECT_EQ(num_of(call(*state, "daw_ve_align", {N(0), N(0), N(1), N(1), N(0), N(0.5)})), 1);
    // No octave is added, as 4.83 semitones is less than half of one. Half strength then goes from
    // 60.2 halfway to 55.37, which is 57.785.
    EXPECT_NEAR(sung()[0], 60.2 + (55.37 - 60.2) * 0.5, 1e-9);
}

TEST_F(VocalEditor, RenderFilesAndRetention) {
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    // Nothing changed: no file, the source plays.
    auto r = list_of(call(*state, "daw_ve_render", {N(0), N(0)}));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(stored().out, "");
    EXPECT_EQ(playing(), path("take.wav"));
    // A render without changes does not even create the folder.
    EXPECT_FALSE(fs::exists(path("audio")));

    // Vibrato alone renders.
    ASSERT_EQ(num_of(call(*state, "daw_ve_opt", {N(0), N(0), S("vdepth"), N(20)})), 1);
    r = list_of(call(*state, "daw_ve_render", {N(0), N(0)}));
    EXPECT_EQ(r[0], 1);
    // No note was edited, but the vibrato setting applies to the whole clip, so all four are
    // rendered.
    EXPECT_EQ(r[1], 4);
    EXPECT_EQ(str_of(call(*state, "daw_status")),
              fmt::format("Vocal editor: rendered 4 notes in {} ms", r[2]));
    const std::string first = path("audio/vocal_edit_" + id() + "_1.wav");
    EXPECT_EQ(stored().out, first);
    EXPECT_EQ(stored().rev, 1u);
    EXPECT_EQ(playing(), first);
    EXPECT_TRUE(audio_map_holds(state->audio_map, first));
    EXPECT_EQ(std::get<AudioContent>(project().tracks[0].clips[0].content).audio->name,
              "take (edited)");

    // Compare: the source, then the render again.
    EXPECT_EQ(num_of(call(*state, "daw_ve_compare", {N(0), N(0), N(1)})), 1);
    EXPECT_EQ(playing(), path("take.wav"));
    EXPECT_EQ(info()[5], 1);
    EXPECT_EQ(num_of(call(*state, "daw_ve_compare", {N(0), N(0), N(0)})), 1);
    EXPECT_EQ(playing(), first);
    EXPECT_EQ(info()[5], 0);

    // An undo step names the second render, so it outlives the ninth and tenth.
    ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    // The undo step copies the project while it names render 2. Eight more renders then follow,
    // numbered 3 to 10.
    call(*state, "daw_undo_push");
    for (int i = 3; i <= 10; ++i)
        ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    EXPECT_FALSE(fs::exists(first));
    // The deleted file must leave the audio map as well, or its samples would stay in memory.
    EXPECT_FALSE(audio_map_holds(state->audio_map, first));
    EXPECT_TRUE(fs::exists(path("audio/vocal_edit_" + id() + "_2.wav")));
    EXPECT_TRUE(fs::exists(path("audio/vocal_edit_" + id() + "_3.wav")));
    EXPECT_EQ(stored().rev, 10u);

    // The last note one second later: one second more of audio.
    VocalEditState s = stored();
    // Only the current times move. The original times still point at the same stretch of the
    // source, so the note sounds later and the file grows from 2.4 to 3.4 s.
    s.notes.back().start += 1;
    s.notes.back().end += 1;
    store(s);
    ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    const auto [seconds, status] = run_command_output("soxi -D '" + stored().out + "'");
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(std::stod(seconds), 3.4, 0.001);
}

// A render after an undo takes a file of its own, and old renders are kept while the saved
// document names them: undo, redo and the saved project play what they say.
TEST_F(VocalEditor, RendersNeverTakeAFileStillNamed) {
    auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    // Pushed before the edit and the render, so the undo below returns to a state that has never
    // rendered.
    call(*state, "daw_undo_push");
    EXPECT_EQ(set("1", "dshift", 7), 1);
    ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    const std::string first = stored().out;
    ASSERT_EQ(num_of(call(*state, "daw_project_save", {S(path("song.zunt"))})), 1);
    // The contents are kept, not just the name: an overwritten file would still exist but sound
    // different.
    const std::string sound = bytes(first);
    ASSERT_FALSE(sound.empty());

    call(*state, "daw_undo");  // the edit's render count goes back with it
    EXPECT_EQ(set("1", "dshift", -5), 1);
    ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    // The count is back where it was before the first render, so counting alone would lead to the
    // same file name again.
    EXPECT_NE(stored().out, first);
    EXPECT_EQ(bytes(first), sound);

    // Only the saved document still names the first render now.
    state->undo.clear();
    state->redo.clear();
    state->snapshot = {};
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    EXPECT_EQ(bytes(first), sound);
}

TEST(VocalEditNames, EditedOnce) {
    EXPECT_EQ(vocal_edit_name("take"), "take (edited)");
    // Repeated suffixes shrink to one, so rendering an already edited take does not make its name
    // longer.
    EXPECT_EQ(vocal_edit_name("take (edited) (edited)"), "take (edited)");
    EXPECT_EQ(vocal_edit_name(""), " (edited)");
}

TEST(VocalEditFolder, BesideTheProjectElseCache) {
    auto state = quiet_state();
    EXPECT_EQ(vocal_edit_folder(*state), fs::path("cache/vox"));
    state->project_path = "song.zunt";
    // A project path without a folder gives a relative folder, with no leading separator.
    EXPECT_EQ(vocal_edit_folder(*state), fs::path("audio"));
    state->project_path = "/x/song.zunt";
    EXPECT_EQ(vocal_edit_folder(*state), fs::path("/x/audio"));
}

TEST_F(VocalEditor, RenderedPitchesAsAubioHearsThem) {
    if (!have_program("aubiopitch")) GTEST_SKIP() << "aubiopitch is not installed";
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 4);
    EXPECT_EQ(set("1", "dshift", 2), 1);
    ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    const double keys[] = {60, 64, 64, 67};
    for (std::size_t i = 0; i < 4; ++i) {
        // Listens from 0.1 to 0.4 s into each 0.5 s note, clear of the fades and of the
        // neighbouring notes.
        const double from = 0.6 * static_cast<double>(i) + 0.1;
        EXPECT_NEAR(heard_pitch(stored().out, from, from + 0.3), keys[i], 0.15) << i;
    }
}

TEST_F(VocalEditor, SharpNoteCorrectedToTheScale) {
    if (!have_program("aubiopitch")) GTEST_SKIP() << "aubiopitch is not installed";
    // The fixture's own take is removed so that the new one becomes track 0, which the calls below
    // address.
    project().tracks.clear();
    take_with(ve_sung_line({62.4, 65}), "sharp.wav");
    ASSERT_EQ(num_of(call(*state, "daw_ve_analyze", {N(0), N(0)})), 2);
    EXPECT_EQ(num_of(call(*state, "daw_ve_correct", {N(0), N(0), S("0"), N(1), N(-1), N(0), N(0)})),
              1);
    ASSERT_EQ(list_of(call(*state, "daw_ve_render", {N(0), N(0)}))[0], 1);
    EXPECT_NEAR(heard_pitch(stored().out, 0.1, 0.4), 62, 0.1);
}

}  // namespace
}  // namespace zunt::daw
