#pragma once
// Public interface: outlined and hatched text placed in 3D.
//
// Glyphs arrive as flattened contours in em units (font units divided by units per em) with
// their advances; each glyph point (gx, gy) maps to O + u * R + v * U with u = s * (gx + pen) and
// v = s * (gy - ascent), so `size` is the height of one em along the up axis. Every segment is
// clipped, projected and queued as a line in the current colour, without fog or de-duplication.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/lights.hpp"

namespace zunt::raster {

using GlyphContour = std::vector<std::array<float, 2>>;

struct GlyphOutline {
    std::vector<GlyphContour> contours;
    float advance = 0.0f;  // em units
};

struct Text3dPlacement {
    Vec3 origin = {0.0f, 0.0f, 0.0f};
    Vec3 right = {1.0f, 0.0f, 0.0f};  // neither axis is normalised
    Vec3 up = {0.0f, 1.0f, 0.0f};
    float size = 1.0f;
    float ascent = 0.0f;     // the font's ascent as a fraction of its em
    std::int32_t hatch = 0;  // horizontal hatch lines per glyph; 0 = outlines only
};

// The glyph-space segments of one glyph: each contour's open outline, then `hatch` horizontal
// lines clipped to the glyph's inside by the even-odd crossing rule.
void glyph_segments(const GlyphOutline& glyph, std::int32_t hatch,
                    std::vector<std::array<float, 4>>& out);

// Queues the outlines (and hatching) of the glyphs laid out left to right from the origin.
void text3d_push(GfxState& g, std::span<const GlyphOutline> glyphs, const Text3dPlacement& p);

}  // namespace zunt::raster
