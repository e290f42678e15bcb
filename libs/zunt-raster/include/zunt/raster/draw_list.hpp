#pragma once
// Public interface: the frame's queued draw commands and the process-wide line hue cycle that
// recolours queued lines.
//
// 3D drawing is deferred: builtins append a `DrawCmd` to the frame's `DrawList`, and a render
// sorts the list farthest first and rasterises it in bands of rows. Each command is stamped with
// the list's alpha and blend mode when it is appended, so a later `set_alpha` does not change
// what was already queued. The commands themselves are the records of draw_cmd.hpp; a textured
// triangle's payload sits in the list's side array, so whatever reads commands reads them with
// their list. A list is cleared, not remade, between frames: its storage serves the next frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/raster/draw_cmd.hpp"

namespace zunt::raster {

// The frame's queued commands, the alpha and blend stamped on each appended one, and the
// textured triangles that the textured commands name by index.
struct DrawList {
    std::vector<DrawCmd> cmds;
    float alpha = 1.0f;
    std::uint8_t blend = 0;
    std::vector<TexturedTriangle> textured{};
};

// The textured triangle a textured command names. Throws std::out_of_range when the list has no
// such triangle (a command taken from another list).
const TexturedTriangle& textured_at(std::span<const TexturedTriangle> textured, TexturedRef ref);

// Appends a command with the given payload, tail values and mark, stamped with the list's alpha
// and blend. The pushes below do the same, building their command in place.
void draw_list_push(DrawList& list, DrawCmd cmd);

// Appends a textured triangle to the side array and its command, sorted at `sort_depth`.
void draw_list_push_textured(DrawList& list, TexturedTriangle tri, float sort_depth,
                             std::uint32_t color, std::uint8_t mark);

// Drops every command and textured triangle, keeping the storage for the next frame.
void draw_list_clear(DrawList& list);

// Makes room for `more` commands beyond those queued, so that a producer of many commands grows
// the list once rather than moving it at every doubling.
void draw_list_reserve(DrawList& list, std::size_t more);

void draw_list_push_depth_triangle(DrawList& list, std::uint32_t color, float z, float x0, float y0,
                                   float x1, float y1, float x2, float y2);
void draw_list_push_triangle(DrawList& list, std::uint32_t color, float x0, float y0, float z0,
                             float x1, float y1, float z1, float x2, float y2, float z2);
// A shaded triangle sorted at its corners' mean depth, its first corner's colour in the tail.
void draw_list_push_shaded(DrawList& list, const std::array<ShadedVertex, 3>& v,
                           std::uint32_t cel_bands, std::uint8_t mark);
// While the line hue cycle is on, the colour passed in is replaced by the cycle's colour.
void draw_list_push_line(DrawList& list, std::uint32_t color, float z, float x0, float y0, float x1,
                         float y1);

// Every field of every command as raw bits, a textured command's triangle read from the side
// array (the shared texture and lighting as whether they are there), so that two lists compare
// equal only when they would draw the same, -0 and NaN payloads included.
std::vector<std::uint32_t> draw_list_bits(const DrawList& list);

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

}  // namespace zunt::raster
