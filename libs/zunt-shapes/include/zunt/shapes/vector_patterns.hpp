#pragma once
// Public interface: the vector patterns, decorative line figures placed on a plane in the 3D
// scene.
//
// A pattern is built as straight segments in its own flat (s, t) plane, each with a rainbow
// colour; the plane is placed in the world by an origin and two axis vectors (world point =
// O + s * U + t * V, axes used as given, so they scale and shear the figure). Building is kept
// apart from queuing so that the figures are plain data: the builtins hand every segment to the
// 3D pipeline, which projects it with a copy of the camera taken at the call. T is the animation
// value (a frame count or a time, only ever scaled by constants) and P the colour phase. All
// arithmetic is f32.

#include <cstdint>
#include <vector>

#include "zunt/shapes/shape_mesh.hpp"

namespace zunt::raster {
struct GfxState;
}  // namespace zunt::raster

namespace zunt::shapes {

struct PatternSegment {
    float s0, t0, s1, t1;
    std::uint32_t color;
};
using PatternSegments = std::vector<PatternSegment>;

struct PatternFrame {
    Vec3f origin{0.0f, 0.0f, 0.0f};
    Vec3f u{1.0f, 0.0f, 0.0f};
    Vec3f v{0.0f, 0.0f, 1.0f};
};

// The world point of pattern point (s, t).
Vec3f pattern_point(const PatternFrame& f, float s, float t) noexcept;

// Queues every segment, placed by `f`, as a line command projected with the camera as it is now.
void pattern_queue(raster::GfxState& g, const PatternFrame& f, const PatternSegments& segments);

// The rainbow colour of phase p: each channel 128 + 127 * sin(p + offset), offsets 0, 2.094 and
// 4.189, truncated.
std::uint32_t pattern_rainbow(float p) noexcept;

// Counts beyond these are taken as these. A script may pass any number, and every unit of a
// count queues segments; grid dimensions multiply, so they have the lower limit.
inline constexpr std::uint32_t kPatternMaxCount = 4096;
inline constexpr std::uint32_t kPatternMaxGridCount = 256;

// Each builder appends its segments, in drawing order, to `out`.
void vtex_pagoda(PatternSegments& out, std::uint32_t tiers, float half_width, float tier_height,
                 float width_factor, float overhang, float T, float P);
void vtex_torii(PatternSegments& out, float width, float height, float T, float P);
void vtex_spiked_cog(PatternSegments& out, std::uint32_t teeth, float inner, float tip, float hub,
                     std::uint32_t spokes, float T, float P);
void vtex_yantra(PatternSegments& out, std::uint32_t pairs, float size, float T, float P);
void vtex_chakra(PatternSegments& out, float radius, std::uint32_t spokes, float T, float P);
void vtex_lotus(PatternSegments& out, float inner, float outer, std::uint32_t petals, float T,
                float P);
void vtex_tessellated(PatternSegments& out, std::uint32_t cols, std::uint32_t rows, float cell,
                      float warp, float warp_freq, float T, float P);
void vtex_halftone(PatternSegments& out, std::uint32_t cols, std::uint32_t rows, float cell_w,
                   float cell_h, float mark, float T, float P);
void vtex_hyperbolic_uv(PatternSegments& out, float radius, std::uint32_t rings,
                        std::uint32_t spokes, float T, float P);
void vtex_letter_rain(PatternSegments& out, std::uint32_t cols, std::uint32_t rows, float col_w,
                      float row_h, float speed, float T, float P);
void vtex_flower(PatternSegments& out, float radius, std::uint32_t segments, float T, float P);
void vtex_spiral(PatternSegments& out, float turns, float radius, std::uint32_t segments, float T,
                 float P);
void vtex_star(PatternSegments& out, std::uint32_t points, float outer, float inner, float spin,
               float T, float P);
void vtex_rings(PatternSegments& out, std::uint32_t rings, std::uint32_t sides, float radius,
                float twist, float T, float P);
void vtex_grid(PatternSegments& out, std::uint32_t cols, std::uint32_t rows, float cell_w,
               float cell_h, float T, float P);

// Shared by the builders: the point at angle `a` and radius `r`, and a closed polygon of n
// segments at radius r from angle `start` around (cx, cy).
struct PatternPoint {
    float s, t;
};
PatternPoint pattern_polar(float a, float r) noexcept;
void pattern_polygon(PatternSegments& out, std::uint32_t n, float r, float start,
                     std::uint32_t color, float cx = 0.0f, float cy = 0.0f);
void pattern_line(PatternSegments& out, PatternPoint a, PatternPoint b, std::uint32_t color);

inline constexpr float kPatternPi = 3.1415927f;
inline constexpr float kPatternTwoPi = 6.2831855f;

}  // namespace zunt::shapes
