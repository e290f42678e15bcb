// The workstation's pixel canvas beside cairo's image backend drawing the same shapes anti-aliased
// on a 1920x1080 ARGB32 surface, one core, in one run: a full-screen rectangle at alpha 0.5, 200
// discs of radius 24, 1,000 lines of ~300 px and 200 texts of 20 characters at 16 px. Prints the
// processor time of one call of each (the whole batch of shapes) for both, their ratio, and the
// goals: the rectangle under 3 ms and the texts under 4 ms. The texts are drawn as an interface
// draws its labels, at the same places every frame, so their glyph masks are kept from one call
// to the next (as cairo keeps its own); a last row moves them by a new fraction of a pixel at
// every call, where no mask of ours is ever used again.
//   px_canvas_bench [seconds per measurement, default 0.3]

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "best_times.hpp"
#include "builtins/workstation/px_canvas.hpp"

namespace zunt {
namespace {

constexpr int kW = 1920, kH = 1080;
constexpr std::uint32_t kBackground = 0x203040, kColor = 0x3366cc;
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Shape {
    double x, y, a, b;
};

std::vector<Shape> shapes(int n, double reach) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(40, kW - 40 - reach), y(40, kH - 40 - reach),
        d(0, reach);
    std::vector<Shape> out;
    for (int i = 0; i < n; ++i) out.push_back({x(rng), y(rng), d(rng), d(rng)});
    return out;
}

const std::string kText = "Track 12: Bass Synth";  // 20 characters

struct Row {
    std::string name;
    std::function<void(canvas::CanvasView)> ours;
    std::function<void(cairo_t*)> peer;
    double goal_ms;  // ours under this, or 0 for none
};

void cairo_colour(cairo_t* cr, double alpha) {
    cairo_set_source_rgba(cr, 0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, alpha);
}

std::vector<Row> rows(fonts::VFont& font) {
    const px::PxClip clip{0, 0, kW, kH};
    std::vector<Row> out;
    out.push_back(
        {"full-screen rectangle, alpha 0.5",
         [clip](canvas::CanvasView v) { px::px_rect(v, clip, 0, 0, kW, kH, kColor, 0.5); },
         [](cairo_t* cr) {
             cairo_colour(cr, 0.5);
             cairo_rectangle(cr, 0, 0, kW, kH);
             cairo_fill(cr);
         },
         3.0});
    const std::vector<Shape> discs = shapes(200, 0);
    out.push_back({"200 discs of radius 24",
                   [clip, discs](canvas::CanvasView v) {
                       for (const Shape& s : discs)
                           px::px_disc(v, clip, s.x, s.y, 24, kColor, 1.0, false);
                   },
                   [discs](cairo_t* cr) {
                       cairo_colour(cr, 1.0);
                       for (const Shape& s : discs) {
                           cairo_arc(cr, s.x, s.y, 24, 0, 2 * M_PI);
                           cairo_fill(cr);
                       }
                   },
                   0});
    const std::vector<Shape> lines = shapes(1000, 300);
    out.push_back({"1,000 lines of ~300 px",
                   [clip, lines](canvas::CanvasView v) {
                       for (const Shape& s : lines)
                           px::px_line(v, clip, s.x, s.y, s.x + s.a, s.y + s.b, kColor, 1.0);
                   },
                   [lines](cairo_t* cr) {
                       cairo_colour(cr, 1.0);
                       cairo_set_line_width(cr, 1.0);
                       for (const Shape& s : lines) {
                           cairo_move_to(cr, s.x, s.y);
                           cairo_line_to(cr, s.x + s.a, s.y + s.b);
                           cairo_stroke(cr);
                       }
                   },
                   0});
    const std::vector<Shape> texts = shapes(200, 200);
    auto masks = std::make_shared<canvas::CoverageCache>();
    out.push_back({"200 texts of 20 characters, 16 px",
                   [clip, texts, &font, masks](canvas::CanvasView v) {
                       for (const Shape& s : texts)
                           px::px_text(v, clip, font, s.x, s.y, 16, kColor, kText, *masks);
                   },
                   [texts](cairo_t* cr) {
                       cairo_colour(cr, 1.0);
                       cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                              CAIRO_FONT_WEIGHT_NORMAL);
                       cairo_set_font_size(cr, 16);
                       for (const Shape& s : texts) {
                           cairo_move_to(cr, s.x, s.y + 16);
                           cairo_show_text(cr, kText.c_str());
                       }
                   },
                   4.0});
    // Every call 1/1024 of a pixel further right: no place within a pixel comes back.
    auto moved = std::make_shared<int>(0);
    out.push_back({"  the same, new places every call",
                   [clip, texts, &font, masks, moved](canvas::CanvasView v) {
                       const double dx = ++*moved / 1024.0;
                       for (const Shape& s : texts)
                           px::px_text(v, clip, font, s.x + dx, s.y, 16, kColor, kText, *masks);
                   },
                   [texts, moved](cairo_t* cr) {
                       const double dx = *moved / 1024.0;
                       cairo_colour(cr, 1.0);
                       cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                              CAIRO_FONT_WEIGHT_NORMAL);
                       cairo_set_font_size(cr, 16);
                       for (const Shape& s : texts) {
                           cairo_move_to(cr, s.x + dx, s.y + 16);
                           cairo_show_text(cr, kText.c_str());
                       }
                   },
                   0});
    return out;
}

}  // namespace
}  // namespace zunt

int main(int argc, char** argv) {
    using namespace zunt;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
    auto font = fonts::vfont_load(kFont);
    if (!font) {
        std::fprintf(stderr, "%s\n", font.error().c_str());
        return 1;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kW) * kH, kBackground);
    const canvas::CanvasView view{pixels, kW, kH};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0);
    cairo_paint(cr);

    std::printf("%-36s %10s %10s %8s %8s\n", "shapes (ms per call, one core)", "ours", "cairo",
                "ratio", "goal");
    bool all_met = true;
    for (const Row& row : rows(*font)) {
        const auto [t_ours, t_peer] = bench::best_times([&] { row.ours(view); },
                                                        [&] {
                                                            row.peer(cr);
                                                            cairo_surface_flush(surface);
                                                        },
                                                        seconds);
        const double ms_ours = t_ours * 1e3, ms_peer = t_peer * 1e3;
        const bool met = row.goal_ms == 0 || ms_ours < row.goal_ms;
        all_met = all_met && met;
        if (row.goal_ms > 0)
            std::printf("%-36s %10.3f %10.3f %8.2f %7.1f%s\n", row.name.c_str(), ms_ours, ms_peer,
                        ms_ours / ms_peer, row.goal_ms, met ? "" : " !");
        else
            std::printf("%-36s %10.3f %10.3f %8.2f %8s\n", row.name.c_str(), ms_ours, ms_peer,
                        ms_ours / ms_peer, "-");
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    std::printf(all_met ? "every goal met\n" : "goals missed (!)\n");
    return 0;
}
