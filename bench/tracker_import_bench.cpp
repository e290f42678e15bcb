// Tracker module import: a 3-minute, 8-channel XM (a lead with vibrato, chords, bass and drums)
// and a 32-channel, 200-pattern XM, each imported with `daw_midi_import` (the module played, its
// samples written, sampler tracks built) and the imported project rendered offline into a WAV on
// a pool of 1 and of 2 threads. Goal: import and render together at most twice the time of
// `openmpt123 --render` on the same file (a whole process, rendering at 48 kHz), when it is on
// PATH. The player alone (`play_tracker_module`) over the 32-channel module, counted in channel
// ticks in CPU time; goal: 1,000,000 channel ticks in at most 50 ms (`s_per_million` at most
// 0.05). The player over a hostile IT whose delayed notes keep 64 channels busy through every
// tick at speed 255 (26 s of CPU before the channel tick limit); goal: at most 250 ms. Two IT
// files of 7 KB whose 37 and 256 pattern slots name one block of 1,024 notes (148 and 800 bars)
// imported with `daw_midi_import` in a child process: its wall time (`seconds`) and the child's
// peak resident size (`peak_mib`); goal: under 1 s and 200 MB each. Two MOD files of 9.5 KB whose
// nested loops play a note in every cell, or retrigger one on every tick, until the walk's
// limits, imported and listed with `daw_midi_scan`; goal: under 2 s and 300 MB each. The rest
// are wall times: run it pinned beside its peer on a quiet machine.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "interchange/tracker_builders.hpp"
#include "interchange/tracker_import.hpp"
#include "platform/audio/fake_audio.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;
using testing::XmBuilder;

constexpr float kRate = 48000.0f;

std::string folder_path(const std::string& name) {
    return (zunt::bench::temp_folder("zunt-tracker-import-bench") / name).string();
}

std::vector<std::uint8_t> deltas(const std::vector<std::int16_t>& frames) {
    std::vector<std::uint8_t> out;
    std::int16_t previous = 0;
    for (std::int16_t v : frames) {
        const auto d = static_cast<std::uint16_t>(v - previous);
        previous = v;
        out.push_back(static_cast<std::uint8_t>(d & 255));
        out.push_back(static_cast<std::uint8_t>(d >> 8));
    }
    return out;
}

// A looped 16-bit tone (saw or square) of one period over `period` frames, repeated.
XmBuilder::Sample looped_tone(bool square, int period) {
    std::vector<std::int16_t> frames(static_cast<std::size_t>(period) * 64);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double phase = static_cast<double>(i % period) / period;
        frames[i] =
            static_cast<std::int16_t>((square ? (phase < 0.5 ? 1 : -1) : 2 * phase - 1) * 12000);
    }
    XmBuilder::Sample s{deltas(frames)};
    s.type = 16 | 1;
    s.loop_length = static_cast<std::uint32_t>(frames.size() * 2);
    return s;
}

// A decaying noise burst (drums).
XmBuilder::Sample burst(std::uint32_t seed, std::size_t frames) {
    std::vector<std::int16_t> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] =
            static_cast<std::int16_t>(static_cast<double>(static_cast<std::int32_t>(seed) >> 17) *
                                      (1.0 - static_cast<double>(i) / frames));
    }
    XmBuilder::Sample s{deltas(out)};
    s.type = 16;
    return s;
}

// `patterns` patterns of 64 rows on `channels` channels over four instruments; channel 0 carries
// a vibrato on every fourth note. At speed 6 and tempo 125 a pattern lasts 7.68 seconds.
std::vector<std::uint8_t> song(unsigned channels, unsigned patterns) {
    std::vector<std::uint8_t> orders(patterns);
    for (unsigned i = 0; i < patterns; ++i) orders[i] = static_cast<std::uint8_t>(i);
    XmBuilder xm(channels, patterns, 4, orders);
    for (unsigned p = 0; p < patterns; ++p) {
        std::vector<std::uint8_t> rows;
        for (unsigned r = 0; r < 64; ++r)
            for (unsigned c = 0; c < channels; ++c) {
                const unsigned instrument = c < 2 ? 1 : c < 4 ? 2 : c < 6 ? 3 : 4;
                const bool plays = instrument >= 3 ? (r + c) % 4 == 0 : (r + c + p) % 8 == 0;
                if (plays) {
                    const auto note = static_cast<std::uint8_t>(
                        instrument == 3 ? 37 : 25 + (r * 5 + c * 7 + p * 3) % 36);
                    const bool vibrato = c == 0 && r % 32 == 0;
                    rows.insert(rows.end(), {0x9F, note, static_cast<std::uint8_t>(instrument),
                                             0x30, static_cast<std::uint8_t>(vibrato ? 4 : 0),
                                             static_cast<std::uint8_t>(vibrato ? 0x46 : 0)});
                } else {
                    rows.push_back(0x80);
                }
            }
        xm.add_pattern(64, rows);
    }
    xm.add_instrument({looped_tone(false, 100)});
    xm.add_instrument({looped_tone(true, 200)});
    xm.add_instrument({burst(7, 8000)});
    xm.add_instrument({burst(11, 3000)});
    return xm.f.b;
}

struct Module {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

const Module& module_of(int which) {
    static const Module modules[2] = {
        [] {
            Module m{folder_path("three_minutes.xm"), song(8, 24)};
            std::ofstream(m.path, std::ios::binary)
                .write(reinterpret_cast<const char*>(m.bytes.data()),
                       static_cast<std::streamsize>(m.bytes.size()));
            return m;
        }(),
        [] {
            Module m{folder_path("wide_long.xm"), song(32, 200)};
            std::ofstream(m.path, std::ios::binary)
                .write(reinterpret_cast<const char*>(m.bytes.data()),
                       static_cast<std::streamsize>(m.bytes.size()));
            return m;
        }(),
    };
    return modules[which];
}

std::unique_ptr<DawState> quiet_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    return daw_state_new(audio_engine_open({}, std::nullopt, none));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Import with `daw_midi_import` into a new state, then render the project on `threads`.
void BM_ImportAndRender(benchmark::State& state) {
    const Module& m = module_of(static_cast<int>(state.range(0)));
    const std::size_t threads = static_cast<std::size_t>(state.range(1));
    ::setenv("TMPDIR", zunt::bench::temp_folder("zunt-tracker-import-bench").c_str(), 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto daw = quiet_state();
        const std::vector<DawValue> args = {DawValue::str(m.path)};
        const DawResult made = daw_call(*daw, "daw_midi_import", args);
        if (made.kind != DawResult::Kind::Value) return state.SkipWithError("the import failed");
        DawEngine engine(kRate, threads);
        engine.project = std::move(daw->output->engine->project);
        const double end =
            engine.project.tracks.empty() ? 0 : content_end_beat(engine.project.tracks);
        std::lock_guard<std::mutex> hold(engine.lock);
        auto done = engine_render_range(engine, 0, end, 0, [&](AudioSource& source) {
            auto written =
                write_audio_file({kRate, "wav", 16, 0.5f}, source, folder_path("render.wav"));
            return written ? zunt::Result<void>{} : zunt::fail(written.error());
        });
        if (!done) return state.SkipWithError(done.error().c_str());
        state.counters["seconds"] = seconds_since(start);
        state.counters["song_beats"] = end;
    }
}
BENCHMARK(BM_ImportAndRender)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The import alone: `daw_midi_import` into a new state.
void BM_Import(benchmark::State& state) {
    const Module& m = module_of(static_cast<int>(state.range(0)));
    ::setenv("TMPDIR", zunt::bench::temp_folder("zunt-tracker-import-bench").c_str(), 1);
    for (auto _ : state) {
        auto daw = quiet_state();
        const std::vector<DawValue> args = {DawValue::str(m.path)};
        if (daw_call(*daw, "daw_midi_import", args).kind != DawResult::Kind::Value)
            return state.SkipWithError("the import failed");
    }
}
BENCHMARK(BM_Import)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// `daw_midi_import` of `file` in a child process that starts small: the import's wall time and
// the child's peak resident size.
// `call` (`daw_midi_import`, or `daw_midi_scan`, which lists the file's tracks) of `file` in a
// child process.
void import_in_child(benchmark::State& state, const std::string& file,
                     const char* call = "daw_midi_import") {
    ::setenv("TMPDIR", zunt::bench::temp_folder("zunt-tracker-import-bench").c_str(), 1);
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return state.SkipWithError("no pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipe_ends[0]);
            auto daw = quiet_state();
            const auto start = std::chrono::steady_clock::now();
            const std::vector<DawValue> args = {DawValue::str(file)};
            const DawResult made = daw_call(*daw, call, args);
            const double seconds = seconds_since(start);
            const bool ok = made.kind == DawResult::Kind::Value &&
                            ((made.value.as_num() && *made.value.as_num() >= 1) ||
                             (made.value.as_list() && !made.value.as_list()->empty()));
            if (write(pipe_ends[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
            _exit(ok ? 0 : 1);
        }
        close(pipe_ends[1]);
        double seconds = -1;
        if (read(pipe_ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
        close(pipe_ends[0]);
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return state.SkipWithError("the import failed");
        state.counters["seconds"] = seconds;
        state.counters["peak_mib"] = double(usage.ru_maxrss) / 1024.0;
    }
}

// A module whose pattern slots all name one block.
void BM_ImportSlotsOfOneBlock(benchmark::State& state) {
    import_in_child(state, std::string(ZUNT_TRACKER_TESTDATA) +
                               (state.range(0) == 37 ? "/it_37_patterns_one_block.it"
                                                     : "/it_256_patterns_one_block.it"));
}
BENCHMARK(BM_ImportSlotsOfOneBlock)
    ->Arg(37)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A 9.5 KB MOD of nested loops with a note in every cell (1), or a retrigger on every tick (2),
// imported; the same listed with `daw_midi_scan` (3 and 4): the walk's limits end it; goal: under
// 2 s and 300 MB each.
void BM_ImportDenseMod(benchmark::State& state) {
    const bool retrigger = state.range(0) % 2 == 0;
    const std::string file = folder_path(retrigger ? "retrigger.mod" : "dense.mod");
    const auto bytes = zunt::daw::testing::mod_dense_loops(retrigger);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    import_in_child(state, file, state.range(0) > 2 ? "daw_midi_scan" : "daw_midi_import");
}
BENCHMARK(BM_ImportDenseMod)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_OpenmptRender(benchmark::State& state) {
    const Module& m = module_of(static_cast<int>(state.range(0)));
    if (!zunt::bench::run_quietly({"openmpt123", "--version"}))
        return state.SkipWithError("openmpt123 is not installed");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!zunt::bench::run_quietly(
                {"openmpt123", "-q", "--render", "--samplerate", "48000", "--force", m.path}))
            return state.SkipWithError("openmpt123 --render failed");
        state.counters["seconds"] = seconds_since(start);
    }
}
BENCHMARK(BM_OpenmptRender)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Plays the module of `bytes` once an iteration; its channel ticks as a counter.
std::uint64_t play_each_iteration(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    const auto module = parse_tracker_module(bytes);
    if (!module) {
        state.SkipWithError(module.error().c_str());
        return 0;
    }
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        TrackerPlayback played = play_tracker_module(*module);
        ticks = played.channel_ticks;
        benchmark::DoNotOptimize(played);
    }
    state.counters["channel_ticks"] = static_cast<double>(ticks);
    return ticks;
}

void BM_Player(benchmark::State& state) {
    const std::uint64_t ticks = play_each_iteration(state, module_of(1).bytes);
    state.counters["s_per_million"] = benchmark::Counter(
        static_cast<double>(ticks) / 1e6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Player)->Unit(benchmark::kMillisecond);

// The player over a hostile 66 KB IT: one 1,000-row pattern played 1,024 times at speed 255, a
// delayed note waiting on each of 64 channels in every row and no instrument to sound it. With
// nothing but the 400,000-step limit it plays 400,000 rows of 16,320 channel ticks each; the
// channel tick limit ends it at 2^25.
void BM_PlayerDelayedNotes(benchmark::State& state) {
    play_each_iteration(state, zunt::daw::testing::it_delayed_notes(1000, 1024));
}
BENCHMARK(BM_PlayerDelayedNotes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
