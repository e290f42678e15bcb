// The peer of gltf_bench's load: Assimp importing the same 50,000-triangle ".glb" with
// triangulation as its only post-processing step, one core. Ours should take no longer.
#include <benchmark/benchmark.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "gltf_grid.hpp"

namespace {

void BM_AssimpLoad50kTriangles(benchmark::State& state) {
    const std::string& file = zunt::bench::gltf_grid_file();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file, aiProcess_Triangulate);
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != 50000) {
            state.SkipWithError(scene ? "unexpected scene" : importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpLoad50kTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
