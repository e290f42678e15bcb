// The per-triangle colourings of the body's surface, plain and four lanes at a time.
#include "builtins/body/body_draw_colour.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "zunt/canvas/convert.hpp"
#include "zunt/common/simd.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::body_builtins {

namespace {

using F = simd::VecF<4>;
using I = simd::VecI<4>;
using U = simd::VecU<4>;
constexpr std::size_t kLanes = 4;

// The warm and cool targets of mode 2, red, green and blue.
constexpr float kWarm[3] = {255.0f, 96.0f, 40.0f};
constexpr float kCool[3] = {60.0f, 120.0f, 255.0f};

// Clamping first leaves the conversion only values from 0 to 255, or NaN, which std::clamp passes
// through and which ends as 0. Fractions are dropped, so 227.5 gives 227.
std::uint32_t channel(float v) {
    return canvas::trunc_sat<std::uint32_t>(std::clamp(v, 0.0f, 255.0f));
}
std::uint32_t rgb(float r, float g, float b) {
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// For 0xc86432, k = 0 shifts by 16 and gives 200, k = 1 shifts by 8 and gives 100, and k = 2 gives
// 50.
float channel_of(std::uint32_t c, int k) {
    return static_cast<float>(c >> (16 - 8 * k) & 0xff);
}

ZUNT_VEC F splat(float v) {
    return simd::splat<F>(v);
}

// `rgb` of each lane.
ZUNT_VEC U pack_lanes(F r, F g, F b) {
    return U(simd::channels_u8<4>(r) << 16 | simd::channels_u8<4>(g) << 8 |
             simd::channels_u8<4>(b));
}

// `std::clamp(v, 0, hi)` of each lane, NaN kept.
ZUNT_VEC F clamp_lanes(F v, float hi) {
    return simd::vmin(simd::vmax(v, splat(0.0f)), splat(hi));
}

// Zero comes first as in the plain formula's std::max, which returns its first argument when the
// second is NaN, so a NaN normal counts as unlit.
ZUNT_VEC F normal_lit(F nx, F ny, F nz) {
    return simd::vmax(splat(0.0f), 0.398015f * nx - 0.696526f * ny - 0.597022f * nz);
}

}  // namespace

std::uint32_t displacement_colour(std::uint32_t base, float m) {
    // NaN passes through std::min and reaches all three channels, giving black. A zero m takes the
    // warm branch below, but with t = 0 the base is unchanged.
    const float t = std::min(std::fabs(m), 1.0f);
    float out[3];
    for (int k = 0; k < 3; ++k) {
        const float c = channel_of(base, k);
        out[k] = c + ((m >= 0 ? kWarm[k] : kCool[k]) - c) * t;
    }
    return rgb(out[0], out[1], out[2]);
}

std::uint32_t normal_colour(int mode, std::uint32_t base, const raster::Vec3& sum) {
    // The floor keeps a zero sum from dividing by zero: the normal becomes (0, 0, 0), which is mid
    // grey 0x7f7f7f in mode 3. A NaN length is kept, since std::max returns its first argument
    // then.
    const float len =
        std::max(std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]), 1e-9f);
    const raster::Vec3 n = {sum[0] / len, sum[1] / len, sum[2] / len};
    if (mode == 3)
        return rgb(std::clamp(n[0] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f,
                   std::clamp(n[1] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f,
                   std::clamp(n[2] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f);
    const float lit = std::max(0.0f, 0.398015f * n[0] - 0.696526f * n[1] - 0.597022f * n[2]);
    // Unlit triangles keep 0.14 of the base, so a red of 200 becomes 28; full light reaches about
    // 1, and the cap at 255 absorbs rounding above it.
    const float i = std::pow(lit, 0.9f) * 0.86f + 0.14f;
    return rgb(std::min(i * channel_of(base, 0), 255.0f), std::min(i * channel_of(base, 1), 255.0f),
               std::min(i * channel_of(base, 2), 255.0f));
}

void displacement_colours(std::uint32_t base, float range, std::span<const float> sums,
                          std::span<std::uint32_t> out) {
    // Dividing a three-corner sum by this gives the mean displacement over the range: with range
    // 10, a sum of 15 gives m = 0.5.
    const float scale = 3.0f * range;
    std::size_t k = 0;
    for (; k + kLanes <= sums.size(); k += kLanes) {
        const F m = simd::load<F>(&sums[k]) / scale;
        // Clearing the sign bit is the lanes' fabs.
        const F t = simd::vmin(F(I(m) & 0x7fffffff), splat(1.0f));
        const I warm = m >= splat(0.0f);
        F rgb[3];
        for (int c = 0; c < 3; ++c) {
            const F from = splat(channel_of(base, c));
            const F target = warm ? splat(kWarm[c]) : splat(kCool[c]);
            rgb[c] = from + (target - from) * t;
        }
        simd::store(&out[k], pack_lanes(rgb[0], rgb[1], rgb[2]));
    }
    for (; k < sums.size(); ++k) out[k] = displacement_colour(base, sums[k] / scale);
}

void normal_colours(int mode, std::uint32_t base, std::span<const raster::Vec3> sums,
                    std::span<std::uint32_t> out) {
    std::size_t k = 0;
    for (; k + kLanes <= sums.size(); k += kLanes) {
        // Turns four x, y, z triples into one row per component, so that each vector holds the
        // same component of four triangles.
        float rows[3][kLanes];
        for (std::size_t l = 0; l < kLanes; ++l)
            for (int c = 0; c < 3; ++c) rows[c][l] = sums[k + l][c];
        const F s[3] = {simd::load<F>(rows[0]), simd::load<F>(rows[1]), simd::load<F>(rows[2])};
        // A true square root, not a reciprocal estimate, is needed to match std::sqrt bit for bit.
        const F root = F(_mm_sqrt_ps(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
        const F len = simd::vmax(root, splat(1e-9f));
        const F n[3] = {s[0] / len, s[1] / len, s[2] / len};
        U packed;
        if (mode == 3) {
            packed = pack_lanes(clamp_lanes(n[0] * 0.5f + 0.5f, 1.0f) * 255.0f,
                                clamp_lanes(n[1] * 0.5f + 0.5f, 1.0f) * 255.0f,
                                clamp_lanes(n[2] * 0.5f + 0.5f, 1.0f) * 255.0f);
        } else {
            const F lit = normal_lit(n[0], n[1], n[2]);
            F i = {};
            for (std::size_t l = 0; l < kLanes; ++l) i[l] = std::pow(lit[l], 0.9f);
            i = i * 0.86f + 0.14f;
            packed = pack_lanes(simd::vmin(i * channel_of(base, 0), splat(255.0f)),
                                simd::vmin(i * channel_of(base, 1), splat(255.0f)),
                                simd::vmin(i * channel_of(base, 2), splat(255.0f)));
        }
        simd::store(&out[k], packed);
    }
    // With 11 sums the lanes take the first eight and this loop the last three.
    for (; k < sums.size(); ++k) out[k] = normal_colour(mode, base, sums[k]);
}

}  // namespace zunt::body_builtins
