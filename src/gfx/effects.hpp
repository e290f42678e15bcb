#pragma once
// Public interface: small framebuffer effects drawn at the moment they are called (soft shadow
// blobs and twinkling glints) and the additive light shapes that are queued on the draw list
// instead (a cone of light and a pool of light on the floor).
//
// Everything takes its colour and blending from the graphics state; invalid geometry (non-finite
// values, zero sizes, zero opacity) draws nothing and reports nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zunt {

struct GfxState;

// A soft elliptical blob: radii, opacity and the width of its soft rim as a fraction of the
// radius (0 gives a hard edge).
struct ShadowBlob {
    float rx, ry, opacity, softness;
};

// The blob of an object `height` above the ground (below 0 counts as 0) under the five shadow
// parameters: base radius, radius per height, base opacity, opacity lost per height, softness.
ShadowBlob cast_shadow_blob(const std::array<float, 5>& params, float height);

// Blends the current colour into the blob centred on (x, y) with the current blend mode and
// colour space.
void shadow_blob(GfxState& gfx, float x, float y, const ShadowBlob& blob);

// Glints drawn by `fb_sparkle` at most; a script's count beyond it draws this many.
inline constexpr std::int64_t kMaxSparkles = 65536;

// `count` four-armed glints scattered over the rectangle (x, y, w, h) in `color` scaled by each
// glint's brightness at `time`. Positions depend only on the glint's index, so the same call every
// frame makes the same glints twinkle in place.
void fb_sparkle(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                std::uint32_t color, bool additive, float x, float y, float w, float h,
                std::int64_t count, float time);

// Queues an additive cone of light from the apex (x, y, z) down to a circle of `radius` at height
// base - 0.2, colour channels in 0..1, faded by fog at the apex.
void light_beam(GfxState& gfx, float x, float y, float z, float base, float radius,
                std::array<float, 3> rgb, float intensity);

// Queues an additive disc of light of `radius` around (x, z) at height y - 0.22.
void light_pool(GfxState& gfx, float x, float y, float z, float radius, std::array<float, 3> rgb,
                float intensity);

}  // namespace zunt
