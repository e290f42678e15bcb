/*
 * Runs the vocal builtins end to end through `call`, on a quiet state with real WAV files in a
 * temporary folder. The fixture synthesises a line that is 30 cents sharp, writes it, loads it
 * through the audio map and places it on track 0, so the expected notes, times and cents are known
 * in advance. Results are read both from the returned lists and from the project, its settings
 * texts and the files on disk. Within a test the calls build on each other, so their order
 * matters; the file name check at the end needs no fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "api_vocal.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A harmonic line at 44.1 kHz, one note of `each` seconds per key, 30 cents sharp.
std::vector<float> sung_line(std::initializer_list<int> keys, double each) {
    const double rate = 44100;
    std::vector<float> out;
    double phase = 0;
    for (int key : keys)
        for (int i = 0; i < static_cast<int>(each * rate); ++i) {
            // Key 69 is 440 Hz and the added 0.3 semitones are the 30 cents: key 60 sounds at
            // about 266.2 Hz instead of 261.6.
            const double hz = 440 * std::exp2((key + 0.3 - 69) / 12);
            // The phase runs on from one note to the next, so a change of key makes no jump in the
            // wave that could disturb the pitch tracking.
            phase += 2 * std::numbers::pi * hz / rate;
            // The three partials add up to at most 0.53, well below full scale.
            const auto s = static_cast<float>(0.3 * std::sin(phase) + 0.15 * std::sin(2 * phase) +
                                              0.08 * std::sin(3 * phase));
            // The samples are interleaved stereo, so each value goes in twice, once per channel.
            out.insert(out.end(), {s, s});
        }
    return out;
}

Note vm_note(double start, double length, std::uint8_t key) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    return n;
}

// Track 0 "Lead" (audio) holds the take "take.wav" (C4 D4 E4 G4, half a second each) in a
// clip of 4 beats at 120 bpm; the project file lies in the test's folder.
class VocalBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        // This makes vocal_render_folder choose "audio" inside the test's folder instead of the
        // relative cache/vox.
        state->project_path = path("song.zunt");
        AudioFileSettings settings;
        settings.sample_rate = 44100;
        settings.bit_depth = 32;
        // Four notes of 22050 frames make 2 seconds, exactly the 4 beats of the clip at 120 bpm.
        ASSERT_TRUE(write_audio_file(settings, sung_line({60, 62, 64, 67}, 0.5), path("take.wav")));
        // Loaded by path, because the conversion stores the audio's path as "src" and the render
        // looks the take up by it.
        auto take = audio_map_get(path("take.wav"), state->audio_map);
        ASSERT_TRUE(take);
        Track lead = track_new("Lead", TrackKind::Audio, 0, nullptr);
        Clip clip = clip_new("verse", 0, 4);
        clip.content = AudioContent{.audio = *take};
        lead.clips.push_back(std::move(clip));
        project().tracks.push_back(std::move(lead));
    }
    Project& project() { return engine_of(*state).project; }
    // std::get throws when the clip holds audio, so a wrong index fails the test instead of
    // reading something else.
    NoteList& notes_of(std::size_t track, std::size_t clip) {
        return std::get<NoteContent>(project().tracks[track].clips[clip].content).notes;
    }
    // Returns the index of the new track. Adding it may move the others, so a reference to a track
    // or clip has to be taken after this call.
    std::size_t add_notes(std::vector<Note> notes, std::string tag = "") {
        Track t = track_new("keys", TrackKind::Instrument, 0, nullptr);
        Clip c = clip_new("n", 0, 4);
        c.tag = std::move(tag);
        c.content = NoteContent{std::move(notes)};
        t.clips.push_back(std::move(c));
        project().tracks.push_back(std::move(t));
        return project().tracks.size() - 1;
    }
    std::unique_ptr<DawState> state;
};

TEST_F(VocalBuiltins, ConvertThenRenderSingsTheNotes) {
    EXPECT_EQ(list_of(call(*state, "daw_vm_scales")).size(), 9u);
    EXPECT_EQ(list_of(call(*state, "daw_vm_temperaments")).size(), 5u);
    const double index = num_of(call(*state, "daw_vm_convert", {N(0), N(0)}));
    ASSERT_EQ(index, 1);
    EXPECT_EQ(call(*state, "daw_status").value, DawValue::str("Vocal to MIDI: 4 notes from verse"));
    const Track& midi = project().tracks[1];
    EXPECT_EQ(midi.name, "Lead MIDI");
    EXPECT_EQ(midi.instrument_kind, "synth");
    // The second palette entry, as one track existed before the conversion.
    EXPECT_EQ(midi.color, 0xF7941Eu);
    ASSERT_EQ(midi.clips.size(), 1u);
    EXPECT_EQ(midi.clips[0].name, "verse notes");
    std::vector<int> keys;
    for (const Note& n : notes_of(1, 0)) keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{60, 62, 64, 67}));
    // The second note is sung at 0.5 s, which is beat 1; the tolerance of 0.06 beats allows the
    // pitch tracker 30 ms.
    EXPECT_NEAR(notes_of(1, 0)[1].start, 1.0, 0.06);
    // Drops "vox:". The id comes from the clock, so it has to be read back. It is a copy because
    // the render below adds a track, which may invalidate `midi`.
    const std::string id = midi.clips[0].tag.substr(4);
    const auto text = vox_settings_get(project().meta, id);
    ASSERT_TRUE(text);
    // The exact text matters because vm_render reads these keys back.
    EXPECT_EQ(*text, "src=" + path("take.wav") + ";off=0;spb=0.5;tname=Lead;cstart=0");
    EXPECT_EQ(state->revision, 1u);

    const auto info = list_of(call(*state, "daw_vm_info", {N(1), N(0)}));
    EXPECT_EQ(info.size(), 14u);
    // The conversion stores none of the shown settings, so these are the fallbacks, followed by 4
    // notes and no voice track.
    EXPECT_EQ(std::vector<double>(info.begin() + 1, info.end()),
              (std::vector<double>{1, 25, 1, 0, 5.5, 0, 5, 0, 0, 0, 0, 4, 0}));

    const auto first = list_of(call(*state, "daw_vm_render", {N(1), N(0)}));
    ASSERT_EQ(first.size(), 6u);
    // The list holds success, notes, anchors, voiced percent, and the cents off before and after.
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 4);
    EXPECT_GT(first[3], 80);
    // 30 cents sharp, and more where the lookup window reaches into the neighbour notes.
    EXPECT_GE(first[4], 28);
    EXPECT_LE(first[4], 45);
    // The tuning must at least halve the error; the exact remainder depends on the pitch tracking.
    EXPECT_LT(first[5], first[4] / 2);
    const fs::path file = fs::path(path("audio")) / ("vocal_" + id + ".wav");
    EXPECT_TRUE(fs::is_regular_file(file));
    ASSERT_EQ(project().tracks.size(), 3u);
    const Track& voice = project().tracks[2];
    EXPECT_EQ(voice.name, "Lead MIDI voice");
    EXPECT_EQ(voice.kind, TrackKind::Audio);
    ASSERT_EQ(voice.clips.size(), 1u);
    EXPECT_EQ(voice.clips[0].name, "verse notes (tuned)");
    EXPECT_TRUE(project().tracks[0].muted);
    EXPECT_TRUE(audio_map_holds(state->audio_map, file.string()));
    // The flag turns to 1 because a track named "Lead MIDI voice" now exists.
    EXPECT_EQ(list_of(call(*state, "daw_vm_info", {N(1), N(0)})).back(), 1);

    // Again: the same file, one clip on the voice track, the source's mute left alone.
    project().tracks[0].muted = false;
    EXPECT_EQ(list_of(call(*state, "daw_vm_render", {N(1), N(0)}))[0], 1);
    EXPECT_EQ(project().tracks.size(), 3u);
    EXPECT_EQ(project().tracks[2].clips.size(), 1u);
    EXPECT_FALSE(project().tracks[0].muted);
    // Counts the entries in the folder: the second render overwrote the file of the first.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("audio")), {}), 1);
}

TEST_F(VocalBuiltins, ConvertRefusals) {
    // Clip 5 does not exist, the one refusal that leaves the status untouched.
    EXPECT_EQ(num_of(call(*state, "daw_vm_convert", {N(0), N(5)})), -1);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "");
    add_notes({vm_note(0, 1, 60)});
    EXPECT_EQ(num_of(call(*state, "daw_vm_convert", {N(1), N(0)})), -1);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal to MIDI: select an audio clip");

    auto tiny = std::make_shared<SharedAudio>();
    tiny->rate = 44100;
    // 0.15 s is 6615 frames, below the 8820 the conversion asks for.
    tiny->samples = sung_line({60}, 0.15);
    std::get<AudioContent>(project().tracks[0].clips[0].content).audio = tiny;
    EXPECT_EQ(num_of(call(*state, "daw_vm_convert", {N(0), N(0)})), -1);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal to MIDI: that clip is too short");

    // The real take goes back in, because the track limit is tested only after the analysis has
    // found notes.
    std::get<AudioContent>(project().tracks[0].clips[0].content).audio =
        *audio_map_get(path("take.wav"), state->audio_map);
    // Filled up to kVmMostTracks, so the converted track would be number 257.
    while (project().tracks.size() < 256)
        project().tracks.push_back(track_new("t", TrackKind::Audio, 0, nullptr));
    EXPECT_EQ(num_of(call(*state, "daw_vm_convert", {N(0), N(0)})), -1);
    EXPECT_EQ(str_of(call(*state, "daw_status")), "Vocal to MIDI: no room for another track");
    // No refusal may mark the project as changed.
    EXPECT_EQ(state->revision, 0u);
}

TEST_F(VocalBuiltins, RenderRefusalsAndLinks) {
    const std::size_t plain = add_notes({vm_note(0, 1, 60)});
    // The id becomes part of a file name, so a tag with a path in it must not count as a link.
    const std::size_t sneaky = add_notes({vm_note(0, 1, 60)}, "vox:../x");
    // Linked, but with neither settings nor notes, so it passes the early checks and fails at
    // later ones.
    const std::size_t empty = add_notes({}, "vox:12");
    // Gives the reason from a {0, message} list. Any other result, such as the six figures of a
    // success, gives "(none)".
    const auto message = [&](double t, double c) {
        const DawResult r = call(*state, "daw_vm_render", {N(t), N(c)});
        const DawList* l = r.value.as_list();
        return l && l->size() == 2 && (*l)[1].as_str() ? *(*l)[1].as_str() : "(none)";
    };
    EXPECT_EQ(message(9, 0), "no such track");
    EXPECT_EQ(message(plain, 3), "no such clip");
    EXPECT_EQ(message(plain, 0), "that clip is not a vocal's notes");
    EXPECT_EQ(message(sneaky, 0), "that clip is not a vocal's notes");
    EXPECT_TRUE(list_of(call(*state, "daw_vm_info", {N(sneaky), N(0)})).empty());
    // An audio clip with a valid tag passes the link check and fails only where notes are needed.
    project().tracks[0].clips[0].tag = "vox:7";
    EXPECT_EQ(message(0, 0), "that clip is not MIDI");
    EXPECT_EQ(list_of(call(*state, "daw_vm_info", {N(0), N(0)}))[12], 0);
    // Without a settings text the path is empty. The expected reason comes from the same lookup,
    // so its wording is not fixed here.
    EXPECT_EQ(message(empty, 0),
              "the recording is gone (" + audio_map_get("", state->audio_map).error() + ")");
    // With the recording found, the render gets as far as the check for notes.
    project().meta.emplace_back("vox.12", "src=" + path("take.wav"));
    EXPECT_EQ(message(empty, 0), "the clip has no notes");
    // Each refusal came before anything was stored, so not even the folder was created.
    EXPECT_FALSE(fs::exists(path("audio")));
}

TEST_F(VocalBuiltins, SetKeepsToItsKeys) {
    const std::size_t t = add_notes({vm_note(0, 1, 60)}, "vox:5");
    // The render reads "warp" from the settings, yet it is not among the keys a caller may change.
    EXPECT_EQ(num_of(call(*state, "daw_vm_set", {N(t), N(0), S("warp"), N(2)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_vm_set", {N(t), N(0), S("src"), N(2)})), 0);
    // A refused key must not leave an empty entry behind either.
    EXPECT_TRUE(project().meta.empty());
    EXPECT_EQ(num_of(call(*state, "daw_vm_set", {N(t), N(0), S("retune"), N(40)})), 1);
    EXPECT_EQ(num_of(call(*state, "daw_vm_set", {N(t), N(0), S("vdepth"), N(0.25)})), 1);
    EXPECT_EQ(vox_settings_get(project().meta, "5"), "retune=40;vdepth=0.25");
    EXPECT_EQ(list_of(call(*state, "daw_vm_info", {N(t), N(0)}))[2], 40);
}

TEST_F(VocalBuiltins, SnapAndQuantize) {
    // The list is out of time order on purpose: 66 comes before 67 here but starts after it.
    const std::size_t t = add_notes({vm_note(0, 1, 61), vm_note(2, 1, 66), vm_note(1, 1, 67)});
    // The amount is left out and counts as 0, so each key stays where it is.
    EXPECT_EQ(num_of(call(*state, "daw_vm_snap", {N(t), N(0), N(0), N(0)})), 0);
    // 61 goes down to 60 and 67 stays. 66 follows the 67 before it although 65 is just as near, so
    // two notes change.
    EXPECT_EQ(num_of(call(*state, "daw_vm_snap", {N(t), N(0), N(0), N(0), N(1)})), 2);
    std::vector<int> keys;
    for (const Note& n : notes_of(t, 0)) keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{60, 67, 67}));  // sorted by start: 61, 67, 66
    // Track 0 holds audio, which gives 0 and not an error.
    EXPECT_EQ(num_of(call(*state, "daw_vm_snap", {N(0), N(0), N(0), N(0), N(1)})), 0);

    const std::size_t q = add_notes({vm_note(1.1, 0.5, 60)});
    EXPECT_EQ(num_of(call(*state, "daw_vm_quantize", {N(q), N(0), N(0.25)})), 0);
    // The start goes from 1.1 to 1.0 and takes the end along from 1.6 to 1.5.
    EXPECT_EQ(num_of(call(*state, "daw_vm_quantize", {N(q), N(0), N(0.25), N(1)})), 1);
    EXPECT_NEAR(notes_of(q, 0)[0].start, 1.0, 1e-12);
    EXPECT_NEAR(notes_of(q, 0)[0].length, 0.5, 1e-12);
    // Both ends of this very short note round to 1.0. With ends quantised, the length becomes a
    // quarter of the grid, 0.0625, instead of nothing.
    notes_of(q, 0)[0] = vm_note(1.1, 0.02, 60);
    EXPECT_EQ(num_of(call(*state, "daw_vm_quantize", {N(q), N(0), N(0.25), N(1), N(1)})), 1);
    EXPECT_NEAR(notes_of(q, 0)[0].start, 1.0, 1e-12);
    EXPECT_NEAR(notes_of(q, 0)[0].length, 0.0625, 1e-12);
    EXPECT_EQ(error_of(call(*state, "daw_vm_warp")), "unknown builtin daw_vm_warp");
    EXPECT_EQ(error_of(call(*state, "daw_vox_x")), "unknown builtin daw_vox_x");
}

TEST_F(VocalBuiltins, TuneTargetsFollowTheClip) {
    const std::size_t t = add_notes({vm_note(0, 2, 69), vm_note(3, 4, 57)});
    // Long enough for the second note, which ends at beat 7, so that the notes' own clip does not
    // cut it.
    project().tracks[t].clips[0].length = 8;
    Clip& clip = project().tracks[0].clips[0];
    clip.start = 1;
    auto& audio = std::get<AudioContent>(clip.content);
    // Beat 1, where the clip starts, is therefore second 0.25 of the file. At 0.5 s per beat, beat
    // 2 falls on 0.75 and beat 3 on 1.25.
    audio.offset = 0.25;
    audio.pitch = 12;
    // The first note began before the clip: from the file's start; the second lasts past the
    // audio's end (2 s): cut there. Both an octave below their keys for the clip's +12.
    const auto targets = vocal_clip_targets(project(), clip, t);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_DOUBLE_EQ(targets[0].start, 0);
    EXPECT_DOUBLE_EQ(targets[0].end, 0.75);
    EXPECT_DOUBLE_EQ(targets[0].freq, 220);
    EXPECT_DOUBLE_EQ(targets[1].start, 1.25);
    EXPECT_DOUBLE_EQ(targets[1].end, 2.0);
    EXPECT_DOUBLE_EQ(targets[1].freq, 110);

    // Through the tempo map, the notes fall on the seconds of the file the song plays with them.
    struct Case {
        std::vector<TempoPoint> tempo_map;
        std::vector<std::pair<double, double>> spans;
    };
    for (const Case& k :
         {Case{{{2, 60}}, {{0, 0.75}, {1.75, 2.0}}}, Case{{{0.5, 240}}, {{0, 0.5}, {0.75, 1.75}}},
          Case{{{8, 60}}, {{0, 0.75}, {1.25, 2.0}}}}) {
        project().tempo_map = k.tempo_map;
        const auto heard = vocal_clip_targets(project(), clip, t);
        ASSERT_EQ(heard.size(), 2u);
        for (std::size_t n = 0; n < 2; ++n) {
            EXPECT_NEAR(heard[n].start, k.spans[n].first, 1e-12) << k.tempo_map[0].beat << " " << n;
            EXPECT_NEAR(heard[n].end, k.spans[n].second, 1e-12) << k.tempo_map[0].beat << " " << n;
        }
    }
}

TEST_F(VocalBuiltins, TuneWritesANewFileEachTime) {
    // The keys that were sung, one per beat, so the tuning only has to remove the 30 cents.
    const std::size_t t =
        add_notes({vm_note(0, 1, 60), vm_note(1, 1, 62), vm_note(2, 1, 64), vm_note(3, 1, 67)});
    // Each source is given as its track index, name and note count.
    EXPECT_EQ(call(*state, "daw_vox_sources", {N(0), N(0)}).value,
              DawValue::list({N(static_cast<double>(t)), S("keys"), N(4)}));
    const auto message = [&](std::vector<DawValue> args) {
        const DawResult r = call(*state, "daw_vox_tune", std::move(args));
        const DawList* l = r.value.as_list();
        return l && l->size() == 2 && (*l)[1].as_str() ? *(*l)[1].as_str() : "(none)";
    };
    EXPECT_EQ(message({N(0), N(4)}), "no such clip");
    EXPECT_EQ(message({N(t), N(0), N(0)}), "that is not an audio clip");
    // There is no track 9. Track 0 in the next line exists but holds audio, so it gets a different
    // message.
    EXPECT_EQ(message({N(0), N(0), N(9)}), "choose the track that has the notes");
    EXPECT_EQ(message({N(0), N(0), N(0)}), "the chosen track has no notes under this clip");

    const std::vector<DawValue> args = {N(0), N(0), N(t), N(1), N(0), N(1), N(120)};
    const auto first = list_of(call(*state, "daw_vox_tune", args));
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[1], 4);
    EXPECT_GE(first[4], 28);
    EXPECT_LE(first[4], 45);
    EXPECT_LT(first[5], first[4] / 2);
    EXPECT_TRUE(fs::is_regular_file(path("audio/take tuned.wav")));
    const auto& audio = std::get<AudioContent>(project().tracks[0].clips[0].content).audio;
    EXPECT_EQ(audio->name, "take (tuned)");
    // The clip now plays the tuned audio, and tuning it again must neither overwrite that file nor
    // add a second "(tuned)" to the name.
    EXPECT_EQ(list_of(call(*state, "daw_vox_tune", args))[0], 1);
    EXPECT_TRUE(fs::is_regular_file(path("audio/take tuned 2.wav")));
    EXPECT_EQ(std::get<AudioContent>(project().tracks[0].clips[0].content).audio->name,
              "take (tuned)");
    // One revision for each of the two successful tunings; listing the sources and the refusals
    // added none.
    EXPECT_EQ(state->revision, 2u);
}

TEST(VocalFiles, NamesStayOneComponent) {
    EXPECT_EQ(vocal_file_component("a/b\0c"), "a_b");  // a C string ends at NUL
    // The explicit length keeps the NUL inside the view, so its replacement is tested too.
    EXPECT_EQ(vocal_file_component(std::string_view("a/b\0c", 5)), "a_b_c");
    EXPECT_EQ(vocal_file_component(".."), "audio");
    EXPECT_EQ(vocal_file_component(""), "audio");
    // Three dots are an ordinary file name; only "." and ".." have a meaning as folders.
    EXPECT_EQ(vocal_file_component("..."), "...");
}

}  // namespace
}  // namespace zunt::daw
