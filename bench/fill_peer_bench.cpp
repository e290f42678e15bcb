// Our 2D fills beside cairo's image backend drawing the same shapes into a 1920x1080 xRGB canvas,
// one core, in one run: flat triangles (screen-sized, opaque and at alpha 0.5; many small ones),
// anti-aliased rectangles and 64-gons, and discs, each with normal and additive blending. Prints
// both fill rates (Mpixel/s of the pixels our fill writes, the same count for both), their ratio
// and the goal for the ratio (rows without one are shown for comparison). Goals: at least half of
// cairo's rate on every row, ahead of it on the triangles of ~100 px and smaller, and the
// translucent full-screen overlay under 2 ms.
//   fill_peer_bench [seconds per measurement, default 0.3]

#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "best_times.hpp"
#include "zunt/canvas/circle.hpp"
#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/raster/raster.hpp"

namespace zunt {
namespace {

using canvas::Contour;

// Both canvases have this size. Ours is one flat array of kW * kH pixels, 2,073,600 in all, and
// the full-screen shapes below repeat 1920 and 1080 as literals, so a new size must be changed
// there too.
constexpr int kW = 1920, kH = 1080;
// Packed 0xRRGGBB. The cairo side spells the same channels out as fractions (0x33 / 255.0 and so
// on), so a colour changed here must be changed in the cairo functions and in main as well.
constexpr std::uint32_t kBackground = 0x203040, kColor = 0x3366cc;
using Tri = std::array<float, 6>;

// Two triangles covering the screen (n = 0; with corners off the pixel grid for n = -1), or `n`
// random triangles of about `size` pixels across.
std::vector<Tri> triangles(int n, float size) {
    // The two halves share the diagonal from (1920, 0) to (0, 1080), so together they cover the
    // screen.
    if (n == 0) return {{0, 0, 1920, 0, 0, 1080}, {1920, 0, 1920, 1080, 0, 1080}};
    if (n < 0)
        return {{0.31f, 0.17f, 1919.73f, 0.29f, 0.11f, 1079.61f},
                {1919.73f, 0.29f, 1919.83f, 1079.77f, 0.11f, 1079.61f}};
    // The fixed seed gives the same triangles on each run. The origin stops `size` short of the
    // right and bottom edges and each corner adds at most `size`, so nothing is clipped: at size
    // 100 an x origin is at most 1820 and a corner at most 1920.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> x(0, kW - size), y(0, kH - size), d(0, size);
    std::vector<Tri> out;
    for (int i = 0; i < n; ++i) {
        const float ox = x(rng), oy = y(rng);
        out.push_back(
            {ox + d(rng), oy + d(rng), ox + d(rng), oy + d(rng), ox + d(rng), oy + d(rng)});
    }
    return out;
}

// A closed regular polygon of n points around the screen centre.
Contour ring(int n, float r) {
    Contour c;
    // Runs to n inclusive, and k % n makes the last point exactly equal to the first, where the
    // cosine of a rounded full turn might differ slightly. A 64-gon therefore has 65 points.
    for (int k = 0; k <= n; ++k) {
        const float a = 6.2831855f * static_cast<float>(k % n) / static_cast<float>(n);
        c.push_back({960.0f + r * std::cos(a), 540.0f + r * std::sin(a)});
    }
    return c;
}

raster::DrawCmd flat_cmd(const Tri& t, float alpha, std::uint32_t color = kColor) {
    raster::DrawCmd c;
    c.shape = raster::FlatTriangle{
        {raster::DrawVertex{t[0], t[1], 1.0f}, {t[2], t[3], 1.0f}, {t[4], t[5], 1.0f}}};
    c.color = color;
    c.alpha = alpha;
    return c;
}

void draw_triangles(std::vector<std::uint32_t>& px, const std::vector<Tri>& tris, float alpha) {
    for (const Tri& t : tris)
        raster::raster_draw_cmd(flat_cmd(t, alpha), {}, px, {}, kW, 0.0f, kH, false, 5.0f);
}

// Pixels our fill writes: each primitive drawn alone into a zero buffer, counted and cleared.
std::int64_t count_written(const std::function<void(std::vector<std::uint32_t>&, int)>& draw_one,
                           int parts) {
    // Works only if the primitive leaves a non-zero value wherever it writes, so callers draw with
    // colour 1 over the zero buffer.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kW) * kH, 0);
    std::int64_t n = 0;
    for (int i = 0; i < parts; ++i) {
        draw_one(px, i);
        for (std::uint32_t& p : px) {
            // Clearing while counting makes each primitive start from zero, so a pixel covered by
            // two triangles counts twice, just as it is drawn twice in the timed run. The whole
            // canvas is scanned once per part, which makes the rows with many triangles slow to
            // prepare, though outside the timing.
            n += p != 0;
            p = 0;
        }
    }
    return n;
}

// The two callbacks hold their own copies of the shapes, because they run after the locals of
// rows() are gone.
struct Row {
    std::string name;
    std::int64_t pixels;
    std::function<void(std::vector<std::uint32_t>&)> ours;
    std::function<void(cairo_t*)> peer;
    double goal;  // ours / cairo at least this
};

void cairo_triangles(cairo_t* cr, const std::vector<Tri>& tris, double alpha,
                     cairo_operator_t op = CAIRO_OPERATOR_OVER) {
    // Hard edges: a pixel is either filled or left alone, with no partial coverage.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, op);
    cairo_set_source_rgba(cr, 0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, alpha);
    for (const Tri& t : tris) {
        cairo_move_to(cr, t[0], t[1]);
        cairo_line_to(cr, t[2], t[3]);
        cairo_line_to(cr, t[4], t[5]);
        cairo_close_path(cr);
        // Filled one by one, since cairo_fill also clears the path. Gathered into one path,
        // overlapping triangles would be blended once instead of once per triangle.
        cairo_fill(cr);
    }
}

void cairo_contour(cairo_t* cr, const Contour& c, bool additive, cairo_antialias_t aa) {
    cairo_set_antialias(cr, aa);
    cairo_set_operator(cr, additive ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0);
    // Needs at least one point. The contours here already repeat their first point, so closing the
    // path adds no visible edge.
    cairo_move_to(cr, c[0][0], c[0][1]);
    for (std::size_t i = 1; i < c.size(); ++i) cairo_line_to(cr, c[i][0], c[i][1]);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void cairo_disc(cairo_t* cr, double r, bool additive) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, additive ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0);
    // cairo_arc would draw a line from the current point if there were one; every earlier fill has
    // cleared the path, so the disc starts fresh.
    cairo_arc(cr, 960, 540, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

std::vector<Row> rows() {
    std::vector<Row> out;
    const auto tri_rows = [&](const std::string& name, int n, float size, float alpha,
                              double goal) {
        const std::vector<Tri> tris = triangles(n, size);
        // Counted opaque even for the row at alpha 0.5: coverage depends on the shape alone, while
        // colour 1 at half strength could round to zero and be missed.
        const std::int64_t px = count_written(
            [&](std::vector<std::uint32_t>& b, int i) {
                raster::raster_draw_cmd(flat_cmd(tris[static_cast<std::size_t>(i)], 1.0f, 1), {}, b,
                                        {}, kW, 0.0f, kH, false, 5.0f);
            },
            static_cast<int>(tris.size()));
        out.push_back({name, px, [tris, alpha](auto& b) { draw_triangles(b, tris, alpha); },
                       [tris, alpha](cairo_t* cr) { cairo_triangles(cr, tris, alpha); }, goal});
    };
    tri_rows("2 screen-sized flat triangles", 0, 0, 1.0f, 0.5);
    // A goal of 0 is met by any ratio and is printed as a dash.
    tri_rows("the same, corners off the grid", -1, 0, 1.0f, 0.0);
    // main looks this row up by its exact name to time the overlay. Rename both together, or the
    // overlay time stays 0 and passes its limit.
    tri_rows("the same at alpha 0.5", 0, 0, 0.5f, 0.5);
    tri_rows("2,000 flat triangles of ~100 px", 2000, 100, 1.0f, 1.0);
    tri_rows("20,000 flat triangles of ~16 px", 20000, 16, 1.0f, 1.0);

    const auto poly_row = [&](const std::string& name, const Contour& c, bool additive) {
        const std::vector<Contour> cs{c};
        const std::int64_t px =
            count_written([&](std::vector<std::uint32_t>& b,
                              int) { canvas::fb_fill_polygon_aa(b, kW, kH, 1, false, cs); },
                          1);
        out.push_back({name, px,
                       [cs, additive](auto& b) {
                           canvas::fb_fill_polygon_aa(b, kW, kH, kColor, additive, cs);
                       },
                       [c, additive](cairo_t* cr) {
                           cairo_contour(cr, c, additive, CAIRO_ANTIALIAS_DEFAULT);
                       },
                       0.5});
    };
    const Contour rect{{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}, {0, 0}};
    poly_row("anti-aliased rectangle, normal", rect, false);
    poly_row("anti-aliased rectangle, additive", rect, true);
    // Radius 530.3 around y = 540 spans 9.7 to 1070.3, so the polygon stays inside the canvas.
    poly_row("anti-aliased 64-gon, normal", ring(64, 530.3f), false);
    poly_row("anti-aliased 64-gon, additive", ring(64, 530.3f), true);

    for (const bool additive : {false, true}) {
        // One count serves both blend modes, as it is made with normal blending in either case.
        const std::int64_t px =
            count_written([](std::vector<std::uint32_t>& b,
                             int) { canvas::fb_fill_disc(b, kW, kH, 1, false, 960, 540, 530); },
                          1);
        out.push_back({additive ? "disc of radius 530, additive" : "disc of radius 530, normal", px,
                       [additive](auto& b) {
                           canvas::fb_fill_disc(b, kW, kH, kColor, additive, 960, 540, 530);
                       },
                       [additive](cairo_t* cr) { cairo_disc(cr, 530, additive); }, 0.5});
    }
    return out;
}

}  // namespace
}  // namespace zunt

int main(int argc, char** argv) {
    using namespace zunt;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
    // Neither canvas is cleared between rows or repeats: each shape is drawn over what the earlier
    // ones left.
    std::vector<std::uint32_t> ours(static_cast<std::size_t>(kW) * kH, kBackground);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0);
    cairo_paint(cr);

    std::printf("%-36s %10s %10s %8s %6s\n", "shape (Mpixel/s, one core)", "ours", "cairo", "ratio",
                "goal");
    bool all_met = true;
    double overlay_ms = 0;
    // rows() builds the whole list first, so all pixel counting is finished before the first
    // measurement.
    for (const Row& row : rows()) {
        const auto [t_ours, t_peer] = bench::best_times([&] { row.ours(ours); },
                                                        [&] {
                                                            row.peer(cr);
                                                            // Makes cairo finish any pending drawing inside the
                                                            // timed call.
                                                            cairo_surface_flush(surface);
                                                        },
                                                        2 * seconds);
        // Times are in seconds: 2,073,600 pixels in 2 ms give about 1,037 Mpixel/s.
        const double mp_ours = static_cast<double>(row.pixels) / t_ours / 1e6;
        const double mp_peer = static_cast<double>(row.pixels) / t_peer / 1e6;
        // The pixel count cancels out, leaving cairo's time over ours: 3 ms against 2 ms gives
        // 1.5.
        const double ratio = mp_ours / mp_peer;
        const bool met = ratio >= row.goal;
        all_met = all_met && met;
        if (row.name == "the same at alpha 0.5") overlay_ms = t_ours * 1e3;
        if (row.goal > 0)
            std::printf("%-36s %10.0f %10.0f %8.2f %5.1f%s\n", row.name.c_str(), mp_ours, mp_peer,
                        ratio, row.goal, met ? "" : " !");
        else
            std::printf("%-36s %10.0f %10.0f %8.2f %6s\n", row.name.c_str(), mp_ours, mp_peer,
                        ratio, "-");
    }
    std::printf("translucent full-screen overlay: %.2f ms (goal under 2 ms)%s\n", overlay_ms,
                overlay_ms < 2.0 ? "" : " !");
    // The overlay's limit is absolute and separate from its ratio: at 2.4 ms the run misses its
    // goals even when well ahead of cairo.
    std::printf("%s\n", all_met && overlay_ms < 2.0 ? "all goals met" : "goals missed: marked !");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Missed goals show only in the printed text; the exit status is 0 either way.
    return 0;
}
