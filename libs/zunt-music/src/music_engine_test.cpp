// The music engine's voices, envelopes, filter and clip player, frame by frame.
#include "zunt/music/music_engine.hpp"

#include "synth_sine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zunt::music {
namespace {

constexpr std::uint32_t kRate = 48000;

MusicEngine engine_with(std::initializer_list<const char*> patches) {
    MusicEngine e = music_engine_new(kRate);
    for (const char* text : patches) music_add_patch(e, parse_synth_patch(text));
    return e;
}

// The left channel of `frames` frames.
std::vector<float> render(MusicEngine& e, std::size_t frames) {
    std::vector<float> out(frames);
    for (float& x : out) x = music_render_frame(e).first;
    return out;
}

float peak(const std::vector<float>& xs) {
    float p = 0;
    for (float x : xs) p = std::max(p, std::fabs(x));
    return p;
}

// Upward zero crossings per second.
double crossings_per_second(const std::vector<float>& xs) {
    std::size_t n = 0;
    for (std::size_t i = 1; i < xs.size(); ++i) n += xs[i - 1] < 0 && xs[i] >= 0;
    return static_cast<double>(n) * kRate / static_cast<double>(xs.size());
}

TEST(MusicVoices, ANoteSoundsAtItsKeyFrequency) {
    MusicEngine e = engine_with({""});
    ASSERT_EQ(synth_note_on(e, 0, 69, 1), 1u);
    EXPECT_NEAR(crossings_per_second(render(e, kRate)), 440, 2);
    MusicEngine fixed = engine_with({"op1.fixed=100 op1.detune=1200"});
    synth_note_on(fixed, 0, 20, 1);
    EXPECT_NEAR(crossings_per_second(render(fixed, kRate)), 200, 2);
}

TEST(MusicVoices, NoteIdsAndPatchIndexes) {
    MusicEngine e = engine_with({"", ""});
    EXPECT_EQ(synth_note_on(e, 0, 60, 1), 1u);
    EXPECT_EQ(synth_note_on(e, 7, 60, 1), 0u);  // no such patch: nothing starts
    EXPECT_EQ(synth_note_on(e, 1, 60, 1), 2u);
    EXPECT_EQ(e.voices.size(), 2u);
    synth_note(e, 7, 60, 1, 0);
    EXPECT_EQ(e.voices.size(), 2u);
    EXPECT_FALSE(e.voices[0].release_scheduled);
}

TEST(MusicVoices, ANoteOffReleasesOnlyTheNewestHeldVoice) {
    MusicEngine e = engine_with({"name=Pad", "name=Pad", "name=Lead"});
    synth_note_on(e, 0, 60, 1);  // older
    synth_note_on(e, 0, 60, 1);  // newer
    synth_note_on(e, 2, 60, 1);  // another name
    synth_note_on(e, 0, 62, 1);  // another key
    synth_note_off(e, 1, 60);    // patch 1 carries the same name as patch 0
    const auto released = [&](std::size_t i) {
        return e.voices[i].ops[0].env.stage == EnvStage::Release;
    };
    EXPECT_FALSE(released(0));
    EXPECT_TRUE(released(1));
    EXPECT_FALSE(released(2));
    EXPECT_FALSE(released(3));
    EXPECT_EQ(e.voices[1].filter_env.stage, EnvStage::Release);
    synth_note_off(e, 9, 60);  // no such patch
    // A voice whose release is scheduled is not held.
    MusicEngine s = engine_with({""});
    synth_note_on(s, 0, 60, 1);
    synth_note(s, 0, 60, 1, 10);
    synth_note_off(s, 0, 60);
    EXPECT_EQ(s.voices[0].ops[0].env.stage, EnvStage::Release);
    EXPECT_EQ(s.voices[1].ops[0].env.stage, EnvStage::Attack);
}

TEST(MusicVoices, ANoteOfNoDurationEndsInItsFirstFrame) {
    MusicEngine e = engine_with({""});
    synth_note(e, 0, 60, 1, 0);
    synth_note(e, 0, 64, 1, -3);
    synth_note(e, 0, 67, 1, std::nanf(""));
    ASSERT_EQ(e.voices.size(), 3u);
    EXPECT_EQ(music_render_frame(e), (std::pair<float, float>{0, 0}));
    EXPECT_EQ(e.voices.size(), 0u);
}

TEST(MusicVoices, AScheduledReleaseStartsAtItsFrame) {
    MusicEngine e = engine_with({"op1.adsr=0,0,1,0"});
    synth_note(e, 0, 60, 1, 0.001f);  // 48 frames
    render(e, 48);
    ASSERT_EQ(e.voices.size(), 1u);
    EXPECT_EQ(e.voices[0].ops[0].env.stage, EnvStage::Sustain);
    render(e, 1);  // frame 48 releases, and an instant release ends it there
    EXPECT_EQ(e.voices.size(), 0u);
}

TEST(MusicVoices, OperatorsModulateOnlyLowerOperators) {
    // An operator aimed at itself or at a higher one is neither heard nor applied.
    for (const char* text : {"op1.fm=1", "op1.fm=2\nop2.level=0"}) {
        MusicEngine e = engine_with({text});
        synth_note_on(e, 0, 69, 1);
        EXPECT_EQ(peak(render(e, 4800)), 0.0f) << text;
    }
    // A modulator changes the carrier's sound but is not heard itself.
    MusicEngine plain = engine_with({"op2.level=0"});
    MusicEngine fm = engine_with({"op2.fm=1 op2.level=2"});
    synth_note_on(plain, 0, 69, 1);
    synth_note_on(fm, 0, 69, 1);
    const std::vector<float> a = render(plain, 4800), b = render(fm, 4800);
    EXPECT_GT(peak(b), 0.1f);
    float diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff = std::max(diff, std::fabs(a[i] - b[i]));
    EXPECT_GT(diff, 0.1f);
}

TEST(MusicVoices, TheOldestVoiceMakesRoomPastTwicePoly) {
    MusicEngine e = engine_with({"poly=2", "poly=1000"});
    for (int k = 0; k < 5; ++k) synth_note_on(e, 0, 60 + k, 1);
    ASSERT_EQ(e.voices.size(), 4u);
    EXPECT_EQ(e.voices[0].key, 61);
    EXPECT_EQ(e.voices[3].key, 64);
    for (int k = 0; k < 300; ++k) synth_note_on(e, 1, k % 100, 1);
    EXPECT_EQ(e.voices.size(), kMaxVoices);  // poly 1000 counts as 64
    EXPECT_EQ(e.voices[kMaxVoices - 1].id, 305u);
    EXPECT_EQ(e.voices[0].id, 305u - kMaxVoices + 1);
}

TEST(MusicVoices, EnvelopesFollowTheirStages) {
    // Attack 0.01 s reaches 1 after 480 frames; decay 0.01 s to sustain 0.5; release 0.1 s.
    MusicEngine e = engine_with({"op1.adsr=0.01,0.01,0.5,0.1"});
    synth_note_on(e, 0, 60, 1);
    render(e, 479);
    EXPECT_EQ(e.voices[0].ops[0].env.stage, EnvStage::Attack);
    render(e, 2);
    EXPECT_EQ(e.voices[0].ops[0].env.stage, EnvStage::Decay);
    render(e, 500);
    EXPECT_EQ(e.voices[0].ops[0].env.stage, EnvStage::Sustain);
    EXPECT_EQ(e.voices[0].ops[0].env.level, 0.5f);
    synth_note_off(e, 0, 60);
    // Above the level, sustain sets the pace: 0.5 / 0.1 s, 0.1 s to fall from 0.5.
    render(e, 4790);
    ASSERT_EQ(e.voices.size(), 1u);
    render(e, 20);
    EXPECT_EQ(e.voices.size(), 0u);
    // With sustain 0 the release is exponential: after R it is near 1/e of where it began.
    MusicEngine x = engine_with({"op1.adsr=0,0,0,0.1"});
    synth_note_on(x, 0, 60, 1);
    render(x, 1);
    EXPECT_EQ(x.voices[0].ops[0].env.level, 1.0f);
    x.voices[0].ops[0].env.stage = EnvStage::Release;
    render(x, 4800);
    EXPECT_NEAR(x.voices[0].ops[0].env.level, std::exp(-1.0f), 0.01f);
}

TEST(MusicVoices, TheFilterDampsHighNotes) {
    const auto level = [](const char* text) {
        MusicEngine e = engine_with({text});
        synth_note_on(e, 0, 96, 1);  // about 2 kHz
        std::vector<float> out = render(e, 9600);
        return peak(std::vector<float>(out.begin() + 4800, out.end()));
    };
    const float open = level("op1.adsr=0,0,1,0.3");
    const float closed = level("op1.adsr=0,0,1,0.3\nfilter.cutoff=0.1");
    EXPECT_GT(open, 0.3f);
    EXPECT_LT(closed, open / 4);
    EXPECT_GT(closed, 0.0f);
}

// Whatever a patch says, a playing note sends only finite samples to the device.
TEST(MusicVoices, NonFinitePatchValuesNeverReachTheOutput) {
    for (const char* text :
         {"amp=nan", "filter.cutoff=nan", "filter.env=nan filter.cutoff=0.3", "amp=inf",
          "op1.level=nan", "op1.adsr=0.01,nan,1,nan", "lfo.rate=nan lfo.pitch=1",
          "op2.ratio=inf op2.fm=1 op2.level=1", "filter.on=1", "filter.reso=-1"}) {
        MusicEngine e = engine_with({text});
        synth_note_on(e, 0, 69, 1);
        const std::vector<float> out = render(e, 4800);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }))
            << text;
        EXPECT_GT(peak(out), 0.05f) << text;
    }
}

TEST(MusicVoices, NoiseAndShapesStayInRange) {
    for (const char* wave : {"saw", "square", "tri", "noise"}) {
        MusicEngine e = engine_with({(std::string("op1.wave=") + wave + " amp=1").c_str()});
        synth_note_on(e, 0, 60, 1);
        const std::vector<float> out = render(e, 4800);
        EXPECT_GT(peak(out), 0.2f) << wave;
        EXPECT_LT(peak(out), 0.45f) << wave;  // the voices' 0.6 and the master's 0.8 hold it
    }
}

TEST(MusicSine, FourAtATimeGivesTheSameBitsAsOneAtATime) {
    std::vector<float> ts = {0, -0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.75f, 1e-30f, 8388607.5f,
                             8388608, -8388609, 1e30f, std::numeric_limits<float>::infinity(),
                             std::nanf("")};
    std::uint32_t s = 12345;
    for (int i = 0; i < 4000; ++i) {
        s = s * 1664525u + 1013904223u;
        ts.push_back(static_cast<float>(static_cast<std::int32_t>(s)) * 1e-6f);
    }
    while (ts.size() % 4) ts.push_back(0.1f);
    for (std::size_t i = 0; i < ts.size(); i += 4) {
        const Floats4 w = sin_turns(Floats4{ts[i], ts[i + 1], ts[i + 2], ts[i + 3]});
        for (std::size_t l = 0; l < 4; ++l) {
            const float one = sin_turns(ts[i + l]);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(w[l]), std::bit_cast<std::uint32_t>(one))
                << ts[i + l];
            if (std::fabs(ts[i + l]) < 1000) {
                EXPECT_NEAR(one, std::sin(2 * std::numbers::pi * static_cast<double>(ts[i + l])),
                            3e-7);
            }
        }
    }
}

TEST(MusicVoices, AVoiceSoundsTheSameAloneAndAmongOthers) {
    // Five voices: four go through the four-at-a-time sines, the fifth alone; each must match a
    // voice rendered by itself, bit for bit (its filter state holds its latest value).
    const char* text =
        "op1.ratio=1 op2.ratio=3 op2.fm=1 op2.level=0.7 op3.ratio=0.5 op3.wave=tri op4.fm=3\n"
        "filter.cutoff=0.5 filter.reso=0.5 filter.env=0.2 lfo.pitch=0.3 lfo.cutoff=0.2";
    MusicEngine all = engine_with({text});
    for (int k = 0; k < 5; ++k) synth_note_on(all, 0, 60 + k, 0.7f);
    render(all, 2000);
    for (int k = 0; k < 5; ++k) {
        MusicEngine one = engine_with({text});
        one.next_voice_id = static_cast<std::uint32_t>(k + 1);
        synth_note_on(one, 0, 60 + k, 0.7f);
        render(one, 2000);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(one.voices[0].low),
                  std::bit_cast<std::uint32_t>(all.voices[static_cast<std::size_t>(k)].low))
            << k;
        EXPECT_NE(one.voices[0].low, 0.0f);
    }
}

TEST(MusicMaster, ZeroIsSilentAndTwoSaturates) {
    MusicEngine e = engine_with({"amp=1"});
    for (int k = 0; k < 8; ++k) synth_note_on(e, 0, 60, 1);
    music_set_master(e, 0);
    EXPECT_EQ(peak(render(e, 4800)), 0.0f);
    music_set_master(e, 9);
    EXPECT_EQ(e.master, 2.0f);
    EXPECT_GT(peak(render(e, 4800)), 0.95f);
    music_set_master(e, std::nanf(""));
    EXPECT_EQ(e.master, 2.0f);
}

// A clip of `frames` frames rising by 0.01 a frame on the left, falling on the right.
ClipSamples ramp(std::size_t frames) {
    auto s = std::make_shared<std::vector<float>>();
    for (std::size_t i = 0; i < frames; ++i) {
        s->push_back(0.01f * static_cast<float>(i));
        s->push_back(-0.01f * static_cast<float>(i));
    }
    return s;
}

TEST(MusicClip, PlaysToItsEndAndStopsThere) {
    MusicEngine e = engine_with({});
    music_resume(e);  // nothing installed: nothing plays
    EXPECT_EQ(e.clip.state, ClipState::None);
    EXPECT_EQ(music_pos(e), 0.0f);
    EXPECT_EQ(music_install_clip(e, ramp(10), kRate / 2), nullptr);
    EXPECT_EQ(e.clip.state, ClipState::Stopped);
    music_resume(e);
    const auto f0 = music_render_frame(e);
    const auto f1 = music_render_frame(e);  // halfway between frames 0 and 1
    EXPECT_EQ(f0.first, 0.0f);
    EXPECT_FLOAT_EQ(f1.first, std::tanh(0.005f * 0.8f));
    EXPECT_FLOAT_EQ(f1.second, std::tanh(-0.005f * 0.8f));
    render(e, 30);
    EXPECT_EQ(e.clip.state, ClipState::Stopped);
    EXPECT_EQ(e.clip.position, 9.0);  // the last frame
    EXPECT_FLOAT_EQ(music_pos(e), 9.0f / (kRate / 2));
    music_resume(e);
    EXPECT_EQ(music_render_frame(e).first, 0.0f);  // stops at once
    EXPECT_EQ(e.clip.state, ClipState::Stopped);
    music_seek(e, 0);
    music_resume(e);
    render(e, 3);
    EXPECT_EQ(e.clip.state, ClipState::Playing);
    EXPECT_EQ(e.clip.position, 1.5);
}

TEST(MusicClip, PauseStopSeekAndInstall) {
    MusicEngine e = engine_with({});
    music_install_clip(e, ramp(100), kRate);
    music_resume(e);
    render(e, 10);
    music_pause(e);
    render(e, 10);
    EXPECT_EQ(e.clip.position, 10.0);
    music_seek(e, -1);
    EXPECT_EQ(e.clip.position, 0.0);
    music_seek(e, 1);
    EXPECT_EQ(e.clip.position, kRate);  // past the end is kept
    music_resume(e);
    render(e, 1);
    EXPECT_EQ(e.clip.state, ClipState::Stopped);
    EXPECT_EQ(music_pos(e), 1.0f);
    music_stop(e);
    EXPECT_EQ(e.clip.position, 0.0);
    const ClipSamples next = ramp(4);
    EXPECT_NE(music_install_clip(e, next, kRate), nullptr);  // the old clip, to let go later
    EXPECT_EQ(e.clip.samples, next);
    // A clip of one frame is never played.
    music_install_clip(e, ramp(1), kRate);
    music_resume(e);
    render(e, 2);
    EXPECT_EQ(e.clip.position, 0.0);
}

}  // namespace
}  // namespace zunt::music
