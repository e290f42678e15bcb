// Loading a rest-body model of 1,000,000 triangles from a ".glb" (a grid of 501 x 1001 vertices
// with 32-bit indices, written once per process): body_model_load_file, goal under 1 s; beside it
// the `assimp info` command (Debian's assimp-utils) on the same file, a whole process whose figure
// includes its start and its own report, and starting `true` as the baseline.
#include <benchmark/benchmark.h>

#include <fstream>

#include "gltf_grid.hpp"
#include "run_quietly.hpp"
#include "zunt/body/model_load.hpp"

namespace {

const std::string& million_file() {
    static const std::string path = [] {
        constexpr std::uint32_t nx = 501, ny = 1001;  // 500 x 1000 cells, two triangles each
        std::vector<float> pos;
        pos.reserve(3 * nx * ny);
        for (std::uint32_t j = 0; j < ny; ++j)
            for (std::uint32_t i = 0; i < nx; ++i)
                pos.insert(pos.end(),
                           {static_cast<float>(i) * 0.002f, static_cast<float>(j) * 0.002f,
                            0.01f * static_cast<float>((i * 7 + j * 3) % 5)});
        const std::vector<std::uint32_t> idx = zunt::bench::grid_triangles(nx, ny);
        zunt::physics::testing::GltfDoc doc;
        doc.rest = R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Body","mesh":0}],)";
        const int p = doc.positions(pos);
        const int v = doc.view(idx);
        const int i = doc.accessor(fmt::format(
            R"("bufferView":{},"componentType":5125,"count":{},"type":"SCALAR")", v, idx.size()));
        doc.mesh({fmt::format(R"({{"attributes":{{"POSITION":{}}},"indices":{}}})", p, i)}, "Grid");
        const std::string file =
            (zunt::bench::temp_folder("zunt-body-model-bench") / "million.glb").string();
        std::ofstream(file, std::ios::binary) << doc.glb();
        return file;
    }();
    return path;
}

void BM_BodyModelLoadMillionTriangles(benchmark::State& state) {
    const std::string& file = million_file();
    for (auto _ : state) {
        auto m = zunt::body::body_model_load_file(file);
        if (!m || m->parts.size() != 1 || m->parts[0].soup.size() != 9'000'000) {
            state.SkipWithError(m ? "unexpected model" : m.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_BodyModelLoadMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssimpInfoMillionTriangles(benchmark::State& state) {
    const std::string& file = million_file();
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"assimp", "info", file})) {
            state.SkipWithError("assimp info failed (install assimp-utils)");
            break;
        }
}
BENCHMARK(BM_AssimpInfoMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state) zunt::bench::run_quietly({"true"});
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
