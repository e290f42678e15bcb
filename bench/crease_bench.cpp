// Creases, surface detail and the listening result at their working sizes, with goals on 2
// worker threads:
// - crease detection (field sampled and smoothed at 200,704 vertices, three levels traced and
//   fitted): goal under 0.5 s;
// - surface detail from 99,458 to 1,591,328 triangles (two subdivision passes projected onto the
//   level set, grooves and noise): goal under 3 s;
// - the convolution of a 9,600-sample voice with an 8,000-sample response: goal under 5 ms, beside
//   scipy's signal.fftconvolve (python3-scipy) on the same sizes, timed by python itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "surface_fixture_test.hpp"
#include "zunt/body/curves.hpp"
#include "zunt/body/detail.hpp"
#include "zunt/body/fft_convolve.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

using fixture::noise;

void BM_CreaseDetect(benchmark::State& state) {
    canvas::set_worker_count(2);
    const auto energy = fixture::grid_field(
        61, 0.01f, [](float x, float, float z) { return 1.0f / (1.0f + (x * x + z * z) / 0.0025f); });
    std::vector<std::uint32_t> cells;
    for (std::uint32_t i = 0; i < energy.values.size(); i += 7) cells.push_back(i);
    const CreaseField field{energy.values, energy.values, energy.grid, cells, energy.values, energy.grid};
    BodyState st;
    st.mesh = fixture::plane_mesh(448, 0.0013f);
    for (auto _ : state) {
        st.detail_base.reset();
        auto r = crease_detect(st, &field);
        benchmark::DoNotOptimize(r);
    }
    state.counters["vertices"] = static_cast<double>(st.mesh->positions.size() / 3);
    state.counters["creases"] = static_cast<double>(st.creases.size());
    canvas::set_worker_count(0);
}
BENCHMARK(BM_CreaseDetect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetailApply(benchmark::State& state) {
    canvas::set_worker_count(2);
    const auto phi = fixture::grid_field(61, 0.01f, [](float, float y, float) { return y; });
    BodyState st;
    BodyMesh smooth = fixture::plane_mesh(224, 0.0026f);
    std::vector<float> values(smooth.positions.size() / 3);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 11) * 0.2f;
    st.detail_base = DetailBase{std::move(smooth), std::move(values), phi.values, phi.grid};
    for (int k = 0; k < 6; ++k) {
        BodyCrease c;
        const float z = -0.25f + 0.1f * static_cast<float>(k);
        c.controls = {-0.28f, 0, z, -0.1f, 0, z + 0.02f, 0.1f, 0, z - 0.02f, 0.28f, 0, z};
        c.weight = 0.75f;
        c.length = 0.56f;
        st.creases.push_back(c);
    }
    body_params_set(st.recipe.params, "detail_level", 2);
    for (auto _ : state) {
        auto r = detail_apply(st);
        benchmark::DoNotOptimize(r);
    }
    state.counters["triangles"] = static_cast<double>(st.mesh->indices.size() / 3);
    canvas::set_worker_count(0);
}
BENCHMARK(BM_DetailApply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FftConvolve(benchmark::State& state) {
    const auto voice = noise(9600, 1), response = noise(8000, 2);
    for (auto _ : state) {
        auto out = fft_convolve(voice, response);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FftConvolve)->Unit(benchmark::kMicrosecond);

// The peer: the best of 200 calls of scipy.signal.fftconvolve on float32 arrays of the same sizes,
// by the system python that Debian's python3-scipy installs into.
void BM_FftConvolveScipyPeer(benchmark::State& state) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import numpy as np, timeit; from scipy import signal; "
        "a = np.random.rand(9600).astype(np.float32); b = np.random.rand(8000).astype(np.float32); "
        "print(min(timeit.repeat(lambda: signal.fftconvolve(a, b), number=1, repeat=200)))\" "
        "2>/dev/null";
    double seconds = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
        pclose(p);
    }
    if (seconds < 0) {
        state.SkipWithError("python3 with scipy is not installed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}
BENCHMARK(BM_FftConvolveScipyPeer)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace zunt::body

BENCHMARK_MAIN();
