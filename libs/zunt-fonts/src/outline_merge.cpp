// Collinear line merging. P is the start of the last output line and stays put while lines merge
// into it, so each test measures the whole merged line, not just its last piece.
#include "outline_merge.hpp"

#include <cmath>

namespace zunt::fonts {
namespace {

float length(EmPoint v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

}  // namespace

std::vector<OutlineSegment> merge_collinear(EmPoint start, const std::vector<OutlineSegment>& in) {
    std::vector<OutlineSegment> out;
    out.reserve(in.size());
    EmPoint c = start, p = start;
    for (const OutlineSegment& s : in) {
        if (s.kind == SegmentKind::Line && !out.empty() && out.back().kind == SegmentKind::Line) {
            const EmPoint n = s.pts[0];
            const EmPoint a{c[0] - p[0], c[1] - p[1]}, b{n[0] - c[0], n[1] - c[1]};
            const float la = length(a), lb = length(b);
            if (la >= 1e-9f && lb >= 1e-9f) {
                const EmPoint d{a[0] / la, a[1] / la}, u{b[0] / lb, b[1] / lb};
                if (d[0] * u[0] + d[1] * u[1] > 0.0f &&
                    std::fabs(u[1] * d[0] - u[0] * d[1]) < 0.002f) {
                    out.back().pts[0] = n;
                    c = n;
                    continue;
                }
            }
        }
        out.push_back(s);
        if (s.kind == SegmentKind::Line) p = c;
        c = s.end();
    }
    return out;
}

}  // namespace zunt::fonts
