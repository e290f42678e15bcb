#pragma once
// Public interface: small framebuffer effects drawn at the moment they are called: soft shadow
// blobs and twinkling glints.
//
// Invalid geometry (non-finite values, zero sizes, zero opacity) draws nothing and reports
// nothing.

#include <array>
#include <cstdint>

#include "zunt/canvas/canvas_view.hpp"

namespace zunt::canvas {

// A soft elliptical blob: radii, opacity and the width of its soft rim as a fraction of the
// radius (0 gives a hard edge).
struct ShadowBlob {
    float rx, ry, opacity, softness;
};

// The blob of an object `height` above the ground (below 0 counts as 0) under the five shadow
// parameters: base radius, radius per height, base opacity, opacity lost per height, softness.
ShadowBlob cast_shadow_blob(const std::array<float, 5>& params, float height);

// Blends the paint's colour into the blob centred on (x, y) with its blend mode and colour space
// (its alpha plays no part: the blob has its own opacity).
void shadow_blob(CanvasView canvas, const Paint& paint, float x, float y, const ShadowBlob& blob);

// Glints drawn by `fb_sparkle` at most; a script's count beyond it draws this many.
inline constexpr std::int64_t kMaxSparkles = 65536;

// `count` four-armed glints scattered over the rectangle (x, y, w, h) in `color` scaled by each
// glint's brightness at `time`. Positions depend only on the glint's index, so the same call every
// frame makes the same glints twinkle in place.
void fb_sparkle(CanvasView canvas, std::uint32_t color, bool additive, float x, float y, float w,
                float h, std::int64_t count, float time);

}  // namespace zunt::canvas
