// The architectural and wheel patterns: pagoda, torii, spiked cog, yantra, chakra, lotus, and the
// two grids of cells (tessellation and halftone crosses), plus the helpers all patterns share.
#include "zunt/shapes/vector_patterns.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/convert.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::shapes {

using canvas::trunc_sat;
using raster::Camera;
using raster::camera_of;
using raster::draw_list_push_segment3d;
using raster::GfxState;

// Takes plane coordinates to world space as origin + s * u + t * v. The axes are not normalised,
// so their lengths scale the figure and their directions tilt it.
Vec3f pattern_point(const PatternFrame& f, float s, float t) noexcept {
    return {f.origin[0] + s * f.u[0] + t * f.v[0], f.origin[1] + s * f.u[1] + t * f.v[1],
            f.origin[2] + s * f.u[2] + t * f.v[2]};
}

void pattern_queue(GfxState& g, const PatternFrame& f, const PatternSegments& segments) {
    // The camera is read from g once, so the whole batch is projected from one viewpoint.
    const Camera cam = camera_of(g);
    for (const PatternSegment& seg : segments)
        draw_list_push_segment3d(g.draw_list, cam, seg.color, pattern_point(f, seg.s0, seg.t0),
                                 pattern_point(f, seg.s1, seg.t1));
}

// Three sines a third of a turn apart (2.094 is about 2 pi / 3, 4.189 about 4 pi / 3), packed as
// 0xRRGGBB. The colour repeats when p grows by 2 pi, which lets patterns add time to the phase
// without limit.
std::uint32_t pattern_rainbow(float p) noexcept {
    // The sum stays between 1 and 255, so a channel fits its eight bits and cannot spill into its
    // neighbour when shifted.
    const auto ch = [](float x) { return trunc_sat<std::uint32_t>(128.0f + 127.0f * std::sin(x)); };
    return ch(p) << 16 | ch(p + 2.094f) << 8 | ch(p + 4.189f);
}

PatternPoint pattern_polar(float a, float r) noexcept {
    return {r * std::cos(a), r * std::sin(a)};
}

void pattern_line(PatternSegments& out, PatternPoint a, PatternPoint b, std::uint32_t color) {
    out.push_back({a.s, a.t, b.s, b.t, color});
}

// Appends n edges of a regular polygon whose corners lie at distance r from (cx, cy). With n = 0
// the loop does not run, so the division by fn is never reached and nothing is added.
void pattern_polygon(PatternSegments& out, std::uint32_t n, float r, float start,
                     std::uint32_t color, float cx, float cy) {
    const float fn = static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const PatternPoint a = pattern_polar(start + kPatternTwoPi * static_cast<float>(i) / fn, r);
        // The last edge ends at start plus a full turn, which closes the outline on the first
        // corner.
        const PatternPoint b =
            pattern_polar(start + kPatternTwoPi * static_cast<float>(i + 1) / fn, r);
        out.push_back({cx + a.s, cy + a.t, cx + b.s, cy + b.t, color});
    }
}

// Stacks n tiers of six lines and tops them with a three-line spire, 6n + 3 segments in all: 33
// for n = 5. T moves the colour phase and also drifts the figure along s; with n = 0 the spire
// alone remains.
void vtex_pagoda(PatternSegments& out, std::uint32_t n, float w, float h, float k, float e, float T,
                 float P) {
    const float a = 0.01f * T + P, d = 0.0002f * T;
    auto line = [&](float s0, float t0, float s1, float t1, std::uint32_t c) {
        out.push_back({s0 + d, t0, s1 + d, t1, c});
    };
    // Half the height of the stack below zero, so the tiers are centred on t = 0 and the spire
    // rises above that centred part.
    const float u0 = -static_cast<float>(n) * h / 2.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        // Half the tier's width, shrinking geometrically: w = 2 and k = 0.72 give 2, 1.44, 1.0368
        // and so on.
        const float wi = w * std::pow(k, fi);
        const float y0 = u0 + fi * h, y1 = y0 + h;
        const std::uint32_t wall = pattern_rainbow(0.62f * fi + a);
        line(-wi, y0, -wi, y1, wall);
        line(wi, y0, wi, y1, wall);
        // Only the floor is drawn; the top of the walls is closed by the next tier's floor or, on
        // the last tier, by the spire's base.
        line(-wi, y0, wi, y0, wall);
        const std::uint32_t roof = pattern_rainbow(0.62f * fi + a + 1.8f);
        const float E = wi * (1.0f + e);
        // The eaves lie 0.06 h higher than the middle of the roof, so both slopes turn up at their
        // ends, and e sets how far they overhang the walls.
        line(-E, y1 + 0.14f * h, 0.0f, y1 + 0.08f * h, roof);
        line(0.0f, y1 + 0.08f * h, E, y1 + 0.14f * h, roof);
        line(-E, y1 + 0.05f * h, E, y1 + 0.05f * h, roof);
    }
    const std::uint32_t spire = pattern_rainbow(a + 4.5f);
    // The width a tier n would have, so the spire continues the taper of the stack.
    const float wn = w * std::pow(k, static_cast<float>(n));
    const float y = u0 + static_cast<float>(n) * h;
    line(-wn, y, 0.0f, y + 1.4f * h, spire);
    line(0.0f, y + 1.4f * h, wn, y, spire);
    line(-wn, y, wn, y, spire);
}

// Emits 25 segments in a fixed order: two posts, the tie beam, 20 pieces of curved top beam, then
// two lines at lintel height. The tests index into this order.
void vtex_torii(PatternSegments& out, float w, float h, float T, float P) {
    const float a = 0.012f * T + P, d = 0.0003f * T;
    auto line = [&](float s0, float t0, float s1, float t1, std::uint32_t c) {
        out.push_back({s0 + d, t0, s1 + d, t1, c});
    };
    const float hw = w / 2.0f, hh = h / 2.0f;
    const std::uint32_t post = pattern_rainbow(a), beam = pattern_rainbow(a + 1.2f);
    line(-hw, -hh, -hw, hh, post);
    line(hw, -hh, hw, hh, post);
    line(-hw, 0.275f * h, hw, 0.275f * h, beam);
    // The upper beams overhang each post by q. For w = 4 and h = 5, q is 0.56, L is 5.12 and the
    // ends of the top beam sit at b = 2.8.
    const float q = 0.14f * w, L = w + 2.0f * q, b = 0.56f * h;
    // Point k of 0 to 20 on a parabola over u from -0.5 to 0.5. The bracket is 0 at both ends and
    // 1 in the middle, so with h = 5 the beam rises from 2.8 to 3.0 at k = 10.
    auto top = [&](std::uint32_t k) {
        const float u = static_cast<float>(k) / 20.0f - 0.5f;
        return PatternPoint{L * u, b + 0.04f * h * (1.0f - 4.0f * u * u)};
    };
    for (std::uint32_t k = 1; k <= 20; ++k) {
        const PatternPoint p0 = top(k - 1), p1 = top(k);
        line(p0.s, p0.t, p1.s, p1.t,
             pattern_rainbow(a + 2.4f + 0.8f * static_cast<float>(k) / 20.0f));
    }
    line(-hw - q, 0.51f * h, hw + q, 0.51f * h, pattern_rainbow(a + 2.4f));
    // Repeats the stretch between the posts in the tie beam's colour, leaving the overhangs in the
    // lintel's own.
    line(-hw, 0.51f * h, hw, 0.51f * h, beam);
}

// Draws n triangular teeth, an inner ring, a hub and m spokes, turned together by r0. Zero teeth
// or zero spokes simply skip their loops: n = 0 and m = 6 still give 24 + 16 + 6 segments.
void vtex_spiked_cog(PatternSegments& out, std::uint32_t n, float ri, float ro, float rh,
                     std::uint32_t m, float T, float P) {
    const float a = 0.018f * T + P, r0 = 0.007f * T;
    const std::uint32_t tooth_side = pattern_rainbow(a + 1.05f), base = pattern_rainbow(a);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float theta = r0 + kPatternTwoPi * static_cast<float>(i) / static_cast<float>(n);
        // Half the angle of a tooth's base. The full base takes 0.76 of the spacing between teeth,
        // so neighbours never touch.
        const float hw = 0.38f * kPatternTwoPi / static_cast<float>(n);
        pattern_line(out, pattern_polar(theta - hw, ri), pattern_polar(theta, ro), tooth_side);
        pattern_line(out, pattern_polar(theta, ro), pattern_polar(theta + hw, ri), tooth_side);
        pattern_line(out, pattern_polar(theta + hw, ri), pattern_polar(theta - hw, ri), base);
    }
    // Three sides per tooth, but at least 24, keep the ring round when there are few teeth or
    // none.
    pattern_polygon(out, std::max<std::uint32_t>(3 * n, 24), 0.72f * ri, r0, base);
    pattern_polygon(out, 16, rh, r0, pattern_rainbow(a + 2.1f));
    for (std::uint32_t j = 0; j < m; ++j) {
        const float turn = kPatternTwoPi * static_cast<float>(j) / static_cast<float>(m);
        // Spokes stop at 0.7 ri, inside the ring of corner radius 0.72 ri. Even with 24 sides the
        // middle of an edge is still about 0.714 ri from the centre, so they do not cross it.
        pattern_line(out, pattern_polar(r0 + turn, rh), pattern_polar(r0 + turn, 0.7f * ri),
                     pattern_rainbow(a + turn));
    }
}

// Nests n pairs of opposed triangles in a double square frame with gates, 6n + 16 segments. Only
// the triangles rotate with T; the frame stays still and just changes colour.
void vtex_yantra(PatternSegments& out, std::uint32_t n, float z, float T, float P) {
    const float a = 0.015f * T + P, phi = kPatternPi / 2.0f + 0.003f * T;
    auto triangle = [&](float start, float r, std::uint32_t c) {
        const PatternPoint p[3] = {pattern_polar(start, r),
                                   pattern_polar(start + kPatternTwoPi / 3.0f, r),
                                   pattern_polar(start + 2.0f * kPatternTwoPi / 3.0f, r)};
        for (int i = 0; i < 3; ++i) pattern_line(out, p[i], p[(i + 1) % 3], c);
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        // The radius drops by a fifth of z per pair and reaches zero at i = 5, where the lines
        // collapse to points. From i = 6 it is negative, which mirrors the triangles through the
        // centre and makes them grow again.
        const float ri = (1.0f - 0.2f * fi) * z;
        triangle(phi, ri, pattern_rainbow(0.65f * fi + a));
        // A turn of pi / 3 points this triangle the opposite way, and a phase shift of pi moves
        // its colour half a cycle.
        triangle(phi + kPatternPi / 3.0f, 0.92f * ri, pattern_rainbow(0.65f * fi + a + kPatternPi));
    }
    const std::uint32_t c = pattern_rainbow(a + 5.5f);
    const float W = 1.4f * z, Q = 1.18f * z, g = 0.28f * z;
    for (float e : {W, Q}) {
        const PatternPoint sq[4] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
        for (int i = 0; i < 4; ++i) pattern_line(out, sq[i], sq[(i + 1) % 4], c);
    }
    // Two short lines per side join the inner square at Q to the outer one at W, at a distance g
    // either side of the middle.
    const PatternSegment gates[8] = {
        {-g, -Q, -g, -W, c}, {g, -Q, g, -W, c}, {-g, Q, -g, W, c}, {g, Q, g, W, c},
        {-W, -g, -Q, -g, c}, {-W, g, -Q, g, c}, {Q, -g, W, -g, c}, {Q, g, W, g, c},
    };
    out.insert(out.end(), std::begin(gates), std::end(gates));
}

// A 36-sided rim, a 12-sided hub and, for each of the n steps, one spoke and one rim tick: 48 + 2n
// segments, 64 for n = 8.
void vtex_chakra(PatternSegments& out, float r, std::uint32_t n, float T, float P) {
    const float a = 0.018f * T + P, r0 = 0.009f * T;
    pattern_polygon(out, 36, r, r0, pattern_rainbow(a));
    pattern_polygon(out, 12, 0.18f * r, r0, pattern_rainbow(a + 1.8f));
    const float fn = static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        const float spoke = r0 + kPatternTwoPi * fi / fn;
        pattern_line(out, pattern_polar(spoke, 0.18f * r), pattern_polar(spoke, r),
                     pattern_rainbow(0.72f * fi + a));
        // The extra half step puts the tick midway between two spokes.
        const float tick = r0 + kPatternTwoPi * (fi + 0.5f) / fn;
        pattern_line(out, pattern_polar(tick, 0.87f * r), pattern_polar(tick, r),
                     pattern_rainbow(a));
    }
}

// Draws n closed triangular petals standing on a 24-sided ring of radius ri, 3n + 24 segments. The
// petal colours run once round the rainbow over the full turn.
void vtex_lotus(PatternSegments& out, float ri, float ro, std::uint32_t n, float T, float P) {
    const float a = 0.02f * T + P, r0 = 0.006f * T;
    const float fn = static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float turn = kPatternTwoPi * static_cast<float>(i) / fn;
        // A petal's base covers 0.55 of the spacing between petals, which leaves gaps on the ring.
        const float theta = r0 + turn, hw = 0.55f * kPatternPi / fn;
        const std::uint32_t c = pattern_rainbow(a + turn);
        pattern_line(out, pattern_polar(theta - hw, ri), pattern_polar(theta, ro), c);
        pattern_line(out, pattern_polar(theta, ro), pattern_polar(theta + hw, ri), c);
        pattern_line(out, pattern_polar(theta + hw, ri), pattern_polar(theta - hw, ri), c);
    }
    pattern_polygon(out, 24, ri, r0, pattern_rainbow(a + 2.1f));
}

// Works in two passes: the first moves the grid corners, the second draws five lines per cell from
// the stored corners. A grid of 14 by 10 gives 700 segments.
void vtex_tessellated(PatternSegments& out, std::uint32_t nc, std::uint32_t nr, float c, float k,
                      float f, float T, float P) {
    if (nc == 0 || nr == 0) return;
    const float time = 0.016f * T;
    const float x0 = static_cast<float>(nc) * c / 2.0f, y0 = static_cast<float>(nr) * c / 2.0f;
    // Every corner is displaced once, so cells that share it stay joined.
    std::vector<PatternPoint> corners;
    corners.reserve(std::size_t{nc + 1} * (nr + 1));
    for (std::uint32_t j = 0; j <= nr; ++j) {
        for (std::uint32_t i = 0; i <= nc; ++i) {
            const float x = static_cast<float>(i) * c - x0, y = static_cast<float>(j) * c - y0;
            // The shift is at most k * c in size (0.15 for k = 0.25 and c = 0.6) and is applied
            // with opposite signs to x and y, so corners slide along one diagonal.
            const float d =
                k * c * std::sin(f * (x / 2.0f + time)) * std::cos(f * (y / 2.0f + 0.7f * time));
            corners.push_back({x + d, y - d});
        }
    }
    // Must match the row-by-row order of the pushes above, nc + 1 corners to a row: with nc = 14,
    // corner (0, 1) is at index 15.
    auto at = [&](std::uint32_t i, std::uint32_t j) {
        return corners[std::size_t{j} * (nc + 1) + i];
    };
    for (std::uint32_t j = 0; j < nr; ++j) {
        for (std::uint32_t i = 0; i < nc; ++i) {
            const PatternPoint A = at(i, j), B = at(i + 1, j), C = at(i, j + 1),
                               D = at(i + 1, j + 1);
            const float g =
                0.28f * static_cast<float>(i) + 0.37f * static_cast<float>(j) + time + P;
            const std::uint32_t c1 = pattern_rainbow(g), c2 = pattern_rainbow(g + 1.047f);
            // The cell is split along B to C, and that shared diagonal is drawn once, in c1. Edges
            // between cells are drawn by both neighbours, each in its own colour.
            pattern_line(out, A, B, c1);
            pattern_line(out, B, C, c1);
            pattern_line(out, C, A, c1);
            pattern_line(out, B, D, c2);
            pattern_line(out, D, C, c2);
        }
    }
}

// Puts two crossing diagonals in each cell, 2 * nc * nr segments. T changes only the colours; the
// crosses stay in place.
void vtex_halftone(PatternSegments& out, std::uint32_t nc, std::uint32_t nr, float cw, float ch,
                   float k, float T, float P) {
    if (nc == 0 || nr == 0) return;
    // Half the extent of a cross, with k as the share of the cell it fills: cw = 0.5 and k = 0.4
    // give 0.1, a cross 0.2 wide.
    const float dx = cw * k / 2.0f, dy = ch * k / 2.0f;
    const float hx = static_cast<float>(nc) * cw / 2.0f, hy = static_cast<float>(nr) * ch / 2.0f;
    for (std::uint32_t j = 0; j < nr; ++j) {
        for (std::uint32_t i = 0; i < nc; ++i) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            const float x = (fi + 0.5f) * cw - hx, y = (fj + 0.5f) * ch - hy;
            const std::uint32_t c = pattern_rainbow(0.31f * fi + 0.19f * fj + 0.022f * T + P);
            out.push_back({x - dx, y - dy, x + dx, y + dy, c});
            out.push_back({x + dx, y - dy, x - dx, y + dy, c});
        }
    }
}

}  // namespace zunt::shapes
