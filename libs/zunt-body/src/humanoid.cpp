// The humanoid's joints and capsules, and its blended distance field.
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "zunt/body/grid.hpp"
#include "zunt/body/humanoid.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

using V3 = std::array<float, 3>;

// Positions in the trunk list that `humanoid_build` writes before any side is added. `add_side`
// stores them as parents, so reordering that list would hang the shoulders and hips on the wrong
// joints.
constexpr std::size_t kChest = 2;
constexpr std::size_t kHips = 0;

// Appends the eight joints of one side as a block that starts at the skeleton's current size, `b`:
// arm at b to b + 3, leg at b + 4 to b + 7. Parents are absolute indices, and each one precedes
// its child. `sign` mirrors x alone, so both sides share heights and depths.
void add_side(Humanoid& f, float sign, const char* prefix, float h, float arm_span) {
    // Arm offsets in units of height. The shoulder stays at 0.115 and `arm_span` stretches just
    // the part beyond it: at span 1 the hand lies at 0.395 + 0.115 = 0.51 heights from the middle.
    const float e1 = 0.165f * arm_span + 0.115f;
    const float e2 = 0.31f * arm_span + 0.115f;
    const float e3 = 0.395f * arm_span + 0.115f;
    const std::size_t b = f.skeleton.size();
    const struct {
        const char* suffix;
        float x, y, z;
        std::size_t parent;
    } rows[] = {
        {"_shoulder", sign * 0.115f * h, 0.8f * h, 0, kChest},
        {"_elbow", sign * e1 * h, 0.8f * h, 0, b},
        {"_wrist", sign * e2 * h, 0.8f * h, 0, b + 1},
        {"_hand", sign * e3 * h, 0.8f * h, 0, b + 2},
        {"_hip", sign * 0.055f * h, 0.52f * h, 0, kHips},
        {"_knee", sign * 0.058f * h, 0.285f * h, 0.004f * h, b + 4},
        {"_ankle", sign * 0.06f * h, 0.045f * h, 0, b + 5},
        {"_toe", sign * 0.062f * h, 0.02f * h, 0.11f * h, b + 6},
    };
    for (const auto& r : rows)
        f.skeleton.push_back({r.parent, std::string(prefix) + r.suffix, r.x, r.y, r.z});
}

V3 joint_at(const Humanoid& f, std::size_t i) {
    const SkeletonJoint& j = f.skeleton[i];
    return {j.x, j.y, j.z};
}

// Reads joint positions back from the skeleton, so the side block at `b` must already be there. No
// row joins joint 3 to joint 4, which would link hand and hip. `bh` scales the radii but not the
// lengths, and the 0.5 flattens the hand vertically.
void add_limbs(Humanoid& f, std::size_t b, float bh) {
    // Upper arm, forearm, hand, thigh, shin, foot: from joint to joint of the side block.
    const struct {
        std::size_t from, to;
        float ra, rb, sy;
    } rows[] = {
        {0, 1, 0.038f, 0.03f, 1}, {1, 2, 0.03f, 0.022f, 1}, {2, 3, 0.022f, 0.012f, 0.5f},
        {4, 5, 0.062f, 0.042f, 1}, {5, 6, 0.042f, 0.028f, 1}, {6, 7, 0.03f, 0.022f, 1},
    };
    for (const auto& r : rows)
        f.capsules.push_back(
            {joint_at(f, b + r.from), joint_at(f, b + r.to), r.ra * bh, r.rb * bh, 1, r.sy, 1});
}

}  // namespace

// Joint positions scale with `h`, radii with `build * h`, and the head's radius with `head_scale *
// h` instead. The trunk capsules come first, then the left and right limbs; the order matters
// because `humanoid_distance` blends them one after another, and a different order can change the
// field.
Humanoid humanoid_build(float h, float build, float arm_span, float head_scale) {
    Humanoid f;
    f.height = h;
    f.blend = 0.03f * h;
    f.skeleton = {
        {std::nullopt, "hips", 0, 0.53f * h, 0}, {0, "spine", 0, 0.62f * h, 0},
        {1, "chest", 0, 0.72f * h, 0},           {2, "neck", 0, 0.82f * h, 0},
        {3, "head", 0, 0.9f * h, 0},
    };
    // Left before right: after the five trunk joints the blocks start at 5 and 5 + 8 = 13, the
    // numbers handed to `add_limbs` below. Another trunk joint would shift both.
    add_side(f, 1.0f, "l", h, arm_span);
    add_side(f, -1.0f, "r", h, arm_span);

    const float bh = build * h;
    const float sh = head_scale * h;
    f.capsules = {
        {{0, 0.54f * h, 0}, {0, 0.76f * h, 0}, 0.082f * bh, 0.088f * bh, 1, 1, 0.72f},
        {{0, 0.76f * h, 0}, {0, 0.8f * h, 0}, 0.085f * bh, 0.05f * bh, 1, 1, 0.72f},
        {{0, 0.8f * h, 0}, {0, 0.855f * h, 0}, 0.033f * bh, 0.031f * bh, 1, 1, 1},
        {{0, 0.905f * h, 0}, {0, 0.925f * h, 0}, 0.062f * sh, 0.062f * sh, 1, 1.1f, 1},
        {{-0.055f * h, 0.52f * h, 0}, {0.055f * h, 0.52f * h, 0}, 0.075f * bh, 0.075f * bh, 1, 1,
         0.8f},
        {{-0.115f * h, 0.795f * h, 0}, {0.115f * h, 0.795f * h, 0}, 0.04f * bh, 0.04f * bh, 1, 1,
         1},
    };
    add_limbs(f, 5, bh);
    add_limbs(f, 13, bh);
    return f;
}

Humanoid humanoid_fit_bounds(V3 lo, V3 hi) {
    // The floor keeps a flat box from causing a division by zero below and from giving a figure
    // without size.
    const float h = std::max(hi[1] - lo[1], 0.1f);
    // At span 1 the hands are 2 * 0.51 = 1.02 heights apart, so a box of that proportion gives 1.
    // A box 0.5 wide and 2 high gives about 0.245, which is clamped to 0.6.
    const float a = std::clamp((hi[0] - lo[0]) / h / 1.02f, 0.6f, 1.4f);
    Humanoid f = humanoid_build(h, 1.0f, a, 1.0f);
    // The figure is built around x = z = 0 with its ground at y = 0, so it moves to the box's
    // middle on x and z but to its bottom on y.
    const V3 shift = {(lo[0] + hi[0]) / 2, lo[1], (lo[2] + hi[2]) / 2};
    auto move = [&](V3& p) {
        for (int k = 0; k < 3; ++k) p[k] += shift[k];
    };
    for (Capsule& c : f.capsules) {
        move(c.a);
        move(c.b);
    }
    // Capsules hold copies of the joint positions, so the skeleton needs the same shift or the two
    // would part.
    for (SkeletonJoint& j : f.skeleton) {
        j.x += shift[0];
        j.y += shift[1];
        j.z += shift[2];
    }
    return f;
}

// Instead of scaling the capsule, divides the point's offset from the capsule's midpoint by the
// scales and measures there. The scales must not be zero. With unequal scales the result is not an
// exact distance: the smallest scale converts it back, so that the scaling itself does not
// overstate it.
float capsule_distance(const Capsule& c, V3 p) {
    const V3 s = {c.sx, c.sy, c.sz};
    V3 q, e, qa;
    for (int k = 0; k < 3; ++k) {
        const float m = (c.a[k] + c.b[k]) / 2;
        q[k] = m + (p[k] - m) / s[k];
        e[k] = c.b[k] - c.a[k];
        qa[k] = q[k] - c.a[k];
    }
    const float l2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    float t = 0;
    // `t` is the nearest place on the axis, 0 at `a` and 1 at `b`. When both ends coincide the
    // division is skipped and `t` stays 0, leaving a sphere of radius `ra` around `a`.
    if (l2 > 1e-12f) t = std::clamp((qa[0] * e[0] + qa[1] * e[1] + qa[2] * e[2]) / l2, 0.0f, 1.0f);
    float d2 = 0;
    for (int k = 0; k < 3; ++k) {
        const float dk = qa[k] - t * e[k];
        d2 += dk * dk;
    }
    const float r = c.ra + (c.rb - c.ra) * t;
    return std::min({c.sx, c.sy, c.sz}) * (std::sqrt(d2) - r);
}

// Folds the capsules with a smooth minimum. `w` near 1 keeps `acc`, near 0 takes `d`; once they
// differ by `k` or more it is the plain minimum, and at equal distances it dips k / 4 below them.
// Without capsules the result is infinity.
float humanoid_distance(const Humanoid& figure, V3 p) {
    float acc = std::numeric_limits<float>::infinity();
    const float k = std::max(figure.blend, 0.000001f);
    for (const Capsule& c : figure.capsules) {
        const float d = capsule_distance(c, p);
        // Blending with the infinite start would compute infinity times zero, a NaN, so the first
        // distance is taken as it is.
        if (std::isinf(acc)) {
            acc = d;
            continue;
        }
        const float w = std::clamp(0.5f + 0.5f * (d - acc) / k, 0.0f, 1.0f);
        acc = acc * w + d * (1 - w) - k * w * (1 - w);
    }
    return acc;
}

namespace {

// Four samples of a row at once (one SSE register): the same operations in the same order as `capsule_distance`
// and `humanoid_distance`, lane by lane, so every sample has exactly the bits the one-point path
// gives (no contraction, IEEE square roots).
using V4 = float __attribute__((vector_size(16)));
using M4 = std::int32_t __attribute__((vector_size(16)));

V4 splat(float v) {
    return V4{} + v;
}

V4 sqrt4(V4 v) {
#if defined(__SSE__)
    // The casts only relabel the 16 bytes. Both branches round the root correctly, so they agree
    // bit for bit.
    return reinterpret_cast<V4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    for (int i = 0; i < 4; ++i) v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// Tests in the order of `std::clamp`, so a NaN or a negative zero passes through here just as it
// does there.
V4 clamp01(V4 v) {
    v = v < 0.0f ? splat(0.0f) : v;
    return 1.0f < v ? splat(1.0f) : v;
}

// The axis and `l2` depend on the capsule alone and stay scalar, so one branch on `l2` serves all
// four lanes. Regrouping any expression here or in `capsule_distance` could change the rounding
// and break their bitwise match.
V4 capsule_distance4(const Capsule& c, const V4 p[3]) {
    const float s[3] = {c.sx, c.sy, c.sz};
    V4 qa[3];
    float e[3];
    for (int k = 0; k < 3; ++k) {
        const float m = (c.a[k] + c.b[k]) / 2;
        const V4 q = m + (p[k] - m) / s[k];
        e[k] = c.b[k] - c.a[k];
        qa[k] = q - c.a[k];
    }
    const float l2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    V4 t = splat(0.0f);
    if (l2 > 1e-12f) t = clamp01((qa[0] * e[0] + qa[1] * e[1] + qa[2] * e[2]) / l2);
    V4 d2 = splat(0.0f);
    for (int k = 0; k < 3; ++k) {
        const V4 dk = qa[k] - t * e[k];
        d2 += dk * dk;
    }
    const V4 r = c.ra + (c.rb - c.ra) * t;
    return std::min({c.sx, c.sy, c.sz}) * (sqrt4(d2) - r);
}

V4 humanoid_distance4(const Humanoid& figure, const V4 p[3]) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    V4 acc = splat(inf);
    const float k = std::max(figure.blend, 0.000001f);
    for (const Capsule& c : figure.capsules) {
        const V4 d = capsule_distance4(c, p);
        // The lane-wise form of `std::isinf`. The blend is computed for every lane, even where it
        // yields NaN, and the mask then picks `d` in those lanes.
        const M4 unset = (acc == inf) | (acc == -inf);
        const V4 w = clamp01(0.5f + 0.5f * (d - acc) / k);
        const V4 blended = acc * w + d * (1 - w) - k * w * (1 - w);
        acc = unset ? d : blended;
    }
    return acc;
}

}  // namespace

// Writes samples with x fastest, then y, then z. Each task fills whole z planes of its own, so
// tasks share no output. A grid too large to count is an error, while one with a zero dimension
// gives an empty vector.
Result<std::vector<float>> humanoid_sdf_fill(const Humanoid& figure, const GridSpec& g) {
    const auto count = grid_sample_count(g);
    if (!count) return std::unexpected("grid is too large");
    const std::uint64_t slice = g.nx * g.ny;
    std::vector<float> out(*count);
    canvas::parallel_ranges(static_cast<std::size_t>(g.nz), 1, [&](std::size_t z0, std::size_t z1) {
        for (std::size_t iz = z0; iz < z1; ++iz) {
            float* plane = out.data() + iz * slice;
            // Coordinates come from the index rather than a running sum, so they don't depend on
            // where a task starts.
            const float z = g.oz + g.h * static_cast<float>(iz);
            for (std::uint64_t iy = 0; iy < g.ny; ++iy) {
                float* row = plane + iy * g.nx;
                const float y = g.oy + g.h * static_cast<float>(iy);
                std::uint64_t ix = 0;
                for (; ix + 4 <= g.nx; ix += 4) {
                    V4 p[3] = {splat(0.0f), splat(y), splat(z)};
                    for (int i = 0; i < 4; ++i)
                        p[0][i] = g.ox + g.h * static_cast<float>(ix + static_cast<unsigned>(i));
                    const V4 d = humanoid_distance4(figure, p);
                    for (int i = 0; i < 4; ++i) row[ix + static_cast<unsigned>(i)] = d[i];
                }
                // The last one to three samples of a row whose length is no multiple of four: with
                // 23 samples, groups cover 0 to 19 and this loop 20 to 22.
                for (; ix < g.nx; ++ix)
                    row[ix] = humanoid_distance(figure, {g.ox + g.h * static_cast<float>(ix), y, z});
            }
        }
    });
    return out;
}

// Parents don't depend on the proportions, so one figure, built on the first call, answers for
// all. The root and an index past the end both give nullopt. The index is compared at 64 bits
// before it is narrowed.
std::optional<std::size_t> skeleton_joint_parent(std::uint64_t index) {
    static const Humanoid unit = humanoid_build(1, 1, 1, 1);
    if (index >= unit.skeleton.size()) return std::nullopt;
    return unit.skeleton[static_cast<std::size_t>(index)].parent;
}

}  // namespace zunt::body
