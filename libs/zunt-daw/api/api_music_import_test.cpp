#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/sampler.hpp"
#include "interchange/flp_builder.hpp"
#include "interchange/music_import.hpp"
#include "interchange/sample_library.hpp"
#include "interchange/tracker_builders.hpp"
#include "platform/window/scoped_env.hpp"
#include "sample_cache.hpp"
#include "songgen/gm_patch_bank.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/flac_builder.hpp"
#include "zunt/music/midi_builder.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::midi_file;
using music::testing::MidiTrack;
using testing::call;
using testing::engine_of;
using testing::error_of;
using testing::N;
using testing::num_of;
using testing::S;
using testing::str_of;

// A list result as texts: numbers in their shortest form, texts quoted.
std::vector<std::string> scan_items(const DawResult& r) {
    std::vector<std::string> out;
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
    for (const DawValue& v : *r.value.as_list())
        out.push_back(v.as_str() ? "'" + *v.as_str() + "'" : fmt::format("{}", *v.as_num()));
    return out;
}

class MidiScan : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = testing::quiet_state();
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string status() { return str_of(call(*state, "daw_status")); }

    std::unique_ptr<DawState> state;
};

TEST_F(MidiScan, EightValuesPerTrack) {
    MidiTrack lead;
    lead.raw(0, {0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'}).raw(0, {0xB2, 0, 3}).raw(0, {0xC2, 81});
    lead.on(0, 2, 60, 100).off(480, 2, 60).on(0, 2, 62, 100).off(480, 2, 62).end();
    MidiTrack drums;
    drums.on(0, 9, 36, 100).off(120, 9, 36).end();
    write("song.mid", midi_file(1, 480, {lead, drums}));
    EXPECT_EQ(scan_items(call(*state, "daw_midi_scan", {S(path("song.mid"))})),
              (std::vector<std::string>{"'Lead'", "81", "3", "2", "3", "'Saw Lead'", "0", "0",
                                        "'Drums'", "-1", "10", "1", "0", "'Drums'", "0", "0"}));
}

TEST_F(MidiScan, FailuresGiveAnEmptyList) {
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_scan", {S(path("missing.mid"))})).empty());
    EXPECT_EQ(status(), "");  // an unreadable file leaves the status alone
    write("bad.mid", {'M', 'T', 'h', 'd'});
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_scan", {S(path("bad.mid"))})).empty());
    EXPECT_EQ(status(), "MIDI import failed: midi parse: not a Standard MIDI File");
    std::vector<std::uint8_t> module(1084, 0);
    for (int i = 0; i < 4; ++i) module[1080 + i] = "M.K."[i];
    write("tune.mod", module);
    // A module without notes is a song without tracks, not a failure.
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_scan", {S(path("tune.mod"))})).empty());
    EXPECT_EQ(status(), "");
}

// An FL Studio project of two plugin channels, "Sub Bass" (Sytrus) and "Pad", playing one note
// each, and four automation clips with these names, placed at the song's start (the last one
// twice, one beat apart).
std::vector<std::uint8_t> flp_with_lanes(const std::array<std::string_view, 4>& lanes) {
    using testing::flp_automation;
    using testing::flp_item;
    using testing::flp_join;
    using testing::flp_note;
    testing::FlpBuilder b;
    b.channel(0, 2).text8(201, "Sytrus").text8(192, "Sub Bass");
    b.channel(1, 2).text8(192, "Pad");
    for (std::uint16_t ch = 2; ch < 6; ++ch) b.channel(ch, 5).data(234, flp_automation({{0, 1}}));
    for (std::uint16_t ch = 2; ch < 6; ++ch) b.word(64, ch).text8(192, lanes[ch - 2]);
    b.word(65, 1).data(224, flp_join({flp_note(0, 0, 96, 40), flp_note(0, 1, 96, 60)}));
    b.data(233, flp_join({flp_item(0, 2, 96), flp_item(0, 3, 96), flp_item(0, 4, 96),
                          flp_item(0, 5, 96), flp_item(96, 5, 96)}));
    return b.file();
}

// Lanes of an FL Studio project with the imported track each drives: by the track's name, else
// by its plugin's, in any case; -1 for none.
TEST_F(MidiScan, FlpAutomationLanes) {
    write("song.flp",
          flp_with_lanes({"SYTRUS - Cutoff", "pad - Volume", "Master Volume", "Nobody - Pan"}));
    EXPECT_EQ(
        scan_items(call(*state, "daw_midi_autos", {S(path("song.flp"))})),
        (std::vector<std::string>{"'SYTRUS - Cutoff'", "0", "'Cutoff'", "1", "'pad - Volume'", "1",
                                  "'Volume'", "1", "'Master Volume'", "-1", "'Master Volume'", "1",
                                  "'Nobody - Pan'", "-1", "'Pan'", "2"}));
    write("song.mid", std::vector<std::uint8_t>{'F', 'L', 'h', 'd'});
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_autos", {S(path("song.mid"))})).empty());
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_autos", {S(path("none.flp"))})).empty());
}

// A song at 350 beats per minute: "Lead" (program 81 on channel 3, a bend range of 12, two volume
// changes, notes ending at beat 5.2) and an unnamed drum track with one short note.
std::vector<std::uint8_t> lead_and_drums() {
    MidiTrack lead;
    lead.tempo(0, 171429).raw(0, {0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'}).raw(0, {0xC2, 81});
    lead.raw(0, {0xB2, 101, 0}).raw(0, {0xB2, 100, 0}).raw(0, {0xB2, 6, 12});  // bend range 12
    lead.raw(0, {0xB2, 7, 100}).on(0, 2, 60, 100).off(480, 2, 60).raw(480, {0xB2, 7, 50});
    lead.on(960, 2, 62, 100).off(576, 2, 62).end();
    MidiTrack drums;
    drums.on(0, 9, 36, 100).off(120, 9, 36).end();
    return midi_file(1, 480, {lead, drums});
}

class MidiImportBuiltin : public MidiScan {
  protected:
    DawResult import(std::vector<DawValue> args) { return call(*state, "daw_midi_import", args); }
    Project& project() { return engine_of(*state).project; }
    std::string bank_with_program_81() {
        testing::Sf2Writer w = testing::Sf2Writer::one_tone();
        w.presets.push_back({"Saws", 81, 0, {{{{41, 0}}}}});
        w.presets.push_back({"Standard", 0, 128, {{{{41, 0}}}}});  // the percussion set
        testing::write_bytes(path("gm.sf2"), w.bytes());
        return path("gm.sf2");
    }
};

// The builtins that only read a module's notes write none of its samples; the import writes each
// distinct sample once, however many headers and instruments name it.
TEST_F(MidiImportBuiltin, OnlyTheImportWritesModuleSamples) {
    std::filesystem::create_directory(path("tmp"));
    const platform::ScopedEnv tmp("TMPDIR", path("tmp").c_str());
    write("aliases.it", testing::it_aliased_instruments(4, 8, 1024));
    const auto sample_files = [&] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(path("tmp")))
            n += e.is_regular_file();
        return n;
    };
    const std::vector<std::string> scanned =
        scan_items(call(*state, "daw_midi_scan", {S(path("aliases.it"))}));
    ASSERT_EQ(scanned.size(), 32u);
    EXPECT_EQ(scanned[1], "-3");  // module samples, though none were written
    EXPECT_EQ(scanned[7], "1");
    for (const char* reader : {"daw_song_guide", "daw_ai_prompt", "daw_ai_guess_genre"})
        call(*state, reader, {S(path("aliases.it"))});
    EXPECT_EQ(sample_files(), 0u);
    EXPECT_EQ(num_of(import({S(path("aliases.it"))})), 4);
    EXPECT_EQ(sample_files(), 1u);
    EXPECT_EQ(state->sample_cache->loads, 1u);  // for 480 zones over four tracks
}

TEST_F(MidiImportBuiltin, EmptyProjectTakesTheSongTempoAndTheDefaultSounds) {
    write("song.mid", lead_and_drums());
    EXPECT_EQ(num_of(import({S(path("song.mid"))})), 2);
    EXPECT_EQ(status(), "Imported 2 track(s) from song (2 bars)");
    const Project& p = project();
    EXPECT_EQ(p.bpm, 300);  // 350 held to the project's range
    ASSERT_EQ(p.tracks.size(), 2u);
    struct Expected {
        std::string name, kind;
        std::uint32_t color;
        double clip_length;
        std::size_t notes;
    };
    const Expected expected[] = {{"Lead - Saw Lead", "synth", 0xED4A37, 6, 2},
                                 {"Drums", "drums", 0xF7941E, 1, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Track& t = p.tracks[i];
        EXPECT_EQ(t.name, expected[i].name);
        EXPECT_EQ(t.instrument_kind, expected[i].kind);
        EXPECT_EQ(t.color, expected[i].color);
        ASSERT_FALSE(t.effects.empty());
        EXPECT_EQ(t.effects[0].name, "Compressor");
        ASSERT_EQ(t.clips.size(), 1u);
        EXPECT_EQ(t.clips[0].name, "song");
        EXPECT_EQ(t.clips[0].start, 0);
        EXPECT_EQ(t.clips[0].length, expected[i].clip_length);
        EXPECT_EQ(std::get<NoteContent>(t.clips[0].content).notes.size(), expected[i].notes);
    }
    EXPECT_FLOAT_EQ(p.tracks[0].instrument->get_param("bend range").value_or(-1), 11.0f / 23.0f);
    ASSERT_FALSE(p.master_effects.empty());
    EXPECT_EQ(p.master_effects[0].name, "Compressor");
    // The drum track has no program, so no bend lane; the lead has one.
    const auto lanes = [](const Track& t) {
        std::vector<std::string> names;
        for (const AutoLane& lane : t.automation) names.push_back(lane.param);
        return names;
    };
    EXPECT_EQ(lanes(p.tracks[0]), (std::vector<std::string>{"vol", "pan", "bend"}));
    EXPECT_EQ(lanes(p.tracks[1]), (std::vector<std::string>{"vol", "pan"}));
}

// A MIDI file written by a few lines of Python rather than by any writer of ours: 350 bpm, 96
// ticks a beat; "Lead" plays program 81 on channel 2 with notes ending at beat 5.2, a drum track
// one short note.
constexpr std::string_view kPythonSong = R"(import struct, sys
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))
def track(events):
    body = b"".join(vlq(d) + bytes(e) for d, e in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body
lead = track([(0, b"\xff\x51\x03" + (171429).to_bytes(3, "big")), (0, b"\xff\x03\x04Lead"),
              (0, [0xC2, 81]), (0, [0x92, 60, 100]), (96, [0x82, 60, 0]),
              (96, [0x92, 62, 90]), (307, [0x82, 62, 0])])
drums = track([(0, [0x99, 36, 100]), (24, [0x89, 36, 0])])
sys.stdout.buffer.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96) + lead + drums)
)";

TEST_F(MidiImportBuiltin, AFileWrittenByPython) {
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    std::ofstream(path("song.py")) << kPythonSong;
    ASSERT_EQ(run_command_output(
                  fmt::format("/usr/bin/python3 '{}' > '{}'", path("song.py"), path("song.mid")))
                  .second,
              0);
    DawList choices{S("gm")};
    EXPECT_EQ(num_of(import({S(path("song.mid")), N(0), DawValue::list(choices)})), 2);
    EXPECT_EQ(project().bpm, 300);
    ASSERT_EQ(project().tracks.size(), 2u);
    const Track& lead = project().tracks[0];
    EXPECT_EQ(lead.name, "Lead - Saw Lead");
    EXPECT_EQ(lead.clips.at(0).length, 6);  // notes end at beat 5.2
    EXPECT_EQ(project().tracks[1].clips.at(0).length, 1);
    // The synthesiser plays the built-in bank's patch of program 81, with its effects.
    const PatchRecord saw = gm_preset(81);
    for (const SavedParam& p : saw.params) {
        if (p.name == "cutoff" || p.name == "reso" || p.name == "wave") {
            EXPECT_FLOAT_EQ(lead.instrument->get_param(p.name).value_or(-1), p.value) << p.name;
        }
    }
    ASSERT_EQ(lead.effects.size(), saw.fx.size() + 1);
    EXPECT_EQ(lead.effects[1].name, saw.fx[0].name);  // after the compressor
}

TEST_F(MidiImportBuiltin, InsertionBeatMovesClipsAndLanesAndATempoInUseStays) {
    const auto bytes = lead_and_drums();
    write("song.mid", bytes);
    {
        Track mine = track_new("Mine", TrackKind::Instrument, 0, nullptr);
        mine.clips.push_back(clip_new("c", 0, 4));
        std::lock_guard hold(engine_of(*state).lock);
        project().tracks.push_back(std::move(mine));
    }
    EXPECT_EQ(num_of(import({S(path("song.mid")), N(8)})), 2);
    EXPECT_EQ(project().bpm, 120);
    const auto song = import_smf(bytes);
    ASSERT_TRUE(song);
    const ImportedTrack& lead = song->tracks.at(0);
    ASSERT_FALSE(lead.volume_lane.empty());
    const Track& t = project().tracks.at(1);
    EXPECT_EQ(t.clips.at(0).start, 8);
    EXPECT_EQ(t.color, 0xF7941Eu);  // the palette counts the tracks already there
    ASSERT_EQ(t.automation.at(0).points.size(), lead.volume_lane.size());
    for (std::size_t i = 0; i < lead.volume_lane.size(); ++i) {
        EXPECT_EQ(t.automation[0].points[i].beat, lead.volume_lane[i].beat + 8);
        EXPECT_EQ(t.automation[0].points[i].value, lead.volume_lane[i].value);
    }
    EXPECT_EQ(project().tracks.at(2).clips.at(0).start, 8);
}

TEST_F(MidiImportBuiltin, ChoicesPickTheInstrumentOfEachTrack) {
    write("song.mid", lead_and_drums());
    const std::string bank = bank_with_program_81();
    const std::string wav = path("hit.wav");
    write("hit.wav", music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 2, 44100,
                                              std::vector<std::uint64_t>(200, 0)));
    struct Case {
        std::string choice;
        std::string gm_soundfont;
        double added;
        std::string name, kind, patch;
        std::size_t effects;  // the compressor, and the reverb of SoundFont tracks
        std::string drums;    // the drum track's instrument word
        std::string status;
    };
    const std::string imported = "Imported 2 track(s) from song (2 bars)";
    // The synthesiser's tracks carry the effects of their General MIDI patch before the compressor.
    const std::size_t lead_fx = gm_preset(81).fx.size() + 1;
    const std::string unread = fmt::format(" - {}: {} - using the default sound",
                                           path("missing.patch"), os_error_text(ENOENT));
    // Patches with as many effect lines as a chain holds, and one more.
    const auto eq_patch = [&](const std::string& name, int lines) {
        std::ofstream out(path(name));
        for (int i = 0; i < lines; ++i) out << "fx EQ\n";
        return path(name);
    };
    const std::string full = eq_patch("full.patch", 64), crowded = eq_patch("crowded.patch", 65);
    const std::string refused =
        " - " + crowded + ": more than 64 effects in a chain - using the default sound";
    const Case cases[] = {
        {"", "", 2, "Lead - Saw Lead", "synth", "", lead_fx, "drums", imported},
        {"", bank, 2, "Saws", "sf2", bank, 2, "sf2", imported},
        {"auto", bank, 2, "Saws", "sf2", bank, 2, "sf2", imported},
        {"gm", bank, 2, "Lead - Saw Lead", "synth", "", lead_fx, "sf2", imported},
        {"sf2:" + bank, "", 2, "Saws", "sf2", bank, 2, "drums", imported},
        {"sf2:" + path("none.sf2"), "", 2, "Lead - Saw Lead", "synth", "", lead_fx, "drums",
         imported},
        {"kind:pluck", bank, 2, "Lead", "pluck", "", 1, "sf2", imported},
        {"file:" + wav, "", 2, "Lead", "sampler", "", 1, "drums", imported},
        {path("missing.patch"), "", 2, "Lead - Saw Lead", "synth", "", lead_fx, "drums",
         imported + unread},
        {full, "", 2, "Lead", "synth", full, 64, "drums", imported},
        {crowded, "", 2, "Lead - Saw Lead", "synth", "", lead_fx, "drums", imported + refused},
        {"kind:nonesuch", "", 0, "", "", "", 0, "",
         R"(Imported 0 track(s) from song (2 bars) - stopped at "Lead": no instrument of kind "nonesuch")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.choice);
        state = testing::quiet_state();
        state->gm_sf2_path = k.gm_soundfont;
        DawList choices{S(k.choice)};
        EXPECT_EQ(num_of(import({S(path("song.mid")), N(0), DawValue::list(choices)})), k.added);
        if (k.added == 0) {
            EXPECT_TRUE(project().tracks.empty());
            continue;
        }
        const Track& t = project().tracks.at(0);
        EXPECT_EQ(t.name, k.name);
        EXPECT_EQ(t.instrument_kind, k.kind);
        EXPECT_EQ(t.patch, k.patch);
        EXPECT_EQ(t.effects.size(), k.effects);
        if (k.kind == "sf2") {
            ASSERT_EQ(t.effects.size(), 2u);
            EXPECT_EQ(t.effects[1].name, "Reverb");
            std::vector<std::pair<std::string, float>> set;
            for (const auto& param : t.effects[1].params) set.emplace_back(param.name, param.value);
            for (const auto& [name, value] :
                 {std::pair<std::string, float>{"mix", 0.12f}, {"size", 0.55f}, {"damp", 0.5f}})
                EXPECT_NE(std::ranges::find(set, std::pair{name, value}), set.end()) << name;
        }
        EXPECT_EQ(status(), k.status);
        EXPECT_EQ(project().tracks.at(1).instrument_kind, k.drums);
        EXPECT_EQ(project().tracks.at(1).name, "Drums");
    }
}

// Where each note of a render starts and ends (seconds): the level of 2 ms windows first reaches
// 20 dB under the render's peak after `start` - 0.2, and after the note's middle first falls 20 dB
// under the level held over its middle.
std::pair<double, double> heard_span(const std::vector<float>& mono, double rate, double start,
                                     double end) {
    const auto window = static_cast<std::size_t>(rate * 0.002);
    std::vector<double> level;
    for (std::size_t at = 0; at + window <= mono.size(); at += window) {
        double power = 0;
        for (std::size_t j = at; j < at + window; ++j) power += double(mono[j]) * mono[j];
        level.push_back(10 * std::log10(power / double(window) + 1e-20));
    }
    const auto index = [&](double seconds) {
        return std::min(level.size(), static_cast<std::size_t>(std::max(seconds, 0.0) / 0.002));
    };
    const double held = *std::min_element(level.begin() + index(start + 0.1),
                                          level.begin() + index(end - 0.05));
    double on = -1, off = -1;
    for (std::size_t i = index(start - 0.2); i < level.size() && on < 0; ++i)
        if (level[i] > held - 20) on = double(i) * 0.002;
    for (std::size_t i = index((start + end) / 2); i < level.size() && off < 0; ++i)
        if (level[i] < held - 20) off = double(i) * 0.002;
    return {on, off};
}

// FluidSynth's render of a MIDI file on a bank, at 48 kHz without reverb or chorus; none when it
// fails.
std::optional<music::DecodedAudio> fluidsynth_render(const std::string& bank,
                                                     const std::string& midi,
                                                     const std::string& wav) {
    const int status = run_command_output(fmt::format("fluidsynth -ni -R 0 -C 0 -r 48000 -F '{}' "
                                                      "'{}' '{}' >/dev/null 2>&1",
                                                      wav, bank, midi))
                           .second;
    auto decoded = music::decode_audio_file(wav);
    if (status != 0 || !decoded) return std::nullopt;
    return std::move(*decoded);
}

// Files whose tempo halves at beat 8, with notes across the change, on it or after it, played on
// a looped tone with an instant release: the bounce starts and ends each note where the file puts
// it, as FluidSynth plays the same file and bank, whatever tempo the project shows.
TEST_F(MidiImportBuiltin, NotesEndWhereTheFilesTempoMapPutsThem) {
    struct Case {
        const char* what;
        MidiTrack song;  // 480 ticks a beat
        double bpm;      // the project's base tempo
        std::vector<TempoPoint> map;
        std::vector<std::pair<double, double>> heard;  // seconds
    };
    MidiTrack slow;  // 120 bpm, 60 from beat 8: beat 8 at 4 s
    slow.tempo(0, 500000).raw(0, {0xC0, 0}).on(3360, 0, 60, 100).tempo(480, 1000000);
    slow.off(480, 0, 60).on(480, 0, 64, 100).off(480, 0, 64).on(480, 0, 67, 100).off(240, 0, 67);
    MidiTrack fast;  // 320 bpm, past the base's range, 160 from beat 8: beat 8 at 1.5 s
    fast.tempo(0, 187500).raw(0, {0xC0, 0}).on(960, 0, 60, 100).off(1920, 0, 60);
    fast.tempo(960, 375000).on(0, 0, 64, 100).off(960, 0, 64).on(960, 0, 67, 100).off(480, 0, 67);
    const Case cases[] = {
        {"120 to 60", slow.end(), 120, {{8, 60}}, {{3.5, 5.0}, {6.0, 7.0}, {8.0, 8.5}}},
        {"320 to 160",
         fast.end(),
         300,
         {{0, 320}, {8, 160}},
         {{0.375, 1.125}, {1.5, 2.25}, {3.0, 3.375}}},
    };
    testing::write_bytes(path("tone.sf2"), testing::Sf2Writer::one_tone().bytes());
    const bool peer = have_program("fluidsynth");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = testing::quiet_state();
        write("tempo.mid", midi_file(0, 480, {c.song}));
        DawList choices{S("sf2:" + path("tone.sf2"))};
        ASSERT_EQ(num_of(import({S(path("tempo.mid")), N(0), DawValue::list(choices)})), 1)
            << status();
        EXPECT_EQ(num_of(call(*state, "daw_bpm")), c.bpm);
        ASSERT_EQ(project().tempo_map.size(), c.map.size());
        for (std::size_t i = 0; i < c.map.size(); ++i) {
            EXPECT_EQ(project().tempo_map[i].beat, c.map[i].beat) << i;
            EXPECT_EQ(project().tempo_map[i].bpm, c.map[i].bpm) << i;
        }
        project().tracks.at(0).effects.clear();  // its reverb would blur the ends
        project().master_effects.clear();
        ASSERT_EQ(num_of(call(*state, "daw_bounce", {S(path("ours.wav")), N(0), N(16), N(0)})), 1)
            << status();
        const auto ours = music::decode_audio_file(path("ours.wav"));
        ASSERT_TRUE(ours.has_value()) << ours.error();
        std::optional<music::DecodedAudio> theirs;
        if (peer) {
            theirs = fluidsynth_render(path("tone.sf2"), path("tempo.mid"), path("peer.wav"));
            ASSERT_TRUE(theirs);
        }
        for (const auto& [start, end] : c.heard) {
            SCOPED_TRACE(start);
            const auto [on, off] = heard_span(ours->mono, ours->sample_rate, start, end);
            EXPECT_NEAR(on, start, 0.01);
            EXPECT_NEAR(off, end, 0.01);
            if (!theirs) continue;
            const auto [peer_on, peer_off] =
                heard_span(theirs->mono, theirs->sample_rate, start, end);
            EXPECT_NEAR(on, peer_on, 0.01);
            EXPECT_NEAR(off, peer_off, 0.01);
        }
    }
    if (!peer) GTEST_SKIP() << "fluidsynth is not installed";
}

// A clip of 6 beats looping its first 2, whose one note plays at beats 0, 2 and 4 (0, 1 and 2 s at
// 120 bpm): both MIDI exports hold every pass, as FluidSynth plays them.
TEST_F(MidiImportBuiltin, MidiExportsPlayEveryPassOfALoop) {
    Track track = track_new("Loop", TrackKind::Instrument, 0, nullptr);
    track.clips.push_back(testing::note_clip(0, 6, {testing::note(60, 0, 1)}));
    track.clips.back().loop_length = 2;
    project().bpm = 120;
    project().tracks.push_back(std::move(track));
    testing::write_bytes(path("tone.sf2"), testing::Sf2Writer::one_tone().bytes());
    const bool peer = have_program("fluidsynth");
    const std::pair<const char*, std::vector<DawValue>> exports[] = {
        {"daw_midi_export_project", {S(path("loop.mid"))}},
        {"daw_midi_export", {N(0), S(path("loop.mid"))}},
    };
    for (const auto& [name, args] : exports) {
        SCOPED_TRACE(name);
        ASSERT_EQ(num_of(call(*state, name, args)), 1) << status();
        if (!peer) continue;
        const auto theirs = fluidsynth_render(path("tone.sf2"), path("loop.mid"), path("peer.wav"));
        ASSERT_TRUE(theirs);
        for (const double start : {0.0, 1.0, 2.0}) {
            SCOPED_TRACE(start);
            const auto [on, off] =
                heard_span(theirs->mono, theirs->sample_rate, start, start + 0.5);
            EXPECT_NEAR(on, start, 0.02);
            EXPECT_NEAR(off, start + 0.5, 0.02);
        }
    }
    if (!peer) GTEST_SKIP() << "fluidsynth is not installed";
}

// The exported files carry the tempo map: fluidsynth sounds a note at beat 3 of a song at 120
// beats per minute that slows to 60 at beat 2 at 2 s, as the project plays it.
TEST_F(MidiImportBuiltin, MidiExportsPlayAtTheProjectsSeconds) {
    Track track = track_new("Keys", TrackKind::Instrument, 0, nullptr);
    track.clips.push_back(
        testing::note_clip(0, 4, {testing::note(60, 0, 0.5), testing::note(62, 3, 0.5)}));
    project().bpm = 120;
    project().tempo_map = {{2, 60}};
    project().tracks.push_back(std::move(track));
    EXPECT_DOUBLE_EQ(beat_to_secs(project(), 3), 2.0);
    if (!have_program("fluidsynth")) GTEST_SKIP() << "fluidsynth is not installed";
    testing::write_bytes(path("tone.sf2"), testing::Sf2Writer::one_tone().bytes());
    const std::pair<const char*, std::vector<DawValue>> exports[] = {
        {"daw_midi_export_project", {S(path("map.mid"))}},
        {"daw_midi_export", {N(0), S(path("map.mid"))}},
    };
    for (const auto& [name, args] : exports) {
        SCOPED_TRACE(name);
        ASSERT_EQ(num_of(call(*state, name, args)), 1) << status();
        const auto theirs = fluidsynth_render(path("tone.sf2"), path("map.mid"), path("peer.wav"));
        ASSERT_TRUE(theirs);
        const auto [on, off] = heard_span(theirs->mono, theirs->sample_rate, 2.0, 2.5);
        EXPECT_NEAR(on, 2.0, 0.02);
        EXPECT_NEAR(off, 2.5, 0.02);
    }
}

// A drum part imported onto the SoundFont plays its percussion set, and goes back out on the drum
// channel, as a part on a SoundFont track playing bank 128 does; a melodic SoundFont track keeps
// its own channel.
TEST_F(MidiImportBuiltin, SoundFontDrumsExportOnTheDrumChannel) {
    MidiTrack kit;
    kit.raw(0, {0xFF, 0x03, 0x03, 'K', 'i', 't'});
    for (int i = 0; i < 30; ++i) kit.on(i == 0 ? 0 : 240, 9, 36, 100).off(240, 9, 36);
    MidiTrack lead;
    lead.raw(0, {0xC0, 81}).on(0, 0, 60, 100).off(480, 0, 60);
    write("kit.mid", midi_file(1, 480, {lead.end(), kit.end()}));
    state->gm_sf2_path = bank_with_program_81();
    ASSERT_EQ(num_of(import({S(path("kit.mid"))})), 2) << status();
    const Track& drums = project().tracks.at(1);
    ASSERT_EQ(drums.instrument_kind, "sf2");
    EXPECT_EQ(drums.instrument->query("bank"), "128");
    EXPECT_EQ(drums.instrument->query("percussion"), "1");
    EXPECT_EQ(project().tracks.at(0).instrument->query("percussion"), "0");
    ASSERT_EQ(num_of(call(*state, "daw_midi_export_project", {S(path("out.mid"))})), 1) << status();
    EXPECT_EQ(scan_items(call(*state, "daw_midi_scan", {S(path("out.mid"))})),
              (std::vector<std::string>{"'Saws'", "81", "1", "1", "0", "'Saw Lead'", "0", "0",
                                        "'Kit'", "-1", "10", "30", "0", "'Drums'", "0", "0"}));
}

TEST_F(MidiImportBuiltin, LibraryAndKitChoicesPlaySoundFiles) {
    MidiTrack kick, snare, bass;
    kick.raw(0, {0xFF, 0x03, 0x04, 'K', 'i', 'c', 'k'}).on(0, 0, 40, 100).off(480, 0, 40).end();
    snare.raw(0, {0xFF, 0x03, 0x05, 'S', 'n', 'a', 'r', 'e'}).on(480, 1, 41, 90).off(240, 1, 41);
    snare.end();
    bass.raw(0, {0xFF, 0x03, 0x04, 'B', 'a', 's', 's'}).on(0, 2, 33, 100).off(960, 2, 33).end();
    write("beat.mid", midi_file(1, 480, {kick, snare, bass}));
    const auto wav = music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 2, 44100,
                                              std::vector<std::uint64_t>(200, 0));
    write("kick.wav", wav);
    std::filesystem::create_directories(path("lib/snares"));
    write("lib/snares/tight snare.wav", wav);
    write("lib/bass.wav", wav);
    // Each zone as "name root lo-hi loop end"; every sound here is 100 frames long.
    const auto zone_keys = [](const Track& t) {
        std::vector<std::string> zones;
        for (const dsp::Zone& z : static_cast<dsp::Sampler&>(*t.instrument).config().zones)
            zones.push_back(fmt::format("{} {} {}-{} {}", z.name, z.root, z.lo, z.hi, z.loop_end));
        return zones;
    };
    const auto keys_of = [](const Track& t) {
        std::vector<int> keys;
        for (const Note& n : std::get<NoteContent>(t.clips.at(0).content).notes.list())
            keys.push_back(n.key);
        return keys;
    };

    state->sample_library = std::make_shared<SampleLibrary>();
    state->sample_library->folders = path("lib");
    DawList choices{S("kitfile:" + path("kick.wav")), S("kitlib:snare"), S("lib:bass")};
    EXPECT_EQ(num_of(import({S(path("beat.mid")), N(2), DawValue::list(choices)})), 2);
    ASSERT_EQ(project().tracks.size(), 2u);
    const Track& kit = project().tracks[0];
    EXPECT_EQ(kit.name, "Module Kit");
    EXPECT_EQ(kit.instrument_kind, "sampler");
    EXPECT_EQ(zone_keys(kit),
              (std::vector<std::string>{"kick 36 36-36 100", "tight snare 38 38-38 100"}));
    EXPECT_EQ(keys_of(kit), (std::vector<int>{36, 38}));
    EXPECT_EQ(kit.clips.at(0).start, 2);
    EXPECT_EQ(kit.clips.at(0).length, 2);
    const Track& bass_track = project().tracks[1];
    EXPECT_EQ(bass_track.name, "Bass");
    EXPECT_EQ(zone_keys(bass_track), (std::vector<std::string>{"bass 60 0-127 100"}));
    EXPECT_EQ(keys_of(bass_track), (std::vector<int>{33}));

    // A name the library does not hold, and no library at all: the default sounds.
    for (bool library : {true, false}) {
        state = testing::quiet_state();
        if (library) {
            state->sample_library = std::make_shared<SampleLibrary>();
            state->sample_library->folders = path("lib");
        }
        DawList unknown{S("lib:cowbell"), S("kitlib:cowbell"), S("lib:bass")};
        EXPECT_EQ(num_of(import({S(path("beat.mid")), N(0), DawValue::list(unknown)})), 3);
        EXPECT_EQ(project().tracks.at(0).name, "Kick - Acoustic Grand Piano");
        EXPECT_EQ(project().tracks.at(1).instrument_kind, "synth");
        EXPECT_EQ(project().tracks.at(2).instrument_kind, library ? "sampler" : "synth");
    }
}

TEST_F(MidiImportBuiltin, StopsAtAFullProject) {
    write("song.mid", lead_and_drums());
    {
        std::lock_guard hold(engine_of(*state).lock);
        for (int i = 0; i < 255; ++i)
            project().tracks.push_back(track_new("t", TrackKind::Instrument, 0, nullptr));
    }
    EXPECT_EQ(num_of(import({S(path("song.mid"))})), 1);
    EXPECT_EQ(project().tracks.size(), 256u);
    EXPECT_EQ(project().tracks.back().name, "Lead - Saw Lead");
    // The drums find no room, and the status says so.
    EXPECT_EQ(status(),
              "Imported 1 track(s) from song (2 bars) - 1 track(s) left out: a project holds at "
              "most 256");
}

// What a module's import leaves out at a limit comes after the count: here a pitch lane of
// some 40,000 points thinned.
TEST_F(MidiImportBuiltin, SaysWhatAModulesLimitsLeftOut) {
    write("vibrato.xm", testing::xm_vibrato_everywhere(1, 5));
    EXPECT_EQ(num_of(import({S(path("vibrato.xm"))})), 1);
    EXPECT_EQ(status(),
              "Imported 1 track(s) from vibrato (80 bars) - 1 lane(s) thinned to 30000 points");
}

TEST_F(MidiImportBuiltin, UnreadableFilesFailAndUnimportableOnesGiveMinusOne) {
    const std::string missing = path("missing.mid");
    EXPECT_EQ(error_of(import({S(missing)})),
              fmt::format("{}: {}", missing, os_error_text(ENOENT)));
    write("bad.mid", {'M', 'T', 'h', 'd'});
    EXPECT_EQ(num_of(import({S(path("bad.mid"))})), -1);
    EXPECT_EQ(status(), "MIDI import failed: midi parse: not a Standard MIDI File");
    EXPECT_TRUE(project().tracks.empty());
}

// An FL Studio project that places one broken sound file (a small FLAC that would decode to past
// the frame bound) seven times decodes it once, and the status says why nothing was imported.
TEST_F(MidiImportBuiltin, ABrokenPlacedSampleIsDecodedOnceAndItsReasonGiven) {
    write("x.flac", music::testing::flac_constant_blocks(4200));
    testing::FlpBuilder b;
    b.channel(0, 4).text16(196, "x.flac");
    testing::FlpBytes items;
    for (std::uint32_t i = 0; i < 7; ++i) {
        const auto item = testing::flp_item(96 * i, 0, 96);
        items.insert(items.end(), item.begin(), item.end());
    }
    b.data(233, items);
    write("song.flp", b.file());
    EXPECT_EQ(num_of(import({S(path("song.flp"))})), 0);
    EXPECT_EQ(state->audio_map.decodes, 1u);
    EXPECT_EQ(status(),
              fmt::format("Imported 0 track(s) from song (2 bars) - {}: audio too long for its "
                          "size: more than 2048 frames per byte of flac",
                          path("x.flac")));
}

// The FL Studio project of `FlpAutomationLanes` as an import: its lanes land on the new tracks'
// parameters, or wait under "fl:" names, moved to the insertion beat.
TEST_F(MidiImportBuiltin, ForeignAutomationFindsParameters) {
    write("song.flp",
          flp_with_lanes({"SYTRUS - Cutoff", "pad - Mod X", "Master Volume", "Pad - Wobble"}));
    const auto lanes_of = [](const Track& t) {
        std::vector<std::string> out;
        for (const AutoLane& lane : t.automation)
            out.push_back(
                fmt::format("{}@{}", lane.param, lane.points.empty() ? -1.0 : lane.points[0].beat));
        return out;
    };
    struct Case {
        std::vector<DawValue> extra;  // arguments 3 and 4
        std::vector<std::string> bass, pad;
        std::string automation;
    };
    const std::string report = " (Automation lanes)";
    const Case cases[] = {
        {{},
         {"vol@-1", "pan@-1", "bend@-1", "cutoff@4"},
         {"vol@-1", "pan@-1", "bend@-1", "cutoff@4", "fl:Pad - Wobble@4"},
         " - automation: 2 mapped to parameters, 1 waiting for a parameter" + report},
        {{S("skip")}, {"vol@-1", "pan@-1", "bend@-1"}, {"vol@-1", "pan@-1", "bend@-1"}, ""},
        {{S(""), DawValue::list({N(1), S("reso"), N(3), S("")})},
         {"vol@-1", "pan@-1", "bend@-1", "cutoff@4"},
         {"vol@-1", "pan@-1", "bend@-1", "reso@4", "fl:Pad - Wobble@4"},
         " - automation: 2 mapped to parameters, 1 waiting for a parameter" + report},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.automation);
        state = testing::quiet_state();
        std::vector<DawValue> args = {S(path("song.flp")), N(4), DawValue::list({})};
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        EXPECT_EQ(num_of(import(args)), 2);
        ASSERT_EQ(project().tracks.size(), 2u);
        EXPECT_EQ(lanes_of(project().tracks[0]), k.bass);
        EXPECT_EQ(lanes_of(project().tracks[1]), k.pad);
        EXPECT_TRUE(status().ends_with(")" + k.automation)) << status();
    }
}

class MidiExportBuiltin : public MidiScan {
  protected:
    // A synthesiser track playing C4, E4 and G4 one after another, and a drum track.
    void two_tracks() {
        std::lock_guard hold(engine_of(*state).lock);
        Project& p = engine_of(*state).project;
        p.bpm = 120;
        for (const char* kind : {"synth", "drums"}) {
            Track t = track_new(kind, TrackKind::Instrument, 0, nullptr);
            t.instrument_kind = kind;
            Clip clip = clip_new("c", 0, 8);
            std::vector<Note> notes;
            for (int i = 0; i < 3; ++i) {
                Note n;
                n.start = 2.0 * i;
                n.length = 1;
                n.velocity = 0.8f;
                n.key = static_cast<std::uint8_t>(kind[0] == 's' ? 60 + 4 * i - (i == 2) : 36);
                notes.push_back(n);
            }
            clip.content = NoteContent{notes};
            t.clips.push_back(std::move(clip));
            p.tracks.push_back(std::move(t));
        }
    }
};

TEST_F(MidiExportBuiltin, FailuresLeaveTheirReasonInTheStatus) {
    two_tracks();
    EXPECT_EQ(num_of(call(*state, "daw_midi_export", {N(2), S(path("x.mid"))})), 0);
    EXPECT_EQ(status(), "MIDI export failed: no such track");
    EXPECT_EQ(num_of(call(*state, "daw_midi_export_project", {S(dir_.string())})), 0);
    EXPECT_EQ(status(), "MIDI export failed: " + dir_.string() + ": Is a directory (os error 21)");
    std::ofstream(path("file")) << "x";
    EXPECT_EQ(num_of(call(*state, "daw_midi_export", {N(0), S(path("file/a.mid"))})), 0);
    EXPECT_EQ(status(),
              "MIDI export failed: " + path("file/a.mid") + ": Not a directory (os error 20)");
    EXPECT_EQ(num_of(call(*state, "daw_midi_export", {N(1), S(path("drums.mid"))})), 1);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(
        scan_items(call(*state, "daw_midi_scan", {S(path("drums.mid"))})),
        (std::vector<std::string>{"'drums (Drums)'", "-1", "10", "3", "0", "'Drums'", "0", "0"}));
}

// Both exports make the folders their file goes into, as the audio and module exports do.
TEST_F(MidiExportBuiltin, ExportsMakeTheirFolder) {
    two_tracks();
    const std::string track = path("new/deeper/drums.mid"), song = path("other/song.mid");
    ASSERT_EQ(num_of(call(*state, "daw_midi_export", {N(1), S(track)})), 1) << status();
    ASSERT_EQ(num_of(call(*state, "daw_midi_export_project", {S(song)})), 1) << status();
    EXPECT_EQ(status(), "");
    EXPECT_EQ(
        scan_items(call(*state, "daw_midi_scan", {S(track)})),
        (std::vector<std::string>{"'drums (Drums)'", "-1", "10", "3", "0", "'Drums'", "0", "0"}));
    EXPECT_EQ(scan_items(call(*state, "daw_midi_scan", {S(song)})).size(), 16u);
}

// The exported project read back by the scan, and played by TiMidity++: aubio finds the notes.
TEST_F(MidiExportBuiltin, AnExportedProjectPlaysItsNotes) {
    two_tracks();
    const std::string mid = path("song.mid");
    ASSERT_EQ(num_of(call(*state, "daw_midi_export_project", {S(mid)})), 1);
    EXPECT_EQ(
        scan_items(call(*state, "daw_midi_scan", {S(mid)})),
        (std::vector<std::string>{"'synth'", "0", "1", "3", "0", "'Acoustic Grand Piano'", "0", "0",
                                  "'drums (Drums)'", "-1", "10", "3", "0", "'Drums'", "0", "0"}));
    if (!have_program("timidity") || !have_program("aubionotes"))
        GTEST_SKIP() << "timidity or aubionotes is not installed";
    // The melody alone, so that the drums do not blur the pitches.
    ASSERT_EQ(num_of(call(*state, "daw_midi_export", {N(0), S(path("melody.mid"))})), 1);
    const std::string wav = path("melody.wav");
    ASSERT_EQ(run_command_output(
                  fmt::format("timidity -Ow -o '{}' '{}' >/dev/null 2>&1", wav, path("melody.mid")))
                  .second,
              0);
    const auto [out, rc] = run_command_output(fmt::format("aubionotes -i '{}' 2>/dev/null", wav));
    ASSERT_EQ(rc, 0);
    // Lines of "key start end" (one start per note): the keys heard near 0, 1 and 2 seconds.
    std::vector<std::pair<int, double>> heard;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double key = 0, start = 0, end = 0;
        if (fields >> key >> start >> end)
            heard.emplace_back(static_cast<int>(std::lround(key)), start);
    }
    for (const auto& [key, at] :
         std::initializer_list<std::pair<int, double>>{{60, 0}, {64, 1}, {67, 2}})
        EXPECT_TRUE(std::ranges::any_of(
            heard, [&](const auto& h) { return h.first == key && std::abs(h.second - at) < 0.2; }))
            << key << " at " << at << "\n"
            << out;
}

}  // namespace
}  // namespace zunt::daw
