#pragma once
// Public interface: the 3D triangle pipeline, from world-space geometry to queued draw commands.
//
// Triangles and convex polygons are lit per vertex, clipped against the near plane, projected,
// fogged by camera depth and pushed onto the frame's draw list as shaded triangles; segments are
// clipped and pushed as lines. Nothing is rasterised here. Clipping works in fixed-size buffers
// (4 slots for a triangle, 9 for a polygon of at most 8 corners), so the only allocation per
// primitive is the draw list's growth.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/canvas/blend.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/lights.hpp"

namespace zunt::raster {

inline constexpr std::size_t kPolygon3dMaxCorners = 8;
inline constexpr std::size_t kPolygon3dMaxClipped = 9;

// A polygon corner between lighting and clipping: world position, camera depth, lit colour.
struct PolyVertex {
    float x, y, z;
    float depth;
    std::uint32_t color;
};

// A projected corner: screen pixels, camera depth, colour.
struct ScreenVertex {
    float sx, sy, z;
    std::uint32_t color;
};

// How a near-clipped polygon becomes shaded commands.
struct FanStyle {
    float channel_scale = 1.0f;  // payload colour channels times this give 0..255
    bool fog = false;            // fog each corner's colour by its depth
    std::uint32_t cel_bands = 0;
    std::uint8_t mark = 0;
};

// Projects the corners of `poly` (payload x, y, z and three colour channels) and pushes its fan
// (q0, q[i], q[i+1]) as shaded commands.
void draw_list_push_clipped_fan(GfxState& g, const Camera& cam, const canvas::ClipPolygon& poly,
                                const FanStyle& style);

// `color` blended toward the fog colour by depth; unchanged while fog is off (fog_end <= 0 or
// fog_end <= fog_start) or in front of fog_start.
std::uint32_t gfx_fog_factor(const GfxState& g, std::uint32_t color, float depth);

// Whether `gfx_fog_factor` changes any colour.
bool gfx_fog_on(const GfxState& g);

// The corner colours of world triangle (p0, p1, p2) as the state shades it: the current colour
// when flat shading, else lit by the material or the lights facing `normal` (none: the state's
// normal override, else the face normal).
std::array<std::uint32_t, 3> triangle3d_colors(const GfxState& g, const Vec3& p0, const Vec3& p1,
                                               const Vec3& p2, const Vec3* normal);

// Lights, clips, fogs, projects and pushes one world triangle as 0, 1 or 2 shaded commands, lit
// facing `normal` as `triangle3d_colors` takes it. Never records into a mesh bake.
void gfx_push_triangle3d(GfxState& g, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                         const Vec3* normal = nullptr);

// The `triangle3d` drawing: recorded into the open mesh bake with the current colour, else pushed.
void triangle3d_draw(GfxState& g, const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Near-plane clip of a convex polygon of 1 to 9 corners; crossings get depth `near` exactly.
// Returns the output count, 0 to 9 (corners beyond the ninth are dropped).
std::size_t polygon3d_clip_near(std::span<const PolyVertex> in,
                                std::array<PolyVertex, kPolygon3dMaxClipped>& out, float near);

// Pushes the fan (q0, q[i+1], q[i+2]) of `count` (3..9) projected corners.
void polygon3d_push(const std::array<ScreenVertex, kPolygon3dMaxClipped>& v, std::size_t count,
                    GfxState& g, std::uint8_t mark);

// The polygon builtins' drawing of 3 to 8 world corners (more are ignored): recorded into the
// open mesh bake as a fan, else lit with the material's own albedo, clipped and pushed.
void polygon3d_draw(GfxState& g, std::span<const Vec3> corners);

// Clips segment a-b to the part in front of the near plane; false when nothing is left.
bool segment_clip_near(const Camera& cam, Vec3& a, Vec3& b);

// A line command between two points already in front of the near plane, sorted at their mean
// camera depth plus `bias`.
void draw_list_push_clipped_line(DrawList& list, const Camera& cam, std::uint32_t color,
                                 const Vec3& a, const Vec3& b, float bias);

// A near-clipped, projected line command sorted slightly in front of its mean depth. No fog and
// no de-duplication.
void draw_list_push_segment3d(DrawList& list, const Camera& cam, std::uint32_t color, Vec3 a,
                              Vec3 b);

// Records segment a-b (either direction, endpoints quantised to 1/64) and tells whether it was
// new.
bool line3d_dedup_insert(LineDedupSet& set, const Vec3& a, const Vec3& b);

// The same from the endpoints' keys, for callers that key each shared endpoint once.
std::uint64_t line3d_dedup_key(const Vec3& p);
bool line3d_dedup_insert_keys(LineDedupSet& set, std::uint64_t ka, std::uint64_t kb);

// The `line3d` drawing: clipped, drawn at most once between two frame clears, fogged.
void line3d_draw(GfxState& g, Vec3 a, Vec3 b);

// Screen x, y and camera depth of a world point; x and y are -99999 behind the near plane.
std::array<float, 3> project_3d(const GfxState& g, float x, float y, float z);

}  // namespace zunt::raster
