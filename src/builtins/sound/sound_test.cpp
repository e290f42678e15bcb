// The sound builtins as scripts call them, on an engine opened on the fake sound system.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/sound/sound_record.hpp"
#include "platform/audio/fake_audio.hpp"
#include "zunt/audio/sources.hpp"
#include "zunt/audio/test_wav.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {
namespace {

using namespace family_test;
using audio::AudioEngine;

// A run whose sound output opened on a fake device of two float channels at 48 kHz.
class SoundBuiltins : public TempDirTest {
  protected:
    // The fake device's ranges are set before open_sound_output because opening takes its
    // configuration from them; the expected frame counts below (14400 for 0.3 s) rest on the 48000
    // given here.
    void SetUp() override {
        TempDirTest::SetUp();
        fake_.ranges =
            std::vector<platform::ConfigRange>{{2, platform::SampleFormat::F32, 48000, 48000}};
        open_sound_output(st_, fake_);
        // A failed open leaves a null engine, and engine() dereferences it unchecked, so the test
        // has to stop here.
        ASSERT_NE(sound_engine(st_), nullptr);
    }
    // All scripts of one test run in the same st_, so tones, voices and samples made by one call
    // are still there for the next.
    Outcome run(const std::string& body) { return eval_in(st_, body); }
    template <class F>
    auto engine(F&& f) {
        return sound_engine(st_)->with(std::forward<F>(f));
    }

    // Declared before st_ so that it is destroyed after it: the run holds the stream opened on
    // this device.
    platform::FakeAudio fake_;
    Interp st_;
};

TEST(SoundOutput, WithoutADeviceTheRunGoesOnSilently) {
    platform::FakeAudio none;
    // Without ranges the fake reports no default output device, which is the failure wanted here.
    none.ranges.reset();
    Interp st;
    ::testing::internal::CaptureStderr();
    open_sound_output(st, none);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "audio init failed (no sound): no default audio output device\n");
    EXPECT_EQ(sound_engine(st), nullptr);
    // Every builtin gives its neutral result, and reads nothing.
    const Case cases[] = {
        {"audio_tone(\"not a number\")", ok("()")},
        {"audio_sample_play(0)", ok("0")},
        {"audio_sample_play_flat(0)", ok("0")},
        {"audio_sample_duration(0)", ok("0")},
        {"audio_bgm(\"missing.wav\", \"loud\")", ok("()")},
        {"ui_sound(\"confirm\")", ok("()")},
        {"set_camera_pos(1, 2, 3)", ok("()")},
    };
    // Several of these arguments are conversion errors when an engine exists, such as "loud" as a
    // volume; getting the neutral result shows that the builtins return before converting them.
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    // The camera belongs to the graphics record, so setting its position has to work without
    // sound.
    EXPECT_EQ(gfx_of(st).cam_pos, (std::array<float, 3>{1, 2, 3}));
}

// Most bad arguments stand behind good ones, so a builtin that changed the engine while still
// converting would leave a trace that the checks after the loop find.
TEST_F(SoundBuiltins, ConversionErrorsComeFirstAndChangeNothing) {
    const Case cases[] = {
        {"audio_tone(0, \"left\")", err("cannot convert 'left' to number")},
        {"audio_sfx(0, 0, 0, [1])", err("expected number, got List([Number(1.0)])")},
        {"morph_note(0, 0, 0, \"x\")", err("cannot convert 'x' to number")},
        {"audio_bgm(\"a.wav\", \"loud\")", err("cannot convert 'loud' to number")},
        {"audio_sample_play(0, 0, 0, 0, \"y\")", err("cannot convert 'y' to number")},
        {"audio_blip(660, 0.1, 7, \"z\")", err("cannot convert 'z' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    // Checked once after all the cases, since none of them may have added anything.
    engine([](AudioEngine& e) {
        EXPECT_TRUE(e.sfx.empty() && e.morph_notes.empty() && e.blips.empty());
        EXPECT_FALSE(e.tones[0].active);
    });
}

TEST_F(SoundBuiltins, NumbersThatAreNotFiniteTakeTheirDefaults) {
    // "1e300" is finite as a double but beyond the range of a float (about 3.4e38), so it falls
    // back to the default just as "nan" and "-inf" do.
    ASSERT_EQ(run("audio_sfx(\"nan\", 0, 0, 1, \"nan\", \"1e300\", \"-inf\")"), ok("()"));
    ASSERT_EQ(run("audio_tone(0, 0, 0, 0, 1, \"nan\")"), ok("()"));
    ASSERT_EQ(run("audio_listener(\"nan\", 0, 1, 0)"), ok("()"));
    // The delay and the reverb are set as well, so that the samples pulled at the end are produced
    // with both effects configured.
    ASSERT_EQ(run("audio_fx_delay(\"nan\", 0.5, 0.5)\naudio_fx_reverb(0.5)"), ok("()"));
    engine([](AudioEngine& e) {
        EXPECT_EQ(e.sfx.at(0).x, 0.0f);
        EXPECT_EQ(e.sfx[0].frequency, 440.0f);
        EXPECT_EQ(e.sfx[0].amplitude, 0.3f);
        EXPECT_EQ(e.sfx[0].duration, 0.15f);
        EXPECT_EQ(e.tones[0].frequency, 220.0f);
        // A yaw that is not finite becomes 0, whose cosine is 1.
        EXPECT_EQ(e.listener.yaw_cos, 1.0f);
        EXPECT_EQ(e.echo_delay, 14400u);  // 0.3 s
    });
    // Correct fields are not enough: one NaN let through would spread through the mix, so the
    // output itself is checked.
    for (float s : fake_.pull(4800)) ASSERT_TRUE(std::isfinite(s));
}

TEST_F(SoundBuiltins, ArgumentsReachTheEngineAsTheTablesSay) {
    // Added straight to the engine, without a file: 48000 values at 24000 Hz last 2 s, the
    // duration expected below. The scripts name the sample by its id, 0.
    const std::uint64_t sample =
        audio::audio_engine_add_sample(*sound_engine(st_), std::vector<float>(48000, 0.1f), 24000);
    ASSERT_EQ(sample, 0u);
    struct Check {
        const char* body;
        Outcome want;
        std::function<void(const AudioEngine&)> check;
    };
    // The order matters, as the cases share one engine. The two successful plays take voice ids 1
    // and 2, and playing the unknown sample 99 returns 0 without using up id 3. Stopping 2.9 is
    // cut to id 2, which sits at voices[1]. A delay of 5 s would be 240000 frames at 48 kHz and is
    // held to 95999, one short of 2 s.
    const Check checks[] = {
        {"audio_tone(20)", ok("()"),
         [](const AudioEngine& e) {
             // Naming tone 20 grows the table to 21 entries, and those in between stay inactive;
             // the huge index in the next case must not grow it further.
             EXPECT_EQ(e.tones.size(), 21u);
             EXPECT_FALSE(e.tones[19].active);
         }},
        {"audio_tone(\"1e30\")", ok("()"),
         [](const AudioEngine& e) { EXPECT_EQ(e.tones.size(), 21u); }},
        {"audio_sample_play(0, 1, 2, 3, 1, 0.5, 0.5, -2)", ok("1"),
         [](const AudioEngine& e) {
             const audio::SampleVoice& v = e.voices.back();
             EXPECT_EQ(v.rate, 1.0f);  // not above 0
             EXPECT_FALSE(v.looping);  // strictly above 0.5 loops
             EXPECT_TRUE(v.spatial);
             EXPECT_EQ(v.z, 3.0f);
             EXPECT_EQ(v.gain, 0.5f);
         }},
        {"audio_sample_play_flat(0, 0.7, 0.51, 2)", ok("2"),
         [](const AudioEngine& e) {
             // A loop argument of 0.51 loops while the 0.5 of the case before does not, which pins
             // the threshold from both sides.
             const audio::SampleVoice& v = e.voices.back();
             EXPECT_TRUE(v.looping);
             EXPECT_FALSE(v.spatial);
             EXPECT_EQ(v.rate, 2.0f);
         }},
        {"audio_sample_play(99)", ok("0"),
         [](const AudioEngine& e) { EXPECT_EQ(e.next_voice_id, 3u); }},
        {"audio_sample_stop(-5)", ok("()"),
         [](const AudioEngine& e) { EXPECT_TRUE(e.voices[0].active && e.voices[1].active); }},
        {"audio_sample_stop(2.9)", ok("()"),
         [](const AudioEngine& e) { EXPECT_FALSE(e.voices[1].active); }},
        {"audio_sample_duration(0)", ok("2"), nullptr},
        {"morph_note(0, 0, 0, 1, 220, 0.3, 0.6, 7)\nmorph_note(0, 0, 0, 1, 220, 0.3, 0.6, -2)",
         ok("()"),
         [](const AudioEngine& e) {
             // Kinds are clamped to 0..3: 7 becomes 3 and -2 becomes 0.
             EXPECT_EQ(e.morph_notes.at(0).kind, 3);
             EXPECT_EQ(e.morph_notes.at(1).kind, 0);
         }},
        {"audio_fx_delay(5)", ok("()"),
         [](const AudioEngine& e) { EXPECT_EQ(e.echo_delay, 95999u); }},
        {"audio_blip(440, 0, \"SQUARE\")", ok("()"),
         [](const AudioEngine& e) {
             // The wave name matches whatever its case, a duration of 0 is raised to 0.01, and the
             // amplitude left out takes its default of 0.25.
             EXPECT_EQ(e.blips.back().wave, audio::AudioWave::Square);
             EXPECT_EQ(e.blips.back().duration, 0.01f);
             EXPECT_EQ(e.blips.back().amplitude, 0.25f);
         }},
        {"ui_sound(\"confirm\")", ok("()"),
         [](const AudioEngine& e) {
             // One blip is left from the case before and "confirm" adds two, so its second is at
             // index 2.
             ASSERT_EQ(e.blips.size(), 3u);
             EXPECT_EQ(e.blips[2].frequency, 990.0f);
         }},
        {"音量(0.2)\naudio_fx_lowpass(-1)\naudio_bgm_volume(3)", ok("()"),
         [](const AudioEngine& e) {
             EXPECT_EQ(e.master, 0.2f);
             EXPECT_EQ(e.lowpass_target, 0.0f);
             // Setting the volume with no track loaded must not create one.
             EXPECT_FALSE(e.background.has_value());
         }},
        {"set_camera_pos(4, 5, 6)", ok("()"),
         [](const AudioEngine& e) {
             // The camera doubles as the listener; the same call also has to reach the graphics
             // record, which is checked after the loop.
             EXPECT_EQ(e.listener_x, 4.0f);
             EXPECT_EQ(e.listener_z, 6.0f);
         }},
    };
    for (const Check& c : checks) {
        EXPECT_EQ(run(c.body), c.want) << c.body;
        // A case with a null check compares only the script's result.
        if (c.check) engine([&](AudioEngine& e) { c.check(e); });
    }
    EXPECT_EQ(gfx_of(st_).cam_pos, (std::array<float, 3>{4, 5, 6}));
}

TEST_F(SoundBuiltins, BackgroundTrackLoadsAFailureIsReportedAndKeepsIt) {
    using audio::test::Wav;
    audio::test::write_bytes(path("loop.wav"),
                             Wav{.data = audio::test::samples16({100, 200})}.bytes());
    ASSERT_EQ(run("audio_bgm(\"" + path("loop.wav") + "\", 0.25)"), ok("()"));
    ::testing::internal::CaptureStderr();
    // The second call passes a number as the path: it gives () and writes nothing, so the captured
    // text holds the message of the first call alone.
    EXPECT_EQ(run("audio_bgm(\"" + path("nope.wav") + "\")\naudio_bgm(5)"), ok("()"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "audio: bgm load failed (" + path("nope.wav") +
                  "): No such file or directory (os error 2)\n");
    engine([](AudioEngine& e) {
        // The track is still the one from loop.wav with its gain of 0.25, so neither later call
        // replaced or cleared it. Its two samples in the file are stored as four.
        ASSERT_TRUE(e.background.has_value());
        EXPECT_EQ(e.background->samples.size(), 4u);
        EXPECT_EQ(e.background->gain, 0.25f);
    });
}

TEST_F(SoundBuiltins, SamplesLoadDecodedAndAFailureIsReported) {
    using audio::test::Wav;
    audio::test::write_bytes(path("hit.wav"),
                             Wav{.rate = 8192, .data = audio::test::samples16({0, 16384, -16384, 0})}.bytes());
    // 4 frames at 8,192 Hz; a second load is a second slot.
    EXPECT_EQ(run("audio_sample_load(\"" + path("hit.wav") + "\")"), ok("0"));
    EXPECT_EQ(run("audio_sample_load(\"" + path("hit.wav") + "\")"), ok("1"));
    // 4 / 8192 is a power of two, so the printed decimal is exact.
    EXPECT_EQ(run("audio_sample_duration(1)"), ok("0.00048828125"));
    engine([](AudioEngine& e) {
        ASSERT_EQ(e.samples.size(), 2u);
        // A sample keeps the rate of its file and is not converted to the device's 48 kHz.
        EXPECT_EQ(e.samples[0].rate, 8192u);
        ASSERT_EQ(e.samples[0].samples->size(), 4u);
        // 16-bit values are scaled by 32768: 16384 becomes 0.5.
        EXPECT_EQ((*e.samples[0].samples)[1], 0.5f);
    });
    ::testing::internal::CaptureStderr();
    // Failure gives -1 because 0 is a valid sample id.
    EXPECT_EQ(run("audio_sample_load(\"" + path("nope.wav") + "\")"), ok("-1"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "audio_sample_load failed (" + path("nope.wav") +
                  "): " + path("nope.wav") + ": No such file or directory (os error 2)\n");
    // The failed load must not take up a slot.
    engine([](AudioEngine& e) { EXPECT_EQ(e.samples.size(), 2u); });
}

TEST_F(SoundBuiltins, ASoundEffectIsHeardOnItsSide) {
    ASSERT_EQ(run("audio_sfx(5, 0, 0, 1, 300, 0.5, 0.1)"), ok("()"));
    const std::vector<float> frames = fake_.pull(4800);
    double left = 0, right = 0;
    // Frames are interleaved, left at even and right at odd indexes; the squares are summed
    // because samples of both signs would cancel out.
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        left += frames[i] * frames[i];
        right += frames[i + 1] * frames[i + 1];
    }
    // Four times the energy is twice the amplitude. The left side must still be heard, as the
    // effect is panned and not cut from one channel.
    EXPECT_GT(right, 4 * left);
    EXPECT_GT(left, 0);
}

}  // namespace
}  // namespace zunt
