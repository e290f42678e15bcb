/*
 * Checks offline rendering from two sides: small helpers called directly, and the bounce and
 * render-job builtins called through a quiet DawState as a script would call them. A builtin test
 * builds tracks in the engine's project, starts a render into its own temporary folder, and reads
 * back the status text, the folder's listing and the samples. A bounce has finished when its call
 * returns, while a job runs on and must be polled until its state leaves 1 before its files are
 * read. Job states met here are 0 for no job, 1 running, 2 done, 3 failed and 4 cancelled. Renders
 * are mostly 32-bit float, so samples can be compared exactly and lengths worked out from beats
 * and tempo.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "render_jobs.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using testing::N;
using testing::peak;
using testing::S;
namespace fs = std::filesystem;

// Drains the list by calling index_list_next until it yields nothing. Each call moves the view
// past what it has read, and since the view is this function's own copy, the caller's text keeps
// its full length.
std::vector<std::size_t> all_indices(std::string_view text) {
    std::vector<std::size_t> out;
    while (auto i = index_list_next(text)) out.push_back(*i);
    return out;
}

// An entry counts when, with the white space around it trimmed, it is digits with at most one plus
// sign directly before them. Anything else is skipped without ending the list: words, negatives,
// fractions, empty entries and a number too large for the index type. So in the fourth case 007
// reads as 7, the 23-digit number is dropped and 2 still follows.
TEST(RenderLists, IndexListKeepsPlainNumbersOnly) {
    const std::pair<const char*, std::vector<std::size_t>> cases[] = {
        {" 1, x,+3,-2", {1, 3}},
        {"", {}},
        {"1,,2, ", {1, 2}},
        {"007,99999999999999999999999,2", {7, 2}},
        {"+ 4,++4,4x,1.5,\t5\n", {5}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(all_indices(text), want) << text;
}

// The limit of 200 counts bytes, not characters. "é" takes two bytes in UTF-8, so after 199 x's it
// would end at byte 201 and is dropped whole. White space goes from both ends before the cut,
// which lets all 200 x's of the last case through, and again after it, since a cut can leave a
// space at the end.
TEST(RenderLists, StemNamePartReplacesAndTrims) {
    const std::pair<std::string, std::string> cases[] = {
        {"Lead / Vox!", "Lead _ Vox_"},
        {"   ", ""},
        {"Bass-2", "Bass-2"},
        {" Köör ", "Köör"},
        {"a:b*c", "a_b_c"},
        {std::string(250, 'x'), std::string(200, 'x')},
        {std::string(199, 'x') + "é", std::string(199, 'x')},  // cut at a character's start
        {std::string(199, 'x') + " yz", std::string(199, 'x')},  // no white space left at the end
        {"  " + std::string(200, 'x') + "!", std::string(200, 'x')},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(stem_name_part(name, 200), want) << name;
}

// Frames a render hands to its consumer.
std::size_t frames_of(AudioSource& source) {
    // 3000 floats hold 1500 stereo frames, so a render of any length here arrives in several
    // pieces or one short one. The buffer is reused for each read.
    std::vector<float> piece(3000);
    std::size_t n = 0;
    // A read that fails ends the loop just as the end of the stream does, so a render that breaks
    // off shows as too low a count.
    while (auto got = source.read(piece)) {
        if (*got == 0) break;
        n += *got / 2;
    }
    return n;
}

// A range whose end is not after its start runs to the end of the content. This track has no
// clips, so in such cases only the tail is left: 2 to 2 with a tail of 2 gives 2 s, and 8 to 4
// with a tail of 1 gives 1 s.
TEST(RenderRange, LengthFromTheTempoMapAndTransportPutBack) {
    struct Case {
        double from, to, tail;
        std::vector<TempoPoint> tempo;
        double seconds;
    };
    // Without tempo points a beat lasts half a second. A tempo point acts as a step from its beat
    // on, not as a ramp: 0 to 8 with a change to 60 at beat 4 is 2 s + 4 s = 6 s, and 4 to 8 with
    // a tail of 0.5 is 4 s + 0.5 s.
    const Case cases[] = {
        {2, 2, 2, {}, 2},          {0, 4, 0, {}, 2},          {8, 4, 1, {}, 1},
        {0, 8, 0, {{0, 120}, {4, 60}}, 6}, {4, 8, 0.5, {{0, 120}, {4, 60}}, 4.5},
    };
    auto engine = testing::plain_engine(8000);
    testing::add_sine_track(*engine);
    for (const Case& c : cases) {
        engine->project.tempo_map = c.tempo;
        // The transport gets values that a render has to disturb or that differ from a stopped
        // engine's, so the checks below notice if one of them is not put back. They are set anew
        // for each case.
        engine->playing = true;
        engine->song_position = 3;
        engine->launcher_clock = 5;
        engine->project.loop_on = true;
        std::size_t frames = 0;
        // The samples exist only as the callback pulls them from the source, so the frames are
        // counted inside it and carried out by reference.
        auto r = engine_render_range(*engine, c.from, c.to, c.tail, [&](AudioSource& s) -> Result<void> {
            frames = frames_of(s);
            return {};
        });
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(frames, static_cast<std::size_t>(8000 * c.seconds)) << c.from << " " << c.to;
        EXPECT_TRUE(engine->playing);
        EXPECT_EQ(engine->song_position, 3);
        EXPECT_EQ(engine->launcher_clock, 5);
        EXPECT_TRUE(engine->project.loop_on);
        EXPECT_FALSE(engine->offline);
    }
}

// The string is filled with zero bytes first, so a missing or shorter file gives a text that
// matches none of the format marks instead of leftover data.
std::string head(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    return s;
}

// Gives each test a new state and an empty temporary folder. Since nothing else writes to that
// folder, a full listing of it also proves that no partial file stays behind.
class RenderBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = testing::quiet_state();
    }
    DawEngine& engine() { return testing::engine_of(*state); }
    float rate() { return engine().sample_rate; }
    // A synth track named `name`, with a clip of a held note over beats 0..`end` when `end` > 0.
    void add_synth(const std::string& name, double end) {
        // The track list is changed under the engine's lock, which is let go when the function
        // returns. The lock is a plain mutex, so a caller must not already hold it.
        std::lock_guard<std::mutex> hold(engine().lock);
        DawEngine& e = engine();
        const std::size_t t = testing::add_track(e, instrument_create("synth", e.sample_rate));
        e.project.tracks[t].instrument_kind = "synth";
        e.project.tracks[t].name = name;
        if (end > 0)
            e.project.tracks[t].clips.push_back(testing::note_clip(0, end, {testing::note(60, 0, end)}));
    }
    // Checks that the builtin gave a value and not an error, and shows the error's text if it did
    // not. The check does not stop the test, so callers compare the returned number as well.
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        DawResult r = testing::call(*state, name, std::move(args));
        EXPECT_EQ(r.kind, DawResult::Kind::Value) << name << ": " << r.error;
        return testing::num_of(r);
    }
    std::string str(std::string_view name) { return testing::str_of(testing::call(*state, name)); }
    // Polls the job until it is no longer running.
    double wait_job() {
        // Waits at most 3000 times 10 ms, about 30 seconds. A job that hangs then returns state 1,
        // which fails the caller's comparison instead of blocking the whole run.
        for (int i = 0; i < 3000 && num("daw_render_state") == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return num("daw_render_state");
    }
    // Lists one level only, folders included. A directory is read in no fixed order, so the names
    // are sorted to let tests compare the list as a whole.
    std::vector<std::string> files_in(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::ranges::sort(out);
        return out;
    }

    std::unique_ptr<DawState> state;
};

TEST_F(RenderBuiltins, BounceRangeAndFormat) {
    add_synth("a", 8);  // 4 s of content at 120 bpm
    struct Case {
        const char* file;
        double from, to, tail;
        const char* format;
        double seconds;
        const char* magic;
    };
    // Content ends at beat 8, or 4 s. The reversed range from 8 has nothing left but its tail, and
    // the one from 2 covers 6 beats, 3 s, plus a tail of 1 s. A negative tail counts as none. With
    // no format given the extension decides, in either case of letters, but a given format wins
    // over it, so f.wav holds FLAC data. The folder "out" does not exist beforehand.
    const Case cases[] = {
        {"out/a.wav", 0, 4, 0, "", 2, "RIFF"},
        {"b.wav", 8, 4, 0.5, "", 0.5, "RIFF"},  // reversed: to the end of the content
        {"c.wav", 2, 0, 1, "", 4, "RIFF"},
        {"d.wav", 0, 2, -3, "", 1, "RIFF"},
        {"e.OGG", 0, 2, 0, "", -1, "OggS"},
        {"f.wav", 0, 2, 0, "FLAC", -1, "fLaC"},
    };
    for (const Case& c : cases) {
        const std::string out = path(c.file);
        ASSERT_EQ(num("daw_bounce", {S(out), N(c.from), N(c.to), N(c.tail), N(32), S(c.format)}), 1)
            << c.file << " " << state->status;
        EXPECT_EQ(state->status, "Rendered " + out);
        EXPECT_EQ(head(out, 4), c.magic) << c.file;
        EXPECT_FALSE(fs::exists(out + ".part"));
        // Seconds of -1 mark the compressed formats, which are checked by their first four bytes
        // alone. The others hold two samples per frame.
        if (c.seconds >= 0) {
            EXPECT_EQ(testing::wav_floats(out).size(), static_cast<std::size_t>(rate() * c.seconds) * 2)
                << c.file;
        }
    }
    EXPECT_GT(peak(testing::wav_floats(path("out/a.wav"))), 0.01f);
    // A destination that is a folder makes the builtin return 0 and explain itself in the status
    // text, rather than raise an error.
    EXPECT_EQ(num("daw_bounce", {S(dir_.string()), N(0), N(1)}), 0);
    EXPECT_EQ(state->status, "Render failed: " + dir_.string() + ": Is a directory (os error 21)");
}

TEST_F(RenderBuiltins, NoJobReadsEmpty) {
    EXPECT_EQ(num("daw_render_state"), 0);
    EXPECT_EQ(num("daw_render_progress"), 0);
    EXPECT_EQ(num("daw_render_elapsed"), 0);
    EXPECT_EQ(str("daw_render_message"), "");
}

TEST_F(RenderBuiltins, MixdownMutesTheListedTracks) {
    add_synth("a", 2);
    add_synth("b", 2);
    struct Case {
        const char* mute;
        bool loud;
    };
    // The list holds track indices counted from 0. "0" silences the first track and the second is
    // still heard; " 1, x,+0,-2" names both, its other entries being skipped, and the mix is
    // silent.
    for (const Case& c : {Case{"", true}, Case{"0", true}, Case{" 1, x,+0,-2", false}}) {
        const std::string out = path("mix.wav");
        // The eighth argument asks for stems, the ninth for a bundle, and the tenth lists the
        // tracks to mute. An end of 0 is not after the start, so the render covers the whole
        // content: 2 beats, 1 s.
        ASSERT_EQ(num("daw_render_start", {S(out), N(0), N(0), N(0), N(32), S(""), N(0.5), N(0),
                                           N(0), S(c.mute)}),
                  1);
        ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
        EXPECT_EQ(str("daw_render_message"), "Rendered " + out);
        EXPECT_EQ(num("daw_render_progress"), 1);
        EXPECT_GT(num("daw_render_elapsed"), 0);
        const auto samples = testing::wav_floats(out);
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(rate()) * 2);
        EXPECT_EQ(peak(samples) > 0.01f, c.loud) << c.mute;
        // Each round writes over the same file, so one name in the folder means the replacement
        // left nothing else behind.
        EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"mix.wav"}));
    }
    EXPECT_FALSE(engine().project.tracks[0].muted);  // the live project is untouched
}

// A stem is written for each track that has clips, numbered by the track's place in the project
// and not among the stems: the second track has none, so 02 is missing. A blank name leaves
// nothing after the number. Neither the track's own mute nor the mute list silences a stem.
TEST_F(RenderBuiltins, StemsNamedByTrackAndAudibleWhenMuted) {
    add_synth("Lead / Vox!", 2);
    add_synth("x", 0);
    add_synth("   ", 2);
    engine().project.tracks[2].muted = true;
    fs::create_directory(path("F"));
    const std::string out = path("F/song.wav");
    ASSERT_EQ(num("daw_render_start",
                  {S(out), N(0), N(0), N(0), N(32), S(""), N(0.5), N(1), N(0), S("0")}),
              1);
    ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
    EXPECT_EQ(str("daw_render_message"), "Rendered 2 stems in " + path("F"));
    EXPECT_EQ(files_in(path("F")), (std::vector<std::string>{"song_01_Lead _ Vox_.wav", "song_03_.wav"}));
    for (const char* stem : {"F/song_01_Lead _ Vox_.wav", "F/song_03_.wav"})
        EXPECT_GT(peak(testing::wav_floats(path(stem))), 0.01f) << stem;
}

TEST_F(RenderBuiltins, StemJobsThatFail) {
    struct Case {
        const char* file;
        double bundle;
        bool clips;
        const char* message;
        const char* folder;  // where the stems were written, "" for none
    };
    const Case cases[] = {
        {"none.wav", 0, false, "no tracks with clips to render", ""},
    };
    add_synth("a", 1);
    for (const Case& c : cases) {
        // With its clips removed the track still exists, but has nothing to write as a stem. The
        // start call succeeds all the same, and the failure appears only in the job's final state
        // and message.
        engine().project.tracks[0].clips.resize(c.clips ? 1 : 0);
        ASSERT_EQ(num("daw_render_start",
                      {S(path(c.file)), N(0), N(0), N(0), N(16), S(""), N(0.5), N(1), N(c.bundle)}),
                  1);
        EXPECT_EQ(wait_job(), 3);
        EXPECT_EQ(str("daw_render_message"), std::string("Render failed: ") + c.message);
        if (*c.folder) {
            EXPECT_EQ(files_in(path(c.folder)), (std::vector<std::string>{"song_01_a.flac"}));
            EXPECT_EQ(head(path(std::string(c.folder) + "/song_01_a.flac"), 4), "fLaC");
        }
    }
}

// The bundle folder takes the destination's name without its extension, and the stems inside it
// take their format from that extension.
TEST_F(RenderBuiltins, BundleJobWritesTheBundleBesideItsStems) {
    add_synth("a", 1);
    ASSERT_EQ(num("daw_render_start",
                  {S(path("song.flac")), N(0), N(0), N(0), N(16), S(""), N(0.5), N(1), N(1)}),
              1);
    ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
    EXPECT_EQ(str("daw_render_message"), "Rendered 1 stems in " + path("song bundle") +
                                             " (1 stems, 1 MIDI files, 1 instruments)");
    EXPECT_EQ(files_in(path("song bundle/audio")), (std::vector<std::string>{"song_01_a.flac"}));
    EXPECT_EQ(head(path("song bundle/audio/song_01_a.flac"), 4), "fLaC");
    EXPECT_EQ(files_in(path("song bundle")),
              (std::vector<std::string>{"README.txt", "audio", "instruments", "midi", "params.json",
                                        "project.dawproject"}));
}

// The DAWproject file declares each stem's length as the stem file has it, with and without
// tempo points, whatever the range.
TEST_F(RenderBuiltins, BundleDeclaresTheLengthOfEachStem) {
    if (!have_program("unzip")) GTEST_SKIP() << "no unzip";
    struct Case {
        std::vector<TempoPoint> tempo_map;
        double from, to, tail;
        double seconds;  // of each stem
    };
    // Beats before the first tempo point run at 120. From 6 to 12 that makes 2 beats at 120 and 4
    // at 60: 1 s + 4 s = 5 s.
    const Case cases[] = {
        {{}, 0, 0, 0.5, 8.5},          // 16 beats at 120
        {{{8, 60}}, 0, 0, 0.5, 12.5},  // 8 beats at 120, 8 at 60
        {{{8, 60}}, 10, 0, 0.5, 6.5},  // from beat 10 to the end, all at 60
        {{{8, 60}}, 6, 12, 0, 5},      // across the change
        {{{8, 60}}, 20, 0, 1, 1},      // past the end of the content: the tail alone
    };
    add_synth("a", 16);
    add_synth("b", 16);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        {
            std::lock_guard<std::mutex> hold(engine().lock);
            engine().project.tempo_map = c.tempo_map;
        }
        const std::string name = fmt::format("s{}.wav", i);
        ASSERT_EQ(num("daw_render_start", {S(path(name)), N(c.from), N(c.to), N(c.tail), N(32),
                                           S(""), N(0.5), N(1), N(1)}),
                  1);
        ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
        const std::string bundle = path(fmt::format("s{} bundle", i));
        // With -p unzip prints the file's contents to its output, so nothing is unpacked to disk.
        // The quotes are needed because the bundle's name contains a space.
        const auto [xml, status] =
            run_command_output(fmt::format("unzip -p '{}/project.dawproject' project.xml", bundle));
        ASSERT_EQ(status, 0);
        std::vector<double> declared;
        // The space after the tag name keeps longer element names that begin alike from matching.
        for (std::size_t at = xml.find("<Audio "); at != std::string::npos;
             at = xml.find("<Audio ", at + 1)) {
            // The searched text is 10 characters long, so adding 10 lands on the first digit of
            // the number, which runs up to the closing quote.
            const std::size_t value = xml.find("duration=\"", at) + 10;
            declared.push_back(std::stod(xml.substr(value, xml.find('"', value) - value)));
        }
        const auto files = files_in(bundle + "/audio");
        ASSERT_EQ(declared.size(), 2u);
        ASSERT_EQ(files.size(), 2u);
        // The declared length is compared with the file's measured one as well as the expected
        // one, so the two cannot drift apart together unnoticed.
        for (std::size_t k = 0; k < 2; ++k) {
            const double file_seconds =
                static_cast<double>(testing::wav_floats(bundle + "/audio/" + files[k]).size() / 2) / rate();
            EXPECT_NEAR(file_seconds, c.seconds, 0.001) << files[k];
            EXPECT_NEAR(declared[k], file_seconds, 0.001) << files[k];
        }
    }
}

// Track names of 250 bytes that agree in their first 230, under a destination name of 60: every
// file name keeps within 255 bytes with its ".part", and the track numbers keep the files apart.
TEST_F(RenderBuiltins, BundleOfLongTrackNames) {
    const std::string same(230, 'x'), dest(60, 'd');
    add_synth(same + std::string(20, '1'), 1);
    add_synth(same + std::string(20, '2'), 1);
    ASSERT_EQ(num("daw_render_start",
                  {S(path(dest + ".flac")), N(0), N(0), N(0), N(16), S(""), N(0.5), N(1), N(1)}),
              1);
    ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
    const std::string bundle = path(dest + " bundle");
    EXPECT_EQ(str("daw_render_message"),
              "Rendered 2 stems in " + bundle + " (2 stems, 2 MIDI files, 2 instruments)");
    // The destination's name takes its share of a stem's file name, so the track's part shrinks to
    // 181: 60, "_01_", 181, ".flac" and ".part" make 255. MIDI and instrument files do not carry
    // the destination's name and keep 200. At either length the cut falls within the first 230
    // bytes, so both names become the same text.
    const std::string stem_part(181, 'x'), part(200, 'x');  // 60 + 4 + 181 + 5 + 5 = 255
    EXPECT_EQ(files_in(bundle + "/audio"),
              (std::vector<std::string>{dest + "_01_" + stem_part + ".flac",
                                        dest + "_02_" + stem_part + ".flac"}));
    EXPECT_EQ(files_in(bundle + "/midi"), (std::vector<std::string>{"01 " + part + ".mid",
                                                                    "02 " + part + ".mid",
                                                                    "project.mid"}));
    EXPECT_EQ(files_in(bundle + "/instruments"),
              (std::vector<std::string>{"01 " + part + ".zunt", "02 " + part + ".zunt"}));
}

// Three seconds of a float WAV holding a chord whose notes swell and fade, so that a stretched or
// shifted copy differs from the file at every frame.
void write_chord_wav(const std::string& file, float rate) {
    std::vector<std::uint64_t> raw;
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(rate); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The first factor swings between 0.2 and 1.0 once a second, and the three peaks add up to
        // at most 0.6.
        const double v = 0.3 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * t)) +
                         0.2 * std::sin(2 * M_PI * 331 * t) + 0.1 * std::sin(2 * M_PI * 497 * t);
        raw.push_back(music::testing::raw_f32(static_cast<float>(v)));
        // The right channel is quieter than the left, so swapped channels would show up as a
        // difference too.
        raw.push_back(music::testing::raw_f32(static_cast<float>(0.8 * v)));
    }
    const auto bytes = music::testing::wav_file(music::testing::WavFormat::Float, 32, 2,
                                                static_cast<std::uint32_t>(rate), raw);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

double rms_between(const std::vector<float>& a, const std::vector<float>& b) {
    // Lengths that differ, or no samples at all, give infinity, so a failed render cannot pass for
    // a perfect match.
    if (a.size() != b.size() || a.empty()) return INFINITY;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double{a[i]} - b[i]) * (double{a[i]} - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST_F(RenderBuiltins, ClipsOfOneFileOnTwoTracksRenderAlikeByBounceMixdownAndStems) {
    // Two audio tracks play clips of one WAV, stretched or shifted, with no effects anywhere,
    // while another thread keeps the file's rendition lock. The bounce, the mixdown job and the
    // stem job, each run twice, give the same samples; the stems (the master chain and limiter
    // left out, as the mixdown has none) add up to the mixdown.
    struct Case {
        const char* name;
        const char* key;
        double value;
    };
    const Case cases[] = {{"warp", "warp", 100}, {"pitch", "pitch", 3}};
    const std::string wav = path("chord.wav");
    write_chord_wav(wav, rate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case makes the tracks number 0 and 1 again and leaves no setting of
        // the case before.
        state = testing::quiet_state();
        for (double t : {0.0, 1.0}) {
            ASSERT_EQ(num("daw_track_add", {S("audio")}), t);
            ASSERT_EQ(num("daw_clip_add_audio", {N(t), S(wav), N(0)}), 0) << state->status;
            testing::call(*state, "daw_clip_set", {N(t), N(0), S(c.key), N(c.value)});
        }
        std::shared_ptr<SharedAudio> audio;
        {
            std::lock_guard<std::mutex> hold(engine().lock);
            Project& p = engine().project;
            // A limiter or an effect could treat a sum differently from its parts. With all of
            // them gone the mix is plain addition, which the comparison with the summed stems
            // depends on.
            p.master_effects.clear();
            p.limiter = false;
            for (Track& track : p.tracks) track.effects.clear();
            audio = std::get<AudioContent>(p.tracks[0].clips[0].content).audio;
            // Both clips must share one audio object, otherwise the lock held below would hinder
            // only one of the tracks.
            ASSERT_EQ(std::get<AudioContent>(p.tracks[1].clips[0].content).audio, audio);
        }
        const auto args = [&](const std::string& out, double stems) {
            return std::vector<DawValue>{S(out), N(0), N(6), N(0), N(32), S(""), N(0.5), N(stems)};
        };
        std::vector<std::vector<float>> mixes;
        std::vector<std::vector<std::vector<float>>> stem_sets;
        {
            // Lives until the end of this block, so it covers every render of both runs and is
            // gone before the unprocessed bounce further down.
            testing::RenditionLockHog hog(*audio);
            for (int run = 0; run < 2; ++run) {
                const std::string bounced = path(fmt::format("{}-bounce{}.wav", c.name, run));
                ASSERT_EQ(num("daw_bounce", args(bounced, 0)), 1) << state->status;
                EXPECT_EQ(state->status, "Rendered " + bounced);
                mixes.push_back(testing::wav_floats(bounced));

                const std::string mixed = path(fmt::format("{}-mix{}.wav", c.name, run));
                ASSERT_EQ(num("daw_render_start", args(mixed, 0)), 1);
                ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
                EXPECT_EQ(str("daw_render_message"), "Rendered " + mixed);
                // The order is bounce, mixdown, bounce, mixdown, so the first bounce is what all
                // later renders are measured against.
                mixes.push_back(testing::wav_floats(mixed));

                const std::string folder = path(fmt::format("{}-stems{}", c.name, run));
                fs::create_directory(folder);
                ASSERT_EQ(num("daw_render_start", args(folder + "/s.wav", 1)), 1);
                ASSERT_EQ(wait_job(), 2) << str("daw_render_message");
                EXPECT_EQ(str("daw_render_message"), "Rendered 2 stems in " + folder);
                const auto files = files_in(folder);
                ASSERT_EQ(files.size(), 2u);
                stem_sets.emplace_back();
                for (const std::string& f : files) stem_sets.back().push_back(testing::wav_floats(folder + "/" + f));
            }
        }
        // 6 beats at 120 are 3 s, with two samples per frame.
        ASSERT_EQ(mixes[0].size(), static_cast<std::size_t>(rate()) * 3 * 2);
        for (std::size_t i = 1; i < mixes.size(); ++i)
            EXPECT_TRUE(mixes[i] == mixes[0]) << "render " << i << ": rms difference "
                                              << rms_between(mixes[i], mixes[0]);
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_TRUE(stem_sets[1][k] == stem_sets[0][k])
                << "stem " << k << ": rms difference " << rms_between(stem_sets[1][k], stem_sets[0][k]);
        // Adding two tracks is a single float addition per sample, and the files store 32-bit
        // floats, so the sum can be compared for exact equality without a tolerance.
        std::vector<float> sum = stem_sets[0][0];
        ASSERT_EQ(sum.size(), stem_sets[0][1].size());
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += stem_sets[0][1][i];
        EXPECT_TRUE(sum == mixes[0]) << "rms difference " << rms_between(sum, mixes[0]);

        // The unprocessed file, for scale: what a clip that missed its rendition would play.
        for (double t : {0.0, 1.0}) testing::call(*state, "daw_clip_set", {N(t), N(0), S(c.key), N(0)});
        const std::string raw = path(fmt::format("{}-raw.wav", c.name));
        ASSERT_EQ(num("daw_bounce", args(raw, 0)), 1) << state->status;
        // Shows that the equal renders above really were stretched or shifted: had every one of
        // them played the plain file, they would also have agreed with each other.
        EXPECT_GT(rms_between(testing::wav_floats(raw), mixes[0]), 0.05);
    }
}

TEST_F(RenderBuiltins, CancelStopsAndSecondStartIsRefused) {
    add_synth("a", 1);
    add_synth("b", 1);
    // Runs once as a mixdown and once as stems, as both kinds of job have to stop and clean up.
    for (double stems : {0.0, 1.0}) {
        const std::string out = path("long.wav");
        // To beat 10^6: four hours, far longer than the test.
        const std::vector<DawValue> args = {S(out), N(0), N(1e6), N(0), N(16), S(""), N(0.5), N(stems)};
        ASSERT_EQ(num("daw_render_start", args), 1);
        // While a job runs, a second start returns 0 and the first job carries on, as its state of
        // 1 shows.
        EXPECT_EQ(num("daw_render_start", args), 0);
        EXPECT_EQ(num("daw_render_state"), 1);
        testing::call(*state, "daw_render_cancel");
        EXPECT_EQ(wait_job(), 4);
        EXPECT_EQ(str("daw_render_message"), "Render failed: cancelled");
        EXPECT_EQ(files_in(dir_), std::vector<std::string>{}) << stems;
        // A finished job keeps its state and message until it is acknowledged. Only then does the
        // state return to 0 for the next round.
        testing::call(*state, "daw_render_ack");
        EXPECT_EQ(num("daw_render_state"), 0);
    }
}

TEST_F(RenderBuiltins, AcknowledgedRunningJobIsCancelledAndJoined) {
    add_synth("a", 1);
    const std::string out = path("long.wav");
    ASSERT_EQ(num("daw_render_start", {S(out), N(0), N(1e6)}), 1);
    testing::call(*state, "daw_render_ack");
    // Acknowledging a running job makes the state read 0 at once, and a new job may start without
    // waiting for the first.
    EXPECT_EQ(num("daw_render_state"), 0);
    ASSERT_EQ(num("daw_render_start", {S(path("other.wav")), N(0), N(1e6)}), 1);
    // The state has to be destroyed before the folder is listed, since a job still running could
    // have its partial file there.
    state.reset();  // cancels and joins both
    EXPECT_EQ(files_in(dir_), std::vector<std::string>{});
}

}  // namespace
}  // namespace zunt::daw
