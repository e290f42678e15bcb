// Bulk kernels over the worker pool.
#include "zunt/raster/kernels.hpp"

#include <cmath>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::raster {

using canvas::parallel_ranges;

namespace {
// Big enough that a range's work dwarfs the scheduling cost of handing it out.
constexpr std::size_t kProjectGrain = 16384;
// One body costs a pass over all n others, so 16 bodies already make 16 * n interactions. A
// projected point has a fixed small cost and needs the far larger grain above.
constexpr std::size_t kNbodyGrain = 16;
}  // namespace

// The point count comes from `out`, so `points` must hold at least as many whole triples. One or
// two floats left over at the end of `out` stay untouched. Ranges write disjoint triples and only
// read the camera, so they need no lock.
void project_points(std::span<const float> points, const Camera& cam, std::span<float> out) {
    const std::size_t n = out.size() / 3;
    if (n == 0) return;
    const float* in = points.data();
    float* dst = out.data();
    parallel_ranges(n, kProjectGrain, [&cam, in, dst](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const ViewPoint v = camera_world_to_view(cam, in[3 * i], in[3 * i + 1], in[3 * i + 2]);
            dst[3 * i] = v.sx;
            dst[3 * i + 1] = v.sy;
            dst[3 * i + 2] = v.depth;
        }
    });
}

// Sums g * m * d / (r^2 + softening^2)^1.5 over all other bodies. Each pair is worked out twice,
// once from either side, so that a range writes only its own bodies and needs no lock.
void nbody_accel(std::span<const float> positions, std::span<const float> masses, std::size_t n,
                 std::span<float> out, float g, float softening) {
    if (n == 0) return;
    const float eps2 = softening * softening;
    const float* p = positions.data();
    const float* m = masses.data();
    float* dst = out.data();
    parallel_ranges(n, kNbodyGrain, [=](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            float ax = 0.0f, ay = 0.0f, az = 0.0f;
            for (std::size_t j = 0; j < n; ++j) {
                // With zero softening a body's distance to itself would give an infinite `inv`
                // times a zero offset, which is NaN.
                if (j == i) continue;
                const float dx = p[3 * j] - p[3 * i], dy = p[3 * j + 1] - p[3 * i + 1],
                            dz = p[3 * j + 2] - p[3 * i + 2];
                const float inv = 1.0f / std::sqrt(dz * dz + (dy * dy + dx * dx) + eps2);
                // Two factors of `inv` give the inverse square and the third normalises the
                // offset: at distance 2 with g * m = 1, w is 1/8 and w * dx is 1/4.
                const float w = g * m[j] * inv * inv * inv;
                ax += w * dx, ay += w * dy, az += w * dz;
            }
            dst[3 * i] = ax, dst[3 * i + 1] = ay, dst[3 * i + 2] = az;
        }
    });
}

namespace {

class CpuBackend final : public ComputeBackend {
  public:
    std::string_view name() const override { return "CPU"; }
    void nbody_accel(std::span<const float> positions, std::span<const float> masses, std::size_t n,
                     std::span<float> out, float g, float softening) const override {
        // The qualifier is needed: a bare `nbody_accel` would find this member and call itself
        // without end.
        raster::nbody_accel(positions, masses, n, out, g, softening);
    }
    void project_points(std::span<const float> points, const Camera& cam,
                        std::span<float> out) const override {
        raster::project_points(points, cam, out);
    }
};

}  // namespace

const ComputeBackend& compute_backend() {
    static const CpuBackend backend;  // initialised once, thread-safely
    return backend;
}

}  // namespace zunt::raster
