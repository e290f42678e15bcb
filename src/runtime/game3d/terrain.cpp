// The landscape formula, patches and their background jobs.
#include "runtime/game3d/terrain.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <span>
#include <thread>

#include <fmt/format.h>

namespace zunt::game3d {
namespace {

// Computes landscape heights from a fixed formula, samples them into square patches with slopes,
// and runs patch jobs on detached threads. Heights depend only on the position, so workers need no
// shared data while computing. A job's id is entered as pending before its thread starts, the
// thread replaces that entry with the finished grid, and polling copies it out. The job table is
// the only shared state and is touched under its lock.
constexpr double kPeriod = 1440.0, kHalfPeriod = 720.0;

// Centre (cu, cv) in wrapped coordinates, widths wu and wv along the two axes, and w the height at
// the centre. The peak flag picks the steeper falloff in terrain_height.
struct Hill {
    bool peak;
    double cu, wu, cv, wv, w;
};

constexpr Hill kHills[] = {
    {false, 300, 180, 340, 165, 1.36}, {false, 1080, 205, 1120, 200, 1.46},
    {false, 720, 210, 720, 185, 1.5},  {true, 700, 60, 760, 52, 0.55},
    {true, 1060, 66, 1150, 60, 0.6},   {true, 320, 54, 300, 58, 0.5},
    {true, 500, 62, 980, 70, 0.5},     {true, 950, 58, 520, 54, 0.45},
};

// One sine term: weight · sin(fv·v + fu·u).
struct Wave {
    double weight, fv, fu;
};

constexpr Wave kDetail[] = {
    {0.34, 0.041, 0.055}, {0.26, -0.049, 0.031}, {0.14, 0.089, 0.108},
    {0.07, -0.16, 0.19},  {0.4, 0.07, 0.09},     {0.25, -0.058, 0.045},
};
constexpr Wave kBase[] = {{0.16, 0.017, 0.021}, {0.09, -0.033, 0.041}, {0.045, 0.061, 0.087}};

// Maps a coordinate into one period, with world 0 at 720: wrap(0) and wrap(1440) are both 720. The
// hills and sines see only wrapped values, which is what makes the landscape repeat.
double wrap(double x) {
    return (x + kHalfPeriod) - kPeriod * std::floor((x + kHalfPeriod) / kPeriod);
}

// Distance the short way round the period, so a hill reaches across the seam: u = 1400 and c = 300
// are 340 apart, not 1100. Both arguments must lie within one period.
double around(double u, double c) {
    const double d = std::abs(u - c);
    return d > kHalfPeriod ? kPeriod - d : d;
}

double waves(std::span<const Wave> ws, double u, double v) {
    double sum = 0.0;
    for (const Wave& w : ws) sum += w.weight * std::sin(w.fv * v + w.fu * u);
    return sum;
}

}  // namespace

double terrain_height(double x, double z) {
    const double u = wrap(x), v = wrap(z);
    double hills = 0.0;
    for (const Hill& h : kHills) {
        const double du = around(u, h.cu) / h.wu, dv = around(v, h.cv) / h.wv;
        const double r2 = du * du + dv * dv;
        // At r2 = 1 a broad hill keeps 1 / 1.7 = 0.59 of its height, while a peak keeps (1 /
        // 2.25)^4, about 0.04.
        hills += h.peak ? h.w * std::pow(1.0 / (1.25 * r2 + 1.0), 4) : h.w / (0.7 * r2 + 1.0);
    }
    // Fine ripples grow with the hills: weight 0.3 up to a hill sum of 0.5, 0.65 at 1.0, and 1
    // from 1.5 upwards.
    const double detail_weight = 0.3 + 0.7 * std::clamp(hills - 0.5, 0.0, 1.0);
    // The lower bound flattens deep troughs, so this term never goes below -0.275.
    const double slow = 0.5 * std::max(-0.55, 0.85 * std::sin(0.0053 * v + 0.0072 * u) +
                                                  0.42 * std::sin(-0.0098 * v + 0.014 * u));
    const double base = (hills - 0.66) + slow + waves(kBase, u, v);
    return waves(kDetail, u, v) * detail_weight + base;
}

Result<std::size_t> terrain_side(double spacing, double half) {
    const double n = std::floor(2.0 * half / spacing) + 2.0;
    // Must come before the cast, as converting a double out of range is undefined. Zero spacing
    // gives infinity or NaN, and NaN would pass the size comparison alone.
    if (!std::isfinite(n) || n > kMaxTerrainSide) return fail("grid too large");
    return n < 0.0 ? 0 : static_cast<std::size_t>(n);
}

TerrainGrid terrain_grid(double cx, double cz, double spacing, double half, std::size_t n) {
    TerrainGrid g;
    g.centre_x = cx, g.centre_z = cz;
    const std::size_t total = n * n;
    g.heights.resize(total);
    const double x0 = cx - half, z0 = cz - half;
    // All heights are filled before any slope, because a slope reads neighbours on both sides.
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t q = 0; q < n; ++q)
            g.heights[r * n + q] = terrain_height(x0 + static_cast<double>(r) * spacing,
                                                  z0 + static_cast<double>(q) * spacing);
    g.slope_x.resize(total), g.slope_y.resize(total), g.slope_z.resize(total);
    // Without this return, n - 1 would wrap around for an empty patch.
    if (n == 0) return g;
    const std::size_t m = n - 1;
    const auto h = [&](std::size_t r, std::size_t q) { return g.heights[r * n + q]; };
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t q = 0; q < n; ++q) {
            // Neighbour indices are clamped to the patch, so the span is two spacings inside and
            // one at the border.
            const std::size_t r0 = r == 0 ? 0 : r - 1, r1 = std::min(m, r + 1);
            const std::size_t q0 = q == 0 ? 0 : q - 1, q1 = std::min(m, q + 1);
            double dx = static_cast<double>(r1 - r0) * spacing;
            double dz = static_cast<double>(q1 - q0) * spacing;
            // A patch of one point has no neighbours and a span of 0; using the spacing gives
            // slope 0 instead of 0 / 0.
            if (dx < 0.001) dx = spacing;
            if (dz < 0.001) dz = spacing;
            const double gx = (h(r1, q) - h(r0, q)) / dx, gz = (h(r, q1) - h(r, q0)) / dz;
            // Scales (gx, 1, gz) to unit length, so slope_y stays positive and slope_x / slope_y
            // gives back gx.
            const double len = std::sqrt(gx * gx + 1.0 + gz * gz);
            g.slope_x[r * n + q] = gx / len;
            g.slope_y[r * n + q] = 1.0 / len;
            g.slope_z[r * n + q] = gz / len;
        }
    return g;
}

std::string terrain_job_id() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // The call may return fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what it already has.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fputs("failed to read random bytes\n", stderr);
            std::exit(1);
        }
        got += static_cast<std::size_t>(n);
    }
    std::string id;
    for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
    return id;
}

std::string terrain_job_start(const std::shared_ptr<TerrainJobs>& jobs, double cx, double cz,
                              double spacing, double half, std::size_t side) {
    std::string id = terrain_job_id();
    {
        // Entered before the thread exists; done later, this could overwrite a grid already
        // stored.
        std::lock_guard guard(jobs->lock);
        jobs->jobs[id] = std::nullopt;
    }
    try {
        // The shared pointer is captured by value, so the table outlives its other owners while
        // the detached thread still needs it. The grid is computed before taking the lock, so
        // polls don't wait for it.
        std::thread([jobs, id, cx, cz, spacing, half, side] {
            TerrainGrid grid = terrain_grid(cx, cz, spacing, half, side);
            std::lock_guard guard(jobs->lock);
            jobs->jobs[id] = std::move(grid);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::exit(1);
    }
    return id;
}

std::optional<TerrainGrid> terrain_job_poll(TerrainJobs& jobs, const std::string& id) {
    std::lock_guard guard(jobs.lock);
    const auto it = jobs.jobs.find(id);
    if (it == jobs.jobs.end()) return std::nullopt;
    // The copy is made while the guard is still held, and the entry stays in the table.
    return it->second;
}

}  // namespace zunt::game3d
