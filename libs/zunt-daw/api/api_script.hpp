#pragma once
// Inside the script API: the dispatcher of the "daw_script_" family (DSP scripts as track
// instruments and as effects).

#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_script_dispatch(DawState& state, std::string_view name,
                              std::span<const DawValue> args);

}  // namespace zunt::daw
