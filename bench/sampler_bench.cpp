// The sampler on one core at 48 kHz, in 64-frame blocks:
// - 40 looping stereo voices with the low-pass on, held for 20 seconds, beside
//   `fluidsynth -ni -R 0 -C 0 -r 48000 -F` playing the same 40 notes on a SoundFont of the same
//   sample (the tests' SoundFont writer) in the same run (goals: at least 40 times real time, at
//   most 1.5 times FluidSynth's CPU time: counter `sampler_over_fluidsynth` at most 1.5);
// - 800 voices (20 samplers of 40) in 8 zones each with every insert stage on (goal: real time on
//   one core, counter `times_real_time` at least 1);
// - the zone insert processor with every stage on, per stereo frame, one frame a call and 64 a call
//   (goal: at most 60 ns a frame);
// - the allocations of note starts and renders (goal: none);
// - the 40 voices with point envelopes of 2 and 1,024 points (goal: the same cost).
// Speeds are CPU times (this thread, the waited-for child), as the machine may be shared.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "count_allocations.hpp"
#include "cpu_time.hpp"
#include "dsp/insert.hpp"
#include "dsp/sampler.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/testing/every_insert_stage.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"
#include "zunt/music/midi_builder.hpp"

namespace {

using namespace zunt::daw;
using dsp::Sampler;

constexpr float kRate = 48000.0f;
constexpr int kSeconds = 20;
constexpr std::size_t kVoices = 40;
constexpr dsp::InsertParams kEveryStage = zunt::daw::testing::kEveryInsertStage;

using zunt::bench::children_cpu_seconds;
using zunt::bench::thread_cpu_seconds;

// The SoundFont's tone (a looped sine at 48 kHz, key 60) and the same frames as a stereo sample.
const testing::Sf2Writer& tone_bank() {
    static const testing::Sf2Writer w = testing::Sf2Writer::one_tone(100, 480);
    return w;
}
std::shared_ptr<const dsp::SampleData> make_tone_sample() {
    auto data = std::make_shared<dsp::SampleData>();
    data->rate = 48000;
    const auto& sample = tone_bank().samples[0];
    for (std::uint32_t i = sample.start; i < sample.end; ++i) {
        const float x = static_cast<float>(tone_bank().data[i]) / 32768.0f;
        data->samples.push_back(x);
        data->samples.push_back(x);
    }
    return data;
}
std::shared_ptr<const dsp::SampleData> tone_sample() {
    static const auto data = make_tone_sample();
    return data;
}

// A sampler of `zones` zones over the tone, looping as the SoundFont's does, the low-pass on.
std::unique_ptr<Sampler> tone_sampler(std::size_t zones, bool every_insert) {
    const auto& s = tone_bank().samples[0];
    dsp::Config config;
    config.cutoff = 0.7f;
    std::vector<std::shared_ptr<const dsp::SampleData>> slots;
    const auto sample = tone_sample();
    for (std::size_t i = 0; i < zones; ++i) {
        dsp::Zone z = dsp::sampler_zone_new("tone", "tone.wav");
        z.lo = static_cast<std::uint8_t>(i * 128 / zones);
        z.hi = static_cast<std::uint8_t>((i + 1) * 128 / zones - 1);
        z.loop_mode = 1;
        z.loop_start = s.loop_start;
        z.loop_end = s.loop_end;
        if (every_insert) z.fx = kEveryStage;
        config.zones.push_back(z);
        slots.push_back(sample);
    }
    auto sampler = std::make_unique<Sampler>(kRate);
    sampler->set_config(std::move(config), std::move(slots));
    return sampler;
}

std::uint8_t key_of(std::size_t voice) {
    return static_cast<std::uint8_t>(40 + voice);
}

// The same 40 notes as a MIDI file: all start at once and end after `kSeconds` (120 bpm).
std::string write_midi(const std::string& path) {
    zunt::music::testing::MidiTrack track;
    for (std::size_t v = 0; v < kVoices; ++v) track.on(0, 0, key_of(v), 100);
    for (std::size_t v = 0; v < kVoices; ++v)
        track.off(v == 0 ? 480 * 2 * kSeconds : 0, 0, key_of(v));
    track.end();
    const auto bytes = zunt::music::testing::midi_file(0, 480, {track});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

void BM_FortyVoicesBesideFluidSynth(benchmark::State& state) {
    for (auto _ : state) {
        auto sampler = tone_sampler(1, false);
        for (std::size_t v = 0; v < kVoices; ++v) sampler->note_on(key_of(v), 100.0f / 127.0f);
        std::vector<float> block(128);
        const std::size_t blocks = static_cast<std::size_t>(kSeconds * kRate) / 64;
        const double start = thread_cpu_seconds();
        for (std::size_t b = 0; b < blocks; ++b) {
            std::fill(block.begin(), block.end(), 0.0f);
            sampler->render(block);
            benchmark::DoNotOptimize(block.data());
        }
        const double ours = thread_cpu_seconds() - start;
        if (sampler->voices().size() != kVoices) state.SkipWithError("voices ended early");

        const auto& dir = zunt::bench::temp_folder("zunt-sampler-bench");
        const std::string bank = (dir / "tone.sf2").string();
        testing::write_bytes(bank, tone_bank().bytes());
        const std::string mid = write_midi((dir / "notes.mid").string());
        const double before = children_cpu_seconds();
        const int status = std::system(
            fmt::format("fluidsynth -ni -R 0 -C 0 -r 48000 -F '{}' '{}' '{}' >/dev/null 2>&1",
                        (dir / "out.wav").string(), bank, mid)
                .c_str());
        const double peer = children_cpu_seconds() - before;
        state.counters["sampler_cpu_s"] = ours;
        state.counters["times_real_time"] = kSeconds / ours;
        if (status != 0) {
            state.SkipWithError("fluidsynth did not run");
            continue;
        }
        state.counters["fluidsynth_cpu_s"] = peer;
        state.counters["sampler_over_fluidsynth"] = ours / peer;
    }
}

void BM_EightHundredVoicesEveryInsert(benchmark::State& state) {
    std::vector<std::unique_ptr<Sampler>> samplers;
    for (int i = 0; i < 20; ++i) {
        samplers.push_back(tone_sampler(8, true));
        for (std::size_t v = 0; v < kVoices; ++v)
            samplers.back()->note_on(static_cast<std::uint8_t>(v * 128 / kVoices), 0.8f);
    }
    std::vector<float> block(128);
    std::size_t frames = 0;
    const double start = thread_cpu_seconds();
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.0f);
        for (auto& s : samplers) s->render(block);
        benchmark::DoNotOptimize(block.data());
        frames += 64;
    }
    std::size_t voices = 0;
    for (auto& s : samplers) voices += s->voices().size();
    state.counters["voices"] = static_cast<double>(voices);
    state.counters["times_real_time"] =
        static_cast<double>(frames) / kRate / (thread_cpu_seconds() - start);
}

dsp::ZoneInsert every_stage() {
    dsp::ZoneInsert insert(kRate);
    insert.params = kEveryStage;
    insert.prepare();
    return insert;
}

std::vector<float> sine_block() {
    std::vector<float> in(128);
    for (std::size_t i = 0; i < 64; ++i) {
        in[2 * i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        in[2 * i + 1] = -in[2 * i];
    }
    return in;
}

// One frame per call, as the drum kit's pieces take it.
void BM_InsertEveryStage(benchmark::State& state) {
    dsp::ZoneInsert insert = every_stage();
    const std::vector<float> in = sine_block();
    for (auto _ : state) {
        float l = 0, r = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const auto out = dsp::insert_process(insert, in[2 * i], in[2 * i + 1]);
            l += out.first;
            r += out.second;
        }
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

// A block of 64 frames per call, as the sampler takes a zone's part.
void BM_InsertEveryStageBlock(benchmark::State& state) {
    dsp::ZoneInsert insert = every_stage();
    const std::vector<float> in = sine_block();
    std::vector<float> out(128);
    for (auto _ : state) {
        dsp::insert_process_add(insert, in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void BM_NotesAndRenderAllocations(benchmark::State& state) {
    auto sampler = tone_sampler(8, true);
    std::vector<float> block(128);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = zunt::bench::allocation_count();
        for (int i = 0; i < 100; ++i) {
            sampler->note_on(static_cast<std::uint8_t>(i % 128), 0.8f);
            sampler->render(block);
            if (i % 3 == 0) sampler->note_off(static_cast<std::uint8_t>(i % 128));
        }
        sampler->all_notes_off();
        allocations += zunt::bench::allocation_count() - before;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}

// The 40 looping voices of the first case for 10 seconds, with point envelopes of `points` points
// (times rising, values alternating 0.5 and 1) on the main envelope, or on all four, looped over
// their whole length (goal: the envelopes' cost does not grow with their length: counter
// `cpu_s` with 1,024 points within 1.5 times that with 2).
void BM_FortyVoicesLongEnvelopes(benchmark::State& state) {
    const auto points = static_cast<std::size_t>(state.range(0));
    const bool all_four = state.range(1) != 0;
    for (auto _ : state) {
        auto sampler = tone_sampler(1, false);
        dsp::Config& c = sampler->config();
        std::vector<dsp::EnvPoint> env;
        for (std::size_t i = 0; i < points; ++i)
            env.emplace_back(0.01f * static_cast<float>(i), i % 2 ? 1.0f : 0.5f);
        const dsp::EnvLoop whole{0, points - 1};
        c.env = env;
        c.env_loop = whole;
        if (all_four)
            for (dsp::Env* e : {&c.pan_env, &c.pitch_env, &c.filter_env}) {
                e->pts = env;
                e->looped = whole;
            }
        c.it_cut = 100;
        sampler->zones_changed();
        for (std::size_t v = 0; v < kVoices; ++v) sampler->note_on(key_of(v), 100.0f / 127.0f);
        std::vector<float> block(128);
        const std::size_t blocks = static_cast<std::size_t>(10 * kRate) / 64;
        const double start = thread_cpu_seconds();
        for (std::size_t b = 0; b < blocks; ++b) {
            std::fill(block.begin(), block.end(), 0.0f);
            sampler->render(block);
            benchmark::DoNotOptimize(block.data());
        }
        state.counters["cpu_s"] = thread_cpu_seconds() - start;
        if (sampler->voices().size() != kVoices) state.SkipWithError("voices ended early");
    }
}

}  // namespace

BENCHMARK(BM_FortyVoicesLongEnvelopes)
    ->ArgsProduct({{2, 1024}, {0, 1}})
    ->ArgNames({"points", "all_four"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_FortyVoicesBesideFluidSynth)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EightHundredVoicesEveryInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertEveryStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertEveryStageBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotesAndRenderAllocations)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
