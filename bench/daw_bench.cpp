// The workstation engine's block render on one core: 64 tracks of an instrument that sounds
// nothing, 4 routes (send, sidechain, mod, duck), a volume lane and an instrument lane on every
// track, and 32 notes per track and bar in a looping clip, rendered in blocks of 256 frames at
// 48 kHz while playing. Goal: at most 2 % of real time per block (107 us; a block lasts 5.33 ms),
// and no allocation once the engine has grown its buffers (counted). The same project on every
// thread of the machine, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "count_allocations.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr std::size_t kTracks = 64;

std::unique_ptr<DawEngine> busy_engine(std::size_t threads) {
    auto engine = std::make_unique<DawEngine>(kRate, threads);
    for (std::size_t t = 0; t < kTracks; ++t) {
        testing::add_track(*engine, std::make_unique<testing::NoopInstrument>());
        Track& track = engine->project.tracks.back();
        std::vector<Note> notes;
        for (int k = 0; k < 32; ++k)
            notes.push_back(testing::note(static_cast<std::uint8_t>(36 + (t + k) % 48), k * 0.125,
                                          0.1, 0.8f));
        Clip clip = testing::note_clip(0, 1e6, std::move(notes));
        clip.loop_length = 4;
        track.clips.push_back(std::move(clip));
        track.automation.push_back({"vol", {{0, 0.5f}, {64, 1.0f}, {128, 0.7f}}});
        track.automation.push_back({"level", {{0, 0.0f}, {32, 1.0f}}});
    }
    auto& routes = engine->project.routes;
    routes.push_back({{}, 0, 1, 0.5f, RouteKind::Send});
    routes.push_back({{}, 2, 3, 0.5f, RouteKind::Sidechain});
    routes.push_back({{}, 4, 5, 0.5f, RouteKind::Mod});
    routes.push_back({{36}, 6, 7, 0.5f, RouteKind::Duck});
    engine->playing = true;
    return engine;
}

void render_blocks(benchmark::State& state, std::size_t threads) {
    auto engine = busy_engine(threads);
    std::vector<float> block(512);
    // Grow every buffer (held notes, duck triggers, waves) before counting.
    for (int i = 0; i < 2000; ++i) engine_render_block(*engine, block);
    const std::size_t before = zunt::bench::allocation_count();
    std::size_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine_render_block(*engine, block);
        benchmark::DoNotOptimize(block.data());
        ++blocks;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double per_block = spent.count() / static_cast<double>(blocks);
    state.counters["allocs_per_block"] =
        static_cast<double>(zunt::bench::allocation_count() - before) / static_cast<double>(blocks);
    state.counters["real_time_pct"] = per_block / (256.0 / kRate) * 100.0;
}

void BM_EngineBlock64TracksOneCore(benchmark::State& state) { render_blocks(state, 1); }
void BM_EngineBlock64TracksAllThreads(benchmark::State& state) { render_blocks(state, 0); }

BENCHMARK(BM_EngineBlock64TracksOneCore)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EngineBlock64TracksAllThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
