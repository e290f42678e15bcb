// Devices, MIDI input and microphone takes of the workstation:
// - daw_set_device on a project of 16 synth tracks of notes (no audio files, so no decoding):
//   the whole switch, new output and old one closed included. Goal: under 300 ms.
// - the MIDI input handler for one note (on, then off): the engine lock is held for the live note
//   alone, so the handler's time bounds the hold. Goal: under 20 us a note.
// - daw_audio_rec_stop of a 60 s stereo take at 44.1 kHz (clean-up, the float WAV, its decode and
//   the clip) beside sox writing the same samples from a raw float file as a float WAV (a whole
//   process, its start included). Goal: within twice sox's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "platform/audio/fake_capture.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/midi_input.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt;
using daw::DawValue;

constexpr std::uint32_t kTakeRate = 44100;
constexpr std::size_t kTakeFrames = 60 * kTakeRate;

DawValue N(double x) {
    return DawValue::num(x);
}
DawValue S(std::string s) {
    return DawValue::str(std::move(s));
}

daw::DawResult call(daw::DawState& s, std::string_view name, std::vector<DawValue> args = {}) {
    return daw::daw_call(s, name, args);
}

void BM_SetDevice16Tracks(benchmark::State& state) {
    platform::FakeAudio fake;
    auto s = daw::daw_state_new(daw::audio_engine_open({}, std::nullopt, fake));
    s->audio_system = &fake;
    for (int t = 0; t < 16; ++t) {
        call(*s, "daw_track_add", {S("synth")});
        call(*s, "daw_clip_add_midi", {N(t), N(0), N(16)});
        for (int n = 0; n < 32; ++n)
            call(*s, "daw_note_add",
                 {N(t), N(0), N(n * 0.5), N(0.4), N(48 + (n * 7) % 24), N(0.8)});
    }
    for (auto _ : state) {
        const auto r = call(*s, "daw_set_device", {S("fake")});
        if (!r.value.as_num() || *r.value.as_num() != 1) state.SkipWithError("the switch failed");
    }
}
BENCHMARK(BM_SetDevice16Tracks)->Unit(benchmark::kMillisecond);

void BM_MidiHandlerNote(benchmark::State& state) {
    platform::FakeAudio none;
    none.ranges.reset();
    auto s = daw::daw_state_new(daw::audio_engine_open({}, std::nullopt, none));
    call(*s, "daw_track_add", {S("synth")});
    daw::DawEngine& engine = *s->output->engine;
    daw::MidiInputShared shared;
    const std::uint8_t on[] = {0x90, 60, 100};
    const std::uint8_t off[] = {0x80, 60, 0};
    for (auto _ : state) {
        daw::midi_input_handler(on, engine, shared);
        daw::midi_input_handler(off, engine, shared);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MidiHandlerNote)->Unit(benchmark::kMicrosecond);

// The take: a tone on the left, a quieter one on the right.
std::vector<float> take_samples() {
    std::vector<float> out(kTakeFrames * 2);
    for (std::size_t i = 0; i < kTakeFrames; ++i) {
        const double t = double(i) / kTakeRate;
        out[2 * i] = float(0.6 * std::sin(2 * M_PI * 440 * t));
        out[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 660 * t));
    }
    return out;
}

void BM_TakeStop60s(benchmark::State& state) {
    const std::vector<float> samples = take_samples();
    platform::FakeCapture capture;
    platform::FakeAudio none;
    none.ranges.reset();
    auto s = daw::daw_state_new(daw::audio_engine_open({}, std::nullopt, none));
    s->capture_system = &capture;
    s->project_path = (bench::temp_folder("zunt-takes-bench") / "song.kwp").string();
    call(*s, "daw_track_add", {S("audio")});
    for (auto _ : state) {
        state.PauseTiming();
        call(*s, "daw_audio_rec_start", {N(0)});
        constexpr std::size_t kBlock = 2 * 4410;
        for (std::size_t at = 0; at < samples.size(); at += kBlock)
            capture.feed(samples.data() + at, std::min(kBlock, samples.size() - at));
        state.ResumeTiming();
        const auto r = call(*s, "daw_audio_rec_stop");
        if (!r.value.as_num() || *r.value.as_num() < 0) state.SkipWithError(s->status.c_str());
    }
}
BENCHMARK(BM_TakeStop60s)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SoxWritesTheTake60s(benchmark::State& state) {
    const std::vector<float> samples = take_samples();
    const std::string raw = (bench::temp_folder("zunt-takes-bench") / "take.f32").string();
    const std::string wav = (bench::temp_folder("zunt-takes-bench") / "sox.wav").string();
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    for (auto _ : state) {
        if (!bench::run_quietly({"sox", "-t", "f32", "-r", "44100", "-c", "2", raw, "-e",
                                 "floating-point", "-b", "32", wav}))
            return state.SkipWithError("sox failed");
    }
}
BENCHMARK(BM_SoxWritesTheTake60s)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
