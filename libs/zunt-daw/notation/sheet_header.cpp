// The text element, the page head with its legend, and the bar labels of the sheet pages.

#include "notation/sheet_header.hpp"

#include <cmath>

#include "interchange/page_markup.hpp"
#include "notation/sheet_colours.hpp"
#include "notation/sheet_notes.hpp"
#include "notation/sheet_text.hpp"

namespace zunt::daw {

namespace {

// Writes the words and signs around the music. sheet_header_svg chooses between the full head of
// page 1, which ends with append_legend, and the short head of later pages; bar_labels_svg labels
// one system at a time. Text goes through svg_text, which escapes it, and greys come from mixing
// the ink towards the paper, so they follow the palette. The functions keep no state between
// calls.
constexpr std::string_view kStaffLegend[4] = {
    "STAFF: higher on the lines = higher pitch (treble / bass clef)",
    "COLOUR of each head names the note (see the wheel); # = sharp",
    "DARK-CENTRED head = long note; flags / beams = shorter",
    "RESTS = silence; a curve ties a note over a bar line",
};
constexpr std::string_view kGridLegend[4] = {
    "TIME runs left to right: a bar = 4 beats, the lines mark each beat",
    "HEIGHT is pitch: higher tile = higher note; shaded rows are the black keys",
    "WIDTH is length; a long tile is a held note; a stem joins a chord",
    "BRIGHT is loud, faded is soft; the small number is the octave",
};
// These letters have to agree with the rows of sheet_drum_rows, which the drum lanes print and
// draw by.
constexpr std::string_view kDrumLegend =
    "DRUMS: K kick  S snare  H hat  O open hat  T tom  C crash  R ride  P perc";

// Top of the legend, from which swatches and lines are measured. The heading's y of 114 is written
// out, so it must be moved by hand along with this.
constexpr double kLegendTop = 106;

// A larger k lies nearer the paper and so is fainter.
std::string mixed_hex(const SheetPalette& p, float k) {
    return colour_hex(colour_mix(p.ink, p.paper, k));
}

// The view points into the options or the project, so it is valid just as long as they are.
std::string_view page_title(const SheetCanvas& canvas, const Project& project) {
    return canvas.options->title.empty() ? std::string_view(project.name)
                                         : std::string_view(canvas.options->title);
}

// A whole count of minutes or seconds, cut at 0 from below.
double whole_count(double x) {
    // The comparison also fails for NaN and -0.0, so both come out as a plain 0.
    const double t = std::trunc(x);
    return t > 0 ? t : 0.0;
}

// Draws twelve swatches, one per pitch class, and five text lines to their right. The last swatch
// ends at 40 + 37 * 11 + 34 = 481, clear of the lines at 506.
void append_legend(std::string& out, const SheetCanvas& canvas) {
    const SheetOptions& o = *canvas.options;
    const SheetPalette& p = canvas.palette;
    const double t = kLegendTop;
    svg_text(out, 40, 114, 9, mixed_hex(p, 0.45f), "start", kSheetSansFamily, "HOW TO READ",
             "letter-spacing=\"2\"");
    const std::string letter = o.scheme == 2 ? colour_hex(p.ink) : std::string("#10131a");
    const std::string label = mixed_hex(p, 0.35f);
    for (int pc = 0; pc < 12; ++pc) {
        const double x = 40 + 37 * pc;
        // Key 60 is a multiple of 12, so 60 + pc has pitch class pc and the swatch gets the
        // colours that real notes get.
        const auto [fill, outline] = note_colours(o.dark, o.scheme, p.paper, p.ink,
                                                  static_cast<std::uint8_t>(60 + pc), 0x4A64D8);
        sheet_fmt(out,
                  "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{}\" height=\"28\" rx=\"{}\" fill=\"{}\" "
                  "stroke=\"{}\" stroke-width=\"1.2\"/>\n",
                  {x, t + 16, "34", o.square ? "0" : "6", colour_hex(fill), colour_hex(outline)});
        const bool sharp = kPitchSharp[pc];
        // With a sharp, the letter moves 4 to the left to make room for the sign.
        const double s = sharp ? 4 : 0;
        svg_text(out, x + 17 - s, t + 37, 20, letter, "middle", canvas.family, kPitchLetter[pc],
                 "");
        if (sharp) {
            const double sx = x + 34 - 8;
            const double sy = t + 25;
            // The same strokes as the sharp on a grid tile, with its height fixed at 9: 0.15 * 9 =
            // 1.35, 0.4 * 9 = 3.6, 0.8 * 9 = 7.2. A change of shape has to be made in both places.
            sheet_fmt(out,
                      "<g stroke=\"{}\" stroke-width=\"{:.2}\" stroke-linecap=\"round\"><path "
                      "d=\"M{:.1} {:.1}v{:.1}M{:.1} {:.1}v{:.1}M{:.1} {:.1}l{:.1} {:.1}M{:.1} "
                      "{:.1}l{:.1} {:.1}\"/></g>\n",
                      {letter, 1.08, sx - 1.35, sy - 4.5, 9.0, sx + 1.35, sy - 4.95, 9.0, sx - 3.6,
                       sy - 1.08, 7.2, -1.8, sx - 3.6, sy + 1.8, 7.2, -1.8});
        }
        std::string name(kPitchLetter[pc]);
        if (sharp) name += '#';
        svg_text(out, x + 17, t + 56, 9, label, "middle", kSheetSansFamily, name, "");
    }
    // Both tables must have four entries: the choice binds one reference to either array, and the
    // loop below counts to 4. The drum line then takes row 4.
    const auto& rows = o.notation ? kStaffLegend : kGridLegend;
    for (int row = 0; row < 4; ++row) out += legend_line_svg(506, t, p, rows[row], row);
    out += legend_line_svg(506, t, p, kDrumLegend, 4);
}

}  // namespace

// fill, anchor, family and extra go into the tag as they are, so they must already be valid there;
// extra holds whole attributes. The golden tests compare pages as exact text, so even a changed
// space in this format calls for new stored pages.
void svg_text(std::string& out, double x, double y, double size, std::string_view fill,
              std::string_view anchor, std::string_view family, std::string_view text,
              std::string_view extra) {
    sheet_fmt(out,
              "<text x=\"{:.1}\" y=\"{:.1}\" font-size=\"{:.1}\" fill=\"{}\" text-anchor=\"{}\" "
              "font-family=\"{}\" {}>{}</text>\n",
              {x, y, size, fill, anchor, family, extra, xml_escape(text)});
}

std::string svg_text(double x, double y, double size, std::string_view fill,
                     std::string_view anchor, std::string_view family, std::string_view text,
                     std::string_view extra) {
    std::string out;
    svg_text(out, x, y, size, fill, anchor, family, text, extra);
    return out;
}

// Later pages return early with the title and page number; the information line, rule and legend
// belong to page 1.
std::string sheet_header_svg(const SheetCanvas& canvas, const Project& project, bool first_page,
                             std::uint64_t page, std::uint64_t pages, double seconds,
                             std::uint64_t bars) {
    const SheetPalette& p = canvas.palette;
    const std::string ink = colour_hex(p.ink);
    const std::string muted = mixed_hex(p, 0.45f);
    const std::string_view title = page_title(canvas, project);
    std::string out;
    if (!first_page) {
        svg_text(out, 40, 40, 18, ink, "start", canvas.family, title, "");
        std::string number;
        sheet_fmt(number, "page {} / {}", {page, pages});
        svg_text(out, canvas.width - 40, 40, 11, muted, "end", kSheetSansFamily, number, "");
        return out;
    }
    // Titles of more than 30 characters get the smaller size; characters are counted, not bytes.
    svg_text(out, 40, 58, scalar_count(title) <= 30 ? 38 : 30, ink, "start", canvas.family, title,
             "");
    std::string info;
    // Minutes and seconds are cut, not rounded, so the seconds cannot show 60: 125.7 gives 2 and
    // 5, printed as 2:05.
    sheet_fmt(info, "{} BPM   4/4   {} bars   {}:{:02}   ZidiDuroded",
              {std::round(project.bpm), bars, whole_count(seconds / 60),
               whole_count(std::fmod(seconds, 60.0))});
    svg_text(out, 42, 84, 12, muted, "start", kSheetSansFamily, info, "letter-spacing=\"1.5\"");
    sheet_fmt(out,
              "<line x1=\"40\" y1=\"96\" x2=\"{:.1}\" y2=\"96\" stroke=\"{}\" "
              "stroke-width=\"1.4\"/>\n",
              {canvas.width - 40, ink});
    append_legend(out, canvas);
    return out;
}

// Lines are 13 apart: with top = 106, rows 0 to 4 have their baselines at 124, 137, 150, 163 and
// 176.
std::string legend_line_svg(double x0, double top, const SheetPalette& palette,
                            std::string_view text, double row) {
    return svg_text(x0, top + 18 + 13 * row, 10, mixed_hex(palette, 0.2f), "start",
                    kSheetSansFamily, text, "");
}

// y is the top of the number line: numbers stand at y + 8 and tempo marks above them at y - 2, so
// the caller must leave room over y.
void bar_labels_svg(std::string& out, std::uint32_t paper, std::uint32_t ink, double x0,
                    double bar_width, const Project& project, std::uint64_t first_bar,
                    std::uint64_t count, double y) {
    const std::string ink_hex = colour_hex(ink);
    const std::string faint = colour_hex(colour_mix(ink, paper, 0.5f));
    std::string number;
    for (std::uint64_t i = 0; i < count; ++i) {
        number.clear();
        append_count(number, first_bar + 1 + i);
        const double x = x0 + static_cast<double>(i) * bar_width + 3;
        // The first number of a system is larger, italic and in full ink, which makes the start of
        // each line easy to find.
        if (i == 0)
            svg_text(out, x, y + 8, 10, ink_hex, "start", kSheetSansFamily, number,
                     "font-style=\"italic\" font-weight=\"600\"");
        else
            svg_text(out, x, y + 8, 8.5, faint, "start", kSheetSansFamily, number, "");
    }
    const double start = static_cast<double>(first_bar) * 4;
    const double end = start + static_cast<double>(count) * 4;
    std::string mark;
    for (const TempoPoint& point : project.tempo_map) {
        // The end is left out, so a change on the border between two systems appears over the
        // later one.
        if (!(start <= point.beat && point.beat < end)) continue;
        mark.clear();
        sheet_fmt(mark, "{} BPM", {std::round(point.bpm)});
        // A quarter of a bar per beat: with first_bar = 4 and bars 300 wide, a point at beat 18
        // lies at x0 + (18 - 16) * 0.25 * 300 + 14 = x0 + 164.
        svg_text(out, x0 + (point.beat - start) * 0.25 * bar_width + 14, y - 2, 9, "#d66a2a",
                 "start", kSheetSansFamily, mark, "font-weight=\"bold\"");
    }
}

}  // namespace zunt::daw
