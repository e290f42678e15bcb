/*
 * Picks face and rim brightness from the hover and held states, so a pointer dragged in with the
 * button already held makes the box look pressed without counting as a click.
 */
#include "zunt/ui/button.hpp"

namespace zunt::ui {

using canvas::Contour;
using canvas::UiShapes;

bool button(UiShapes& out, const Input& in, const Box& b, std::uint32_t colour) {
    const bool hover = hovered(in, b);
    const bool pressed = hover && in.mouse.left_down;
    const float k = min_len(min_len(b.w / 2.0f, 8.0f), b.h / 2.0f);
    Contour outline = chamfered_rect(b, k);
    const float face = pressed ? 0.55f : hover ? 0.3f : 0.12f;
    out.fills.push_back({scale(colour, face), outline});
    out.strokes.push_back({hover ? lighten(colour, 0.4f) : colour, std::move(outline)});
    return clicked(in, b);
}

}  // namespace zunt::ui
