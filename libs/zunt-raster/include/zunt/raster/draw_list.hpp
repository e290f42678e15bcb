#pragma once
// Public interface: the frame's queued draw commands and the process-wide values their
// rasterisation reads.
//
// 3D drawing is deferred: builtins append a `DrawCmd` to the frame's `DrawList`, and a render
// sorts the list farthest first and rasterises it in bands of rows. Each command is stamped with
// the list's alpha and blend mode when it is appended, so a later `set_alpha` does not change
// what was already queued. The payload is a variant so that only textured triangles carry the
// shared texture and lighting; every command ends with the same tail.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "zunt/raster/textured.hpp"

namespace zunt::raster {

enum class DrawKind : std::uint8_t { FlatTriangle = 0, ShadedTriangle = 1, Line = 2, Textured = 3 };

struct DrawVertex {
    float x, y;  // screen pixels, y downwards, pixel centres at +0.5
    float z;     // camera depth, larger is farther
};

struct FlatTriangle {
    std::array<DrawVertex, 3> v;
};

struct ShadedVertex {
    float x, y, z;
    std::uint32_t color;
};

struct ShadedTriangle {
    std::array<ShadedVertex, 3> v;
    std::uint32_t cel_bands = 0;  // 0 or 1 smooth, n >= 2 that many bands of luma
    float cel_softness = 0.0f;    // 0 hard bands .. 1 smooth colour
};

struct LineSegment {
    float x0, y0, z0;
    float x1, y1, z1;  // the depths are carried for sorting only
};

struct TexturedTriangle {
    std::uint8_t depth_write = 0;
    std::array<TexVertex, 3> v;
    std::uint32_t tint = 0xffffff;
    TexHole hole;
    std::shared_ptr<const SceneLighting> lighting;  // none: no ripples, lights or fog
    std::shared_ptr<const GameTexture> texture;
};

// One queued command. The variant's index is the command kind (`DrawKind`).
struct DrawCmd {
    std::variant<FlatTriangle, ShadedTriangle, LineSegment, TexturedTriangle> shape;
    float sort_depth = 0.0f;  // key of the back-to-front sort
    std::uint32_t color = 0;  // flat triangles and lines; first vertex's colour for shaded ones
    float alpha = 1.0f;       // stamped from the list
    std::uint8_t blend = 0;   // stamped from the list; 0 alpha .. 5 overlay, others act as 0
    std::uint8_t mark = 0;    // 1: shaded triangles set bit 24 on the pixels they draw

    DrawKind kind() const noexcept { return static_cast<DrawKind>(shape.index()); }
};

// The frame's queued commands and the alpha and blend stamped on each appended one.
struct DrawList {
    std::vector<DrawCmd> cmds;
    float alpha = 1.0f;
    std::uint8_t blend = 0;
};

// Appends a command with the given payload, tail values and mark, stamped with the list's alpha
// and blend; the one way every producer appends.
void draw_list_push(DrawList& list, DrawCmd cmd);

void draw_list_push_depth_triangle(DrawList& list, std::uint32_t color, float z, float x0, float y0,
                                   float x1, float y1, float x2, float y2);
void draw_list_push_triangle(DrawList& list, std::uint32_t color, float x0, float y0, float z0,
                             float x1, float y1, float z1, float x2, float y2, float z2);
// While the line hue cycle is on, the colour passed in is replaced by the cycle's colour.
void draw_list_push_line(DrawList& list, std::uint32_t color, float z, float x0, float y0, float x1,
                         float y1);

// Stable sort farthest first: a command goes before another only when its key is strictly
// greater, so equal keys keep their order of appending.
void draw_list_sort(std::vector<DrawCmd>& cmds);

// The indices of `cmds` in the order `draw_list_sort` gives them, for callers that would rather
// not move the commands.
std::vector<std::uint32_t> draw_list_order(std::span<const DrawCmd> cmds);

// The colour of the line hue cycle for a line starting at (x0, y0) at wall-clock time `now`
// (seconds since the Unix epoch).
std::uint32_t line_hue_color(float x0, float y0, double now, double speed, double start);

// Process-wide line hue cycle: speed <= 0 is off; start in wall-clock seconds.
void set_line_hue_cycle(double speed, double start);
double line_hue_speed();
double line_hue_start();

// Process-wide projection distance: NaN until the first render publishes `z_distance`.
void publish_projection_distance(float d);
float projection_distance();

}  // namespace zunt::raster
