#pragma once
// Inside the script API: the dispatcher of the music-theory builtins ("daw_th_", "daw_derive_",
// "daw_style_", "daw_lib_" and "daw_roll_"), which matches whole names against one table of the
// family's builtins and answers "unknown builtin {}" for every other name.

#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_theory_dispatch(DawState& state, std::string_view name,
                              std::span<const DawValue> args);

}  // namespace zunt::daw
