// The built-in textures, the texture sizes and choice, and the box filter.
#include "runtime/game3d/textures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "runtime/builtins.hpp"

namespace zunt::game3d {
namespace {

// Computes texels as packed words, alpha in the top byte, then red, green and blue. The radial
// pictures share one loop and differ only in their alpha curve, while box_filter averages samples
// of a decoded picture. Built-ins are cached at different scopes: the disc per process, the white
// texel per thread, and the glow in the Game3dState passed to choose_texture.
constexpr std::uint32_t kBuiltinSide = 64;

// A 64x64 white texture whose alpha is f(r), r the distance from the centre in half-sides.
template <class AlphaOf>
raster::GameTexture radial_texture(AlphaOf alpha_of) {
    raster::GameTexture t{std::vector<std::uint32_t>(kBuiltinSide * kBuiltinSide), kBuiltinSide,
                          kBuiltinSide};
    for (std::uint32_t i = 0; i < kBuiltinSide; ++i)
        for (std::uint32_t j = 0; j < kBuiltinSide; ++j) {
            // Sampling at texel centres keeps the picture symmetric: column 31 maps to -0.015625
            // and column 32 to +0.015625.
            const float fx = ((static_cast<float>(j) + 0.5f) / 64.0f) * 2.0f - 1.0f;
            const float fy = ((static_cast<float>(i) + 0.5f) / 64.0f) * 2.0f - 1.0f;
            const float r = std::sqrt(fx * fx + fy * fy);
            // alpha_of must stay within 0..1: a negative value has no defined conversion to
            // unsigned, and one well above 1 would lose its high bits in the shift.
            const auto a = static_cast<std::uint32_t>(alpha_of(r) * 255.0f);
            t.texels[i * kBuiltinSide + j] = a << 24 | 0xffffffu;
        }
    return t;
}

}  // namespace

std::uint32_t texture_side(std::uint64_t n, std::uint32_t lo, std::uint32_t hi) {
    // Clamping happens in 64 bits before narrowing, so a huge n becomes hi instead of wrapping.
    // The result stays within hi only if hi is a power of two: a hi of 1000 can yield 1024.
    return std::bit_ceil(static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, lo, hi)));
}

raster::GameTexture make_glow_texture() {
    return radial_texture([](float r) {
        // The core ends at r = 0.35 and the halo at r = 1. At the centre they sum to 0.55 + 0.9 =
        // 1.45, hence the final clamp.
        const float core = std::clamp(1.0f - r / 0.35f, 0.0f, 1.0f);
        const float halo = std::clamp(1.0f - r, 0.0f, 1.0f);
        return std::clamp(halo * halo * halo * 0.55f + core * core * 0.9f, 0.0f, 1.0f);
    });
}

const Texture& soft_disc_texture() {
    static const Texture disc = std::make_shared<const raster::GameTexture>(radial_texture([](float r) {
        const float b = std::clamp(1.0f - r, 0.0f, 1.0f);
        // This curve is flat at both the centre and the rim, and gives 0.5 at r = 0.5.
        return (3.0f - 2.0f * b) * (b * b);
    }));
    return disc;
}

const Texture& white_pixel_texture() {
    // Threads get different pointers to equal texels, so pointer identity holds only within a
    // thread. Copy the pointer to keep the texel beyond the thread's life.
    thread_local const Texture white =
        std::make_shared<const raster::GameTexture>(raster::GameTexture{{0xffffffffu}, 1, 1});
    return white;
}

std::uint32_t box_filter_samples(std::uint32_t w, std::uint32_t h, std::uint32_t n) {
    const float sx = static_cast<float>(w) / static_cast<float>(n);
    const float sy = static_cast<float>(h) / static_cast<float>(n);
    // The more strongly shrunk axis sets the count for both. Above a ratio of 8 the cap makes the
    // filter skip source pixels.
    return static_cast<std::uint32_t>(std::clamp(std::ceil(std::max(sx, sy)), 1.0f, 8.0f));
}

raster::GameTexture box_filter(const image::Image& src, std::uint32_t n) {
    const std::uint32_t w = src.width, h = src.height;
    const float sx = static_cast<float>(w) / static_cast<float>(n);
    const float sy = static_cast<float>(h) / static_cast<float>(n);
    const std::uint32_t k = box_filter_samples(w, h, n);
    const float kf = static_cast<float>(k);
    // The source row and column of every sample, one list per axis.
    const auto source_index = [&](std::uint32_t at, std::uint32_t s, float scale, std::uint32_t limit) {
        // Samples sit at the centres of k equal parts of a texel. Shrinking 4 to 2 with k = 2,
        // texel 1 reads 2.5 and 3.5, so indices 2 and 3.
        const float f = ((static_cast<float>(s) + 0.5f) / kf + static_cast<float>(at)) * scale;
        // Guards against rounding that lands on the limit itself.
        return std::min(static_cast<std::uint32_t>(f), limit - 1);
    };
    // Both axes are tabulated once, so the inner loops only look up indices.
    std::vector<std::uint32_t> cols(std::size_t{n} * k), rows(std::size_t{n} * k);
    for (std::uint32_t x = 0; x < n; ++x)
        for (std::uint32_t i = 0; i < k; ++i) {
            cols[std::size_t{x} * k + i] = source_index(x, i, sx, w);
            rows[std::size_t{x} * k + i] = source_index(x, i, sy, h);
        }
    raster::GameTexture t{std::vector<std::uint32_t>(std::size_t{n} * n), n, n};
    const std::uint64_t count = std::uint64_t{k} * k;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            std::uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (std::uint32_t j = 0; j < k; ++j) {
                // Rows are packed without padding, four bytes per pixel.
                const std::uint8_t* row = &src.pixels[std::size_t{rows[std::size_t{y} * k + j]} * w * 4];
                for (std::uint32_t i = 0; i < k; ++i) {
                    const std::uint8_t* p = row + std::size_t{cols[std::size_t{x} * k + i]} * 4;
                    const std::uint64_t a = p[3];
                    sa += a, sr += a * p[0], sg += a * p[1], sb += a * p[2];
                }
            }
            const auto channel = [&](std::uint64_t s) {
                // Dividing by the alpha sum undoes the weighting: red 200 at alpha 255 and red 100
                // at alpha 51 give 56100 / 306 = 183. Fully clear texels become zero without a
                // division.
                return sa > 0 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(s / sa, 255)) : 0u;
            };
            // Alpha is averaged over all samples, clear ones included: two opaque of four give 510
            // / 4 = 127.
            const auto a = static_cast<std::uint32_t>(std::min<std::uint64_t>(sa / count, 255));
            t.texels[std::size_t{y} * n + x] = a << 24 | channel(sr) << 16 | channel(sg) << 8 | channel(sb);
        }
    return t;
}

Texture choose_texture(Game3dState& g, double number) {
    if (number < 0) {
        if (!g.glow) g.glow = std::make_shared<const raster::GameTexture>(make_glow_texture());
        return g.glow;
    }
    const std::uint64_t i = to_unsigned(number);
    // Callers must handle null, which an index past the list returns.
    return i < g.textures.size() ? g.textures[i] : nullptr;
}

}  // namespace zunt::game3d
