// Mask dilation and the exact Euclidean distance transform on a sampling grid.
#include "zunt/body/grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zunt/canvas/convert.hpp"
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

namespace {

// Squared distances in quarter samples (so that half-sample offsets stay whole), per axis: the
// cost of an offset k between a sample and a set sample, measured to the set sample itself or to
// the centre of the cell above it.
std::uint64_t axis_cost(std::int64_t k, bool centred) {
    const std::int64_t d = centred ? 2 * k - 1 : 2 * k;
    return static_cast<std::uint64_t>(d * d);
}

// The window of offsets whose cost is at most `limit`: -lo .. hi.
struct Window {
    std::int64_t lo, hi;
};
Window window_of(std::uint64_t limit, bool centred) {
    std::int64_t hi = 0;
    while (axis_cost(hi + 1, centred) <= limit) ++hi;
    std::int64_t lo = 0;
    while (axis_cost(-(lo + 1), centred) <= limit) ++lo;
    return {lo, hi};
}

// The separable minimum of the summed axis costs, one pass an axis: along x from the mask into
// `a`, along y from `a` into `b`, along z from `b` into the mask (set where the sum is at most
// `limit`; a set sample stays set even when its cell's centre lies beyond a tiny radius). Sums
// saturate at limit + 1, the value of every sample beyond reach. Every pass splits its slices over
// the pool and writes only the slices it owns.
template <typename T>
void dilate_passes(Mask& mask, const GridSpec& g, std::uint64_t limit, bool centred) {
    const std::size_t nx = g.nx, ny = g.ny, nz = g.nz, slice = nx * ny;
    const Window w = window_of(limit, centred);
    const T cap = static_cast<T>(limit + 1);
    auto cost = [&](std::int64_t k) { return static_cast<T>(axis_cost(k, centred)); };
    std::vector<T> a(mask.size()), b(mask.size());
    canvas::parallel_ranges(nz, 1, [&](std::size_t z0, std::size_t z1) {
        for (std::size_t row = z0 * ny; row < z1 * ny; ++row) {
            const std::uint8_t* m = mask.data() + row * nx;
            T* out = a.data() + row * nx;
            std::fill(out, out + nx, cap);
            // out[x] takes the set sample at x - k.
            for (std::int64_t k = -w.lo; k <= w.hi; ++k) {
                const T c = cost(k);
                const std::int64_t from = std::max<std::int64_t>(k, 0);
                const std::int64_t to =
                    static_cast<std::int64_t>(nx) + std::min<std::int64_t>(k, 0);
                for (std::int64_t x = from; x < to; ++x)
                    out[x] = std::min<T>(out[x], m[x - k] ? c : cap);
            }
        }
    });
    // out = min over k of min(in at line position - k, plus cost(k), cap), lines `step` apart.
    auto line_pass = [&](const T* in, T* out, std::size_t span, std::size_t pos, std::size_t n,
                         std::size_t step) {
        std::fill(out, out + span, cap);
        // The sample at pos - k must lie on the line: pos - n < k <= pos.
        const std::int64_t p = static_cast<std::int64_t>(pos);
        const std::int64_t first = std::max(-w.lo, p + 1 - static_cast<std::int64_t>(n));
        for (std::int64_t k = first; k <= std::min(w.hi, p); ++k) {
            const T c = cost(k);
            const T* src = in + static_cast<std::ptrdiff_t>(-k) * static_cast<std::ptrdiff_t>(step);
            for (std::size_t x = 0; x < span; ++x)
                out[x] = std::min<T>(out[x], src[x] >= cap - c ? cap : static_cast<T>(src[x] + c));
        }
    };
    canvas::parallel_ranges(nz, 1, [&](std::size_t z0, std::size_t z1) {
        for (std::size_t iz = z0; iz < z1; ++iz)
            for (std::size_t iy = 0; iy < ny; ++iy) {
                const std::size_t at = iz * slice + iy * nx;
                line_pass(a.data() + at, b.data() + at, nx, iy, ny, nx);
            }
    });
    T* const sums = a.data();  // x's costs are spent: the z pass writes over them
    canvas::parallel_ranges(nz, 1, [&](std::size_t z0, std::size_t z1) {
        for (std::size_t iz = z0; iz < z1; ++iz) {
            const std::size_t at = iz * slice;
            line_pass(b.data() + at, sums + at, slice, iz, nz, slice);
            for (std::size_t i = at; i < at + slice; ++i) mask[i] |= sums[i] <= limit;
        }
    });
}

}  // namespace

void mask_dilate_ball(Mask& mask, const GridSpec& g, double radius, bool centred) {
    const auto n = grid_sample_count(g);
    if (!n || *n == 0 || mask.size() != *n || !(radius >= 0)) return;
    // No two samples lie farther apart than the grid's diagonal, plus the half sample a cell's
    // centre adds: a larger radius reaches no more.
    const double diagonal = std::sqrt(static_cast<double>(g.nx) * static_cast<double>(g.nx) +
                                      static_cast<double>(g.ny) * static_cast<double>(g.ny) +
                                      static_cast<double>(g.nz) * static_cast<double>(g.nz)) +
                            1;
    const double r = std::min(radius, diagonal);
    const std::uint64_t limit =
        std::min(canvas::trunc_sat<std::uint64_t>(std::floor(4 * r * r)), UINT64_MAX - 1);
    // The narrowest type that holds the cap.
    if (limit < std::numeric_limits<std::uint16_t>::max())
        dilate_passes<std::uint16_t>(mask, g, limit, centred);
    else if (limit < std::numeric_limits<std::uint32_t>::max())
        dilate_passes<std::uint32_t>(mask, g, limit, centred);
    else
        dilate_passes<std::uint64_t>(mask, g, limit, centred);
}

std::vector<float> distance_transform(const Mask& mask, const GridSpec& g) {
    std::vector<float> f;
    distance_transform_into(mask, g, f);
    return f;
}

void distance_transform_into(const Mask& mask, const GridSpec& g, std::vector<float>& f) {
    const std::size_t n = grid_sample_count(g).value_or(0);
    if (n == 0 || mask.size() != n) {
        f.clear();
        return;
    }
    const std::size_t nx = g.nx, ny = g.ny, nz = g.nz, slice = nx * ny;
    f.resize(n);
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
}

}  // namespace zunt::body
