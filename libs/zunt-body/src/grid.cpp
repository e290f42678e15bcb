// Mask dilation and the exact Euclidean distance transform on a sampling grid.
#include "zunt/body/grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

constexpr float kFar = 1e20f;

// Scratch of one 1-D transform: parabola positions and the boundaries between them.
struct Envelope {
    std::vector<std::uint64_t> v;
    std::vector<float> z;
    std::vector<float> out;
    explicit Envelope(std::size_t n) : v(n), z(n + 1), out(n) {}
};

float square_of(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t d = a > b ? a - b : b - a;
    return static_cast<float>(d * d);
}

// The lower envelope of the parabolas (x - p)² + f[p]: the squared distance of every q of the
// line, written back into `f`. Squares of indices are formed as integers and added as floats.
void distance_1d(float* f, std::size_t n, Envelope& e) {
    if (n == 0) return;
    std::uint64_t* v = e.v.data();
    float* z = e.z.data();
    std::size_t k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<float>::infinity();
    z[1] = std::numeric_limits<float>::infinity();
    for (std::uint64_t q = 1; q < n; ++q) {
        const float fq = f[q] + static_cast<float>(q * q);
        float s;
        for (;;) {
            const std::uint64_t p = v[k];
            s = (fq - (f[p] + static_cast<float>(p * p))) / static_cast<float>(2 * q - 2 * p);
            if (k == 0 || !(z[k] >= s)) break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<float>::infinity();
    }
    k = 0;
    float* out = e.out.data();
    for (std::uint64_t q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        out[q] = square_of(q, v[k]) + f[v[k]];
    }
    std::copy(out, out + n, f);
}

// Transforms `count` lines of `length` samples, sample i of line l at `at(l, i)`: each task copies
// a line into a buffer of its own, transforms it and copies it back. Neighbouring lines lie side
// by side in memory, so a task's lines share cache lines.
template <typename Index>
void transform_lines(float* f, std::size_t count, std::size_t length, Index at) {
    constexpr std::size_t kLinesPerTask = 64;
    canvas::parallel_ranges(count, kLinesPerTask, [&](std::size_t l0, std::size_t l1) {
        Envelope e(length);
        std::vector<float> line(length);
        for (std::size_t l = l0; l < l1; ++l) {
            for (std::size_t i = 0; i < length; ++i) line[i] = f[at(l, i)];
            distance_1d(line.data(), length, e);
            for (std::size_t i = 0; i < length; ++i) f[at(l, i)] = line[i];
        }
    });
}

}  // namespace

std::optional<std::size_t> grid_sample_count(const GridSpec& g) {
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / sizeof(float);
    if (g.nx != 0 && g.ny > limit / g.nx) return std::nullopt;
    const std::uint64_t slice = g.nx * g.ny;
    if (slice != 0 && g.nz > limit / slice) return std::nullopt;
    return static_cast<std::size_t>(slice * g.nz);
}

void mask_dilate(Mask& mask, const GridSpec& g, std::uint64_t count) {
    const auto n = grid_sample_count(g);
    if (!n || *n == 0 || mask.size() != *n) return;
    const std::size_t nx = g.nx, ny = g.ny, nz = g.nz, slice = nx * ny;
    Mask prev;
    for (std::uint64_t pass = 0; pass < count; ++pass) {
        prev = mask;
        std::vector<std::uint8_t> changed(nz, 0);
        canvas::parallel_ranges(nz, 1, [&](std::size_t z0, std::size_t z1) {
            for (std::size_t iz = z0; iz < z1; ++iz) {
                for (std::size_t iy = 0; iy < ny; ++iy) {
                    const std::size_t row = iz * slice + iy * nx;
                    const std::uint8_t* p = prev.data() + row;
                    const std::uint8_t* below = iy > 0 ? p - nx : nullptr;
                    const std::uint8_t* above = iy + 1 < ny ? p + nx : nullptr;
                    const std::uint8_t* back = iz > 0 ? p - slice : nullptr;
                    const std::uint8_t* front = iz + 1 < nz ? p + slice : nullptr;
                    std::uint8_t* out = mask.data() + row;
                    for (std::size_t ix = 0; ix < nx; ++ix) {
                        if (p[ix]) continue;
                        std::uint8_t v = 0;
                        if (ix > 0) v |= p[ix - 1];
                        if (ix + 1 < nx) v |= p[ix + 1];
                        if (below) v |= below[ix];
                        if (above) v |= above[ix];
                        if (back) v |= back[ix];
                        if (front) v |= front[ix];
                        out[ix] = v;
                        changed[iz] |= v;
                    }
                }
            }
        });
        // A pass that set nothing leaves every later pass nothing to do.
        if (std::find(changed.begin(), changed.end(), 1) == changed.end()) break;
    }
}

std::vector<float> distance_transform(const Mask& mask, const GridSpec& g) {
    const std::size_t n = grid_sample_count(g).value_or(0);
    if (n == 0 || mask.size() != n) return {};
    const std::size_t nx = g.nx, ny = g.ny, nz = g.nz, slice = nx * ny;
    std::vector<float> f(n);
    constexpr std::size_t kChunk = 1 << 16;
    canvas::parallel_ranges(n, kChunk, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) f[i] = mask[i] ? 0.0f : kFar;
    });
    float* d = f.data();
    transform_lines(d, ny * nz, nx, [&](std::size_t l, std::size_t i) { return l * nx + i; });
    transform_lines(d, nx * nz, ny, [&](std::size_t l, std::size_t i) {
        return (l / nx) * slice + i * nx + l % nx;
    });
    transform_lines(d, nx * ny, nz, [&](std::size_t l, std::size_t i) { return i * slice + l; });
    canvas::parallel_ranges(n, kChunk, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) f[i] = std::sqrt(f[i]);
    });
    return f;
}

}  // namespace zunt::body
