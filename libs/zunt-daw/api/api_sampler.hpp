#pragma once
// Inside the script API: the dispatcher of the "daw_smp_" family (editing a track's sampler
// zones, and searching the sample library).

#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_smp_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

}  // namespace zunt::daw
