#pragma once
// The clip launcher: requests that launch or stop a track's session clip at the next boundary of
// the launch quantum on the launcher clock, their firing inside the block render, the state
// report, the session-clip edits behind the grid, and the builder that cuts the arrangement into
// scenes. Everything here runs with the engine lock held.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// The launcher-clock beat at which a request filed now fires: the next multiple of the launch
// quantum while playing with a quantum above 0 (a clock within 1e-9 quanta past a boundary
// counts as on it), the clock itself otherwise.
double launcher_next_boundary(const DawEngine& engine);

// Queues a launch of the slot's clip on `track` and starts the transport; nothing (and the
// transport untouched) when the row, the cell, its clip or the track is missing.
void perf_launch_slot(DawEngine& engine, std::size_t track, std::size_t scene);
// Queues for every track a launch of its cell in `scene`, or a stop where the cell is empty or
// missing (every track stops when the row is missing); starts the transport.
void perf_launch_scene(DawEngine& engine, std::size_t scene);
// Queues a stop on `track` (an existing track); the transport is left as it is.
void perf_queue_track_stop(DawEngine& engine, std::size_t track);
// Stops every launched clip and drops every request at once, releasing every track's notes. The
// transport, the song position and the launcher clock stay.
void perf_stop_all(DawEngine& engine);

struct SlotStatus {
    std::int32_t playing = -1;  // the scene row playing, -1 when nothing plays
    std::int32_t queued = -1;   // the scene row of a queued launch, -2 a queued stop, -1 none
    double progress = 0;        // 0..1 through the playing clip's loop
};
// The launcher state of a track; the lists are not grown, so an unknown track reports none.
SlotStatus perf_slot_status(const DawEngine& engine, std::size_t track);

// Carries out the requests due before `window_end` on the launcher clock, tracks in index order:
// the track's session recording is committed, then a stop ends its clip and releases its notes,
// a launch starts its clip at the request's boundary (recorded from the song position while the
// launcher records). Called by the block render while the launcher plays.
void engine_fire_launcher(DawEngine& engine, double window_end);

// Removes a session clip of a track and renumbers that track's column of the grid: a cell naming
// it empties, cells naming later clips move down by one. Nothing for indexes that name nothing.
void project_remove_session_clip(Project& project, std::size_t track, std::size_t clip);
// A copy of a session clip; none for indexes that name nothing.
std::optional<Clip> project_session_clip_copy(const Project& project, std::size_t track,
                                              std::size_t clip);

// Rebuilds scenes, grid and session clips from the arrangement: mode 1 cuts every 4 beats, 2
// every 16, 3 at the sections of the project's "sections" meta entry, any other mode at clip
// boundaries. Every launched clip and request is stopped first (their indexes would name the new
// clips). Nothing changes without arrangement content.
void perf_auto_scenes(DawEngine& engine, std::uint8_t mode);

}  // namespace zunt::daw
