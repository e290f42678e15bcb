/*
 * Checks the live output from the inside out. The callbacks are fed from a hand-filled ring,
 * RenderLoop is stepped pass by pass and compared with a second engine rendered directly, and
 * whole outputs are opened on a FakeAudio that plays the part of the sound system. In that last
 * group a real render thread runs, so those tests wait with a deadline or take the engine lock
 * where they touch shared state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "platform/audio/fake_audio.hpp"
#include "zunt/daw/audio_output.hpp"

#include "zunt/daw/testing/alloc_count_for_tests.hpp"

namespace zunt::daw {
namespace {

using platform::ConfigRange;
using platform::FakeAudio;
using platform::SampleFormat;

// Stands in for the render side: both samples are stored before the counter moves, so a reader
// never sees a frame without its data. It does not check for a full ring.
void push(AudioRing& ring, float left, float right) {
    std::uint64_t w = ring.write.load();
    ring.samples[w & AudioRing::kMask] = left;
    ring.samples[(w + 1) & AudioRing::kMask] = right;
    ring.write.store(w + 2);
}

// The buffer starts at -9, a value no test pushes, so a slot that the callback failed to write
// stands out.
std::vector<float> drain(AudioRing& ring, RenderStats& stats, std::size_t frames,
                         std::uint16_t channels = 2) {
    std::vector<float> out(frames * channels, -9.0f);
    audio_out_callback_f32(out, ring, stats, channels);
    return out;
}

// Plays a test tone on a fresh engine (or the engine the test gives).
std::shared_ptr<DawEngine> toned_engine(float rate) {
    // Engines made by this call with the same rate must render the same sound, since the tests
    // compare one with its twin.
    auto engine = std::make_shared<DawEngine>(rate, 1);
    engine->test_tone_left = 96000;
    return engine;
}

// Renders in blocks of 512 samples, or 256 stereo frames. `frames` must be a multiple of 256, or
// the last subspan would reach past the end.
std::vector<float> render_direct(DawEngine& engine, std::size_t frames) {
    std::vector<float> out(frames * 2);
    for (std::size_t at = 0; at < out.size(); at += 512)
        engine_render_block(engine, std::span<float>(out).subspan(at, 512));
    return out;
}

TEST(AudioOutput, EngineRateFollowsTheAskedRateAndTheDevice) {
    struct Case {
        std::uint32_t asked;
        float device;
        float engine;
    };
    // The rows cover the automatic choice, the floor (5000 gives 8000), the device as ceiling
    // (96000 on 48000 gives 48000) and the device's own rate. In the last row floor and ceiling
    // meet: a 4000 Hz device still gets 8000.
    for (const Case& c : {Case{0, 96000, 48000}, Case{0, 88200, 44100}, Case{0, 44100, 44100},
                          Case{0, 192000, 48000}, Case{0, 176400, 44100}, Case{0, 22050, 22050},
                          Case{5000, 48000, 8000}, Case{96000, 48000, 48000},
                          Case{1, 44100, 44100}, Case{1, 192000, 192000},
                          Case{32000, 48000, 32000}, Case{9000, 4000, 8000}})
        EXPECT_EQ(engine_rate_for(c.asked, c.device), c.engine) << c.asked << " " << c.device;
}

TEST(AudioOutput, LatencyTargetIsClampedTo512Through32768) {
    // One millisecond is only 48 frames and is raised to 512; ten seconds would be 480000 and stop
    // at 32768.
    EXPECT_EQ(latency_target_frames(48000, 1), 512u);
    EXPECT_EQ(latency_target_frames(48000, 10000), 32768u);
    EXPECT_EQ(latency_target_frames(48000, 60), 2880u);
    EXPECT_EQ(latency_target_frames(44100, 100), 4410u);
}

TEST(AudioOutput, RingStaysWithinOnePassOfItsTarget) {
    auto ring = std::make_shared<AudioRing>();
    auto stats = std::make_shared<RenderStats>();
    // The target is 2880 frames and a pass adds 256, so a full ring holds between 2624 and 2880.
    // The first round stops at 11 * 256 = 2816; draining 700 leaves 2116, and two more passes make
    // 2628, as a third would go over.
    RenderLoop loop(toned_engine(48000), ring, stats, latency_target_frames(48000, 60), 48000,
                    48000);
    for (int round = 0; round < 3; ++round) {
        int passes = 0;
        while (loop.pass()) ++passes;
        // The counters count samples, so half their difference is the number of frames.
        const std::uint64_t frames = (ring->write - ring->read) / 2;
        EXPECT_GE(frames, 2624u);
        EXPECT_LE(frames, 2880u);
        EXPECT_GT(passes, 0);
        drain(*ring, *stats, 700);
    }
}

TEST(AudioOutput, EqualRatesPassFramesThroughAfterOneSilentFrame) {
    auto ring = std::make_shared<AudioRing>();
    auto stats = std::make_shared<RenderStats>();
    auto twin = toned_engine(48000);
    // The target of 32768 frames is far more than the four passes add, so no pass is refused.
    RenderLoop loop(toned_engine(48000), ring, stats, 32768, 48000, 48000);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(loop.pass());
    const auto played = drain(*ring, *stats, 1024);
    const auto direct = render_direct(*twin, 1024);
    EXPECT_EQ(played[0], 0.0f);
    EXPECT_EQ(played[1], 0.0f);
    // The shift by two samples is the one silent frame that comes before the engine's first.
    for (std::size_t i = 2; i < played.size(); ++i) ASSERT_EQ(played[i], direct[i - 2]) << i;
    // Two silent engines would also agree, so this makes sure that there was a sound to compare.
    EXPECT_NE(direct[20], 0.0f);
}

TEST(AudioOutput, OtherRatesInterpolateNeighbouringEngineFrames) {
    auto ring = std::make_shared<AudioRing>();
    auto stats = std::make_shared<RenderStats>();
    auto twin = toned_engine(44100);
    RenderLoop loop(toned_engine(44100), ring, stats, 32768, 44100, 48000);
    constexpr std::size_t kFrames = 256 * 12;  // reads well past the first compaction
    for (std::size_t k = 0; k < kFrames / 256; ++k) ASSERT_TRUE(loop.pass());
    const auto played = drain(*ring, *stats, kFrames);
    // Rebuilds by hand what the loop reads from: one silent frame, then the engine's output.
    std::vector<float> queue{0, 0};
    // 3072 device frames at a step of 0.91875 use up about 2822 engine frames, so 4096 are enough,
    // with the right-hand neighbour included.
    const auto direct = render_direct(*twin, 4096);
    queue.insert(queue.end(), direct.begin(), direct.end());
    // The division is done in float and widened afterwards; dividing in double would give a
    // slightly different step, and the error would add up over the run.
    const double step = static_cast<double>(44100.0f / 48000.0f);
    double position = 0;
    for (std::size_t k = 0; k < kFrames; ++k) {
        const auto i = static_cast<std::size_t>(position);
        // The whole part of the position picks the frame and the rest weighs it against the next:
        // for k = 2 the position is 1.8375, so frame 1 and 0.8375 of the way to frame 2.
        const auto f = static_cast<float>(position - static_cast<double>(i));
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float a = queue[2 * i + ch], b = queue[2 * i + 2 + ch];
            ASSERT_NEAR(played[2 * k + ch], a + (b - a) * f, 1e-6f) << k;
        }
        position += step;
    }
    // The run uses up about 2822 engine frames, so a queue of at most 770 shows that played frames
    // are dropped along the way.
    EXPECT_LE(loop.queued_frames(), 512u + 256u + 2u);
}

TEST(AudioOutput, ChannelsBeyondStereoGetZerosAndMonoGetsTheMean) {
    AudioRing ring;
    RenderStats stats;
    push(ring, 0.5f, -0.25f);
    push(ring, 0.1f, 0.3f);
    EXPECT_EQ(drain(ring, stats, 1, 4), (std::vector<float>{0.5f, -0.25f, 0, 0}));
    // The mean of 0.1 and 0.3. Both calls take exactly the frames that were pushed, so no underrun
    // may be counted.
    EXPECT_EQ(drain(ring, stats, 1, 1), (std::vector<float>{0.2f}));
    EXPECT_EQ(stats.underruns, 0u);
}

TEST(AudioOutput, SixteenBitSamplesClampAndSilenceNaN) {
    AudioRing ring;
    RenderStats stats;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    push(ring, 1.0f, -1.0f);
    push(ring, 3.0f, -2.0f);
    push(ring, nan, 0.5f);
    std::vector<std::int16_t> out(6);
    audio_out_callback_i16(out, ring, stats, 2);
    // Full scale is 32767 on both sides, so -32768 does not appear. 0.5 * 32767 = 16383.5 is cut
    // to 16383, and NaN becomes silence.
    EXPECT_EQ(out, (std::vector<std::int16_t>{32767, -32767, 32767, -32767, 0, 16383}));
}

TEST(AudioOutput, ADryCallCountsOneUnderrunAndResumesWhenSamplesCome) {
    AudioRing ring;
    RenderStats stats;
    // All 64 frames are missing, yet the count goes up by one only.
    EXPECT_EQ(drain(ring, stats, 64), std::vector<float>(128, 0.0f));
    EXPECT_EQ(stats.underruns, 1u);
    push(ring, 0.5f, 0.5f);
    // One frame is there and two are missing: what is there gets played first, and the call still
    // counts as dry.
    const auto part = drain(ring, stats, 3);
    EXPECT_EQ(part, (std::vector<float>{0.5f, 0.5f, 0, 0, 0, 0}));
    EXPECT_EQ(stats.underruns, 2u);
}

TEST(AudioOutput, UnderrunsBeforeTheRingFirstFillsAreDroppedOnce) {
    auto ring = std::make_shared<AudioRing>();
    auto stats = std::make_shared<RenderStats>();
    RenderLoop loop(toned_engine(48000), ring, stats, 512, 48000, 48000);
    // Stands for the dry callbacks that come before the first samples are rendered. Filling the
    // ring to its target for the first time clears them; the 3 set afterwards must survive the
    // next pass, or real gaps would be lost.
    stats->underruns = 5;
    while (loop.pass()) {}
    EXPECT_EQ(stats->underruns, 0u);
    stats->underruns = 3;
    EXPECT_FALSE(loop.pass());
    EXPECT_EQ(stats->underruns, 3u);
}

TEST(AudioOutput, CallbacksAllocateAndLockNothing) {
    AudioRing ring;
    RenderStats stats;
    // Fewer frames than the first call asks for, so that call runs through both the playing and
    // the dry branch, and the later ones find the ring empty.
    for (int i = 0; i < 100; ++i) push(ring, 0.1f, 0.2f);
    // The buffers are made before counting starts, so their own allocations are not held against
    // the callbacks.
    std::vector<float> f(256 * 4);
    std::vector<std::int16_t> s(256 * 2);
    std::mutex probe;
    testing_alloc::count() = 0;
    testing_alloc::locks() = 0;
    testing_alloc::counting() = true;
    probe.lock();  // the counting itself works
    probe.unlock();
    const int probe_locks = testing_alloc::locks();
    // The probe's lock is taken out again so that only the callbacks are measured.
    testing_alloc::locks() = 0;
    audio_out_callback_f32(f, ring, stats, 4);
    audio_out_callback_i16(s, ring, stats, 2);
    audio_out_callback_f32(std::span<float>(f).first(256), ring, stats, 1);
    // Counting ends before the expectations, which may allocate themselves.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
    if (testing_alloc::kCounts) {
        EXPECT_EQ(probe_locks, 1);
        EXPECT_EQ(testing_alloc::locks(), 0);
    }
}

// Pulls from the fake device until a sample is non-zero (the render thread is running).
bool hears_sound(FakeAudio& fake) {
    // The deadline turns a render thread that makes no sound into a failed test instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        for (float v : fake.pull(256))
            if (v != 0.0f) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(AudioOutput, OpensTheFirstStereoRangeAt48kHzAndPlaysTheEngine) {
    FakeAudio fake;
    // The first three ranges each miss one condition: one is mono, one has a format that the
    // callbacks cannot write, and one does not reach 48 kHz. The fourth is taken with all its four
    // channels.
    fake.ranges = {ConfigRange{1, SampleFormat::F32, 8000, 96000},
                   ConfigRange{2, SampleFormat::I8, 8000, 96000},
                   ConfigRange{2, SampleFormat::I16, 44100, 44100},
                   ConfigRange{4, SampleFormat::F32, 8000, 192000}};
    auto out = audio_engine_open({.latency_ms = 20}, std::nullopt, fake);
    ASSERT_TRUE(out->stream);
    EXPECT_EQ(out->device_name, "fake");
    EXPECT_EQ(fake.started(), (platform::StreamConfig{4, 48000, SampleFormat::F32}));
    {
        // The render thread is already running on this engine, so its state may only be changed
        // under the lock.
        std::lock_guard<std::mutex> hold(out->engine->lock);
        out->engine->test_tone_left = 48000;
    }
    EXPECT_TRUE(hears_sound(fake));
    out.reset();
    // An empty pull shows that destroying the output also ended the stream.
    EXPECT_TRUE(fake.pull(8).empty());
}

TEST(AudioOutput, FallsBackTo44kHzThenToTheDefaultConfiguration) {
    FakeAudio fake;
    fake.ranges = {ConfigRange{2, SampleFormat::I16, 44100, 44100}};
    auto out = audio_engine_open({}, std::nullopt, fake);
    EXPECT_EQ(fake.started(), (platform::StreamConfig{2, 44100, SampleFormat::I16}));
    EXPECT_EQ(out->engine_rate, 44100.0f);
    // The first output is closed before the fake is changed, so that no running stream depends on
    // the old ranges.
    out.reset();
    // Mono and limited to 22050 Hz, this range fits neither preferred rate, which leaves the
    // default configuration.
    fake.ranges = {ConfigRange{1, SampleFormat::F32, 22050, 22050}};
    out = audio_engine_open({}, std::nullopt, fake);
    EXPECT_EQ(fake.started(), (platform::StreamConfig{1, 22050, SampleFormat::F32}));
    EXPECT_EQ(out->device_rate, 22050.0f);
}

TEST(AudioOutput, FailuresLeaveNoStreamButAnEngine) {
    struct Case {
        const char* what;
        void (*setup)(FakeAudio&);
        const char* message;
        const char* device;
    };
    // Each row stops the opening at a later step: no device, no configuration, an unusable format,
    // a refused start. The first prints nothing, since a missing default device is not reported by
    // this way of opening, and the device name keeps its initial text.
    const Case cases[] = {
        {"no device", [](FakeAudio& f) { f.ranges.reset(); }, "", "no audio device"},
        {"unusable", [](FakeAudio& f) {
             f.ranges = {ConfigRange{1, SampleFormat::U8, 8000, 8000}};
             f.default_error = "no configuration";
         }, "could not open audio: no configuration\n", "fake"},
        {"format", [](FakeAudio& f) { f.ranges = {ConfigRange{2, SampleFormat::I8, 48000, 48000}}; },
         "unsupported sample format I8\n", "fake"},
        {"start", [](FakeAudio& f) { f.start_error = "device busy"; },
         "could not open audio: device busy\n", "fake"},
    };
    for (const Case& c : cases) {
        FakeAudio fake;
        c.setup(fake);
        ::testing::internal::CaptureStderr();
        auto out = audio_engine_open({}, std::nullopt, fake);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_FALSE(out->stream) << c.what;
        EXPECT_FALSE(out->render_thread) << c.what;
        EXPECT_EQ(out->device_name, c.device) << c.what;
        // Even without sound there must be an engine, and it runs at 48000 in each of these cases.
        ASSERT_TRUE(out->engine) << c.what;
        EXPECT_EQ(out->engine->sample_rate, 48000.0f) << c.what;
    }
}

TEST(AudioOutput, ARejectedBlockSizeIsRetriedOnceWithTheDefault) {
    FakeAudio fake;
    fake.ranges = {ConfigRange{2, SampleFormat::F32, 48000, 48000, 64, 1024}};
    auto out = audio_engine_open({.buffer_frames = 4096}, std::nullopt, fake);
    // 4096 is over the range's limit and is clamped before the first start, so nothing is rejected
    // here.
    EXPECT_EQ(fake.started()->buffer_frames, 1024u);
    EXPECT_EQ(out->stats->buffer_frames, 1024u);
    out.reset();
    fake.fixed_block_error = "bad block";
    fake.starts = 0;
    ::testing::internal::CaptureStderr();
    // 16 is raised to 64, which the fake now refuses. The second start asks for 0, the driver
    // default, and the statistics must show that 0 rather than the refused size.
    out = audio_engine_open({.buffer_frames = 16}, std::nullopt, fake);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "buffer size 64 rejected, using the driver default\n");
    EXPECT_EQ(fake.starts, 2);
    EXPECT_TRUE(out->stream);
    EXPECT_EQ(fake.started()->buffer_frames, 0u);
    EXPECT_EQ(out->stats->buffer_frames, 0u);
}

TEST(AudioOutput, ADeviceIsChosenByItsExactNameElseTheDefault) {
    FakeAudio fake;
    fake.name = "card one";
    // "card" is only the beginning of the name and must not match. The fake's one device is then
    // reached as the default, which is why both calls end on the same name.
    auto out = audio_engine_open({}, "card", fake);
    EXPECT_EQ(out->device_name, "card one");
    out = audio_engine_open({}, "card one", fake);
    EXPECT_EQ(out->device_name, "card one");
}

TEST(AudioOutput, StreamErrorsAreReportedAndPlayingGoesOn) {
    FakeAudio fake;
    auto out = audio_engine_open({}, std::nullopt, fake);
    ::testing::internal::CaptureStderr();
    fake.fail_stream("xrun storm");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio error: xrun storm\n");
    // Samples still come back after the error, so the stream was not closed by it.
    EXPECT_FALSE(fake.pull(4).empty());
}

// A device that ran out of samples is a gap heard whatever the ring held: it is counted with the
// dry calls. The render thread clears the count once, when the ring first fills, so a report that
// races with that clearing is tried again.
TEST(AudioOutput, ADeviceUnderrunIsCounted) {
    FakeAudio fake;
    auto out = audio_engine_open({}, std::nullopt, fake);
    ASSERT_TRUE(out->stream);
    bool counted = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!counted && std::chrono::steady_clock::now() < until) {
        // This test does not pull from the fake, so no dry callback adds to the count between the
        // two loads; only the clearing by the render thread can spoil a round.
        const std::uint32_t before = out->stats->underruns.load();
        fake.underrun_stream();
        counted = out->stats->underruns.load() == before + 1;
        if (!counted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(counted);
}

}  // namespace
}  // namespace zunt::daw
