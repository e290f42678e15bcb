#pragma once
// Inside the script API: the tracker family's dispatcher ("daw_trk_"), for now with the module
// export alone; every other name of the family is an unknown builtin.

#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_trk_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

}  // namespace zunt::daw
