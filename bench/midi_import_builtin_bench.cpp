// The MIDI import builtins on a generated file of 16 tracks of 10,000 notes each (programs 0, 8,
// ... 120, 480 ticks a beat): `daw_midi_import` into an empty project, every track a SoundFont
// track on the FluidR3 General MIDI bank (/usr/share/sounds/sf2/FluidR3_GM.sf2), already in the
// bank cache; goal: under 200 ms, the engine lock held under 20 ms of it (`lock_ms`: the longest
// wait of a thread that takes and releases the lock in a loop meanwhile). `daw_midi_scan` of the
// same file; goal: under 50 ms. Beside them, python3-mido reading the file (a whole process), as
// the reference reader of the same bytes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/fake_audio.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/music/smf_write.hpp"

namespace {

using namespace zunt::daw;

constexpr int kTracks = 16;
constexpr int kNotesPerTrack = 10'000;
constexpr const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

const std::string& song_path() {
    static const std::string path = [] {
        std::vector<zunt::music::SmfTrackWriter> tracks(kTracks + 1);
        tracks[0].tempo(0, 500000);
        tracks[0].end_of_track(0);
        for (int t = 0; t < kTracks; ++t) {
            auto& w = tracks[t + 1];
            const auto ch = static_cast<std::uint8_t>(t == 9 ? 10 : t);
            w.track_name(0, fmt::format("Part {}", t));
            w.channel(0, 0xC0 | ch, static_cast<std::uint8_t>(t * 8), 0);
            std::uint32_t seed = 777u + t;
            for (int n = 0; n < kNotesPerTrack; ++n) {
                seed = seed * 1664525u + 1013904223u;
                const auto key = static_cast<std::uint8_t>(36 + (seed >> 24) % 48);
                w.channel(n % 2 ? 120 : 0, 0x90 | ch, key, 100);
                w.channel(100, 0x80 | ch, key, 0);
            }
            w.end_of_track(0);
        }
        const auto bytes = zunt::music::smf_file_bytes(1, 480, tracks);
        const std::string p =
            (zunt::bench::temp_folder("zunt-midi-builtin-bench") / "big.mid").string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

std::unique_ptr<DawState> quiet_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    return daw_state_new(audio_engine_open({}, std::nullopt, none));
}

double number(const DawResult& r) {
    return r.kind == DawResult::Kind::Value && r.value.as_num() ? *r.value.as_num() : -1;
}

void BM_DawMidiImport(benchmark::State& state) {
    if (!std::filesystem::exists(kBank)) return state.SkipWithError("no FluidR3_GM.sf2");
    const std::vector<DawValue> args = {DawValue::str(song_path())};
    {
        auto warm = quiet_state();  // loads the bank into the cache
        warm->gm_sf2_path = kBank;
        if (number(daw_call(*warm, "daw_midi_import", args)) != kTracks)
            return state.SkipWithError("the import failed");
    }
    double longest_lock = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto daw = quiet_state();
        daw->gm_sf2_path = kBank;
        DawEngine& engine = *daw->output->engine;
        std::atomic<bool> done = false;
        double waited = 0;
        std::thread watcher([&] {
            while (!done.load(std::memory_order_relaxed)) {
                const auto t0 = std::chrono::steady_clock::now();
                { std::lock_guard hold(engine.lock); }
                const std::chrono::duration<double, std::milli> w =
                    std::chrono::steady_clock::now() - t0;
                waited = std::max(waited, w.count());
            }
        });
        state.ResumeTiming();
        const double added = number(daw_call(*daw, "daw_midi_import", args));
        state.PauseTiming();
        done = true;
        watcher.join();
        if (added != kTracks) state.SkipWithError("the import failed");
        longest_lock = std::max(longest_lock, waited);
        daw.reset();
        state.ResumeTiming();
    }
    state.counters["lock_ms"] = longest_lock;
}
BENCHMARK(BM_DawMidiImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DawMidiScan(benchmark::State& state) {
    auto daw = quiet_state();
    const std::vector<DawValue> args = {DawValue::str(song_path())};
    for (auto _ : state) {
        const DawResult r = daw_call(*daw, "daw_midi_scan", args);
        if (!r.value.as_list() || r.value.as_list()->size() != 8 * kTracks)
            state.SkipWithError("the scan failed");
    }
}
BENCHMARK(BM_DawMidiScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MidoReadsTheSong(benchmark::State& state) {
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"/usr/bin/python3", "-c",
                                       "import mido, sys; mido.MidiFile(sys.argv[1])",
                                       song_path()}))
            state.SkipWithError("python3-mido did not read the file (is it installed?)");
}
BENCHMARK(BM_MidoReadsTheSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
