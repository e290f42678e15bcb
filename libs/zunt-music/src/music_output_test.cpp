// The music engine on the fake sound system: opening, block layouts and the busy lock.
#include "zunt/music/music_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/fake_audio.hpp"

namespace zunt::music {
namespace {

using platform::ConfigRange;
using platform::FakeAudio;
using platform::SampleFormat;

// The same rate as both ends of the range leaves just one rate to choose.
FakeAudio device(std::uint16_t channels, SampleFormat format, std::uint32_t rate = 48000) {
    FakeAudio fake;
    fake.ranges = std::vector<ConfigRange>{{channels, format, rate, rate}};
    return fake;
}

// An engine with one loud note on the default sine patch.
void sound_a_note(SharedMusicEngine& se) {
    // No attack or decay and a sustain of 1 put the envelope at full level from its first frame
    // and hold it there, so peaks can be checked at once.
    se.with([](MusicEngine& e) {
        music_add_patch(e, parse_synth_patch("amp=1 op1.adsr=0,0,1,1"));
        synth_note_on(e, 0, 69, 1);
    });
}

TEST(MusicOutput, OpensAtTheDevicesRate) {
    FakeAudio fake = device(2, SampleFormat::F32, 44100);
    auto out = open_music_output(fake);
    ASSERT_TRUE(out) << out.error();
    // The fake offers 44100 alone, and the engine must take that rate from the stream rather than
    // a default of its own.
    EXPECT_EQ(fake.started()->rate, 44100u);
    out->engine->with([](MusicEngine& e) {
        EXPECT_EQ(e.rate, 44100u);
        EXPECT_EQ(e.sample_rate, 44100.0f);
        EXPECT_EQ(e.master, 0.8f);
        EXPECT_EQ(e.next_voice_id, 1u);
        EXPECT_EQ(e.clip.state, ClipState::None);
    });
    sound_a_note(*out->engine);
    const std::vector<float> block = fake.pull(480);
    // 480 frames of two interleaved channels make 960 samples, with the left at 2f and the right
    // at 2f + 1.
    ASSERT_EQ(block.size(), 960u);
    float peak = 0;
    for (std::size_t f = 0; f < 480; ++f) {
        EXPECT_EQ(block[2 * f], block[2 * f + 1]);  // voices sound on both sides
        peak = std::max(peak, std::fabs(block[2 * f]));
    }
    EXPECT_GT(peak, 0.3f);
}

TEST(MusicOutput, FailuresSayWhy) {
    FakeAudio none;
    // Having no ranges at all stands for a missing device and gets the fixed message. An empty
    // list, tried last, must fail as well, but its wording is left open.
    none.ranges.reset();
    auto missing = open_music_output(none);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "no output device");
    FakeAudio refusing = device(2, SampleFormat::F32);
    // Any other start error has to reach the caller word for word.
    refusing.start_error = "the device is busy";
    auto busy = open_music_output(refusing);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), "the device is busy");
    FakeAudio empty;
    empty.ranges = std::vector<ConfigRange>{};
    EXPECT_FALSE(open_music_output(empty));
}

TEST(MusicOutput, ABusyLockGivesASilentBlock) {
    FakeAudio fake = device(2, SampleFormat::F32);
    auto out = open_music_output(fake);
    ASSERT_TRUE(out);
    sound_a_note(*out->engine);
    // Renders 48 frames first, so the voice's frame counter has a known value to compare with
    // after the busy block.
    fake.pull(48);
    std::vector<float> held;
    // The pull happens while this callback holds the engine, so the sink's own attempt to get it
    // fails and the block must come back as zeros.
    out->engine->with([&](MusicEngine&) { held = fake.pull(480); });
    EXPECT_EQ(held, std::vector<float>(960, 0.0f));
    out->engine->with([](MusicEngine& e) { EXPECT_EQ(e.voices[0].frame, 48u); });  // not rendered
    bool sounding = false;
    // With the engine free again, the next block carries the note on from frame 48.
    for (float x : fake.pull(480)) sounding |= x != 0;
    EXPECT_TRUE(sounding);
}

TEST(MusicOutput, ChannelLayoutsAndSixteenBits) {
    // One channel takes the left; more than two get silence beyond the second.
    for (std::uint16_t channels : {1, 4}) {
        // Both engines get identical calls. The first is rendered through the output function and
        // the second frame by frame, which gives the exact values to expect.
        MusicEngine a = music_engine_new(48000), b = music_engine_new(48000);
        for (MusicEngine* e : {&a, &b}) {
            music_add_patch(*e, parse_synth_patch("amp=1"));
            synth_note_on(*e, 0, 69, 1);
            // Voices sound equally on both sides, so a clip with opposite sides is needed to tell
            // left from right. Its three frames let two be played, since each one interpolates
            // toward the next.
            ClipSamples clip = std::make_shared<std::vector<float>>(std::vector<float>{
                0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f});
            music_install_clip(*e, clip, 48000);
            music_resume(*e);
        }
        // Room for exactly two frames in either layout.
        std::vector<float> out(2 * channels);
        music_output_f32(a, out, channels);
        for (int f = 0; f < 2; ++f) {
            const auto [left, right] = music_render_frame(b);
            EXPECT_EQ(out[f * channels], left);
            if (channels > 1) {
                EXPECT_EQ(out[f * channels + 1], right);
                EXPECT_NE(left, right);
                EXPECT_EQ(out[f * channels + 2], 0.0f);
                EXPECT_EQ(out[f * channels + 3], 0.0f);
            }
        }
    }
    FakeAudio fake = device(2, SampleFormat::I16);
    auto out = open_music_output(fake);
    ASSERT_TRUE(out);
    EXPECT_EQ(fake.started()->format, SampleFormat::I16);
    out->engine->with([](MusicEngine& e) {
        music_set_master(e, 2);
        // The samples of 9 times the master of 2 give the 18 fed to the final tanh. Four clip
        // frames are more than the two pulled, so the clip doesn't stop early.
        music_install_clip(e, std::make_shared<std::vector<float>>(
                                  std::vector<float>{9, -9, 9, -9, 9, -9, 9, -9}),
                           48000);
        music_resume(e);
    });
    const std::vector<float> block = fake.pull(2);
    // tanh(18) is 1 in 32-bit floats: full scale, and its negative truncated toward zero.
    EXPECT_EQ(block, (std::vector<float>{32767, -32767, 32767, -32767}));
}

// A note whose frequency no float holds, or that lies past the output rate, sends no NaN to the
// device: it is refused or falls silent alone, and an A4 sounding beside it plays on.
TEST(MusicOutput, ABadFrequencyNeverSilencesTheOtherVoices) {
    struct Case {
        const char* patch;
        std::int32_t key;
    };
    // Key 1500 gives 440 * 2^(1431 / 12), just past the largest float, while 1486 and 1480 stay
    // just under it. Key 200 is about 850 kHz, finite but far above the rate. The operator cases
    // overflow through ratio, detune or both, one of them in a modulator, and the last one through
    // the LFO's depth.
    for (const Case c :
         {Case{"", 1500}, Case{"", 1486}, Case{"", 1480}, Case{"", 200}, Case{"op1.ratio=1e38", 69},
          Case{"op1.detune=160000", 69}, Case{"op1.fixed=3e38 op1.detune=1200", 69},
          Case{"op2.ratio=1e38 op2.fm=1 op2.level=1", 69},
          Case{"lfo.pitch=1e38 lfo.rate=5", 100}}) {
        FakeAudio fake = device(2, SampleFormat::F32);
        auto out = open_music_output(fake);
        ASSERT_TRUE(out);
        out->engine->with([&](MusicEngine& e) {
            music_add_patch(e, parse_synth_patch(c.patch));
            music_add_patch(e, parse_synth_patch("amp=1"));
            // The suspect note goes first, so its value enters the sum before the A4's. Both last
            // 0.3 s, longer than the 0.1 s pulled, so neither is released during the check.
            synth_note(e, 0, c.key, 1, 0.3f);
            synth_note(e, 1, 69, 1, 0.3f);
        });
        const std::vector<float> block = fake.pull(4800);
        ASSERT_TRUE(std::ranges::all_of(block, [](float x) { return std::isfinite(x); }))
            << c.patch << " " << c.key;
        // The A4 alone crosses zero upward 44 times in 0.1 s.
        std::size_t crossings = 0;
        float peak = 0;
        for (std::size_t f = 1; f < 4800; ++f) {
            // Compares the left sample of the previous frame with that of this one, skipping the
            // right channel between them.
            crossings += block[2 * f - 2] < 0 && block[2 * f] >= 0;
            peak = std::max(peak, std::fabs(block[2 * f]));
        }
        EXPECT_GT(peak, 0.3f) << c.patch << " " << c.key;
        // 440 Hz for 0.1 s is 44 cycles; one more or less allows for where the block cuts the
        // wave.
        EXPECT_NEAR(static_cast<double>(crossings), 44, 1) << c.patch << " " << c.key;
    }
}

}  // namespace
}  // namespace zunt::music
