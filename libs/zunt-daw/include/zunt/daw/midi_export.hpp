#pragma once
// The project's notes as Standard MIDI Files, at 480 ticks per quarter note with the project's
// tempo map as tempo events at their ticks (the base tempo at tick 0), so the notes sound at the
// project's seconds. The project file (format 1) holds a tempo track named after the project,
// then one track per instrument track that has notes; the track file (format 0) holds one track.
// A looped clip is written as it plays, every pass of its loop up to its end; notes are cut to
// their pass's (or clip's) end and last at least 0.03 beats; a track playing percussion (the drum
// instrument, or a SoundFont on a percussion set) plays on channel 10, the others on channels
// counted in the order they are written, passing over the drum channel. A SoundFont track starts
// with its bank select and program change; otherwise Note On and Note Off events are written.
// The caller holds the engine lock while the bytes are made; each file is written in one piece.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// Both fail with "too many notes for a MIDI file" past 4,194,304 notes as they play; the track
// file with "no such track" for an index past the tracks.
Result<std::vector<std::uint8_t>> project_smf_bytes(const Project& project);
Result<std::vector<std::uint8_t>> track_smf_bytes(const Project& project, std::size_t track);

// The same written to a file (created or replaced, with the folders above it); file failures are
// "{path}: {system text}".
Result<void> write_smf_bytes(const std::string& path, std::span<const std::uint8_t> bytes);
Result<void> write_project_smf(const Project& project, const std::string& path);
Result<void> write_track_smf(const Project& project, std::size_t track, const std::string& path);

}  // namespace zunt::daw
