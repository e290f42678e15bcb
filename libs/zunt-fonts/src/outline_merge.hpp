#pragma once
// Simplifying outlines as they come from the font: runs of collinear lines become one line.

#include <vector>

#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

// The contour's segments with every line that continues the previous output line in the same
// direction (both at least 1e-9 long, the sine of the angle between them below 0.002) merged into
// it. The first segment is never merged; curves pass unchanged and end a run.
std::vector<OutlineSegment> merge_collinear(EmPoint start, const std::vector<OutlineSegment>& in);

}  // namespace zunt::fonts
