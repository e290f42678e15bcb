// Liquid grids painted flat and on surfaces.
#include "zunt/raster/liquid_paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/raster/camera.hpp"

namespace zunt::raster {

namespace {

// The part of [start, start + side) inside [0, limit), as a half-open range (empty when lo >= hi).
struct Span {
    std::int64_t lo, hi;
};

// The arithmetic is 64-bit, so a start near either 32-bit limit plus a large side cannot overflow.
// With limit 8, start -2 and side 4 give [0, 2), while start 8 gives lo 8 and hi 8, which callers
// read as empty.
Span clip(std::int64_t start, std::int64_t side, std::size_t limit) {
    return {std::max<std::int64_t>(start, 0),
            std::min<std::int64_t>(start + side, static_cast<std::int64_t>(limit))};
}

// The outward normal of a curved surface at (u, v).
Vec3 surface_normal(const LiquidSurface& s, float u, float v) {
    const float a = 2.0f * kPi * u;
    switch (s.kind) {
        case 2: return {std::cos(a), 0.0f, std::sin(a)};
        case 3: {
            // The slope of the side tilts the normal upwards: size 2 and height 4 give atan(0.5),
            // so the normal rises 0.447 for 0.894 outwards. The floor of 0.01 keeps a zero or
            // negative height from dividing by zero or turning the tilt over.
            const float beta = std::atan(s.size / std::max(s.height, 0.01f));
            return {std::cos(a) * std::cos(beta), std::sin(beta), std::sin(a) * std::cos(beta)};
        }
        case 4: {
            // Here v sweeps a quarter turn only, from straight down at v = 0 to level at v = 1,
            // which must match the point formula for the same kind.
            const float b = v * kPi / 2.0f;
            return {std::cos(a) * std::sin(b), -std::cos(b), std::sin(a) * std::sin(b)};
        }
        default: {
            const float b = v * kPi;
            return {std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b)};
        }
    }
}

// Grid lines come from whole indices, so neighbouring cells compute the very same shared edge and
// leave no gap between them. The last line, i = n, is exactly 1. Callers sit inside loops that do
// not run for n = 0.
float fraction(std::uint64_t i, std::uint64_t n) {
    return static_cast<float>(i) / static_cast<float>(n);
}

}  // namespace

void liquid_draw(GfxState& g, std::uint64_t columns, std::uint64_t rows, const CellColour& colour,
                 std::int32_t x, std::int32_t y, std::int32_t cell) {
    // Sizes of 1, 0 and below all become one pixel per cell, so a block always has some extent.
    const std::int64_t side = cell < 2 ? 1 : cell;
    for (std::uint64_t j = 0; j < rows; ++j) {
        // A row index of at most 2^32 times a side below 2^31 stays inside 64 bits.
        const Span ys =
            clip(y + static_cast<std::int64_t>(std::min<std::uint64_t>(j, 1u << 31)) * side, side,
                 g.height);
        // A row off the canvas is dropped before its columns are walked.
        if (ys.lo >= ys.hi) continue;
        for (std::uint64_t i = 0; i < columns; ++i) {
            const Span xs =
                clip(x + static_cast<std::int64_t>(std::min<std::uint64_t>(i, 1u << 31)) * side,
                     side, g.width);
            if (xs.lo >= xs.hi) continue;
            // The colour is asked for after both clips, so the callback runs once for each cell
            // that shows and not at all for the rest.
            const std::uint32_t c = colour(i, j);
            for (std::int64_t py = ys.lo; py < ys.hi; ++py) {
                std::uint32_t* row = g.framebuffer.data() + static_cast<std::size_t>(py) * g.width;
                std::fill(row + xs.lo, row + xs.hi, c);
            }
        }
    }
}

// For the curved kinds u goes once round the vertical axis and v runs along it; for kind 0 they
// are the two sides of a level square 2 * size wide. With centre (1, 2, 3) and size 2, kind 0 at
// (0.75, 0.5) gives (2, 2, 3).
Vec3 liquid_surface_point(const LiquidSurface& s, float u, float v) {
    const float a = 2.0f * kPi * u;
    const float cx = s.centre[0], cy = s.centre[1], cz = s.centre[2], r = s.size;
    switch (s.kind) {
        case 0: return {cx + (2.0f * u - 1.0f) * r, cy, cz + (2.0f * v - 1.0f) * r};
        case 2: return {cx + std::cos(a) * r, cy + (v - 0.5f) * s.height, cz + std::sin(a) * r};
        case 3: {
            // The radius shrinks evenly from the full size at the bottom, v = 0, to nothing at the
            // top, v = 1, where every u meets in one point.
            const float rv = (1.0f - v) * r;
            return {cx + std::cos(a) * rv, cy + (v - 0.5f) * s.height, cz + std::sin(a) * rv};
        }
        case 4: {
            const float b = v * kPi / 2.0f;
            return {cx + std::cos(a) * std::sin(b) * r, cy - std::cos(b) * r,
                    cz + std::sin(a) * std::sin(b) * r};
        }
        default: {
            const float b = v * kPi;
            return {cx + std::cos(a) * std::sin(b) * r, cy + std::cos(b) * r,
                    cz + std::sin(a) * std::sin(b) * r};
        }
    }
}

std::size_t liquid_draw_surface(GfxState& g, const LiquidSurface& s, std::uint64_t columns,
                                std::uint64_t rows, const CellColour& colour) {
    const Camera cam = camera_of(g);
    const float near = camera_near(cam);
    const bool additive = g.blend_mode == 1;
    // A depth that is not a number fails this comparison, so such points count as not in front and
    // their cells are skipped.
    auto in_front = [&](const Vec3& p) { return camera_depth(cam, p[0], p[1], p[2]) > near; };
    std::array<canvas::Contour, 1> quad;
    // Four corners and the first one again, which closes the ring. The buffer is reused for each
    // cell.
    quad[0].resize(5);
    std::size_t filled = 0;
    for (std::uint64_t j = 0; j < rows; ++j) {
        for (std::uint64_t i = 0; i < columns; ++i) {
            const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(columns);
            const float v = (static_cast<float>(j) + 0.5f) / static_cast<float>(rows);
            const Vec3 p = liquid_surface_point(s, u, v);
            if (!in_front(p)) continue;
            // A step of 0.06 along the outward normal that increases the depth means that the cell
            // faces away, so it is skipped. The square has no outward side and is drawn from above
            // and below alike.
            if (s.kind != 0) {
                const Vec3 n = surface_normal(s, u, v);
                if (camera_depth(cam, p[0] + 0.06f * n[0], p[1] + 0.06f * n[1],
                                 p[2] + 0.06f * n[2]) > camera_depth(cam, p[0], p[1], p[2]))
                    continue;
            }
            const float u0 = fraction(i, columns), u1 = fraction(i + 1, columns);
            const float v0 = fraction(j, rows), v1 = fraction(j + 1, rows);
            const std::array<Vec3, 4> corners = {
                liquid_surface_point(s, u0, v0), liquid_surface_point(s, u1, v0),
                liquid_surface_point(s, u1, v1), liquid_surface_point(s, u0, v1)};
            // A cell with even one corner at or behind the near limit is dropped whole, not cut,
            // so the projection below receives only points in front.
            if (!std::all_of(corners.begin(), corners.end(), in_front)) continue;
            for (std::size_t k = 0; k < 4; ++k) {
                const ViewPoint q =
                    camera_world_to_view(cam, corners[k][0], corners[k][1], corners[k][2]);
                quad[0][k] = {q.sx, q.sy};
            }
            quad[0][4] = quad[0][0];
            canvas::fb_fill_polygon_aa(g.framebuffer, g.width, g.height, colour(i, j), additive,
                                       quad);
            ++filled;
        }
    }
    return filled;
}

}  // namespace zunt::raster
