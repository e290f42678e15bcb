/*
 * Works out the next state of each pointer-driven control and draws it in the same call. Nothing
 * is kept here between calls. The pointer is applied first and the shapes come after it, so a
 * flipped box, a moved knob or a newly chosen tab shows in the frame of the press itself. Toggle,
 * checkbox, stepper and tabs act once per press through the shared click rule, while slider and
 * dpad look only at the held button and keep acting until it is released or leaves their reach.
 */
#include "zunt/ui/controls.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/canvas/convert.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::ui {

using canvas::Contour;
using canvas::Point2;
using canvas::trunc_sat;
using canvas::UiShapes;

namespace {

std::uint32_t track(const Theme& th) {
    return theme_colour(th, ThemeSlot::Track);
}

}  // namespace

bool toggle(UiShapes& out, const Input& in, const Theme& th, const Box& b, bool on,
            std::uint32_t colour) {
    if (clicked(in, b)) on = !on;
    const float r = b.h / 2.0f;
    const std::uint32_t c = on ? colour : track(th);
    // The left cap runs from the bottom through the left to the top, and the right cap from the
    // top through the right to the bottom. Joined in this order they form the top edge, and
    // repeating the first point draws the bottom edge.
    Contour pill = arc(b.x + r, b.y + r, r, kPi / 2.0f, kPi, 12);
    const Contour right = arc(b.x + b.w - r, b.y + r, r, 3.0f * kPi / 2.0f, kPi, 12);
    pill.insert(pill.end(), right.begin(), right.end());
    pill.push_back(pill.front());
    stroke(out, c, std::move(pill));
    fill(out, c, circle(on ? b.x + b.w - r : b.x + r, b.y + r, r - 2.0f, 16));
    return on;
}

bool checkbox(UiShapes& out, const Input& in, const Theme& th, float x, float y, float size,
              bool ticked, std::uint32_t colour) {
    const Box b{x, y, size, size};
    if (clicked(in, b)) ticked = !ticked;
    stroke(out, hovered(in, b) ? lighten(track(th), 0.4f) : track(th), rect(b));
    if (ticked) {
        stroke(out, colour,
               {{x + 0.22f * size, y + 0.55f * size},
                {x + 0.42f * size, y + 0.75f * size},
                {x + 0.8f * size, y + 0.25f * size}});
    }
    return ticked;
}

float slider(UiShapes& out, const Input& in, const Theme& th, float x, float y, float w,
             float value, float lo, float hi, std::uint32_t colour) {
    const float mx = in.mouse.x, my = in.mouse.y;
    const bool hover = x - 8.0f <= mx && mx <= x + w + 8.0f && y - 10.0f <= my && my <= y + 10.0f;
    // No click test here, so a drag keeps moving the value. A press in the 8 pixels past either
    // end is clamped to lo or hi, which makes the extremes easy to reach.
    if (hover && in.mouse.left_down) value = lo + clamp01((mx - x) / w) * (hi - lo);
    const float d = std::max(std::fabs(hi - lo), 0.000001f);
    const float frac = clamp01((value - lo) / d);
    const float kx = x + w * frac;
    stroke(out, track(th), {{x, y}, {x + w, y}});
    stroke(out, colour, {{x, y}, {kx, y}});
    Contour knob = circle(kx, y, hover ? 8.0f : 6.0f, 16);
    stroke(out, lighten(colour, 0.5f), knob);
    fill(out, colour, std::move(knob));
    return value;
}

float stepper(UiShapes& out, const Input& in, const Theme& th, const Box& b, float value,
              float step, std::uint32_t colour) {
    const float h = b.h, p = b.x + b.w - h, mid = b.y + h / 2.0f;
    const Box minus{b.x, b.y, h, h}, plus{p, b.y, h, h};
    const bool hover_minus = hovered(in, minus), hover_plus = hovered(in, plus);
    // Two separate tests rather than an else: when the width is less than twice the height the
    // boxes overlap, and a press in the shared part both subtracts and adds step.
    if (clicked(in, minus)) value -= step;
    if (clicked(in, plus)) value += step;
    const float k = min_len(h / 2.0f, 5.0f);
    Contour minus_box = chamfered_rect(minus, k), plus_box = chamfered_rect(plus, k);
    fill(out, scale(colour, hover_minus ? 0.4f : 0.12f), minus_box);
    fill(out, scale(colour, hover_plus ? 0.4f : 0.12f), plus_box);
    stroke(out, colour, std::move(minus_box));
    stroke(out, colour, {{b.x + 0.3f * h, mid}, {b.x + 0.7f * h, mid}});
    stroke(out, colour, std::move(plus_box));
    stroke(out, colour, {{p + 0.3f * h, mid}, {p + 0.7f * h, mid}});
    stroke(out, colour, {{p + h / 2.0f, b.y + 0.3f * h}, {p + h / 2.0f, b.y + 0.7f * h}});
    // The value field leaves a gap of 2 pixels to each box.
    stroke(out, track(th), rect({b.x + h + 2.0f, b.y, b.w - 2.0f * h - 4.0f, h}));
    return value;
}

std::int32_t tabs(UiShapes& out, const Input& in, const Theme& th, const Box& b,
                  std::uint64_t count, std::int32_t selected, std::uint32_t colour) {
    // Must come before the cast to 32 bits and the loop, which rely on a small count.
    if (count > kMaxCount) return selected;
    // A count of 0 is drawn as one tab, but the hit test below uses the real count, so that tab
    // cannot be selected.
    const auto n = static_cast<std::int32_t>(std::max<std::uint64_t>(count, 1));
    std::int32_t hover = -1;
    if (count != 0 && hovered(in, b)) {
        const float tw_hit = b.w / static_cast<float>(count);
        // The right edge belongs to the box and would give index n, so the clamp brings it back to
        // the last tab: 240 / 80 = 3 becomes 2.
        hover = std::clamp(trunc_sat<std::int32_t>((in.mouse.x - b.x) / tw_hit), 0, n - 1);
        if (clicked(in, b)) selected = hover;
    }
    const float tw = b.w / static_cast<float>(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const float tx = b.x + static_cast<float>(i) * tw;
        if (i == selected) {
            fill(out, scale(colour, 0.3f), rect({tx, b.y, tw, b.h}));
            stroke(out, colour, {{tx, b.y + b.h}, {tx, b.y}, {tx + tw, b.y}, {tx + tw, b.y + b.h}});
        } else {
            const std::uint32_t edge = i == hover ? mix(track(th), colour, 0.5f) : track(th);
            stroke(out, edge, {{tx, b.y + b.h}, {tx + tw, b.y + b.h}});
        }
    }
    return selected;
}

int dpad(UiShapes& out, const Input& in, const Theme& th, float x, float y, float r,
         std::uint32_t colour) {
    const float dx = in.mouse.x - x, dy = in.mouse.y - y;
    int dir = 0;
    if (in.mouse.left_down && dx * dx + dy * dy <= r * r) {
        // Ties go to the vertical axis: (20, 20) from the centre gives down, and the exact centre
        // gives up.
        if (std::fabs(dx) > std::fabs(dy))
            dir = dx > 0.0f ? 2 : 4;
        else
            dir = dy > 0.0f ? 3 : 1;
    }
    stroke(out, track(th), circle(x, y, r, 32));
    // The order must match the returned codes, since entry i is the arrow for direction i + 1.
    constexpr float kDirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    const float q = 0.45f * r;
    for (int i = 0; i < 4; ++i) {
        const float ux = kDirs[i][0], uy = kDirs[i][1];
        // Swapping the components gives a perpendicular only because each direction has one zero
        // component; a diagonal entry would break the triangle.
        const float px = uy, py = ux;
        const float bx = x + 0.55f * r * ux + q * ux, by = y + 0.55f * r * uy + q * uy;
        const Point2 end1{bx + 0.4f * q * px, by + 0.4f * q * py};
        const Point2 end2{bx - 0.4f * q * px, by - 0.4f * q * py};
        const Point2 apex{x + 0.55f * r * ux - 0.3f * q * ux, y + 0.55f * r * uy - 0.3f * q * uy};
        Contour tri{end1, end2, apex, end1};
        const bool current = i + 1 == dir;
        if (current) fill(out, colour, tri);
        stroke(out, current ? colour : track(th), std::move(tri));
    }
    return dir;
}

}  // namespace zunt::ui
