#pragma once
// Structural edits of a project and its engine, made with the engine lock held: moving and
// removing tracks, the cycle test of a new route, generated automation shapes and erasing
// automation points in a range. Everything that names a track by index (route ends, the launcher
// grid's columns, the engine's per-track state, the armed track, the record target) keeps naming
// the same track after a move, and goes with the track when it is removed.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// Takes the track at `from` out and puts it at `to`, renumbering route ends and moving the grid's
// cells (rows are padded with empty cells to the track count first). Nothing for from == to or an
// index that names no track.
void project_move_track(Project& project, std::size_t from, std::size_t to);
// The engine's side of the same move, called right after it: the launcher lists and the track
// buffers follow their tracks (the outputs are cleared), the armed track and the record target
// are renumbered, and the render order is rebuilt.
void engine_move_track_state(DawEngine& engine, std::size_t from, std::size_t to);

// Drops the track at `index` with the routes that name it; higher route ends and the grid's later
// cells move down by one. Nothing for an index that names no track.
void project_remove_track(Project& project, std::size_t index);
// The engine's side, called with it: a MIDI recording into the track is finished first, then the
// track's launcher entries and buffers go and the armed track and record target are renumbered.
void engine_remove_track_state(DawEngine& engine, std::size_t index);

// Whether a route from `a` to `b` would close a loop: a == b, or `a` is reached from `b` along
// the existing routes of any kind.
bool project_route_creates_cycle(const Project& project, std::size_t a, std::size_t b);

// The points of a named shape ("up", "down", "tri", "sine", "pulse", "steps"; any other name
// gives random steps from `seed`) repeated every `period` beats over [from, to), between the
// values `lo` and `hi`, ordered by beat. Generation stops once 6,000 points exist.
std::vector<AutoPoint> auto_shape_points(std::string_view shape, double from, double to,
                                         double period, float lo, float hi, std::uint32_t seed);

// Removes the points within [from, to] (ends included, with 1e-9 of room).
void auto_points_erase_range(std::vector<AutoPoint>& points, double from, double to);

}  // namespace zunt::daw
