#pragma once
// Inside the script API: the dispatcher of the "daw_script_" family (DSP scripts as track
// instruments and as effects).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/project.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_script_dispatch(DawState& state, std::string_view name,
                              std::span<const DawValue> args);

// The bytes of delay line the project's Script Synth tracks and Script FX slots hold, and those
// one track's instrument and chain hold; the caller holds the engine lock.
std::size_t project_script_bytes(const Project& project);
std::size_t track_script_bytes(const Track& track);

// The scripts of the project that play nothing because they were built without their program
// (a source that does not compile, delay lines that found no room), in project order:
// "track 2 \"Lead\"", "track 2 \"Lead\" effect \"Echo\"", "master effect \"Half\"".
std::vector<std::string> project_silent_scripts(const Project& project);
// Those of the master chain, and those of one track, the track named by its zero-based `index`.
std::vector<std::string> master_silent_scripts(const Project& project);
std::vector<std::string> track_silent_scripts(const Track& track, std::size_t index);
// The note a render or a rebuilt project adds to its message for them: "" when there are none,
// else "; scripts left silent: " and the list.
std::string silent_scripts_note(const Project& project);

// The room a script builtin opens for a script it adds or replaces: what the limit leaves beside
// the project's scripts but for `replaced` bytes that the new script takes the place of.
std::size_t script_room_left(const Project& project, std::size_t replaced = 0);

}  // namespace zunt::daw
