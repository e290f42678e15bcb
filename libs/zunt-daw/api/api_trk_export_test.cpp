// `daw_trk_export`: its options, the files and report of a request, the status text, the errors
// of a folder or a file that cannot be written, and one song through every format and back.
#include "api_trk_export.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "interchange/tracker_import.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/fft.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(TrackerExportOptions, ReadsEachKeyWithItsFallback) {
    struct Case {
        const char* text;
        double seg;
        std::uint32_t rpb, roots;
        const char* title;
    };
    const Case cases[] = {
        {"", 4, 4, 6, ""},
        {"rpb=8;seg=16;roots=12;title= Demo ", 16, 8, 12, "Demo"},
        {"rpb=5;seg=0.25;roots=0", 4, 4, 6, ""},
        {"seg=100;roots=25;rpb=+3", 64, 3, 6, ""},
        {"seg=x;rpb=-2;roots=99999999999;Title=No;noitem", 4, 4, 6, ""},
        {" rpb = 2 ; rpb=6 ;title=a=b", 4, 6, 6, "a=b"},
        {"seg=nan;rpb=2x", 4, 4, 6, ""},
    };
    for (const Case& c : cases) {
        const TrackerExportOptions o = tracker_export_options(c.text);
        EXPECT_EQ(o.seg, c.seg) << c.text;
        EXPECT_EQ(o.rpb, c.rpb) << c.text;
        EXPECT_EQ(o.roots, c.roots) << c.text;
        EXPECT_EQ(o.title, c.title) << c.text;
    }
}

class TrackerExportBuiltin : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        call(*state, "daw_track_add", {S("synth")});
        call(*state, "daw_clip_add_midi", {N(0), N(0), N(4)});
        for (int i = 0; i < 4; ++i)
            call(*state, "daw_note_add",
                 {N(0), N(0), N(i), N(1), N(i == 3 ? 65 : 60 + 2 * i), N(0.8)});
        state->status = "before";
    }
    DawResult run(std::string formats, std::string options = "") {
        return daw_trk_export_call(
            *state, std::vector<DawValue>{S(path("out")), S("song"), S(std::move(formats)),
                                          S(std::move(options))});
    }
    std::string bytes_of(const std::string& name) const {
        std::ifstream in(path("out/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::unique_ptr<DawState> state;
};

TEST_F(TrackerExportBuiltin, NoKnownFormatDoesNothing) {
    const DawResult r = run("wav,flac,");
    EXPECT_EQ(values_text(r), "");
    EXPECT_FALSE(fs::exists(path("out")));
    EXPECT_EQ(state->status, "before");
}

TEST_F(TrackerExportBuiltin, WritesEachFormatAndReportsIt) {
    const DawResult r = run("xm, .IT,MOD,s3m,mptm,xm", "title=Demo");
    ASSERT_EQ(r.kind, DawResult::Kind::Value) << r.error;
    EXPECT_EQ(values_text(r),
              "song.xm|song.it|song.mod|song.s3m|song.mptm|song.xm|"
              "XM: 1 channels, 1 samples, 1 instruments, 4 notes, 19 rows - plays 7.4 dB below "
              "the song (the format's loudest)\n"
              "IT: 1 channels, 1 samples, 1 instruments, 4 notes, 19 rows\n"
              "MOD: 4 channels, 1 samples, 1 instruments, 4 notes, 17 rows - plays 3.9 dB below "
              "the song (the format's loudest)\n"
              "S3M: 1 channels, 1 samples, 1 instruments, 4 notes, 17 rows\n"
              "MPTM: 1 channels, 1 samples, 1 instruments, 4 notes, 19 rows\n"
              "XM: 1 channels, 1 samples, 1 instruments, 4 notes, 19 rows - plays 7.4 dB below "
              "the song (the format's loudest)|");
    EXPECT_EQ(state->status, "Export Tracker: 6 module(s) in " + path("out"));
    EXPECT_TRUE(bytes_of("song.xm").starts_with("Extended Module: Demo"));
    EXPECT_TRUE(bytes_of("song.it").starts_with("IMPMDemo"));
    EXPECT_EQ(bytes_of("song.mod").substr(1080, 4), "M.K.");
    EXPECT_EQ(bytes_of("song.s3m").substr(44, 4), "SCRM");
    EXPECT_FALSE(fs::exists(path("out/song.xm.part")));
    // Through the family's dispatcher too.
    EXPECT_EQ(values_text(call(*state, "daw_trk_export", {S(path("out")), S("again"), S("mod")})),
              "again.mod|MOD: 4 channels, 1 samples, 1 instruments, 4 notes, 17 rows - plays 3.9 "
              "dB below the song (the format's loudest)|");
}

TEST_F(TrackerExportBuiltin, ReportsWhatTheFormatGaveUp) {
    engine_of(*state).project.bpm = 20;
    const DawResult r = run("mod", "rpb=1");
    EXPECT_EQ(values_text(r),
              "song.mod|MOD: 4 channels, 1 samples, 1 instruments, 4 notes, 5 rows - "
              "plays 5.1 dB below the song (the format's loudest); "
              "20 BPM is outside the tracker tempo range at 1 rows per beat: the module plays at "
              "24.8 BPM|");
}

bool has_openmpt123() {
    return std::system("command -v openmpt123 >/dev/null 2>&1") == 0;
}

// The length openmpt123 gives a module.
std::optional<double> openmpt_seconds(const std::string& file) {
    const std::string info = run_command_output("openmpt123 --info '" + file + "' 2>&1").first;
    const std::size_t at = info.find("Duration...: ");
    if (at == std::string::npos) return std::nullopt;
    return std::atof(info.c_str() + at + 13) * 60 +
           std::atof(info.c_str() + info.find(':', at + 13) + 1);
}

// A slow song plays as long in every format as the song lasts: below the tempo's reach its rows
// get more ticks. At one row per beat MOD and XM cannot slow down enough (31 ticks a row at
// most) and say what they play at; S3M and IT can. openmpt123 gives each file's length.
TEST_F(TrackerExportBuiltin, SlowSongsPlayTheirLengthInEveryFormat) {
    if (!has_openmpt123()) GTEST_SKIP() << "openmpt123 is not installed";
    struct Case {
        double bpm;
        int rpb;
        double plays;  // the tempo each format plays at, where one falls short
        const char* short_formats;
    };
    const Case cases[] = {{20, 4, 20, ""}, {32, 4, 32, ""}, {20, 1, 24 * 32.0 / 31, "mod xm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} BPM, rpb={}", c.bpm, c.rpb));
        engine_of(*state).project.bpm = c.bpm;
        const DawResult r = run("mod,s3m,xm,it", fmt::format("rpb={}", c.rpb));
        ASSERT_EQ(r.kind, DawResult::Kind::Value) << r.error;
        const std::string report = values_text(r);
        for (const std::string ext : {"mod", "s3m", "xm", "it"}) {
            SCOPED_TRACE(ext);
            const std::string file = path("out/song." + ext);
            const std::optional<double> heard = openmpt_seconds(file);
            ASSERT_TRUE(heard.has_value());
            const double seconds = *heard;
            const std::string label = ext == "s3m"  ? "S3M: "
                                      : ext == "xm" ? "XM: "
                                      : ext == "it" ? "IT: "
                                                    : "MOD: ";
            const std::size_t line = report.find(label);
            const std::size_t rows_at = report.find(" rows", line);
            const double rows = std::atof(report.c_str() + report.rfind(' ', rows_at - 1) + 1);
            const bool falls_short =
                std::string_view(c.short_formats).find(ext) != std::string_view::npos;
            EXPECT_NEAR(seconds, rows * 60 / ((falls_short ? c.plays : c.bpm) * c.rpb), 0.05);
            EXPECT_EQ(report.find("outside the tracker tempo range", line) <
                          report.find_first_of("\n|", line),
                      falls_short);
        }
    }
}

// Seconds of `beats` beats from the start through a tempo map of steps.
double seconds_through(double bpm, std::span<const TempoPoint> map, double beats) {
    double seconds = 0, at = 0;
    for (const TempoPoint& p : map) {
        if (p.beat >= beats) break;
        seconds += (p.beat - at) * 60 / bpm;
        at = p.beat;
        bpm = p.bpm;
    }
    return seconds + (beats - at) * 60 / bpm;
}

// A one-track song's tempo changes, slow and fast, reach every format: its module, read back by
// the import's player (its rows a quarter beat), plays as long as the song's rows last through
// the tempo map, and as openmpt123 plays it where it is installed (the first song's S3M played
// 5.1 s of its 15.5 before, the fast section of the second 11 % long).
TEST_F(TrackerExportBuiltin, OneTrackTempoChangesPlayInEveryFormat) {
    struct Case {
        double bpm;
        std::vector<TempoPoint> points;
        int rpb;
    };
    const Case cases[] = {
        {137, {{4, 20}, {8, 137}}, 8},
        {100, {{4, 400}, {12, 100}}, 4},
        {320, {{4, 274}, {8, 60}}, 4},
        {60, {{4, 150}, {8, 45}}, 2},
    };
    const bool openmpt123 = has_openmpt123();
    call(*state, "daw_clip_add_midi", {N(0), N(4), N(12)});
    for (int i = 0; i < 8; ++i)
        call(*state, "daw_note_add", {N(0), N(1), N(i), N(1), N(60 + i), N(0.8)});
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} BPM, rpb={}", c.bpm, c.rpb));
        Project& project = engine_of(*state).project;
        project.bpm = c.bpm;
        project.tempo_map = c.points;
        const DawResult r = run("mod,s3m,xm,it", fmt::format("rpb={}", c.rpb));
        ASSERT_EQ(r.kind, DawResult::Kind::Value) << r.error;
        const std::string report = values_text(r);
        EXPECT_EQ(report.find("outside the tracker tempo range"), std::string::npos) << report;
        for (const std::string ext : {"mod", "s3m", "xm", "it"}) {
            SCOPED_TRACE(ext);
            const std::string bytes = bytes_of("song." + ext);
            const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            const auto song = import_tracker_module(data, path("out/song." + ext), path("samples"),
                                                    TrackerSampleFiles::Named);
            ASSERT_TRUE(song.has_value()) << song.error();
            std::string label = ext + ": ";
            std::transform(label.begin(), label.end(), label.begin(), ::toupper);
            const std::size_t line = report.find(label);
            ASSERT_NE(line, std::string::npos) << report;
            EXPECT_NE(
                report.find(fmt::format("{} tempo change(s) as tempo commands", c.points.size()),
                            line),
                std::string::npos);
            const std::size_t rows_at = report.find(" rows", line);
            const double rows = std::atof(report.c_str() + report.rfind(' ', rows_at - 1) + 1);
            const double want = seconds_through(c.bpm, c.points, rows / c.rpb);
            const double got =
                seconds_through(song->tempo.value_or(120), song->tempo_map, song->length_beats);
            EXPECT_NEAR(got / want, 1, 0.01) << got << " s against " << want;
            if (!openmpt123) continue;
            const std::optional<double> heard = openmpt_seconds(path("out/song." + ext));
            ASSERT_TRUE(heard.has_value());
            EXPECT_NEAR(*heard / want, 1, 0.01) << *heard << " s against " << want;
        }
    }
}

TEST_F(TrackerExportBuiltin, FolderAndFileErrors) {
    std::ofstream(path("plain")) << "x";
    DawResult r =
        daw_trk_export_call(*state, std::vector<DawValue>{S(path("plain")), S("song"), S("xm")});
    EXPECT_TRUE(error_of(r).starts_with(path("plain") + ": ")) << error_of(r);
    fs::create_directories(path("out/song.xm"));
    r = run("mod,xm");
    EXPECT_TRUE(error_of(r).starts_with("song.xm: ")) << error_of(r);
    EXPECT_TRUE(fs::exists(path("out/song.mod")));  // the files before it stay
    EXPECT_EQ(state->status, "before");
}

// The fundamental from 50 Hz to `top` of `seconds` of a mono mix from `from` seconds on, in a
// Hann-windowed transform zero-padded to 2^16 bins (0.7 Hz apart at 48 kHz): the strongest peak,
// or the lowest of its half, third and quarter that holds a peak of at least a tenth of its
// height (a tone whose second harmonic is its loudest: the synth's detuned pair, as its phases
// meet, can leave the fundamental 12 dB under it), placed between its neighbours by a parabola
// through their logarithms.
double fundamental(const music::DecodedAudio& audio, double from, double seconds,
                   double top = 2000) {
    const double rate = audio.sample_rate;
    const auto at = std::min(static_cast<std::size_t>(from * rate), audio.mono.size());
    const std::size_t n =
        std::min(static_cast<std::size_t>(seconds * rate), audio.mono.size() - at);
    music::RealFft fft(std::size_t{1} << 16);
    std::ranges::fill(fft.input(), 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        fft.input()[i] =
            audio.mono[at + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
    std::vector<float> bins(fft.size() / 2 + 1);
    fft.magnitudes(bins);
    const double hz = rate / static_cast<double>(fft.size());
    const auto peak = [&](double lo, double hi) {
        const auto first = bins.begin() + static_cast<std::ptrdiff_t>(lo / hz);
        return static_cast<std::size_t>(
            std::max_element(first, bins.begin() + static_cast<std::ptrdiff_t>(hi / hz)) -
            bins.begin());
    };
    std::size_t k = peak(50, top);
    for (const double d : {4.0, 3.0, 2.0}) {
        const double f = static_cast<double>(k) * hz / d;
        if (f < 50) continue;
        const std::size_t below = peak(f * 0.97, f * 1.03);
        if (bins[below] >= 0.1f * bins[k]) {
            k = below;
            break;
        }
    }
    const double a = std::log(bins[k - 1] + 1e-12), b = std::log(bins[k] + 1e-12),
                 c = std::log(bins[k + 1] + 1e-12);
    return (static_cast<double>(k) + 0.5 * (a - c) / (a - 2 * b + c)) * hz;
}

// A synth plays keys 57, 69 and 81 (220, 440 and 880 Hz), a beat each with a beat between; the
// song goes out through `daw_trk_export` and each file comes back through `daw_midi_import` into a
// new project, which is bounced. Every note sounds within 1 % of the song's pitch, and every
// format keeps the keys (a MOD's three octaves hold them); the writer and the reader both tune
// period 428 to 8287 Hz, as openmpt123 plays it.
class TrackerRoundTrip : public TempDirTest {};

constexpr const char* kFluidBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// The notes of every track of an imported song, as (start in seconds, key), in order.
std::vector<std::pair<double, int>> imported_notes(const Project& project) {
    std::vector<std::pair<double, int>> notes;
    for (const Track& t : project.tracks)
        for (const Clip& clip : t.clips)
            for (const Note& n : std::get<NoteContent>(clip.content).notes)
                notes.emplace_back((clip.start + n.start) * 60 / project.bpm, n.key);
    std::ranges::sort(notes);
    return notes;
}

TEST_F(TrackerRoundTrip, EveryFormatPlaysAtTheSongsPitch) {
    std::filesystem::create_directory(path("tmp"));
    const platform::ScopedEnv tmp("TMPDIR", path("tmp").c_str());
    const auto state = quiet_state();
    call(*state, "daw_track_add", {S("synth")});
    call(*state, "daw_clip_add_midi", {N(0), N(0), N(6)});
    const double keys[] = {57, 69, 81};
    for (int i = 0; i < 3; ++i)
        call(*state, "daw_note_add", {N(0), N(0), N(2 * i), N(1), N(keys[i]), N(0.8)});
    ASSERT_EQ(
        call(*state, "daw_trk_export", {S(path("out")), S("song"), S("xm,it,mptm,s3m,mod")}).kind,
        DawResult::Kind::Value)
        << state->status;
    // MOD and S3M cells name their sample, one for each sampled pitch: read again, each sample is
    // an instrument and a track of its own.
    struct Format {
        const char* ext;
        double tracks;
    };
    const Format formats[] = {{"xm", 1}, {"it", 1}, {"mptm", 1}, {"s3m", 3}, {"mod", 3}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        call(*state, "daw_new");
        ASSERT_EQ(num_of(call(*state, "daw_midi_import",
                              {S(path("out/song." + std::string(f.ext))), N(0)})),
                  f.tracks)
            << state->status;
        const auto notes = imported_notes(engine_of(*state).project);
        ASSERT_EQ(notes.size(), 3u);
        const std::string bounced = path(std::string("back.") + f.ext + ".wav");
        ASSERT_EQ(num_of(call(*state, "daw_bounce",
                              {S(bounced), N(0), N(num_of(call(*state, "daw_end_beat"))), N(0)})),
                  1)
            << state->status;
        const auto audio = music::decode_audio_file(bounced);
        ASSERT_TRUE(audio.has_value()) << audio.error();
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(notes[i].second, keys[i]);
            const double want = 440 * std::exp2((keys[i] - 69) / 12);
            const double got = fundamental(*audio, notes[i].first + 0.1, 0.3);
            EXPECT_NEAR(got, want, want * 0.01);
        }
    }
}

// Keys 36 to 96 an octave apart, a beat each with a beat between, on a synth and on a SoundFont
// piano, exported as MOD: openmpt123 plays every note at the bounce's pitch within 15 cents (a
// period is up to 6 cents off its key), and the MOD read again gives back the keys in its three
// octaves (48..83) as they were and moves the others by whole octaves into them.
TEST_F(TrackerRoundTrip, ModPlaysEveryKeyOfSixOctavesAtPitch) {
    if (!has_openmpt123()) GTEST_SKIP() << "openmpt123 is not installed";
    std::filesystem::create_directory(path("tmp"));
    const platform::ScopedEnv tmp("TMPDIR", path("tmp").c_str());
    struct Case {
        const char* name;
        std::vector<DawValue> track;  // daw_track_add's arguments
    };
    std::vector<Case> cases = {{"synth", {S("synth")}}};
    if (fs::exists(kFluidBank)) cases.push_back({"piano", {S("sf2"), S(kFluidBank)}});
    const int keys[] = {36, 48, 60, 72, 84, 96};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = quiet_state();
        call(*state, "daw_track_add", c.track);
        call(*state, "daw_clip_add_midi", {N(0), N(0), N(12)});
        for (int i = 0; i < 6; ++i)
            call(*state, "daw_note_add", {N(0), N(0), N(2 * i), N(1), N(keys[i]), N(0.8)});
        const std::string stem = std::string("keys_") + c.name;
        const DawResult r = call(*state, "daw_trk_export", {S(path("out")), S(stem), S("mod")});
        ASSERT_EQ(r.kind, DawResult::Kind::Value) << state->status;
        EXPECT_EQ(values_text(r).find("moved by octaves"), std::string::npos) << values_text(r);
        const std::string bounced = path(stem + ".wav"), mod = path("out/" + stem + ".mod");
        ASSERT_EQ(num_of(call(*state, "daw_bounce", {S(bounced), N(0), N(12), N(0)})), 1);
        ASSERT_EQ(std::system(("openmpt123 --quiet --render --samplerate 48000 --force '" + mod +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        const auto song = music::decode_audio_file(bounced);
        const auto theirs = music::decode_audio_file(mod + ".wav");
        ASSERT_TRUE(song.has_value() && theirs.has_value());
        for (int i = 0; i < 6; ++i) {
            const double want = fundamental(*song, i + 0.1, 0.3, 2500);
            const double got = fundamental(*theirs, i + 0.1, 0.3, 2500);
            EXPECT_NEAR(1200 * std::log2(got / want), 0, 15) << "key " << keys[i];
        }
        call(*state, "daw_new");
        EXPECT_GE(num_of(call(*state, "daw_midi_import", {S(mod), N(0)})), 1) << state->status;
        const auto notes = imported_notes(engine_of(*state).project);
        ASSERT_EQ(notes.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            const int k = keys[i];
            if (k >= 48 && k <= 83) {
                EXPECT_EQ(notes[i].second, k);
            } else {
                EXPECT_EQ(notes[i].second % 12, k % 12) << k;
                EXPECT_GE(notes[i].second, 48) << k;
                EXPECT_LE(notes[i].second, 83) << k;
            }
        }
    }
}

// Releases as openmpt123 plays the XM and IT exports, against the bounce: the power of 50 ms
// windows of the mono mixes (L+R)/2 at 48 kHz, in decibels, the module's raised by what the export
// reported it plays below the song (the format's loudest).

// The power of the 50 ms of `mono` from each time of `at` on, averaged over them, in dB (-999 for
// silence); NaN when a window runs past the end.
double mean_level_db(const std::vector<float>& mono, const std::vector<double>& at) {
    double sum = 0;
    for (const double t : at) {
        const auto from = static_cast<std::size_t>(t * 48000);
        if (from + 2400 > mono.size()) return std::nan("");
        double power = 0;
        for (std::size_t i = from; i < from + 2400; ++i) power += double{mono[i]} * mono[i];
        sum += power / 2400;
    }
    const double mean = sum / static_cast<double>(at.size());
    return mean > 1e-30 ? 10 * std::log10(mean) : -999;
}

class TrackerReleasePeer : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (!has_openmpt123()) GTEST_SKIP() << "openmpt123 is not installed";
        std::filesystem::create_directory(path("tmp"));
        tmp_.emplace("TMPDIR", path("tmp").c_str());
        state = quiet_state();
        call(*state, "daw_limiter_set", {N(0)});
    }
    void new_song() {
        call(*state, "daw_new");
        call(*state, "daw_limiter_set", {N(0)});
    }
    // A track of `kind` (a SoundFont program for "sf2") without its effects.
    double track(const std::string& kind, double program = 0) {
        double t = 0;
        if (kind == "sf2") {
            t = num_of(call(*state, "daw_track_add", {S("sf2"), S(kFluidBank)}));
            call(*state, "daw_inst_set", {N(t), S("program"), N(program / 127)});
        } else {
            t = num_of(call(*state, "daw_track_add", {S(kind)}));
        }
        if (kind == "sampler") {
            // A second of 220 Hz with its octave.
            std::vector<std::uint64_t> samples;
            for (int i = 0; i < 48000; ++i) {
                const double x = 12000 * (std::sin(2 * M_PI * 220 * i / 48000.0) +
                                          0.3 * std::sin(2 * M_PI * 440 * i / 48000.0));
                samples.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(x)));
            }
            const auto bytes =
                music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 1, 48000, samples);
            std::ofstream(path("tone.wav"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            call(*state, "daw_smp_add", {N(t), S(path("tone.wav"))});
        }
        while (num_of(call(*state, "daw_fx_count", {N(t)})) > 0)
            call(*state, "daw_fx_remove", {N(t), N(0)});
        return t;
    }
    // Exports the song as XM and IT and bounces it with a tail of 3 seconds; the bounce's mono mix.
    std::vector<float> export_and_bounce(double end_beat) {
        const DawResult r = call(*state, "daw_trk_export", {S(path("out")), S("song"), S("xm,it")});
        report = values_text(r);
        EXPECT_EQ(r.kind, DawResult::Kind::Value) << state->status;
        call(*state, "daw_bounce", {S(path("song.wav")), N(0), N(end_beat), N(3)});
        const auto audio = music::decode_audio_file(path("song.wav"));
        EXPECT_TRUE(audio.has_value() && audio->sample_rate == 48000);
        return audio ? audio->mono : std::vector<float>{};
    }
    // openmpt123's render of the export in `ext`, its mono mix.
    std::vector<float> module_render(const std::string& ext) {
        const std::string file = path("out/song." + ext);
        const std::string command =
            "openmpt123 -q --render --samplerate 48000 --force '" + file + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        const auto audio = music::decode_audio_file(file + ".wav");
        return audio ? audio->mono : std::vector<float>{};
    }
    // How far below the song the export said the format plays: its "plays N dB below the song".
    double shortfall(const std::string& ext) const {
        std::string label = ext;
        std::transform(label.begin(), label.end(), label.begin(), ::toupper);
        const std::size_t line = report.find(label + ": ");
        const std::size_t end = report.find_first_of("\n|", line);
        const std::size_t plays = report.find("plays ", line);
        return line == std::string::npos || plays > end ? 0 : std::atof(report.c_str() + plays + 6);
    }
    // Each module at each offset after each of `ends` within `within` dB of the bounce, or below
    // -60 dBFS.
    void expect_levels(const std::vector<float>& bounce, const std::vector<double>& ends,
                       std::initializer_list<double> offsets, double within) {
        for (const std::string ext : {"xm", "it"}) {
            const std::vector<float> module = module_render(ext);
            ASSERT_FALSE(module.empty()) << ext;
            for (const double offset : offsets) {
                std::vector<double> at;
                for (const double e : ends) at.push_back(e + offset);
                const double want = mean_level_db(bounce, at);
                const double got = mean_level_db(module, at) + shortfall(ext);
                EXPECT_TRUE(std::fabs(got - want) <= within || got < -60)
                    << ext << " " << offset << " s after: " << got << " dB, the bounce " << want;
            }
        }
    }
    std::unique_ptr<DawState> state;
    std::string report;

  private:
    std::optional<platform::ScopedEnv> tmp_;
};

// Nineteen notes of half a second, one a second, at velocity 0.8 and 120 BPM: 100, 200 and 400 ms
// after each of the first 18 notes' ends, averaged over them, the XM and IT are within 6 dB of the
// bounce for a SoundFont piano (whose softer layers release sooner than the velocity 1 its
// samples are recorded at) over two key sets, and within 5 dB for the other instruments.
TEST_F(TrackerReleasePeer, EachInstrumentReleasesAsInTheBounce) {
    const bool bank = std::filesystem::exists(kFluidBank);
    const std::vector<int> major{48, 50, 52, 53, 55, 57, 59, 60, 62, 64,
                                 65, 67, 69, 71, 72, 74, 76, 77, 79};
    std::vector<int> thirds;
    for (int k = 36; k <= 90; k += 3) thirds.push_back(k);
    struct Case {
        const char* kind;
        double program;
        const std::vector<int>& keys;
        double within;
    };
    const Case cases[] = {
        {"sf2", 0, major, 6},   {"sf2", 0, thirds, 6},    {"sf2", 89, major, 5},
        {"synth", 0, major, 5}, {"prism", 0, major, 5},   {"growl", 0, major, 5},
        {"voice", 0, major, 5}, {"sampler", 0, major, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} from key {}", c.kind, c.program, c.keys.front()));
        if (std::string_view(c.kind) == "sf2" && !bank) continue;
        new_song();
        const double t = track(c.kind, c.program);
        call(*state, "daw_clip_add_midi", {N(t), N(0), N(40)});
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            call(*state, "daw_note_add", {N(t), N(0), N(2.0 * i), N(1), N(c.keys[i]), N(0.8)});
        const std::vector<float> bounce = export_and_bounce(40);
        std::vector<double> ends;
        for (int i = 0; i < 18; ++i) ends.push_back(0.5 + i);
        expect_levels(bounce, ends, {0.1, 0.2, 0.4}, c.within);
    }
}

// A pad's last chord ends the song: the XM and IT run on while it rings, 0.2, 0.5 and 1 second
// after its end within 6 dB of the bounce.
TEST_F(TrackerReleasePeer, TheLastChordRingsOut) {
    const double t = track("prism");
    call(*state, "daw_inst_preset", {N(t), S("Uplift Pad")});
    call(*state, "daw_clip_add_midi", {N(t), N(0), N(12)});
    const int roots[] = {60, 57, 53};
    for (int b = 0; b < 3; ++b)
        for (const int step : {0, 4, 7})
            call(*state, "daw_note_add",
                 {N(t), N(0), N(4.0 * b), N(b == 2 ? 3 : 4), N(roots[b] + step), N(0.8)});
    const std::vector<float> bounce = export_and_bounce(12);
    expect_levels(bounce, {5.5}, {0.2, 0.5, 1.0}, 6);
}

}  // namespace
}  // namespace zunt::daw
