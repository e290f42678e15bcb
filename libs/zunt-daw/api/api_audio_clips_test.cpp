/*
 * Checks the waveform overview and its cache directly, then the audio clip builtins by name. The
 * fixture sets up an instrument track 0, whose clip has no audio, and an empty audio track 1.
 * Clips get there in two ways: `wav` writes a real file for the add builtin to decode, while `put`
 * places samples straight into the project, so the peak, window and tempo tests know the exact
 * audio without decoding.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <vector>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/peak_cache.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/signals.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

TEST(WavePeaks, BinsCoverTheFramesAndSkipNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> stereo;
        std::size_t bins;
        std::vector<float> want;
    };
    // A bin holds the largest absolute sample of either channel over its frames: the first row
    // pairs frames 0-1 and 2-3, giving 0.5 and 0.9. NaN is passed over and a bin with nothing else
    // is 0, so the results can be compared with ==.
    const std::vector<Case> cases = {
        {{0.1f, -0.5f, 0.2f, 0.3f, -0.9f, 0, 0.4f, 0.1f}, 2, {0.5f, 0.9f}},
        {{0.1f, -0.5f, 0.2f, 0.3f, -0.9f, 0, 0.4f, 0.1f}, 0, {}},
        {{}, 3, {0, 0, 0}},
        {{0.5f}, 2, {0, 0}},  // half a frame is no frame
        // more bins than frames: each bin still reads a frame
        {{0.1f, 0, 0.7f, 0}, 5, {0.1f, 0.1f, 0.1f, 0.7f, 0.7f}},
        {{nan, 0.25f, nan, nan}, 2, {0.25f, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(wave_peaks(c.stereo, c.bins), c.want) << c.bins;
}

TEST(WavePeaks, TheCacheComputesOnceAndLetsGoneAudioGo) {
    PeakCache cache;
    auto audio = audio_of({0.5f, 0.25f, 1, 0}, 48000);
    // The address tells a stored overview from one computed again with equal values.
    const std::vector<float>* first = &cache.peaks(audio, 2);
    EXPECT_EQ(*first, (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(&cache.peaks(audio, 2), first);
    cache.peaks(audio, 1);
    EXPECT_EQ(cache.size(), 2u);
    // Drops the test's share of the audio. Its two overviews go at the miss below, which leaves
    // only the new one.
    audio.reset();
    auto other = audio_of({0.125f, 0}, 48000);
    EXPECT_EQ(cache.peaks(other, 1), std::vector<float>{0.125f});
    EXPECT_EQ(cache.size(), 1u) << "overviews of released audio go at the next miss";
}

class AudioClipBuiltins : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        // Arguments (0, 0) thus name a clip that exists but has no audio, which the builtins must
        // treat like a missing one.
        Track notes = track_new("I", TrackKind::Instrument, 0, nullptr);
        notes.clips.push_back(clip_new("n", 0, 4));
        project().tracks.push_back(std::move(notes));
        project().tracks.push_back(track_new("A", TrackKind::Audio, 0, nullptr));
    }
    Project& project() { return engine_of(*state).project; }
    std::string wav(const std::string& name, std::size_t frames, int rate) {
        const auto bytes = music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 2, rate,
                                                    std::vector<std::uint64_t>(frames * 2, 0));
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before its path is handed on.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    // An audio clip on track 1 over `stereo` at 48 kHz; its index.
    double put(std::vector<float> stereo) {
        Clip c = clip_new("m", 0, 4);
        c.content = AudioContent{.audio = audio_of(std::move(stereo), 48000)};
        project().tracks[1].clips.push_back(std::move(c));
        return static_cast<double>(project().tracks[1].clips.size() - 1);
    }
    std::unique_ptr<DawState> state;
};

// A clip's length in beats covers its file through the tempo map where it is placed.
TEST_F(AudioClipBuiltins, AFilesLengthInBeatsThroughTheTempoMap) {
    struct Case {
        std::size_t frames;
        double start, beats;
        std::vector<TempoPoint> tempo_map;
    };
    const std::vector<TempoPoint> to_sixty = {{8, 60}};
    // The tempo before the first change is 120, two beats a second. From beat 2, four seconds
    // spend 3 on the 6 beats up to beat 8 and the last one on a single beat at 60, so 7. From beat
    // 7 it is 0.5 s for one beat and 1.5 s for 1.5 more, so 2.5. The 2400 frames last 0.1 beat,
    // but a clip gets at least 0.25.
    for (const Case& c : {Case{4 * 48000, 2, 8, {}}, Case{2400, -3, 0.25, {}},
                          Case{4 * 48000, 2, 7, to_sixty}, Case{2 * 48000, 10, 2, to_sixty},
                          Case{2 * 48000, 7, 2.5, to_sixty}, Case{3 * 48000, 0, 10, {{2, 240}}}}) {
        project().tempo_map = c.tempo_map;
        // The same path is rewritten with other lengths, so an audio map that went by the path
        // alone would give stale lengths.
        const std::string file = wav("take.01.wav", c.frames, 48000);
        const double index = num_of(call(*state, "daw_clip_add_audio", {N(1), S(file), N(c.start)}));
        ASSERT_GE(index, 0) << state->status;
        const Clip& clip = project().tracks[1].clips[static_cast<std::size_t>(index)];
        EXPECT_EQ(clip.length, c.beats);
        EXPECT_EQ(clip.start, std::max(c.start, 0.0));
        EXPECT_EQ(clip.name, "take.01");
        EXPECT_EQ(str_of(call(*state, "daw_clip_file", {N(1), N(index)})), file);
    }
    // The same file twice is decoded once; an audio clip may go on any track.
    const std::string file = wav("once.wav", 480, 48000);
    const std::size_t decodes = state->audio_map.decodes;
    EXPECT_EQ(num_of(call(*state, "daw_clip_add_audio", {N(0), S(file)})), 1);
    const auto next = static_cast<double>(project().tracks[1].clips.size());
    EXPECT_EQ(num_of(call(*state, "daw_clip_add_audio", {N(1), S(file)})), next);
    EXPECT_EQ(state->audio_map.decodes, decodes + 1);
    EXPECT_EQ(str_of(call(*state, "daw_clip_file", {N(0), N(0)})), "");
}

TEST_F(AudioClipBuiltins, UndecodableFilesAnswerMinusOneAndSaySo) {
    std::ofstream(path("notes.wav")) << "not a sound";
    // Bad contents, a missing file, a directory, and a device that never ends, which must be
    // refused rather than read to its end.
    for (const std::string& bad : {path("notes.wav"), path("gone.wav"), dir_.string(), std::string("/dev/zero")}) {
        state->status.clear();
        EXPECT_EQ(num_of(call(*state, "daw_clip_add_audio", {N(1), S(bad)})), -1) << bad;
        EXPECT_TRUE(state->status.starts_with("Import failed: ")) << state->status;
    }
    // This file decodes, but there is no track 7. As with the bad files, no clip is added and no
    // edit is marked.
    EXPECT_EQ(num_of(call(*state, "daw_clip_add_audio", {N(7), S(wav("ok.wav", 10, 8000))})), -1);
    EXPECT_TRUE(project().tracks[1].clips.empty());
    EXPECT_EQ(state->revision, 0u);
}

TEST_F(AudioClipBuiltins, PeaksAndTheZoomableWindow) {
    std::vector<float> stereo(4096 * 2);
    // A rising ramp on the left with silence on the right: the largest bin of a stretch is then
    // its last, which tells the bins apart.
    for (std::size_t f = 0; f < 4096; ++f) stereo[2 * f] = static_cast<float>(f) / 4096.0f;
    const double a = put(stereo);
    EXPECT_EQ(list_of(call(*state, "daw_clip_peaks", {N(1), N(a), N(0)})).size(), 1u);
    EXPECT_EQ(list_of(call(*state, "daw_clip_peaks", {N(1), N(a), N(10000)})).size(), 4096u);
    EXPECT_EQ(list_of(call(*state, "daw_clip_peaks", {N(1), N(a), N(-5)})).size(), 1u);
    const auto overview = list_of(call(*state, "daw_clip_peaks", {N(1), N(a), N(2048)}));
    // The window reads an overview of 2048 bins, so 2048 points over the whole file map one to
    // one: point 5 covers just bin 5.
    EXPECT_EQ(list_of(call(*state, "daw_clip_wave", {N(1), N(a), N(0), N(1), N(2048)})), overview);
    EXPECT_EQ(list_of(call(*state, "daw_clip_wave", {N(1), N(a), N(1), N(2), N(16)})), std::vector<double>(16, 0));
    // A window of no width starts and ends at 0.5 * 2048 = 1024; the end is pushed to 1025, so
    // each point reads bin 1024 instead of nothing.
    EXPECT_EQ(list_of(call(*state, "daw_clip_wave", {N(1), N(a), N(0.5), N(0.5), N(3)})),
              std::vector<double>(3, overview[1024]));
    // Two points over the whole file: the largest bin of each half.
    EXPECT_EQ(list_of(call(*state, "daw_clip_wave", {N(1), N(a), N(0), N(1), N(2)})),
              (std::vector<double>{overview[1023], overview[2047]}));
    EXPECT_EQ(list_of(call(*state, "daw_clip_wave", {N(1), N(a), N(0), N(1), N(1e12)})).size(), 4096u);
    for (const char* name : {"daw_clip_peaks", "daw_clip_wave"}) {
        EXPECT_EQ(list_of(call(*state, name, {N(0), N(0), N(0), N(1), N(4)})), std::vector<double>{}) << name;
        EXPECT_EQ(list_of(call(*state, name, {N(1), N(9), N(0), N(1), N(4)})), std::vector<double>{}) << name;
    }
}

TEST_F(AudioClipBuiltins, TheTempoOfAClipsFile) {
    const std::vector<float> mono = music::testing::click_track(120, 48000, 10);
    std::vector<float> stereo(mono.size() * 2);
    // With both channels equal, the builtin's average of the two gives back the mono track
    // exactly.
    for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    const double a = put(stereo);
    EXPECT_NEAR(num_of(call(*state, "daw_clip_detect_bpm", {N(1), N(a)})), 120, 1.5);
    EXPECT_EQ(num_of(call(*state, "daw_clip_detect_bpm", {N(0), N(0)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_clip_detect_bpm", {N(1), N(99)})), 0);
}

}  // namespace
}  // namespace zunt::daw
