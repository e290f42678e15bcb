/*
 * Checks microphone takes at two levels. The first tests call the helpers directly with small
 * hand-made inputs: clean-up, overview buckets, start beat and file reservation. The TakeBuiltins
 * tests then drive whole recordings through daw_call, feeding a fake capture device between start
 * and stop and reading results from return values, the status text, the written file and the
 * project. Each of them relies on SetUp having attached the fake device and a project path inside
 * the test folder.
 */
#include "zunt/daw/take_recording.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "platform/audio/fake_capture.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {
namespace {

using namespace zunt::daw::testing;

// Frames whose left samples run 1, 0.25, -0.5, 0.25, ... times `left` (and so for the right): the
// peak is exactly the amplitude.
std::vector<float> stereo(std::size_t frames, float left, float right) {
    // The factors are powers of two, so scaling by them is exact and the tests can compare floats
    // for equality. The largest negative swing is half the peak.
    constexpr float kShape[] = {1.0f, 0.25f, -0.5f, 0.25f};
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(left * kShape[i % 4]);
        out.push_back(right * kShape[i % 4]);
    }
    return out;
}

TEST(TakeFixUp, CentresOneSidedTakesAndLiftsQuietOnes) {
    struct Case {
        const char* what;
        float left, right;
        bool normalise;
        float first_left, first_right;  // the first frame afterwards
    };
    // The rows sit on both sides of each limit: the channel energy ratio of 0.01, and the peaks of
    // 0.00001 and 0.5 between which a take is lifted.
    const Case cases[] = {
        {"silent right", 0.9f, 0.0f, true, 0.9f, 0.9f},
        {"quiet left", 0.009f, 0.9f, false, 0.9f, 0.9f},
        {"close channels", 0.9f, 0.8f, true, 0.9f, 0.8f},
        {"peak 0.25", 0.25f, 0.25f, true, 0.25f * (0.7f / 0.25f), 0.25f * (0.7f / 0.25f)},
        {"peak 0.1", 0.1f, 0.1f, true, 0.1f * (0.7f / 0.1f), 0.1f * (0.7f / 0.1f)},
        {"peak 0.6", 0.6f, 0.6f, true, 0.6f, 0.6f},
        {"peak 0.1, off", 0.1f, 0.1f, false, 0.1f, 0.1f},
        {"silence", 0.0f, 0.0f, true, 0.0f, 0.0f},
        {"nearly silent", 0.000005f, 0.000005f, true, 0.000005f, 0.000005f},
    };
    for (const Case& c : cases) {
        std::vector<float> take = stereo(1000, c.left, c.right);
        take_fix_up(take, c.normalise);
        EXPECT_EQ(take[0], c.first_left) << c.what;
        EXPECT_EQ(take[1], c.first_right) << c.what;
        // Sample 4 is the left of the third frame, where the shape is -0.5; it shows that the gain
        // or the copy reached past the first frame.
        EXPECT_EQ(take[4], c.first_left * -0.5f) << c.what;
    }
    EXPECT_NEAR(0.25f * (0.7f / 0.25f) / 0.25f, 2.8f, 1e-6f);
    std::vector<float> nan_take = stereo(100, 0.1f, 0.1f);
    // The NaN sits in the second frame, so the peak of 0.1 from the first must still set the gain.
    nan_take[2] = std::nanf("");
    take_fix_up(nan_take, true);
    EXPECT_EQ(nan_take[0], 0.1f * (0.7f / 0.1f));
}

TEST(TakeOverview, BucketsOfWholeBlocks) {
    const std::vector<std::pair<float, float>> blocks = {
        {-0.5f, 0.25f}, {-0.1f, 0.75f}, {-0.2f, -0.1f}, {0.3f, 0.4f}};
    using Pairs = std::vector<std::pair<float, float>>;
    // Ten points from four blocks give four buckets. The last two show the zero start: a block
    // wholly below zero gets a top of 0, and one wholly above gets a bottom of 0.
    EXPECT_EQ(recording_overview(blocks, 10),
              (Pairs{{-0.5f, 0.25f}, {-0.1f, 0.75f}, {-0.2f, 0.0f}, {0.0f, 0.4f}}));
    // Zero points still give one bucket over all the blocks.
    EXPECT_EQ(recording_overview(blocks, 0), (Pairs{{-0.5f, 0.75f}}));
    // The remainder goes to the last bucket, which merges blocks 2 and 3.
    EXPECT_EQ(recording_overview(blocks, 3),
              (Pairs{{-0.5f, 0.25f}, {-0.1f, 0.75f}, {-0.2f, 0.4f}}));
    EXPECT_TRUE(recording_overview({}, 10).empty());
    // 10,000 does not divide evenly by 4,096, yet the count must come out exact.
    const std::vector<std::pair<float, float>> many(10000, {-0.5f, 0.5f});
    EXPECT_EQ(recording_overview(many, 4096).size(), 4096u);
}

TEST(TakeStartBeat, MovesBackByTheInputLatencyAndStopsAtZero) {
    DawEngine engine(48000, 1);
    engine.project.bpm = 120;
    engine.input_latency = 0.1;
    // A latency of 0.1 s at 120 bpm is 0.2 beats, so position 0.1 would fall below zero and is
    // held at 0.
    const std::pair<double, double> cases[] = {{0.1, 0.0}, {4.0, 3.8}, {0.0, 0.0}};
    for (auto [position, start] : cases) {
        engine.song_position = position;
        EXPECT_NEAR(take_start_beat(engine), start, 1e-12) << position;
    }
    // From beat 2 the tempo is 60, where 0.1 s is 0.1 beats: 4 becomes 3.9, not the 3.8 that the
    // project's bpm would give.
    engine.project.tempo_map = {{2.0, 60.0}};
    engine.song_position = 4;
    EXPECT_NEAR(take_start_beat(engine), 3.9, 1e-12);
}

class TakeFiles : public TempDirTest {};

TEST_F(TakeFiles, NamesAreReservedOnceAndLinksAreNotFollowed) {
    EXPECT_EQ(*take_file_reserve(dir_.string(), 1234), path("take_1234.wav"));
    EXPECT_EQ(*take_file_reserve(dir_.string(), 1234), path("take_1234_1.wav"));
    // The link points at a file that does not exist. Opening it without O_EXCL and O_NOFOLLOW
    // could create that target, which the check below rules out.
    std::filesystem::create_symlink(path("elsewhere.wav"), path("take_99.wav"));
    EXPECT_EQ(*take_file_reserve(dir_.string(), 99), path("take_99_1.wav"));
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere.wav")));
    struct stat st {};
    ASSERT_EQ(::stat(path("take_1234.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing folder is an error, not a taken name.
    EXPECT_FALSE(take_file_reserve(path("missing"), 1));

    auto folder = take_private_folder();
    ASSERT_TRUE(folder);
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // This folder is made outside dir_, so the fixture would not remove it.
    std::filesystem::remove_all(*folder);
}

// The take builtins on a fake capture system whose default device gives stereo floats.
class TakeBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state_ = quiet_state();
        state_->capture_system = &capture_;
        // With a project path set, takes land in the audio folder beside it.
        state_->project_path = path("song.kwp");
    }
    void TearDown() override {
        // The private take folder lies outside the test folder and needs its own removal, while
        // state_ still knows its name.
        if (!state_->take_folder.empty()) std::filesystem::remove_all(state_->take_folder);
        TempDirTest::TearDown();
    }
    DawResult call(std::string_view name, std::vector<DawValue> args = {}) {
        return daw_call(*state_, name, args);
    }
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        return num_of(call(name, std::move(args)));
    }
    // Feeds `frames` frames of a 440 Hz tone at 0.1 on the left, the right silent.
    void feed(std::size_t frames) {
        std::vector<float> block;
        // The tone follows the rate the device was really opened at, so a recording must have been
        // started before feeding.
        const float rate = static_cast<float>(capture_.started()->rate);
        for (std::size_t i = 0; i < frames; ++i) {
            block.push_back(0.1f * std::sin(2 * std::numbers::pi_v<float> * 440.0f *
                                            static_cast<float>(fed_ + i) / rate));
            block.push_back(0.0f);
        }
        // Counting frames across calls keeps the tone's phase continuous from one block to the
        // next.
        fed_ += frames;
        ASSERT_TRUE(capture_.feed(block));
    }

    // state_ holds a pointer to this, so it is declared first and thus destroyed last.
    platform::FakeCapture capture_;
    std::unique_ptr<DawState> state_;
    std::size_t fed_ = 0;
};

TEST_F(TakeBuiltins, ATakeBecomesAFloatWavAndAClip) {
    ASSERT_EQ(num("daw_track_add", {S("audio")}), 0);
    // Before any recording the overview is empty rather than an error.
    EXPECT_EQ(list_of(call("daw_audio_rec_wave", {N(10)})), std::vector<double>{});
    EXPECT_EQ(num("daw_audio_rec_start", {N(0)}), 1);
    EXPECT_EQ(state_->status, "Recording audio from default");
    EXPECT_EQ(num("daw_audio_rec_start", {N(3)}), 1);  // already running: nothing changes
    EXPECT_EQ(num("daw_audio_rec_active"), 1);
    feed(4 * 512);
    EXPECT_GT(num("daw_audio_rec_level"), 0.09);
    // 2,048 frames make four blocks, each returned as a low and a high value, hence 8 numbers
    // however many more points are asked for.
    EXPECT_EQ(list_of(call("daw_audio_rec_wave", {N(10)})).size(), 8u);
    // Zero and negative counts both fall back to one bucket, that is two numbers.
    EXPECT_EQ(list_of(call("daw_audio_rec_wave", {N(0)})).size(), 2u);
    EXPECT_EQ(list_of(call("daw_audio_rec_wave", {N(10000)})).size(), 8u);
    EXPECT_EQ(list_of(call("daw_audio_rec_wave", {N(-3)})).size(), 2u);
    const auto info = list_of(call("daw_audio_rec_info"));
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], 0);
    // The second value is the length in beats: seconds times 2 at this tempo.
    EXPECT_NEAR(info[1], 2048.0 / capture_.started()->rate * 2.0, 1e-9);  // at 120 bpm
    EXPECT_EQ(info[2], 0);

    EXPECT_EQ(num("daw_audio_rec_stop"), 0);
    EXPECT_EQ(num("daw_audio_rec_active"), 0);
    ASSERT_TRUE(state_->status.starts_with("Recorded " + path("audio/take_"))) << state_->status;
    // Skips the nine characters of "Recorded " to get the path.
    const std::string file = state_->status.substr(9);
    auto audio = audio_decode_file(file);
    ASSERT_TRUE(audio) << audio.error();
    ASSERT_EQ((*audio)->frames(), 2048u);
    // The silent right channel now carries the left, lifted to a peak of 0.7.
    float peak = 0;
    for (std::size_t i = 0; i < (*audio)->samples.size(); i += 2) {
        ASSERT_EQ((*audio)->samples[i], (*audio)->samples[i + 1]);
        peak = std::max(peak, std::fabs((*audio)->samples[i]));
    }
    // The tone peaked at 0.1 and was lifted; the tolerance allows for no sample landing exactly on
    // the crest.
    EXPECT_NEAR(peak, 0.7f, 1e-4f);
    const DawEngine& engine = engine_of(*state_);
    ASSERT_EQ(engine.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(engine.project.tracks[0].clips[0].name, "Recording");
    EXPECT_TRUE(state_->dirty);

    // Stopping when nothing records returns -1 and must leave the status untouched.
    state_->status = "kept";
    EXPECT_EQ(num("daw_audio_rec_stop"), -1);
    EXPECT_EQ(state_->status, "kept");
}

TEST_F(TakeBuiltins, FailuresAtStartAndAtStop) {
    capture_.default_device.reset();
    EXPECT_EQ(num("daw_audio_rec_start", {N(0)}), 0);
    EXPECT_EQ(state_->status, "Audio input failed: no microphone device found");
    // Every candidate fails: the named device first, then the others; the last one's error.
    platform::FakeCaptureDevice usb;
    usb.name = "usb";
    usb.ranges = {{2, platform::SampleFormat::F32, 8000, 96000}};
    usb.build_error = "busy";
    // Copied from usb, so only the name and the error differ.
    platform::FakeCaptureDevice hdmi = usb;
    hdmi.name = "hdmi";
    hdmi.build_error = "gone";
    // hdmi is listed first, but usb is asked for by name and so tried first; the error reported is
    // then hdmi's "gone".
    capture_.devices = {hdmi, usb};
    EXPECT_EQ(num("daw_audio_rec_start", {N(0), S("usb")}), 0);
    EXPECT_EQ(state_->status, "Audio input failed: mic stream error: gone");
    EXPECT_EQ(num("daw_audio_rec_active"), 0);

    // Assigned in place, so the pointer held by state_ stays valid.
    capture_ = platform::FakeCapture();
    ASSERT_EQ(num("daw_audio_rec_start", {N(0)}), 1);
    // A take this short is reported as empty, while the 600 frames used below are enough.
    feed(255);
    EXPECT_EQ(num("daw_audio_rec_stop"), -1);
    EXPECT_EQ(state_->status, "Recording was empty");
    EXPECT_EQ(num("daw_audio_rec_active"), 0);

    // No such track: the file stays, no clip is added.
    ASSERT_EQ(num("daw_audio_rec_start", {N(4)}), 1);
    feed(600);
    EXPECT_EQ(num("daw_audio_rec_stop"), -1);
    ASSERT_TRUE(state_->status.ends_with(" (clip not added: no such track)")) << state_->status;
    // Cuts the path out between "Recorded " and the bracketed note.
    const std::string kept = state_->status.substr(9, state_->status.find(" (") - 9);
    EXPECT_TRUE(std::filesystem::exists(kept));

    // A take that outlives its project never lands in the next one.
    ASSERT_EQ(num("daw_track_add", {S("audio")}), 0);
    ASSERT_EQ(num("daw_audio_rec_start", {N(0)}), 1);
    feed(600);
    call("daw_new");
    // The new project has a track 0 as well, so the index alone could not tell that the take
    // belongs to the old one.
    ASSERT_EQ(num("daw_track_add", {S("audio")}), 0);
    EXPECT_EQ(num("daw_audio_rec_stop"), -1);
    EXPECT_TRUE(state_->status.ends_with(" (clip not added: project changed)")) << state_->status;
    EXPECT_TRUE(engine_of(*state_).project.tracks[0].clips.empty());
}

TEST_F(TakeBuiltins, WithoutAProjectFolderTakesGoToAPrivateFolder) {
    state_->project_path.clear();
    ASSERT_EQ(num("daw_track_add", {S("audio")}), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(num("daw_audio_rec_start", {N(0)}), 1);
        feed(600);
        // The result counts up with the clips on the track: 0, then 1.
        EXPECT_EQ(num("daw_audio_rec_stop"), i);
    }
    ASSERT_FALSE(state_->take_folder.empty());
    EXPECT_TRUE(
        std::filesystem::path(state_->take_folder).filename().string().starts_with("kwb_takes"));
    EXPECT_TRUE(state_->status.starts_with("Recorded " + state_->take_folder + "/take_"));

    // A project whose audio folder cannot be made falls back on the private folder.
    std::filesystem::create_directories(path("ro"));
    { std::ofstream(path("ro/audio")) << "a file in the way"; }
    // A plain file already has the name audio, so that folder cannot be created.
    state_->project_path = path("ro/song.kwp");
    ASSERT_EQ(num("daw_audio_rec_start", {N(0)}), 1);
    feed(600);
    // The track still holds the two earlier clips, so this one is number 2.
    EXPECT_EQ(num("daw_audio_rec_stop"), 2);
    EXPECT_TRUE(state_->status.starts_with("Recorded " + state_->take_folder + "/take_"));
}

}  // namespace
}  // namespace zunt::daw
