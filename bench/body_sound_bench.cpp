// Body sound files: the mesh chunk of a 1 M-vertex mesh (a 1000 x 1000 rippled sheet in row
// order, two triangles a cell) on 1, 2 and 8 workers beside `gzip -9` of the same positions and
// indices as raw 32-bit values, with both sizes as counters; and the recipe estimate of 10 s of 44.1 kHz stereo (two
// decaying partials over a little noise), on one core. Goals: the chunk under 1.5 s, the estimate
// under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/body/analysis.hpp"
#include "zunt/body/codec.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

constexpr std::uint32_t kSide = 1000;

const BodyMesh& sheet() {
    static const BodyMesh mesh = [] {
        BodyMesh m;
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const float fx = float(x) / kSide, fy = float(y) / kSide;
                m.positions.insert(m.positions.end(),
                                   {fx, fy, 0.05f * std::sin(20 * fx) * std::cos(17 * fy)});
            }
        for (std::uint32_t y = 0; y + 1 < kSide; ++y)
            for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
                const std::uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
                m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
            }
        return m;
    }();
    return mesh;
}

void BM_MeshChunkEncode(benchmark::State& state) {
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    const BodyMesh& m = sheet();
    std::size_t size = 0;
    for (auto _ : state) {
        const Bytes chunk = mesh_chunk_encode(m.positions, m.indices);
        size = chunk.size();
        benchmark::DoNotOptimize(chunk.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    canvas::set_worker_count(0);
}
BENCHMARK(BM_MeshChunkEncode)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gzip9Peer(benchmark::State& state) {
    const BodyMesh& m = sheet();
    const std::string raw = (bench::temp_folder("zunt-body-sound") / "mesh.raw").string();
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m.positions.data()),
                  static_cast<std::streamsize>(m.positions.size() * 4));
        out.write(reinterpret_cast<const char*>(m.indices.data()),
                  static_cast<std::streamsize>(m.indices.size() * 4));
    }
    for (auto _ : state)
        if (!bench::run_quietly({"gzip", "-9", "-k", "-f", raw})) state.SkipWithError("no gzip");
    std::error_code ec;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(raw + ".gz", ec));
}
BENCHMARK(BM_Gzip9Peer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EstimateTenSeconds(benchmark::State& state) {
    constexpr std::size_t frames = 441000;
    std::vector<float> left(frames), right(frames);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 44100, env = std::exp(-3 * t);
        const double a = std::sin(2 * M_PI * 220 * t), b = std::sin(2 * M_PI * 1310 * t);
        left[i] = static_cast<float>(env * (0.5 * a + 0.2 * b)) + noise(rng);
        right[i] = static_cast<float>(env * (0.3 * a + 0.4 * b)) + noise(rng);
    }
    const BodyRecipe recipe;
    for (auto _ : state) {
        auto r = body_estimate_from_audio(left, right, 44100, recipe);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EstimateTenSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt::body

BENCHMARK_MAIN();
