// A loaded body's distance field: soup_to_sdf of a 20,160-triangle figure (18 ellipsoids over the
// humanoid's capsules) on the grid the rest-body cache gives it with every parameter at its
// default, on 1, 2 and 8 worker threads (goal: under 1 s on 2). Beside it, the two exact distance
// transforms of that run (the solid and the outside mask) and scipy's
// ndimage.distance_transform_edt on the same masks (python3-scipy, single-threaded, timed inside
// Python without its start), with the largest difference between the two results.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "temp_folder.hpp"
#include "zunt/body/rest_body.hpp"
#include "zunt/body/sdf.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

using P = std::array<float, 3>;

// An ellipsoid round the capsule's axis: half its length plus the larger radius along the axis,
// that radius across it; stacks x slices quads, two triangles each.
void add_ellipsoid(std::vector<float>& soup, const Capsule& c, int stacks, int slices) {
    double axis[3], len = 0;
    for (int k = 0; k < 3; ++k) {
        axis[k] = c.b[k] - c.a[k];
        len += axis[k] * axis[k];
    }
    len = std::sqrt(len);
    if (len < 1e-9)
        axis[0] = 0, axis[1] = 1, axis[2] = 0, len = 1;
    else
        for (double& a : axis) a /= len;
    const double r = std::max(c.ra, c.rb), half = len / 2 + r;
    // Two directions across the axis.
    double u[3] = {axis[1], -axis[0], 0};
    if (std::abs(axis[2]) > 0.9) u[0] = 0, u[1] = axis[2], u[2] = -axis[1];
    const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= un;
    const double v[3] = {axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2],
                         axis[0] * u[1] - axis[1] * u[0]};
    auto at = [&](int i, int j) {
        const double th = std::numbers::pi * i / stacks, ph = 2 * std::numbers::pi * j / slices;
        const double along = half * std::cos(th), cu = r * std::sin(th) * std::cos(ph),
                     cv = r * std::sin(th) * std::sin(ph);
        P p;
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<float>((c.a[k] + c.b[k]) / 2.0 + along * axis[k] + cu * u[k] +
                                      cv * v[k]);
        return p;
    };
    auto push = [&](P p) { soup.insert(soup.end(), p.begin(), p.end()); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const P a = at(i, j), b = at(i + 1, j), d = at(i + 1, j + 1), e = at(i, j + 1);
            push(a), push(b), push(d), push(a), push(d), push(e);
        }
}

struct Case {
    std::vector<float> soup;  // scaled as the cache scales it
    GridSpec grid;
    Mask solid, outside;
};

const Case& the_case() {
    static const Case c = [] {
        BodyState st;
        BodyModel model{"figure", {{"figure", {}, true}}, {}};
        for (const Capsule& cap : humanoid_build(1.7f, 1, 1, 1).capsules)
            add_ellipsoid(model.parts[0].soup, cap, 20, 28);
        st.models.push_back(std::move(model));
        st.active_model = 0;
        Case out;
        out.soup = rest_body_soup(st)->first;
        if (!rest_body_ensure(st)) std::abort();
        out.grid = st.rest->grid;
        Mask dil = soup_surface_mask(out.soup, out.grid);
        mask_dilate_ball(dil, out.grid, 3, true);
        out.outside = mask_outside(dil, out.grid);
        out.solid = out.outside;
        for (std::uint8_t& s : out.solid) s ^= 1;
        return out;
    }();
    return c;
}

void BM_SoupToSdf(benchmark::State& state) {
    const Case& c = the_case();
    canvas::set_worker_count(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto field = soup_to_sdf(c.soup, c.grid, 3);
        benchmark::DoNotOptimize(field->data());
    }
    canvas::set_worker_count(0);
    state.counters["triangles"] = static_cast<double>(c.soup.size() / 9);
    state.counters["samples"] = static_cast<double>(c.grid.nx * c.grid.ny * c.grid.nz);
}
BENCHMARK(BM_SoupToSdf)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

const Mask& mask_of(std::int64_t which) {
    return which == 0 ? the_case().solid : the_case().outside;
}

// Arguments: mask (0 solid, 1 outside), workers.
void BM_DistanceTransform(benchmark::State& state) {
    const Mask& m = mask_of(state.range(0));
    canvas::set_worker_count(static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        auto d = distance_transform(m, the_case().grid);
        benchmark::DoNotOptimize(d.data());
    }
    canvas::set_worker_count(0);
}
BENCHMARK(BM_DistanceTransform)
    ->ArgsProduct({{0, 1}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr const char* kScipy = R"(
import sys, time, numpy as np
from scipy import ndimage
nx, ny, nz = (int(a) for a in sys.argv[3:6])
m = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(nz, ny, nx)
ours = np.fromfile(sys.argv[2], dtype=np.float32).reshape(nz, ny, nx)
best = None
for _ in range(5):
    t = time.perf_counter()
    d = ndimage.distance_transform_edt(m == 0)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(best, float(np.max(np.abs(d - ours))))
)";

// scipy's transform of the same mask, as a manual time; its largest difference from ours.
void BM_ScipyDistanceTransformEdt(benchmark::State& state) {
    const Case& c = the_case();
    const Mask& m = mask_of(state.range(0));
    const auto dir = bench::temp_folder("zunt-body-sdf-bench");
    const std::string mask_file = (dir / "mask.u8").string(),
                      ours_file = (dir / "ours.f32").string();
    const std::vector<float> ours = distance_transform(m, c.grid);
    std::ofstream(mask_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
    std::ofstream(ours_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(ours.data()),
               static_cast<std::streamsize>(ours.size() * sizeof(float)));
    const std::string script = (dir / "edt.py").string();
    std::ofstream(script) << kScipy;
    const std::string cmd = "/usr/bin/python3 " + script + " " + mask_file + " " + ours_file + " " +
                            std::to_string(c.grid.nx) + " " + std::to_string(c.grid.ny) + " " +
                            std::to_string(c.grid.nz);
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        double seconds = -1, diff = -1;
        const int got = p ? std::fscanf(p, "%lf %lf", &seconds, &diff) : 0;
        if (!p || pclose(p) != 0 || got != 2) {
            state.SkipWithError("python3 with scipy did not run");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["max_diff"] = diff;
    }
}
BENCHMARK(BM_ScipyDistanceTransformEdt)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt::body

BENCHMARK_MAIN();
