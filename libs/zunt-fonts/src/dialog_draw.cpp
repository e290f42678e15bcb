// The dialog box's look: fixed sizes in pixels, the panel and border colours, and the typewriter
// text laid out in runs of one style.
#include "zunt/fonts/dialog_draw.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "utf8.hpp"
#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/fonts/stroke_font.hpp"
#include "zunt/fonts/text_layout.hpp"

namespace zunt::fonts {

using canvas::CanvasView;
using canvas::fb_draw_line;
using canvas::fb_draw_line_aa;
using canvas::fb_fill_polygon_aa;
using canvas::kBlendAdditive;
using canvas::Paint;
using canvas::trunc_sat;

namespace {

constexpr float kCorner = 12.0f;
constexpr float kMargin = 20.0f;
constexpr float kTextSize = 22.0f;
constexpr float kLineHeight = kTextSize * 1.45f;
constexpr std::uint32_t kPanelColour = 0x0A1018;
constexpr std::uint32_t kBorderColour = 0x00D2FF;
constexpr float kStrokeGap = kTextSize * 0.24f;  // between stroke-font cells
// In numbers: cells 13.2 wide and 22 high, 18.48 from one to the next, the gap of 5.28 included.
constexpr StrokeCell kStrokeCell{kTextSize * 0.6f, kTextSize, kTextSize * 0.6f + kStrokeGap};

// Consecutive revealed characters of one style; `breaks` starts it on a new line.
struct Run {
    std::string text;
    std::uint8_t style = 0;
    bool breaks = false;
};

// Needs n <= page.size(); the caller clamps it. "ab {n}cd\n\n{p}ef" gives the runs "ab ", "cd" and
// "ef", the last with breaks set.
std::vector<Run> runs_of(const std::vector<DialogGlyph>& page, std::size_t n) {
    std::vector<Run> runs;
    // A line feed is only remembered until the next character, so several in a row make one break
    // and a trailing one makes none.
    bool pending = false;
    for (std::size_t i = 0; i < n; ++i) {
        const DialogGlyph& gl = page[i];
        if (gl.ch == U'\n') {
            pending = true;
            continue;
        }
        if (runs.empty() || runs.back().style != gl.style || pending)
            runs.push_back({{}, gl.style, pending});
        utf8_append(runs.back().text, gl.ch);
        pending = false;
    }
    return runs;
}

// Words end just after a space; the last may have none.
std::vector<std::string_view> spaced_words(std::string_view text) {
    // The pieces are views into the caller's text, which must outlive them. Cutting at a space
    // byte cannot split a character, as UTF-8 never uses that byte inside a longer sequence.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t sp = text.find(' ');
        const std::size_t len = sp == std::string_view::npos ? text.size() : sp + 1;
        out.push_back(text.substr(0, len));
        text.remove_prefix(len);
    }
    return out;
}

float stroke_width(std::string_view word) {
    const auto c = static_cast<float>(utf8_decode(word).size());
    // Without this, an empty word would come out as minus one gap.
    if (c == 0.0f) return 0.0f;
    // Gaps lie between cells only: three characters take 3 * 13.2 + 2 * 5.28 = 50.16 pixels.
    return c * kStrokeCell.width + (c - 1.0f) * kStrokeGap;
}

void draw_panel(CanvasView c, float x, float y, float w, float h) {
    // Nine points for eight corners: the first is repeated at the end, so the border loop below
    // also draws the closing edge.
    const Polygon oct = {{x + kCorner, y},         {x + w - kCorner, y},     {x + w, y + kCorner},
                         {x + w, y + h - kCorner}, {x + w - kCorner, y + h}, {x + kCorner, y + h},
                         {x, y + h - kCorner},     {x, y + kCorner},         {x + kCorner, y}};
    fb_fill_polygon_aa(c.pixels, c.width, c.height, kPanelColour, false,
                       std::span<const Polygon>(&oct, 1));
    // The border comes after the fill, which would otherwise cover the inner part of its lines.
    for (std::size_t i = 0; i + 1 < oct.size(); ++i)
        fb_draw_line_aa(c.pixels, c.width, c.height, kBorderColour, false, oct[i][0], oct[i][1],
                        oct[i + 1][0], oct[i + 1][1]);
}

void draw_word(CanvasView c, const Paint& paint, VFont* font, std::string_view word, float cx,
               float ly, std::uint32_t colour) {
    if (font) {
        const bool additive = paint.blend_mode == kBlendAdditive;
        for (const auto& glyph : vfont_text_contours(*font, word, cx, ly, kTextSize))
            fb_fill_polygon_aa(c.pixels, c.width, c.height, colour, additive, glyph);
        return;
    }
    // Ends before any segments are built when there are no pixels to draw on.
    if (c.pixels.empty()) return;
    for (const StrokeSegment& s : stroke_text_segments(word, cx, ly, kStrokeCell))
        fb_draw_line(c.pixels, c.width, c.height, colour, s[0], s[1], s[2], s[3]);
}

}  // namespace

void dialog_box_draw(CanvasView canvas, const Paint& paint, const DialogBox* box,
                     const std::array<std::uint32_t, 4>& palette, VFont* font, float x, float y,
                     float w, float h, float t) {
    if (!box || box->finished) return;
    const bool has_page = box->page < box->pages.size();
    // Not yet limited to the page: the clamped count picks the characters, the raw one is compared
    // with the page size to tell whether typing goes on.
    const std::size_t revealed = trunc_sat<std::size_t>(box->revealed);
    std::vector<Run> runs;
    bool typing = false;
    // With the page index out of range there are no runs and typing stays false, so the panel and
    // the blinking marker are still drawn.
    if (has_page) {
        const auto& page = box->pages[box->page];
        runs = runs_of(page, std::min(page.size(), revealed));
        typing = revealed < page.size();
    }

    // Drawn first, so that the text and the marker land on top of it.
    draw_panel(canvas, x, y, w, h);

    const float left = x + kMargin;
    float cx = left, ly = y + kMargin;
    for (const Run& run : runs) {
        if (run.breaks) {
            ly += kLineHeight;
            cx = left;
        }
        const std::uint32_t colour = palette[std::min<std::size_t>(run.style, 3)];
        for (std::string_view word : spaced_words(run.text)) {
            const float width =
                font ? vfont_text_width(*font, word, kTextSize) : stroke_width(word);
            // The first test lets a word wrap only when the line already holds something, so a
            // word wider than the box is drawn past the edge instead of leaving an empty line. The
            // width includes the trailing space: at x = 40 and w = 200, "aaaa " ends at 147.12,
            // and "bbbb " would reach 234.24, beyond the limit of 220, so it wraps.
            if (cx > x + kMargin + 1.0f && cx + width > x + w - kMargin) {
                ly += kLineHeight;
                cx = left;
            }
            // This leaves only the current run, but ly never decreases, so later runs stop at
            // their first word too. With y = 10 and h = 60 the first line needs 30 + 31.9 = 61.9
            // of 70 and fits; the second would need 93.8.
            if (ly + kLineHeight > y + h) break;
            draw_word(canvas, paint, font, word, cx, ly, colour);
            cx += width;
        }
    }

    // The sine has a period of about 2.1 seconds, so the marker is on for about one second and off
    // for the next: on at t = 0.5 (sin 1.5), off at t = 1.5 (sin 4.5).
    if (!typing && std::sin(3.0f * t) > 0.0f) {
        // A triangle pointing down, 14 pixels wide and 9 high, placed from the bottom right corner
        // and closed by repeating its first point.
        const Polygon mark = {{x + w - 33.0f, y + h - 22.0f},
                              {x + w - 19.0f, y + h - 22.0f},
                              {x + w - 26.0f, y + h - 13.0f},
                              {x + w - 33.0f, y + h - 22.0f}};
        fb_fill_polygon_aa(canvas.pixels, canvas.width, canvas.height, kBorderColour, false,
                           std::span<const Polygon>(&mark, 1));
    }
}

}  // namespace zunt::fonts
