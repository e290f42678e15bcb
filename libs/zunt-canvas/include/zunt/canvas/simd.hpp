#pragma once
// Public interface: the SIMD lanes of the rasteriser, the span writers and the post-processing
// passes, which are the common kit of every vector loop (zunt/common/simd.hpp) under the canvas's
// name.

#include "zunt/common/simd.hpp"

namespace zunt::canvas {
namespace simd = ::zunt::simd;
}  // namespace zunt::canvas
