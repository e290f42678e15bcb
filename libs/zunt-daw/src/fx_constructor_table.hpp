#pragma once
// The constant table of the workstation's effect constructors, one row per built effect.

#include <span>

#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw {

std::span<const FxMaker> fx_builtin_makers();

}  // namespace zunt::daw
