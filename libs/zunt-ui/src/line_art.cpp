/*
 * Turns text, bevelled boxes and corner frames into loose line segments, each holding two end
 * points, by splitting up outlines built elsewhere.
 */
#include "zunt/ui/line_art.hpp"

#include "zunt/ui/dials.hpp"

namespace zunt::ui {

using canvas::Contour;

std::vector<Segment> text_segments(float x, float y, float size, std::string_view utf8) {
    return fonts::stroke_text_segments(utf8, x, y, {0.62f * size, size, 0.86f * size});
}

std::vector<Segment> bevel_segments(const Box& b, float bevel) {
    // A 10 by 40 box with bevel 10 gets min(10, 5, 20) = 5, so opposite cuts meet but never cross.
    const float k = min_len(min_len(bevel, b.w / 2.0f), b.h / 2.0f);
    const Contour p = chamfered_rect(b, k);
    std::vector<Segment> out;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        out.push_back({p[i][0], p[i][1], p[i + 1][0], p[i + 1][1]});
    }
    return out;
}

std::vector<Segment> frame_segments(const Box& b, float length) {
    const float k = min_len(min_len(length, b.w / 2.0f), b.h / 2.0f);
    std::vector<Segment> out;
    for (int i = 0; i < 8; ++i) {
        const Contour c = corner_bracket(b, k, i);
        out.push_back({c[0][0], c[0][1], c[1][0], c[1][1]});
    }
    return out;
}

}  // namespace zunt::ui
