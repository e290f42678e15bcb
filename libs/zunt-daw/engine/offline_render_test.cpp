// An offline render depends only on the project and its range: every effect, compressor and
// limiter starts from the state a freshly loaded project has, so a render made after another (or
// after live playback) equals one made first, and a silent range stays silent after a loud one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
// Named, not anonymous: the unity build puts this file beside other render tests.
namespace offline_render_test {

constexpr float kRate = 48000.0f;

// Four seconds of a 440 Hz tone at 0.5 that starts at full level on its first frame.
std::shared_ptr<SharedAudio> tone() {
    std::vector<float> s(4 * 48000 * 2);
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        const auto v = static_cast<float>(0.5 * std::cos(2 * M_PI * 440 * static_cast<double>(i) /
                                                         kRate));
        s[2 * i] = v;
        s[2 * i + 1] = v;
    }
    return testing::audio_of(std::move(s), 48000);
}

// A project at 120 bpm as a new one starts (master compressor and limiter), with one audio track
// playing the tone on beats 0-8 through the named effects after the track's own compressor.
std::unique_ptr<DawEngine> tone_engine(const std::vector<std::string>& effects) {
    auto engine = std::make_unique<DawEngine>(kRate, 1);
    engine->project.bpm = 120;
    ensure_master_compressor(engine->project.master_effects, kRate);
    Track& track = engine->project.tracks.emplace_back(track_new("tone", TrackKind::Audio, 0, nullptr));
    ensure_track_compressor(track.effects, kRate);
    for (const std::string& name : effects)
        if (auto slot = fx_create(name, kRate)) track.effects.push_back(std::move(*slot));
    Clip clip = clip_new("tone", 0, 8);
    clip.content = AudioContent{.audio = tone()};
    track.clips.push_back(std::move(clip));
    return engine;
}

std::vector<float> render(DawEngine& engine, double from, double to) {
    OfflineRender job;
    job.start = from;
    job.end = to;
    job.tail = 0;
    auto out = engine_render_offline(engine, job);
    EXPECT_TRUE(out);
    return out ? *out : std::vector<float>{};
}

double rms(std::span<const float> s) {
    double sum = 0;
    for (const float x : s) sum += double{x} * x;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

float largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return INFINITY;
    float d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

TEST(OfflineRender, EveryEffectStartsEachRenderFromRest) {
    // Per effect after the default compressors: the loud range rendered twice (after live
    // playback had run into it), then the silent range after it, each equal to the same range
    // rendered by a fresh engine.
    std::vector<std::string> names(fx_effect_names().begin(), fx_effect_names().end());
    names.insert(names.begin(), "");  // the default compressors alone
    for (const std::string& name : names) {
        std::vector<std::string> chain;
        if (!name.empty()) chain.push_back(name);
        if (!name.empty() && !fx_create(name, kRate)) continue;  // not in this build
        const std::vector<float> loud = render(*tone_engine(chain), 0, 8);
        const std::vector<float> quiet = render(*tone_engine(chain), 20, 24);

        auto engine = tone_engine(chain);
        engine->playing = true;
        (void)testing::render_frames(*engine, 48000);
        const std::vector<float> first = render(*engine, 0, 8);
        const std::vector<float> second = render(*engine, 0, 8);
        const std::vector<float> after = render(*engine, 20, 24);
        EXPECT_EQ(largest_difference(first, loud), 0.0f) << name;
        EXPECT_EQ(largest_difference(second, loud), 0.0f) << name;
        EXPECT_EQ(largest_difference(after, quiet), 0.0f) << name;
        EXPECT_GT(rms(loud), 0.01) << name;
    }
}

// Four seconds of a tone at `level` on both sides, from its first frame; `phase` in cycles.
std::shared_ptr<SharedAudio> tone_at(double hz, double phase, float level) {
    std::vector<float> s(4 * 48000 * 2);
    for (std::size_t i = 0; i < s.size() / 2; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<float>(
            level * std::sin(2 * M_PI * (hz * static_cast<double>(i) / kRate + phase)));
    return testing::audio_of(std::move(s), 48000);
}

TEST(OfflineRender, WhatStartsFromRestIsNeverLouderThanTheSteadySignal) {
    // A tone from beat 0 through each level-following stage of the default chains alone and
    // through all of them, as a new project has them: its first 10 ms are not louder than its
    // second second. Each tone has a whole number of waves in 10 ms, so its input is as loud
    // there as later, and it starts at a crest and at a zero crossing. The limiter takes every
    // crest at once but recovers between the crests of a low tone: its first wave, met at unity
    // gain, may pass up to 4 % louder in rms than the later ones, never over its ceiling.
    struct Stage {
        const char* name;
        bool track_compressor, master_compressor, limiter;
        double within;
    };
    const Stage stages[] = {{"track compressor", true, false, false, 1.01},
                            {"master compressor", false, true, false, 1.01},
                            {"limiter", false, false, true, 1.04},
                            {"new project", true, true, true, 1.01}};
    struct Signal {
        double hz, phase;
        float level;
    };
    const Signal signals[] = {{1000, 0.25, 0.5f}, {1000, 0, 0.9f}, {100, 0, 0.5f},
                              {100, 0.25, 0.9f},  {50, 0, 0.7f},   {400, 0.25, 0.1f}};
    for (const Stage& stage : stages) {
        for (const Signal& signal : signals) {
            auto engine = testing::plain_engine(kRate);
            engine->project.bpm = 120;
            engine->project.limiter = stage.limiter;
            // Loud enough at the master for the limiter to act.
            if (stage.limiter) engine->project.master_level = 2.0f;
            if (stage.master_compressor)
                ensure_master_compressor(engine->project.master_effects, kRate);
            Track& track = engine->project.tracks.emplace_back(
                track_new("tone", TrackKind::Audio, 0, nullptr));
            if (stage.track_compressor) ensure_track_compressor(track.effects, kRate);
            Clip clip = clip_new("tone", 0, 8);
            clip.content = AudioContent{.audio = tone_at(signal.hz, signal.phase, signal.level)};
            track.clips.push_back(std::move(clip));
            const std::vector<float> out = render(*engine, 0, 8);
            ASSERT_EQ(out.size(), 4u * 48000 * 2);
            const double start = rms(std::span(out).first(2 * 480));
            const double steady = rms(std::span(out).subspan(2 * 48000, 2 * 48000));
            EXPECT_GT(steady, 0.01) << stage.name;
            EXPECT_LE(start, steady * stage.within)
                << stage.name << ", " << signal.hz << " Hz at " << signal.level << " from phase "
                << signal.phase;
        }
    }
}

TEST(OfflineRender, EveryInstrumentMadeFromItsKindStartsEachRenderFromRest) {
    // Per kind: three notes on beats 0-2, rendered after live playback and then a shorter range,
    // each equal to a fresh engine's render of that range; a later silent range stays silent.
    for (const char* kind : {"synth", "pluck", "drums", "prism", "growl", "voice"}) {
        const auto make = [&] {
            auto engine = testing::plain_engine(kRate);
            engine->project.bpm = 120;
            auto instrument = instrument_create(kind, kRate);
            EXPECT_TRUE(instrument) << kind;
            Track& track = engine->project.tracks.emplace_back(
                track_new(kind, TrackKind::Instrument, 0, std::move(instrument)));
            track.instrument_kind = kind;
            track.clips.push_back(testing::note_clip(
                0, 4, {testing::note(48, 0, 1.5), testing::note(55, 1, 1), testing::note(60, 1.5, 0.5)}));
            return engine;
        };
        const std::vector<float> fresh = render(*make(), 0, 4);
        auto engine = make();
        engine->playing = true;
        (void)testing::render_frames(*engine, 40000);
        const std::vector<float> first = render(*engine, 0, 4);
        const std::vector<float> second = render(*engine, 0, 1.5);
        EXPECT_EQ(largest_difference(first, fresh), 0.0f) << kind;
        EXPECT_EQ(largest_difference(second, render(*make(), 0, 1.5)), 0.0f) << kind;
        EXPECT_GT(testing::peak(fresh), 0.01f) << kind;
        EXPECT_EQ(testing::peak(render(*engine, 40, 44)), 0.0f) << kind;
    }
}

TEST(OfflineRender, SilentRangeAfterALoudBounceStaysSilent) {
    // The tone through Reverb and Delay: their tails belong to beats 8 on, not to a later render.
    auto engine = tone_engine({"Reverb", "Delay"});
    const std::vector<float> loud = render(*engine, 0, 8);
    const std::vector<float> after = render(*engine, 20, 24);
    EXPECT_GT(testing::peak(loud), 0.1f);
    EXPECT_EQ(testing::peak(after), 0.0f);
}

// The tone's samples with one changed: the left one of frame 4,800 (0.1 s).
std::vector<float> tone_with(float sample) {
    std::vector<float> s = tone()->samples;
    s[2 * 4800] = sample;
    return s;
}

// The render of beats 0-8 with the tone engine's clip playing `audio`.
std::vector<float> render_playing(const std::vector<std::string>& chain,
                                  std::shared_ptr<SharedAudio> audio) {
    auto engine = tone_engine(chain);
    std::get<AudioContent>(engine->project.tracks[0].clips[0].content).audio = std::move(audio);
    return render(*engine, 0, 8);
}

// An instrument that plays the given samples from its first render on, whatever notes it gets.
class SamplesInstrument final : public Instrument {
  public:
    explicit SamplesInstrument(std::vector<float> samples) : samples_(std::move(samples)) {}
    void note_on_pan(std::uint8_t, float, float, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void render(std::span<float> stereo) override {
        for (float& s : stereo) s += at_ < samples_.size() ? samples_[at_++] : 0.0f;
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "samples"; }

  private:
    std::vector<float> samples_;
    std::size_t at_ = 0;
};

class BadSampleTest : public TempDirTest {};

TEST_F(BadSampleTest, ABadSampleCostsAtMostItselfThroughEveryEffect) {
    // The tone with one bad sample, through the default compressors and each effect. Decoded
    // from a float file, it renders as the file with that sample repaired (0, or 32 for a huge
    // one). Played by an instrument, it reaches no effect either: the last second sounds as the
    // repaired file's does, neither silent nor stuck at full scale.
    struct Case {
        const char* name;
        float bad, repaired;
    };
    const Case cases[] = {{"inf", INFINITY, 0.0f},
                          {"-inf", -INFINITY, 0.0f},
                          {"NaN", std::nanf(""), 0.0f},
                          {"1e30", 1e30f, 32.0f}};
    const auto decoded = [&](const std::vector<float>& samples) {
        std::vector<std::uint64_t> raw;
        for (const float x : samples) raw.push_back(music::testing::raw_f32(x));
        const auto bytes = music::testing::wav_file(music::testing::WavFormat::Float, 32, 2, 48000, raw);
        std::ofstream(path("bad.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        auto audio = audio_decode_file(path("bad.wav"));
        EXPECT_TRUE(audio);
        return audio ? *audio : nullptr;
    };
    std::vector<std::string> names(fx_effect_names().begin(), fx_effect_names().end());
    names.insert(names.begin(), "");
    for (const std::string& name : names) {
        if (!name.empty() && !fx_create(name, kRate)) continue;
        std::vector<std::string> chain;
        if (!name.empty()) chain.push_back(name);
        for (const Case& c : cases) {
            const std::vector<float> repaired = render_playing(chain, decoded(tone_with(c.repaired)));
            const std::vector<float> from_file = render_playing(chain, decoded(tone_with(c.bad)));
            EXPECT_EQ(largest_difference(from_file, repaired), 0.0f) << name << ", " << c.name;
            auto engine = tone_engine(chain);
            engine->project.tracks[0].clips[0] = testing::note_clip(0, 8, {});
            engine->project.tracks[0].instrument = std::make_unique<SamplesInstrument>(tone_with(c.bad));
            const std::vector<float> as_is = render(*engine, 0, 8);
            const double want = rms(std::span(repaired).last(48000));
            const double got = rms(std::span(as_is).last(48000));
            EXPECT_GT(want, 0.01) << name;
            EXPECT_TRUE(got > want * 0.5 && got < want * 2) << name << ", " << c.name << ": rms "
                                                            << got << " against " << want;
        }
    }
}

TEST(OfflineRender, TailsFadeToZeroAndTheCallerKeepsItsArithmetic) {
    // The tone, then 40 s of silence through effects whose tails fade for long: the render holds
    // no denormal number (each would have cost a slow step in every stage it passed), and the
    // thread that rendered still computes with them afterwards.
    for (const char* name : {"Reverb", "Vox Reverb", "Vocal Halo", "Delay"}) {
        if (!fx_create(name, kRate)) continue;
        const std::vector<float> out = render(*tone_engine({name}), 0, 88);
        const auto denormals = std::ranges::count_if(
            out, [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });
        EXPECT_EQ(denormals, 0) << name;
        EXPECT_EQ(out.back(), 0.0f) << name;
    }
    volatile float tiny = 1e-38f;
    EXPECT_NE(tiny / 1024.0f, 0.0f);
}

}  // namespace offline_render_test
}  // namespace zunt::daw
