#pragma once
// Public interface: flattening of quadratic and cubic curves into points, in 32-bit float.
//
// A curve is halved (de Casteljau) until its control points lie within the tolerance of the chord
// or the chord is shorter than 1e-6. Recursion runs on the first half and iteration on the second,
// and no curve is split more than `kFlattenMaxDepth` levels deep, so a curve with non-finite or
// absurd coordinates still ends. The start point is never appended: a curve adds its points after
// the one already in the list.

#include <vector>

#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

// At most 2^12 = 4096 points per curve: a curve of a few em is within 0.00001 em of its chord
// after ten levels, so only absurd coordinates reach this.
inline constexpr int kFlattenMaxDepth = 12;

void vfont_flatten_quad(EmPoint p0, EmPoint p1, EmPoint p2, float tolerance, Polygon& out);
void vfont_flatten_cubic(EmPoint p0, EmPoint p1, EmPoint p2, EmPoint p3, float tolerance,
                         Polygon& out);

}  // namespace zunt::fonts
