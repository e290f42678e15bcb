// The grid style of the sheet: each track a lane of coloured tiles, pitch up, time across.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "notation/sheet_colours.hpp"
#include "notation/sheet_header.hpp"
#include "notation/sheet_layout.hpp"
#include "notation/sheet_text.hpp"

namespace zunt::daw {

namespace {

// Draws the chosen bars as systems stacked down the pages, each system holding one lane per part.
// engrave_grid_svg first fixes the row and lane heights from the notes, then writes the bar
// numbers and tempo marks of a system and calls draw_lane for its lanes; that hands pitched notes
// to pitched_tile and drum hits to drum_symbol. Output is appended to pages.current, so a page has
// to be finished before the first thing that no longer fits is written. SVG paints in document
// order, so shading and grid lines must come before the notes. Times are in beats, four to a bar.
constexpr double kGridX = 160;
constexpr double kLaneGap = 7;
// Height kept above the first lane of a system for the bar numbers, whose baseline lies 9 below
// the top of this band.
constexpr double kGridBand = 16;
// Extra height under the rows of a lane whose part has lyrics; their baseline sits 14 below the
// rows.
constexpr double kGridLyricBand = 20;
constexpr double kDrumRow = 11;

// Vertical measures of one part, worked out once and reused for each system. The pointer leads
// into the caller's parts vector, which must not be resized while the lanes are in use.
struct TileLane {
    const SheetPart* part;
    double row = 0;   // row height
    double lane = 0;  // rows plus the lyric band
    // Lowest and highest key of the part. The lane has a spare row beyond each, so its top row
    // stands for hi + 1. Drum lanes hold 0 and 7 and place their hits by sheet_drum_row instead.
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
};

// Left edge and row top of a drawn pitched tile, kept so that draw_lane can find the chords
// afterwards.
struct Tile {
    double x;
    double r;
};

// Colours as ready hexadecimal text, mixed once per engraving. engrave_grid_svg fills the struct
// by position, so the order of the fields matters.
struct GridColours {
    std::string ink, rule, tint, label, muted, octave;
};

// The first bar index b counts from 0, hence the + 1: b = 8 and n = 4 print 9 to 12.
void bar_numbers(std::string& out, const GridColours& c, std::uint64_t b, std::uint64_t n,
                 double bar_w, double y) {
    std::string number;
    for (std::uint64_t i = 0; i < n; ++i) {
        number.clear();
        append_count(number, b + i + 1);
        svg_text(out, kGridX + static_cast<double>(i) * bar_w + 3, y, 9, c.label, "start",
                 kSheetSansFamily, number, "");
    }
}

// Draws a hit as the shape of its row's letter, scaled by s around (cx, cy). draw_lane passes s =
// 0.38 * 11 = 4.18, so the tallest shapes, 2.4 * s, are about 10 high and stay inside a row of 11.
void drum_symbol(std::string& out, char letter, double cx, double cy, double s,
                 std::string_view colour, double o) {
    switch (letter) {
        // An upright cross with the longer arms over a diagonal one, which makes an eight-pointed
        // star.
        case 'C':
            sheet_fmt(out,
                      "<path d=\"M{:.1} {:.1}h{:.1}M{:.1} {:.1}v{:.1}M{:.1} {:.1}l{:.1} "
                      "{:.1}M{:.1} {:.1}l{:.1} {:.1}\" stroke=\"{}\" stroke-width=\"1.5\" "
                      "opacity=\"{:.2}\"/>\n",
                      {cx - 1.2 * s, cy, 2.4 * s, cx, cy - 1.2 * s, 2.4 * s, cx - s, cy - s, 2 * s,
                       2 * s, cx + s, cy - s, -2 * s, 2 * s, colour, o});
            break;
        case 'S':
            sheet_fmt(out,
                      "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" fill=\"{}\" "
                      "opacity=\"{:.2}\"/>\n",
                      {cx - s, cy - s, 2 * s, 2 * s, colour, o});
            break;
        case 'H':
            sheet_fmt(out,
                      "<path d=\"M{:.1} {:.1}l{:.1} {:.1}M{:.1} {:.1}l{:.1} {:.1}\" stroke=\"{}\" "
                      "stroke-width=\"1.8\" opacity=\"{:.2}\"/>\n",
                      {cx - s, cy - s, 2 * s, 2 * s, cx + s, cy - s, -2 * s, 2 * s, colour, o});
            break;
        case 'T':
            sheet_fmt(
                out,
                "<path d=\"M{:.1} {:.1}l{:.1} {:.1}h{:.1}z\" fill=\"{}\" opacity=\"{:.2}\"/>\n",
                {cx, cy - 1.1 * s, 1.1 * s, 2 * s, -2.2 * s, colour, o});
            break;
        case 'K':
            sheet_fmt(
                out,
                "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"{}\" opacity=\"{:.2}\"/>\n",
                {cx, cy, 1.2 * s, colour, o});
            break;
        case 'O':
            sheet_fmt(out,
                      "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"none\" stroke=\"{}\" "
                      "stroke-width=\"1.6\" opacity=\"{:.2}\"/>\n",
                      {cx, cy, 1.1 * s, colour, o});
            break;
        case 'R':
            sheet_fmt(
                out,
                "<path d=\"M{:.1} {:.1}h{:.1}l{:.1} {:.1}z\" fill=\"{}\" opacity=\"{:.2}\"/>\n",
                {cx - 1.1 * s, cy - s, 2.2 * s, -1.1 * s, 2 * s, colour, o});
            break;
        // P and letters without a case of their own become a diamond.
        default:
            sheet_fmt(out,
                      "<path d=\"M{:.1} {:.1}l{:.1} {:.1}l{:.1} {:.1}l{:.1} {:.1}z\" fill=\"{}\" "
                      "opacity=\"{:.2}\"/>\n",
                      {cx, cy - 1.2 * s, 1.2 * s, 1.2 * s, -1.2 * s, 1.2 * s, -1.2 * s, -1.2 * s,
                       colour, o});
            break;
    }
}

// Draws one pitched note, already clipped to x and w by draw_lane. The note itself still has its
// full length, so comparing it with s0 and s1, the beats where the system starts and ends, shows
// on which side it carries on.
void pitched_tile(std::string& out, const SheetCanvas& canvas, const TileLane& lane,
                  const SheetNote& note, std::uint32_t base, double x, double w, double y,
                  double s0, double s1, std::vector<Tile>& tiles) {
    const SheetOptions& o = *canvas.options;
    const SheetPalette& p = canvas.palette;
    const double rh = lane.row;
    // Rows count down from hi + 1, so higher keys lie higher. With hi = 72 and rh = 10, key 72
    // starts at y + 10 and key 60 at y + 130.
    const double r = y + (lane.hi + 1 - note.key) * rh;
    const auto [fill, outline] = note_colours(o.dark, o.scheme, p.paper, p.ink, note.key, base);
    const std::string outline_hex = colour_hex(outline);
    // Velocity 0 still gives 0.50, and 0.5 gives 0.75, so soft notes remain visible. The clamp
    // holds velocities outside 0 to 1 to that range.
    const double opacity = 0.5 + 0.5 * std::clamp(static_cast<double>(note.velocity), 0.0, 1.0);
    const bool cut = note.start < s0 || note.end > s1;
    sheet_fmt(out,
              "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" rx=\"{:.1}\" "
              "fill=\"{}\" fill-opacity=\"{:.2}\" stroke=\"{}\" stroke-width=\"{}\"{}/>\n",
              {x, r + 0.6, w, rh - 1.2, o.square ? 0.0 : std::min(0.3 * rh, 4.0), colour_hex(fill),
               opacity, outline_hex, rh < 7 ? "0.6" : "1", cut ? " stroke-dasharray=\"0\"" : ""});
    // An arrow head at the right edge shows that the note sounds on past this system.
    if (note.end > s1)
        sheet_fmt(out,
                  "<path d=\"M{:.1} {:.1}l4 {:.1}l-4 {:.1}\" fill=\"none\" stroke=\"{}\" "
                  "stroke-width=\"1.2\"/>\n",
                  {x + w - 1, r + 1, rh / 2 - 1, rh / 2 - 1, outline_hex});
    // A thick stroke at the left edge marks a note that began before this system.
    if (note.start < s0)
        sheet_fmt(out, "<path d=\"M{:.1} {:.1}v{:.1}\" stroke=\"{}\" stroke-width=\"2\"/>\n",
                  {x + 0.5, r + 1, rh - 2, outline_hex});
    // This has to come before the return below, or tiles too small for a name would be missing
    // from the chord stems.
    tiles.push_back({x, r});
    // A note split over several systems is named just where it begins. Rows are 150 / rows high
    // within limits, so names need a lane of at most 18 rows: 150 / 18 = 8.3 passes, 150 / 19 =
    // 7.9 does not.
    if (!(note.start >= s0) || !o.names || rh < 8 || w < 11) return;
    const std::string name_colour = o.scheme == 2 ? colour_hex(p.ink) : std::string("#10131a");
    const std::uint8_t pc = note.key % 12;
    svg_text(out, x + 3, r + rh - 1.9, 0.86 * rh, name_colour, "start", canvas.family,
             kPitchLetter[pc], "");
    // The sharp is two uprights and two rising bars, so it does not depend on the font having the
    // sign. g is its height, and px sets it to the right of the letter.
    if (kPitchSharp[pc]) {
        const double f = 0.86 * rh;
        const double g = 0.55 * rh;
        const double px = x + 3 + 0.85 * f;
        const double py = r + 0.45 * rh;
        sheet_fmt(out,
                  "<g stroke=\"{}\" stroke-width=\"{:.2}\" stroke-linecap=\"round\"><path "
                  "d=\"M{:.1} {:.1}v{:.1}M{:.1} {:.1}v{:.1}M{:.1} {:.1}l{:.1} {:.1}M{:.1} "
                  "{:.1}l{:.1} {:.1}\"/></g>\n",
                  {name_colour, std::max(0.12 * g, 0.6), px - 0.15 * g, py - 0.5 * g, g,
                   px + 0.15 * g, py - 0.55 * g, g, px - 0.4 * g, py - 0.12 * g, 0.8 * g, -0.2 * g,
                   px - 0.4 * g, py + 0.2 * g, 0.8 * g, -0.2 * g});
    }
    // Whole division gives key 60 the digit 5, the same count as the C labels in draw_lane. Name
    // and digit start from opposite ends of the tile, so a narrow one has no room for both.
    if (o.octaves && w >= 26) {
        std::string digit;
        append_count(digit, note.key / 12);
        svg_text(out, x + w - 3, r + rh - 2.2, 0.5 * rh, name_colour, "end", kSheetSansFamily,
                 digit, "opacity=\"0.7\"");
    }
}

void draw_lane(std::string& out, const SheetCanvas& canvas, const Project& project,
               const GridColours& c, const TileLane& lane, double y, double s0, double s1,
               std::uint64_t n, double bar_w) {
    const SheetPart& part = *lane.part;
    const Track& track = project.tracks[part.track];
    // Keeps the 0x00RRGGBB part, the form in which the colour functions take a colour.
    const std::uint32_t base = track.color & 0xFFFFFFu;
    const bool lyric_band = !part.lyrics.empty();
    // Height of the rows alone: frame and grid lines stop here, and the lyric band stays blank
    // below them.
    const double h = lane.lane - (lyric_band ? kGridLyricBand : 0);
    const double span = static_cast<double>(n) * bar_w;
    const double x1 = kGridX + span;
    sheet_fmt(out, "<rect x=\"40\" y=\"{:.1}\" width=\"6\" height=\"{:.1}\" fill=\"{}\"/>\n",
              {y, h, colour_hex(base)});
    svg_text(out, 54, y + 14, 13, c.ink, "start", canvas.family, scalar_prefix(track.name, 14), "");
    svg_text(out, 54, y + 28, 8.5, c.muted, "start", kSheetSansFamily,
             scalar_prefix(track.name, 22), "");
    sheet_fmt(out,
              "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" fill=\"none\" "
              "stroke=\"{}\" stroke-width=\"1\"/>\n",
              {kGridX, y, span, h, c.rule});
    const double rh = lane.row;
    if (!part.drums) {
        // The spare row below the range is left out at key 0, where k = -1 would give a negative
        // remainder for the pitch class.
        const int from = lane.lo == 0 ? 0 : lane.lo - 1;
        for (int k = from; k <= lane.hi + 1; ++k) {
            const double r = y + (lane.hi + 1 - k) * rh;
            const int pc = k % 12;
            if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) {
                sheet_fmt(out,
                          "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" "
                          "fill=\"{}\"/>\n",
                          {kGridX, r, span, rh, c.tint});
            } else if (pc == 0) {
                // The line runs along the bottom of the C row, the border between a B and the C
                // above it.
                sheet_fmt(out,
                          "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                          "stroke-width=\"0.8\"/>\n",
                          {kGridX, r + rh, x1, r + rh, c.octave});
                if (rh >= 6) {
                    std::string name = "C";
                    append_count(name, static_cast<std::uint64_t>(k / 12));
                    svg_text(out, 156, r + rh - 1.5, 8, c.label, "end", kSheetSansFamily, name, "");
                }
            }
        }
    } else {
        const auto rows = sheet_drum_rows();
        for (std::size_t j = 0; j < rows.size(); ++j) {
            // The line closes row j at its bottom, and the letter stands on it. Symbols are placed
            // with lane.row, so that must stay equal to kDrumRow.
            const double ly = y + static_cast<double>(j + 1) * kDrumRow;
            sheet_fmt(out,
                      "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                      "stroke-width=\"0.5\"/>\n",
                      {kGridX, ly, x1, ly, c.rule});
            svg_text(out, 155, ly - 2, 9, colour_hex(rows[j].colour), "end", canvas.family,
                     std::string_view(&rows[j].letter, 1), "font-weight=\"bold\"");
        }
    }
    // Four steps per bar and one more for the closing bar line: n = 4 draws 17 lines.
    for (std::uint64_t i = 0; i <= 4 * n; ++i) {
        const double x = kGridX + static_cast<double>(i) * bar_w / 4;
        const bool beat = i % 4 != 0;
        sheet_fmt(out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{0:.1}\" y2=\"{2:.1}\" stroke=\"{}\" "
                  "stroke-width=\"{}\"{}/>\n",
                  {x, y, y + h, beat ? c.rule : c.ink, beat ? "0.7" : "1.3",
                   beat ? " stroke-dasharray=\"2 3\"" : ""});
    }

    std::vector<Tile> tiles;
    const SheetOptions& o = *canvas.options;
    for (const SheetNote& note : part.notes) {
        // Keeps the notes that overlap the system. One that ends exactly at s0 or starts exactly
        // at s1 is left to the neighbouring system.
        if (!(note.end > s0 && note.start < s1)) continue;
        const double a = std::max(note.start, s0);
        const double e = std::min(note.end, s1);
        // With s0 = 16 and bars 300 wide, a note from beat 17 to 19 gets x = 160 + 75 = 235 and w
        // = 150 - 1.5 = 148.5. The 1.5 parts repeated notes, and the minimum of 3 keeps very short
        // ones visible.
        const double x = kGridX + (a - s0) / 4 * bar_w;
        const double w = std::max((e - a) / 4 * bar_w - 1.5, 3.0);
        if (part.drums) {
            // A hit shows no length: its symbol is centred 5 to the right of the onset, and w is
            // not used.
            const std::size_t j = sheet_drum_row(note.key);
            const SheetDrumRow& row = sheet_drum_rows()[j];
            const double opacity =
                0.5 + 0.5 * std::clamp(static_cast<double>(note.velocity), 0.0, 1.0);
            drum_symbol(out, row.letter, x + 5, y + static_cast<double>(j) * rh + rh / 2, 0.38 * rh,
                        o.scheme == 2 ? c.ink : colour_hex(row.colour), opacity);
        } else {
            pitched_tile(out, canvas, lane, note, base, x, w, y, s0, s1, tiles);
        }
    }
    // Brings the tiles of a chord together whatever their order in part.notes. Their pitch order
    // is of no matter, since the loop keeps the highest and lowest row itself.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const Tile& a, const Tile& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < tiles.size();) {
        std::size_t j = i + 1;
        double lo = tiles[i].r, hi = tiles[i].r;
        // Measured from the first tile of the group, not from the one before, so a run of close
        // onsets cannot chain into one long chord.
        while (j < tiles.size() && std::fabs(tiles[j].x - tiles[i].x) < 0.5) {
            lo = std::min(lo, tiles[j].r), hi = std::max(hi, tiles[j].r);
            ++j;
        }
        // A lone tile gets no stem. hi is the top of the lowest tile's row, so rh is added to
        // reach its bottom.
        if (j - i >= 2)
            sheet_fmt(out,
                      "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                      "stroke-width=\"2\"/>\n",
                      {tiles[i].x - 1.5, lo, tiles[i].x - 1.5, hi + rh, c.ink});
        i = j;
    }

    if (!lyric_band) return;
    const double baseline = y + h + 14;
    // Estimated right end of the last written syllable; the lowest double lets the first one
    // through.
    double limit = std::numeric_limits<double>::lowest();
    std::string text;
    for (const SheetLyric& l : part.lyrics) {
        if (!(l.start >= s0 && l.start < s1)) continue;
        const double x = kGridX + (l.start - s0) / 4 * bar_w;
        // A syllable that would run into the last written one is dropped, which relies on the
        // lyrics being in time order. "hello" at x = 235 sets the limit to 235 + 6 + 5 * 6.5 =
        // 273.5, so a syllable at 260 is skipped and one at 280 is written.
        if (x < limit) continue;
        text.clear();
        if (!l.new_word) text += '-';
        text += l.text;
        svg_text(out, x + 1, baseline, 12, c.ink, "start", canvas.family, text, "");
        limit = x + 6 + 6.5 * static_cast<double>(scalar_count(text));
    }
}

}  // namespace

// Lays out the bars from range.first up to, but not including, range.last, and returns the number
// of lanes. No page is finished after the loop, so the last systems are still in pages.current on
// return.
std::uint64_t engrave_grid_svg(SheetPages& pages, const Project& project,
                               const SheetOptions& options, std::vector<SheetPart>& parts,
                               const SheetRange& range) {
    SheetCanvas& canvas = pages.canvas;
    const SheetPalette& p = canvas.palette;
    const GridColours c{colour_hex(p.ink),
                        colour_hex(p.rule),
                        colour_hex(p.tint),
                        colour_hex(colour_mix(p.ink, p.paper, 0.4f)),
                        colour_hex(colour_mix(p.ink, p.paper, 0.45f)),
                        colour_hex(colour_mix(p.rule, p.ink, 0.25f))};
    std::vector<TileLane> lanes;
    double system_height = kGridBand;
    for (const SheetPart& part : parts) {
        TileLane lane{&part};
        if (part.drums) {
            lane.lo = 0, lane.hi = 7, lane.row = kDrumRow, lane.lane = 8 * kDrumRow;
        } else {
            lane.lo = 127, lane.hi = 0;
            for (const SheetNote& n : part.notes)
                lane.lo = std::min(lane.lo, n.key), lane.hi = std::max(lane.hi, n.key);
            // The keys of the range plus the two spare rows. Keys 60 to 72 make 15 rows of 10, a
            // lane of 150; keys 60 to 64 make 7 rows held at 11, a lane of 77. From 34 rows on,
            // the minimum of 4.5 makes the lane higher than 150.
            const double rows = lane.hi - lane.lo + 3;
            lane.row = std::min(std::max(150 / rows, 4.5), 11.0);
            lane.lane = rows * lane.row;
        }
        if (!part.lyrics.empty()) lane.lane += kGridLyricBand;
        system_height += kLaneGap + lane.lane;
        lanes.push_back(lane);
    }

    const std::uint64_t per_system = options.bars;
    // The 200 is kGridX on the left and a margin of 40 on the right. options.bars must be at least
    // 1, as it divides here and moves the loop below forward.
    const double bar_w = (canvas.width - 200) / static_cast<double>(per_system);
    const double height = canvas.height;
    // Page 1 starts lower, beneath the legend, whose last line has its baseline at 176; later
    // pages start at 70.
    double y = 206;
    double top = 206;
    for (std::uint64_t b = range.first; b < range.last;) {
        const std::uint64_t n = std::min(range.last - b, per_system);
        const double s0 = 4 * static_cast<double>(b);
        const double s1 = 4 * static_cast<double>(b + n);
        // A system that does not fit moves whole to the next page. One already at the top of a
        // page stays, since a new page would give it no more room; its lanes are then split below.
        if (y + system_height > height - 40 && y > top + 1) {
            pages.finish();
            top = 70;
            y = 70;
        }
        bar_numbers(pages.current, c, b, n, bar_w, y + 9);
        std::string mark;
        for (const TempoPoint& point : project.tempo_map) {
            // The half-open test gives a tempo change on a system border to the later system, so
            // it is not printed twice.
            if (!(s0 <= point.beat && point.beat < s1)) continue;
            mark.clear();
            sheet_fmt(mark, "{} BPM", {std::round(point.bpm)});
            svg_text(pages.current, (point.beat - s0) / 4 * bar_w + 163, y - 2, 9, "#d66a2a",
                     "start", kSheetSansFamily, mark, "font-weight=\"bold\"");
        }
        double lane_y = y + kGridBand;
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            // Splits a system too high for one page between two lanes. The first lane after a
            // break lies at top + 16, which fails the last test, so a lane higher than a page is
            // drawn anyway instead of leaving empty pages.
            if (i > 0 && lane_y + lanes[i].lane > height - 40 && lane_y > top + 20) {
                pages.finish();
                // The numbers are repeated over the lanes that moved, at the same distances as
                // above: 70 + 9 for the text and 70 + kGridBand for the lane. Tempo marks are not
                // repeated.
                bar_numbers(pages.current, c, b, n, bar_w, 79);
                top = 70;
                lane_y = 86;
            }
            draw_lane(pages.current, canvas, project, c, lanes[i], lane_y, s0, s1, n, bar_w);
            lane_y += lanes[i].lane + kLaneGap;
        }
        y = lane_y + 19;
        b += n;
    }
    return lanes.size();
}

}  // namespace zunt::daw
