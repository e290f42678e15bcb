#include "songgen/song_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "songgen/mix_measure.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::raw_f32;
using music::testing::wav_file;
using music::testing::WavFormat;

std::vector<std::string> section_names(const std::vector<SongSection>& sections) {
    std::vector<std::string> names;
    for (const SongSection& s : sections) names.push_back(s.name + " " + std::to_string(s.bars));
    return names;
}

TEST(ReferenceAnalysis, FormsFromBarLevels) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(section_names(reference_sections(std::vector<double>(48, 1.0))),
              (Names{"chorus 16", "drop 16", "chorus 16"}));
    std::vector<double> rising(16, 0.4);
    rising.resize(48, 1.0);
    EXPECT_EQ(section_names(reference_sections(rising)),
              (Names{"intro 16", "chorus 16", "drop 16"}));
    std::vector<double> fading(32, 1.0);
    fading.resize(48, 0.3);
    EXPECT_EQ(reference_sections(fading).back().name, "outro");
    // A quiet passage between choruses is a break; before any chorus, after a verse, a verse.
    std::vector<double> between(16, 1.0);
    between.resize(32, 0.5);
    between.resize(48, 1.0);
    EXPECT_EQ(reference_sections(between)[1].name, "break");
    std::vector<double> early(16, 0.75);
    early.resize(32, 0.5);
    early.resize(48, 1.0);
    EXPECT_EQ(reference_sections(early)[1].name, "verse");
    EXPECT_TRUE(reference_sections({}).empty());
}

TEST(ReferenceAnalysis, DegreesLoopsAndGenres) {
    std::array<double, 12> ceg{};
    ceg[0] = ceg[4] = ceg[7] = 1;
    EXPECT_EQ(chord_degree_from_chroma(ceg, true, 9), 2);
    EXPECT_EQ(chord_degree_from_chroma(ceg, false, 0), 0);
    EXPECT_EQ(degree_loop_text({0, 4, 5, 3, 0, 4, 5, 3}, false), "I V vi IV");
    EXPECT_EQ(degree_loop_text({0, 0, 4, 4, 5, 5, 3, 3}, false), "I V vi IV");
    EXPECT_EQ(degree_loop_text({0, 0, 0, 0, 0, 0, 0, 0}, false), "");
    EXPECT_EQ(degree_loop_text({0, 3, 5, 4}, true), "i iv VI v");
    EXPECT_EQ(reference_genre_guess(174, 0.9, 0.9, 9), "drum and bass");
    EXPECT_EQ(reference_genre_guess(134, 0.1, 0.1, 1), "trance");
    EXPECT_EQ(reference_genre_guess(128, 0.1, 0.1, 1), "techno");
    EXPECT_EQ(reference_genre_guess(124, 0.3, 0.1, 1), "pop");
    EXPECT_EQ(reference_genre_guess(124, 0.3, 0.3, 1), "rock");
    // Bars of notes: the guide's chord of each sounding bar.
    const std::vector<WeightedNote> notes = {{{0, 4, 1, 60}}, {{0, 4, 1, 64}}, {{0, 4, 1, 67}},
                                             {{8, 4, 1, 65}}, {{8, 4, 1, 69}}, {{8, 4, 1, 72}}};
    EXPECT_EQ(bar_chord_degrees(notes, 0, 3, false, 0), (std::vector<std::uint8_t>{0, 3}));
}

TEST(ReferenceAnalysis, Summary) {
    ReferenceProfile p;
    p.bpm = 120;
    p.minor = 1;
    p.tonic = 2;
    p.key_score = 0.826;
    p.progression = "i VI III VII";
    p.genre = "house";
    p.sections = {{"intro", 0.3, 8}, {"drop", 1, 16}};
    p.low_share = 0.6;
    p.high_share = 0.2;
    p.peak_count = 3.1;
    p.duration = 60;
    EXPECT_EQ(reference_summary(p),
              "120 bpm, D minor (83% sure), chords i VI III VII, sounds like house, 2 sections: "
              "intro 8, drop 16 - heavy low end, balanced top, chordal");
    p.low_share = 0.5;
    p.high_share = 0.25;
    p.peak_count = 2.5;
    EXPECT_TRUE(reference_summary(p).ends_with("solid low end, balanced top, sparse"));
    p.duration = 3.9;
    EXPECT_EQ(reference_summary(p), "the reference is too short to read");
}

// 48 bars at 128 bpm: a kick on every beat under the loop Dm Gm Bb A, one chord a bar, the first
// 16 bars 12 dB quieter.
std::vector<float> techno_loop(float rate) {
    const double beat = 60.0 / 128;
    const auto frames = static_cast<std::size_t>(48 * 4 * beat * rate);
    std::vector<float> out(2 * frames);
    const std::array<std::array<double, 3>, 4> chords = {
        {{62, 65, 69}, {67, 70, 74}, {70, 74, 77}, {69, 73, 76}}};
    for (std::size_t j = 0; j < frames; ++j) {
        const double t = static_cast<double>(j) / rate;
        const auto bar = static_cast<std::size_t>(t / (4 * beat));
        const double in_beat = std::fmod(t, beat);
        double x = 0.5 * std::exp(-in_beat * 30) * std::sin(2 * std::numbers::pi * 55 * in_beat);
        for (double key : chords[bar % 4])
            x += 0.08 * std::sin(2 * std::numbers::pi * 440 * std::pow(2.0, (key - 69) / 12) * t);
        if (bar < 16) x *= 0.25;
        out[2 * j] = out[2 * j + 1] = static_cast<float>(x);
    }
    return out;
}

TEST(ReferenceAnalysis, ARecordingMadeInTheTest) {
    const std::vector<float> audio = techno_loop(44100);
    const ReferenceProfile p = analyse_reference(audio, 44100);
    EXPECT_EQ(p.bpm, 128);
    EXPECT_EQ(p.minor, 1);
    EXPECT_EQ(p.tonic, 2);
    EXPECT_EQ(p.progression, "i iv VI v");
    EXPECT_EQ(section_names(p.sections),
              (std::vector<std::string>{"intro 16", "chorus 16", "drop 16"}));
    EXPECT_EQ(p.genre, "techno");
    // aubio hears the same tempo, within one beat a minute.
    if (have_program("aubio")) {
        const TempDir dir("zunt-reference");
        const std::filesystem::path wav = dir.path() / "loop.wav";
        std::vector<std::uint64_t> raw;
        for (float x : audio) raw.push_back(raw_f32(x));
        const auto bytes = wav_file(WavFormat::Float, 32, 2, 44100, raw);
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const auto [out, status] =
            run_command_output("aubio tempo '" + wav.string() + "' 2>/dev/null");
        ASSERT_EQ(status, 0);
        EXPECT_NEAR(std::stod(out), p.bpm, 1) << out;
    }
    // 3.9 seconds: only the duration.
    const ReferenceProfile short_one = analyse_reference(std::span(audio).first(2 * 171990), 44100);
    EXPECT_NEAR(short_one.duration, 3.9, 0.01);
    EXPECT_EQ(short_one.minor, 2);
    EXPECT_EQ(short_one.bpm, 0);
    EXPECT_EQ(short_one.genre, "");
}

// The loudness of a float WAV as ffmpeg's ebur128 filter reads it.
std::optional<double> ffmpeg_loudness(const std::filesystem::path& wav) {
    const auto [out, status] = run_command_output("ffmpeg -nostats -hide_banner -i '" +
                                                  wav.string() + "' -af ebur128 -f null - 2>&1");
    const std::size_t summary = out.rfind("Integrated loudness:");
    const std::size_t at = out.find("I:", summary);
    if (status != 0 || summary == std::string::npos || at == std::string::npos) return std::nullopt;
    return std::stod(out.substr(at + 2));
}

TEST(MixMeasures, LoudnessAsFfmpegReadsItAndTheCentroid) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const TempDir temp("zunt-mix-measure");
    const std::filesystem::path& dir = temp.path();
    const int rate = 48000;
    const std::size_t frames = 5 * rate;
    std::uint32_t noise = 1;
    double b0 = 0, b1 = 0, b2 = 0;
    struct Signal {
        std::string name;
        std::vector<float> samples;
    };
    std::vector<Signal> signals(3);
    signals[0].name = "both";
    signals[1].name = "left";
    signals[2].name = "pink";
    for (std::size_t j = 0; j < frames; ++j) {
        const auto s = static_cast<float>(
            std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(j) / rate));
        signals[0].samples.insert(signals[0].samples.end(), {s, s});
        signals[1].samples.insert(signals[1].samples.end(), {s, 0.0f});
        // Pink noise by Paul Kellet's economy filter over a linear congruential white noise.
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise) / 4294967296.0 * 2 - 1;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        const auto pink = static_cast<float>(0.1 * (b0 + b1 + b2 + white * 0.1848));
        signals[2].samples.insert(signals[2].samples.end(), {pink, -pink});
    }
    for (const Signal& signal : signals) {
        std::vector<std::uint64_t> raw;
        for (float x : signal.samples) raw.push_back(raw_f32(x));
        const auto bytes = wav_file(WavFormat::Float, 32, 2, rate, raw);
        const std::filesystem::path wav = dir / (signal.name + ".wav");
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const std::optional<double> peer = ffmpeg_loudness(wav);
        ASSERT_TRUE(peer) << signal.name;
        EXPECT_NEAR(mixai_analyse_tracks(signal.samples, rate).loudness, *peer, 0.2) << signal.name;
    }
    EXPECT_NEAR(mixai_analyse_tracks(signals[0].samples, rate).loudness, 0, 0.2);
    EXPECT_NEAR(mixai_analyse_tracks(signals[1].samples, rate).loudness, -3, 0.2);
    // Tones at 300 Hz and 3 kHz: the centroid between them.
    std::vector<float> two;
    for (std::size_t j = 0; j < frames; ++j) {
        const double t = static_cast<double>(j) / rate;
        const auto x = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 300 * t) +
                                          0.4 * std::sin(2 * std::numbers::pi * 3000 * t));
        two.insert(two.end(), {x, x});
    }
    EXPECT_NEAR(mixai_analyse_tracks(two, rate).centroid_hz, 1650, 30);
}

TEST(MixMeasures, Defaults) {
    const MixMeasure few = mixai_analyse_tracks(std::vector<float>(4095, 0.5f), 48000);
    EXPECT_EQ(few.loudness, -70);
    EXPECT_EQ(few.bands[0], -120);
    EXPECT_EQ(few.activity, 0);
    const MixMeasure silence = mixai_analyse_tracks(std::vector<float>(96000, 0.0f), 48000);
    EXPECT_FLOAT_EQ(silence.peak_db, -180);
    EXPECT_FLOAT_EQ(silence.rms_db, -120);
    EXPECT_FLOAT_EQ(silence.crest_db, -60);
    EXPECT_EQ(silence.loudness, -70);
    EXPECT_EQ(silence.centroid_hz, 0);
    EXPECT_EQ(silence.correlation, 0);
    // A pure 100 Hz tone: its band holds nearly everything.
    std::vector<float> tone;
    for (int j = 0; j < 96000; ++j) {
        const auto x = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 100 * j / 48000.0));
        tone.insert(tone.end(), {x, x});
    }
    const MixMeasure low = mixai_analyse_tracks(tone, 48000);
    EXPECT_GT(low.bands[1], -0.1);
    EXPECT_LT(low.bands[3], -40);
    EXPECT_NEAR(low.centroid_hz, 100, 10);
    EXPECT_GT(low.correlation, 0.99);
    EXPECT_NEAR(low.crest_db, 3.01, 0.05);
    // Not a number and infinities never crash the measures.
    std::vector<float> odd(8192, std::numeric_limits<float>::quiet_NaN());
    odd[5] = std::numeric_limits<float>::infinity();
    (void)mixai_analyse_tracks(odd, 48000);
    (void)mixai_analyse_tracks(tone, std::numeric_limits<float>::quiet_NaN());
}

}  // namespace
}  // namespace zunt::daw
