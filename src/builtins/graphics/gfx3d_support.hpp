#pragma once
// The 3D scene builtins are installed together by `install_gfx3d_builtins`; the post-processing,
// depth-of-field, screen-warp and tone-ramp setters live in their own file.

#include "runtime/builtins.hpp"

namespace zunt {}  // namespace zunt
