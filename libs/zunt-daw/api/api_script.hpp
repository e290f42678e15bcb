#pragma once
// Inside the script API: the dispatcher of the "daw_script_" family (DSP scripts as track
// instruments and as effects).

#include <cstddef>
#include <span>
#include <string_view>

#include "zunt/daw/project.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_script_dispatch(DawState& state, std::string_view name,
                              std::span<const DawValue> args);

// The bytes of delay line the project's Script Synth tracks and Script FX slots hold; the caller
// holds the engine lock.
std::size_t project_script_bytes(const Project& project);

// The room a script builtin opens for a script it adds or replaces: what the limit leaves beside
// the project's scripts but for `replaced` bytes that the new script takes the place of.
std::size_t script_room_left(const Project& project, std::size_t replaced = 0);

}  // namespace zunt::daw
