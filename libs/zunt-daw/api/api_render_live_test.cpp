// A render (bounce or job) leaves the live project as it was: its effects, instruments, knob
// tables and stored values are the same objects with the same contents afterwards, and each render
// starts from a freshly opened project's state, so two renders give the same samples.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../dsp/sampler.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using testing::N;
using testing::S;
namespace fs = std::filesystem;


float peak_of(std::span<const float> x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

class RenderLeavesLive : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = testing::quiet_state();
    }
    DawEngine& engine() { return testing::engine_of(*state); }
    DawResult call(std::string_view name, std::vector<DawValue> args = {}) {
        return testing::call(*state, name, std::move(args));
    }
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        DawResult r = call(name, std::move(args));
        EXPECT_EQ(r.kind, DawResult::Kind::Value) << name << ": " << r.error;
        return testing::num_of(r);
    }
    // A bounce of beats 0..`to` as 32-bit float, its samples.
    std::vector<float> bounce(const std::string& name, double to) {
        const std::string out = path(name);
        EXPECT_EQ(num("daw_bounce", {S(out), N(0), N(to), N(0), N(32)}), 1) << state->status;
        return testing::wav_floats(out);
    }
    // The same range through the mixdown job.
    std::vector<float> mixdown(const std::string& name, double to) {
        const std::string out = path(name);
        EXPECT_EQ(num("daw_render_start", {S(out), N(0), N(to), N(0), N(32)}), 1);
        for (int i = 0; i < 3000 && num("daw_render_state") == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(num("daw_render_state"), 2) << testing::str_of(call("daw_render_message"));
        return testing::wav_floats(out);
    }
    // Plays the live engine for `seconds`, as the sound card would.
    void play_live(double seconds) {
        std::lock_guard<std::mutex> hold(engine().lock);
        engine().playing = true;
        std::vector<float> block(2 * 256);
        for (double done = 0; done < seconds; done += 256 / engine().sample_rate)
            engine_render_block(engine(), block);
    }

    std::unique_ptr<DawState> state;
};

TEST_F(RenderLeavesLive, ScriptFxKnobsKeepTheirNamesAndValuesThroughBouncesASaveAndAReopen) {
    const std::string program =
        "param gain 0.5\nparam feedback 0.25\nout_l = l * gain + delay(l, 0.1) * feedback\n"
        "out_r = r * gain";
    fs::create_directories(path("p"));
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 0);
    const double slot =
        num("daw_script_fx_add", {N(0), S("Echo"), S(program), S(path("fx/echo.dsp"))});
    ASSERT_GE(slot, 0) << state->status;
    const double clip = num("daw_clip_add_midi", {N(0), N(0), N(4)});
    num("daw_note_add", {N(0), N(clip), N(0), N(2), N(57), N(0.9)});
    call("daw_fx_set", {N(0), N(slot), N(0), N(0.1)});
    const std::string doc = path("p/song.json");
    ASSERT_EQ(num("daw_project_save", {S(doc)}), 1) << state->status;
    const auto knobs_of = [&] {
        return testing::values_text(call("daw_fx_params", {N(0), N(slot)}));
    };
    const std::string knobs = knobs_of();
    ASSERT_TRUE(knobs.starts_with("gain|0.1") && knobs.find("|feedback|0.25|") != knobs.npos)
        << knobs;

    const std::vector<float> first = bounce("b1.wav", 4);
    EXPECT_EQ(knobs_of(), knobs);
    const std::vector<float> second = bounce("b2.wav", 4);
    EXPECT_EQ(knobs_of(), knobs);
    ASSERT_GT(peak_of(first), 0.01f);
    EXPECT_TRUE(first == second) << "the second bounce plays the knobs as the first";

    ASSERT_EQ(num("daw_project_save", {S(doc)}), 1) << state->status;
    ASSERT_EQ(num("daw_project_load", {S(doc)}), 1) << state->status;
    EXPECT_EQ(knobs_of(), knobs);
    EXPECT_TRUE(bounce("b3.wav", 4) == first) << "the reopened project sounds as it did";
}

TEST_F(RenderLeavesLive, ABounceAndAJobChangeNoEffectInstrumentOrStoredValue) {
    ASSERT_EQ(num("daw_track_add", {S("synth")}), 0);
    const double clip = num("daw_clip_add_midi", {N(0), N(0), N(8)});
    num("daw_note_add", {N(0), N(clip), N(0), N(8), N(57), N(0.9)});
    const double slot = num("daw_fx_add", {N(0), S("Vocoder")});
    ASSERT_GE(slot, 0);
    ASSERT_GE(num("daw_fx_add", {N(-1), S("Delay")}), 0);
    // The vocoder hears the note live, then holds its spectrum.
    play_live(1.0);
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        FxSlot& vocoder = engine().project.tracks[0].effects.at(static_cast<std::size_t>(slot));
        const auto freeze = std::ranges::find(vocoder.params, "freeze", &FxParamSpec::name);
        ASSERT_NE(freeze, vocoder.params.end());
        fx_slot_set_param(vocoder, static_cast<std::size_t>(freeze - vocoder.params.begin()), 1);
        engine().project.master_automation.push_back({"vol", {{0, 0.7f}, {8, 0.7f}}});
        engine().project.master_level = 0.91f;
        engine().playing = false;
        engine().song_position = 3;
    }
    const auto view = [&] { return testing::list_of(call("daw_fx_view", {N(0), N(slot)})); };
    const std::vector<double> held = view();
    ASSERT_FALSE(held.empty());
    ASSERT_GT(*std::ranges::max_element(held), 0.001) << "the vocoder holds a spectrum";

    // What the live project is made of and holds, to compare after the renders.
    struct Seen {
        std::vector<const void*> objects;
        std::vector<std::string> values;
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [&] {
        std::lock_guard<std::mutex> hold(engine().lock);
        Seen s;
        const Project& p = engine().project;
        const auto chain = [&](const FxChain& c) {
            for (const FxSlot& slot : c) {
                s.objects.push_back(slot.effect.get());
                for (const FxParamSpec& knob : slot.params) {
                    s.objects.push_back(knob.name.data());
                    s.values.push_back(fmt::format("{}={}", knob.name, knob.value));
                }
            }
        };
        chain(p.master_effects);
        for (const Track& t : p.tracks) {
            s.objects.push_back(t.instrument.get());
            for (const SavedParam& param : t.instrument->save_params())
                s.values.push_back(fmt::format("{}={}", param.name, param.value));
            s.values.push_back(fmt::format("level={} pan={}", t.level, t.pan));
            chain(t.effects);
        }
        s.values.push_back(fmt::format("master={} at {} {} changes {}", p.master_level,
                                       engine().song_position, engine().playing,
                                       engine().change_counter));
        return s;
    };
    const Seen before = seen();
    state->dirty = false;
    const auto revision = state->revision;

    const std::vector<float> bounced = bounce("b.wav", 8);
    // The render's vocoder is built frozen, as a freshly opened project's is: it holds what the
    // render froze, nothing, and its bands stay silent.
    EXPECT_EQ(peak_of(bounced), 0.0f);
    EXPECT_TRUE(seen() == before);
    EXPECT_EQ(view(), held) << "the live vocoder still holds its spectrum";
    const std::vector<float> mixed = mixdown("m.wav", 8);
    EXPECT_TRUE(seen() == before);
    EXPECT_EQ(view(), held);
    EXPECT_FALSE(state->dirty);
    EXPECT_EQ(state->revision, revision);
    // Both renders built the frozen vocoder afresh, alike.
    EXPECT_TRUE(bounced == mixed);
    EXPECT_TRUE(bounce("b2.wav", 8) == bounced);
}

// A short decaying tone, written as a 16-bit WAV.
void write_blip(const std::string& file, std::uint32_t rate) {
    std::vector<std::uint64_t> raw;
    for (std::uint32_t i = 0; i < rate / 10; ++i) {
        const double t = static_cast<double>(i) / rate;
        raw.push_back(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 440 * t) * std::exp(-20 * t))));
    }
    const auto bytes = music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 1, rate, raw);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(RenderLeavesLive, EveryRenderStartsTheSamplerAsAnOpenedProjectHasIt) {
    // Random level and pan on every note, and a zone echo of a second with much feedback: the
    // note at one second, so the first second of a render is silent unless an earlier render's
    // echo sounds on, and the draws start from the seed at every render.
    const std::string wav = path("blip.wav");
    const float rate = engine().sample_rate;
    write_blip(wav, static_cast<std::uint32_t>(rate));
    auto sampler = std::make_unique<dsp::Sampler>(rate);
    dsp::Zone zone;
    zone.name = "blip";
    zone.file = wav;
    zone.fx.echo = 1;
    zone.fx.time = 1;
    zone.fx.fb = 0.9f;
    auto sample = dsp::load_sample_file(wav);
    ASSERT_TRUE(sample) << sample.error();
    sampler->add_zone(zone, *sample);
    sampler->config().rnd_vol = 0.8f;
    sampler->config().rnd_pan = 0.6f;
    sampler->zones_changed();
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        const std::size_t t = testing::add_track(engine(), std::move(sampler));
        Track& track = engine().project.tracks[t];
        track.instrument_kind = "sampler";
        track.clips.push_back(testing::note_clip(0, 8, {testing::note(60, 2, 0.5)}));
    }
    const std::size_t second = static_cast<std::size_t>(rate) * 2;
    std::vector<std::vector<float>> renders;
    for (int i = 0; i < 2; ++i) {
        renders.push_back(bounce(fmt::format("b{}.wav", i), 8));
        renders.push_back(mixdown(fmt::format("m{}.wav", i), 8));
    }
    ASSERT_EQ(renders[0].size(), 4 * second);
    EXPECT_EQ(peak_of(std::span(renders[0]).first(second)), 0.0f);
    EXPECT_GT(peak_of(std::span(renders[0]).subspan(second)), 0.01f);
    for (std::size_t i = 1; i < renders.size(); ++i) {
        EXPECT_EQ(peak_of(std::span(renders[i]).first(second)), 0.0f) << "render " << i;
        EXPECT_TRUE(renders[i] == renders[0]) << "render " << i;
    }
    // An engine of a job's own, rendered twice, starts its sampler afresh each time too.
    RenderSnapshot snapshot;
    {
        std::lock_guard<std::mutex> hold(engine().lock);
        snapshot = render_snapshot(engine());
    }
    const auto own = render_engine_from(snapshot, std::nullopt);
    OfflineRender job;
    job.end = 8;
    job.tail = 0;
    for (int i = 0; i < 2; ++i) {
        auto again = engine_render_offline(*own, job);
        ASSERT_TRUE(again) << again.error();
        EXPECT_TRUE(*again == renders[0]) << "render " << i << " of one engine";
    }
}

}  // namespace
}  // namespace zunt::daw
