// The body mesh, one core. Goals: mesh_iso_surface on the default rest field (187 x 179 x 91
// nodes, 3.05 M) under 0.5 s, beside scikit-image's measure.marching_cubes on the same field
// (python3-skimage; its time is measured inside Python, loading excluded); the GLB export of a
// 1.6 M-triangle mesh under 2 s, beside `assimp export` of that mesh's OBJ to GLB (the whole
// program run, reading the OBJ included); body_draw queuing 100 k triangles under 5 ms. A peer
// that is not installed reports an error for its row and the others run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "builtins/body/body_bodies.hpp"
#include "builtins/body/body_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/registry.hpp"
#include "zunt/body/mesh_export.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/render.hpp"

namespace zunt::body {
namespace {

// The default figure's rest field: 187 x 179 x 91 nodes 14.97 mm apart (32 spacings of margin).
struct RestField {
    GridSpec grid{187, 179, 91, -1.40f, -0.48f, -0.63f, 0.0149683f};
    std::vector<float> sdf;
    RestField() {
        canvas::set_worker_count(0);
        sdf = humanoid_sdf_fill(humanoid_build(1.7f, 1, 1, 1), grid).value();
    }
};
const RestField& rest_field() {
    static const RestField f;
    return f;
}

std::filesystem::path bench_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "zunt-body-mesh-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void BM_MeshIsoSurface(benchmark::State& state) {
    const RestField& f = rest_field();
    const BodyParams params = body_params_default();
    std::size_t triangles = 0;
    for (auto _ : state) {
        const BodyMesh m = mesh_iso_surface(params, f.sdf, f.grid);
        triangles = m.indices.size() / 3;
        benchmark::DoNotOptimize(m.positions.data());
    }
    state.counters["nodes"] = static_cast<double>(f.sdf.size());
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_MeshIsoSurface)->Unit(benchmark::kMillisecond)->Iterations(5);

// scikit-image's marching cubes on the same field, level 0, timed inside Python (best of 5).
void BM_SkimageMarchingCubes(benchmark::State& state) {
    const RestField& f = rest_field();
    const auto raw = bench_dir() / "rest.f32";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.sdf.data()),
               static_cast<std::streamsize>(f.sdf.size() * 4));
    const std::string script =
        "import sys, time, numpy as np\n"
        "from skimage import measure\n"
        "v = np.fromfile(sys.argv[1], dtype=np.float32).reshape(91, 179, 187)\n"
        "best = 1e9\n"
        "for _ in range(5):\n"
        "    t = time.perf_counter(); vs, fs, _, _ = measure.marching_cubes(v, 0.0)\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best, len(fs))\n";
    const auto py = bench_dir() / "mc.py";
    std::ofstream(py) << script;
    for (auto _ : state) {
        FILE* p = popen(("/usr/bin/python3 " + py.string() + " " + raw.string() + " 2>/dev/null")
                            .c_str(),
                        "r");
        double seconds = 0, faces = 0;
        const bool read = p && std::fscanf(p, "%lf %lf", &seconds, &faces) == 2;
        if (p) pclose(p);
        if (!read) {
            state.SkipWithError("python3 with scikit-image (python3-skimage) is not available");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["triangles"] = faces;
    }
}
BENCHMARK(BM_SkimageMarchingCubes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A rippled sheet over the figure's box, n x n vertices, 2·(n − 1)² triangles, with normals and
// texture coordinates.
BodyMesh sheet(std::uint32_t n) {
    BodyMesh m;
    m.positions.reserve(3 * n * n);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
            const float x = -0.9f + 1.8f * static_cast<float>(j) / (n - 1);
            const float y = 1.7f * static_cast<float>(i) / (n - 1);
            m.positions.insert(m.positions.end(), {x, y, 0.05f * std::sin(20 * x) * std::cos(9 * y)});
        }
    for (std::uint32_t i = 0; i + 1 < n; ++i)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const std::uint32_t a = i * n + j;
            m.indices.insert(m.indices.end(), {a, a + 1, a + n, a + 1, a + n + 1, a + n});
        }
    mesh_compute_normals(m);
    mesh_compute_uvs(m);
    return m;
}
const BodyMesh& big_mesh() {
    static const BodyMesh m = sheet(896);  // 1.6 M triangles
    return m;
}

void BM_GlbExport(benchmark::State& state) {
    BodyState st;
    st.mesh = big_mesh();
    const std::string path = (bench_dir() / "sheet.glb").string();
    for (auto _ : state) {
        auto r = body_export_mesh(st, path);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.counters["triangles"] = static_cast<double>(st.mesh->indices.size() / 3);
}
BENCHMARK(BM_GlbExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AssimpObjToGlb(benchmark::State& state) {
    BodyState st;
    st.mesh = big_mesh();
    const std::string obj = (bench_dir() / "sheet.obj").string();
    const std::string glb = (bench_dir() / "assimp.glb").string();
    if (!body_export_mesh(st, obj)) return state.SkipWithError("cannot write the OBJ");
    for (auto _ : state)
        if (std::system(("assimp export " + obj + " " + glb + " >/dev/null 2>&1").c_str()) != 0)
            return state.SkipWithError("assimp export failed or assimp-utils is not installed");
}
BENCHMARK(BM_AssimpObjToGlb)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zunt::body

namespace zunt {
namespace {

// body_draw in its lit mode 4 and as a wireframe over a 225 x 225 sheet (100 k triangles), the
// draw list cleared between calls.
void BM_BodyDraw(benchmark::State& state) {
    install_builtins();
    Interp run;
    body::BodyState& st = record_of<BodyRecord>(run).state;
    st.mesh = body::sheet(225);
    // Mode 2 colours by displacement: a field of both signs over the sheet.
    for (std::size_t v = 0; v < st.mesh->positions.size() / 3; ++v)
        st.displacement.push_back(8.0f * std::sin(0.37f * static_cast<float>(v)));
    raster::GfxState& g = gfx_of(run);
    Args args = {Value::number(static_cast<double>(state.range(0))), Value::number(0.3),
                 Value::number(0), Value::number(0), Value::number(1), Value::number(1)};
    for (auto _ : state) {
        g.draw_list.cmds.clear();
        g.line_dedup.clear();
        body_builtins::draw(run, st, args);
        benchmark::DoNotOptimize(g.draw_list.cmds.data());
    }
    state.counters["commands"] = static_cast<double>(g.draw_list.cmds.size());
}
BENCHMARK(BM_BodyDraw)->ArgName("mode")->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
// The other colourings: plain (lit by the state), by displacement, by normal.
BENCHMARK(BM_BodyDraw)->ArgName("mode")->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// body_draw as a frame loop runs it: between calls, outside the timing, the list is flushed
// (rendered into a small frame and cleared) as present does, so the time includes whatever the
// flush leaves the next call to pay, such as fresh pages for a list whose storage was let go.
void BM_BodyDrawFramed(benchmark::State& state) {
    install_builtins();
    Interp run;
    body::BodyState& st = record_of<BodyRecord>(run).state;
    st.mesh = body::sheet(225);
    raster::GfxState& g = gfx_of(run);
    g.width = g.height = 64;
    g.framebuffer.assign(g.width * g.height, 0);
    Args args = {Value::number(static_cast<double>(state.range(0))), Value::number(0.3),
                 Value::number(0), Value::number(0), Value::number(1), Value::number(1)};
    std::size_t queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        raster::gfx_flush_draw_list(g);
        g.line_dedup.clear();
        state.ResumeTiming();
        body_builtins::draw(run, st, args);
        queued = g.draw_list.cmds.size();
    }
    state.counters["commands"] = static_cast<double>(queued);
}
BENCHMARK(BM_BodyDrawFramed)->ArgName("mode")->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt

BENCHMARK_MAIN();
