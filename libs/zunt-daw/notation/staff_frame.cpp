// Staff frame, rests and lyric line of one part across one system.

#include "notation/staff_frame.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ascii_case.hpp"
#include "notation/sheet_colours.hpp"
#include "notation/sheet_header.hpp"
#include "notation/sheet_text.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {

namespace {

constexpr double S = kStaffSpace;

// `y` is the staff's bottom line. The x values are fixed, since the clef sits in the strip between
// the staff's left edge at 164 and the first bar line at 216, which is the same in every system.
void append_clef(std::string& out, std::uint8_t clef, double y, std::string_view ink) {
    if (clef == kClefTreble) {
        sheet_fmt(out,
                  "<g fill=\"none\" stroke=\"{}\" stroke-width=\"1.7\" stroke-linecap=\"round\">"
                  "<path d=\"M{:.1} {:.1} C{:.1} {:.1} {:.1} {:.1} {:.1} {:.1}\"/>"
                  "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\"/>"
                  "<path d=\"M{:.1} {:.1} C{:.1} {:.1} {:.1} {:.1} {:.1} {:.1}\"/></g>\n",
                  {ink,
                   167.45,
                   y + 1.3 * S,
                   162.7,
                   y + 2.2 * S,
                   174.1,
                   y + 2.4 * S,
                   176.95,
                   y + 1.2 * S,
                   175.05,
                   y - 9.5 - 0.05 * S,
                   9.5,
                   176.95,
                   y + 1.2 * S,
                   176.0,
                   y - 3.6 * S,
                   184.55,
                   y - 5 * S,
                   173.15,
                   y - 5.2 * S});
        sheet_fmt(out, "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"{}\"/>\n",
                  {167.45, y + 1.3 * S, 0.38 * S, ink});
    } else if (clef == kClefBass) {
        // The fourth line, three spaces of 9.5 above the bottom one. The curve starts on it and
        // the two dots sit half a space above and below it, so the whole clef moves with `f`.
        const double f = y - 28.5;
        sheet_fmt(out, "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"{}\"/>\n",
                  {170.3, f, 0.55 * S, ink});
        sheet_fmt(out,
                  "<path d=\"M{:.1} {:.1} C{:.1} {:.1} {:.1} {:.1} {:.1} {:.1} C{:.1} {:.1} {:.1} "
                  "{:.1} {:.1} {:.1}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.8\" "
                  "stroke-linecap=\"round\"/>\n",
                  {170.3, f, 177.9, f - 0.9 * S, 190.25, f - 0.3 * S, 187.4, f + 9.5, 184.55,
                   f + 2 * S, 175.05, f + 2.6 * S, 164.6, f + 3.2 * S, ink});
        // `{3}` takes the ink argument a second time, so the argument order here cannot change
        // without renumbering the placeholder.
        sheet_fmt(out,
                  "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"{}\"/><circle cx=\"{:.1}\" "
                  "cy=\"{:.1}\" r=\"{:.1}\" fill=\"{3}\"/>\n",
                  {195.0, f - 0.5 * S, 0.28 * S, ink, 195.0, f + 0.5 * S, 0.28 * S});
    } else {
        // Two upright bars two spaces high, from the fourth line at y − 28.5 down to the second
        // line at y − 9.5.
        sheet_fmt(out,
                  "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" fill=\"{}\"/>"
                  "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" fill=\"{4}\"/>\n",
                  {170.3, y - 28.5, 0.45 * S, 2 * S, ink, 178.85, y - 28.5, 0.45 * S, 2 * S});
    }
}

// Draws one staff in full, without regard to a second one; what joins the two halves of a grand
// staff is added by `staff_frame_svg`.
void append_staff(std::string& out, const SheetStaff& staff, std::string_view ink,
                  std::string_view line, double w, std::uint64_t n, bool first, bool last) {
    const double y = staff.bottom_y;
    // Right end of the last bar. Three bars of width 300 end at 216 + 900 = 1116, where the last
    // bar line is drawn too.
    const double x1 = kFirstBarX + static_cast<double>(n) * w;
    for (int k = 0; k < 5; ++k)
        sheet_fmt(out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{1:.1}\" stroke=\"{3}\" "
                  "stroke-width=\"0.9\"/>\n",
                  {164.0, y - 9.5 * k, x1, line});
    append_clef(out, staff.clef, y, ink);
    // The two digits are two spaces tall, one for each half of the staff, with baselines one unit
    // above the middle line and the bottom line. The metre is fixed at 4/4, which agrees with the
    // four beats per bar used for rests and lyrics.
    if (first) {
        svg_text(out, 210, y - 19 - 1, 19, ink, "middle", kSheetSansFamily, "4",
                 "font-weight=\"bold\"");
        svg_text(out, 210, y - 1, 19, ink, "middle", kSheetSansFamily, "4", "font-weight=\"bold\"");
    }
    // Runs to `n` inclusive, because `n` bars need `n` + 1 bar lines. The heavy stroke needs both
    // `last` and the final index, so inner lines of the last system stay thin.
    for (std::uint64_t i = 0; i <= n; ++i)
        sheet_fmt(out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{0:.1}\" y2=\"{2:.1}\" stroke=\"{}\" "
                  "stroke-width=\"{}\"/>\n",
                  {kFirstBarX + static_cast<double>(i) * w, y - 38, y, ink,
                   last && i == n ? "2.6" : "1"});
    sheet_fmt(out,
              "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
              "stroke-width=\"1.6\"/>\n",
              {164.0, y - 38, 164.0, y, ink});
}

// `cx` is the rest's horizontal centre and `y` the staff's bottom line. Kinds 0 to 3 run from
// whole to eighth, halving in steps except between whole and half as the ladder in `bar_rests_svg`
// needs; another kind would draw as an eighth.
void append_rest(std::string& out, int kind, double cx, double y, std::string_view colour) {
    switch (kind) {
        case 0:  // whole, hanging from the fourth line
            sheet_fmt(out,
                      "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" "
                      "fill=\"{}\"/>\n",
                      {cx - 0.8 * S, y - 28.5, 1.6 * S, 0.55 * S, colour});
            break;
        case 1:  // half, resting on the middle line
            sheet_fmt(out,
                      "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" "
                      "fill=\"{}\"/>\n",
                      {cx - 0.8 * S, y - 19 - 0.55 * S, 1.6 * S, 0.55 * S, colour});
            break;
        case 2:  // quarter
            // After the opening M the path uses relative moves, so it can be shifted by its start
            // point alone. It begins 1.4 spaces above the middle line and ends 1.9 spaces below
            // it.
            sheet_fmt(out,
                      "<path d=\"M{:.1} {:.1} l{:.1} {:.1} l{:.1} {:.1} l{:.1} {:.1} c{:.1} {:.1} "
                      "{:.1} {:.1} {:.1} {:.1}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.8\" "
                      "stroke-linejoin=\"round\"/>\n",
                      {cx - 0.3 * S, y - 19 - 1.4 * S, 0.7 * S, 0.7 * S, -0.8 * S, 0.9 * S, 0.8 * S,
                       0.8 * S, -0.7 * S, 0.1 * S, -0.6 * S, 0.6 * S, -0.1 * S, 0.9 * S, colour});
            break;
        default:  // eighth
            sheet_fmt(out, "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"{}\"/>\n",
                      {cx - 0.4 * S, y - 19 - 0.6 * S, 0.3 * S, colour});
            sheet_fmt(out,
                      "<path d=\"M{:.1} {:.1} l{:.1} {:.1}\" stroke=\"{}\" "
                      "stroke-width=\"1.5\"/>\n",
                      {cx + 0.35 * S, y - 19 - 0.4 * S, -0.7 * S, 13.3, colour});
            break;
    }
}

// A span of beats inside one bar, from `a` to `e`. `bar_rests_svg` uses it both for sounding notes
// and for the silences between them.
struct Stretch {
    double a;
    double e;
};

}  // namespace

// Drops a bracketed repeat of the name, then fills lines greedily word by word and shortens what
// is still too long.
std::vector<std::string> staff_label_lines(std::string_view name) {
    const std::string_view trimmed = theory_trim(name);
    std::string_view label = trimmed;
    const std::size_t open = trimmed.find(" (");
    if (open != std::string_view::npos && trimmed.ends_with(')')) {
        const std::string_view before = theory_trim(trimmed.substr(0, open));
        // The length cannot go below zero: the closing bracket comes after the opening one, so the
        // text has at least `open` + 3 bytes. For "Piano (piano)" `open` is 5 and the part taken
        // is 5 bytes from offset 7. A differing bracket, as in "Piano (left)", keeps the full
        // name.
        const std::string_view inner =
            theory_trim(trimmed.substr(open + 2, trimmed.size() - 1 - (open + 2)));
        if (ascii_iequal(before, inner)) label = before;
    }
    std::vector<std::string> lines;
    std::string line;
    std::size_t line_chars = 0;
    for (const std::string_view word : split_words(label, "", false)) {
        const std::size_t chars = scalar_count(word);
        // The 1 is the joining space, so a joined line has at most 17 characters. "Acoustic Grand
        // Piano" gives 8 + 5 + 1 = 14 and joins, then 14 + 5 + 1 = 20 and starts a second line
        // with "Piano".
        if (!line.empty() && line_chars + chars + 1 < 18) {
            line += ' ';
            line += word;
            line_chars += chars + 1;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        // The moved-from string has no specified content, so it is emptied before reuse. It also
        // has to be empty before the break below, or the code after the loop would add a third
        // line.
        line.clear();
        if (lines.size() == 2) break;  // only two lines are drawn
        line.assign(word);
        line_chars = chars;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // Joined lines stay below this limit, so a single long word is what gets cut. Eighteen
    // characters are kept whole; nineteen or more become 17 and the ellipsis.
    for (std::string& l : lines)
        if (scalar_count(l) >= 19) l = std::string(scalar_prefix(l, 17)) + "\xE2\x80\xA6";
    return lines;
}

// Works down from what spans the part to what belongs to one staff, then adds the joins of a grand
// staff. An empty `staves` draws nothing, which also keeps `front()` and `back()` valid.
void staff_frame_svg(std::string& out, std::span<const SheetStaff> staves, const Track& track,
                     std::uint32_t ink, std::uint32_t paper, double w, std::uint64_t n, bool first,
                     bool last) {
    if (staves.empty()) return;
    const std::string ink_hex = colour_hex(ink);
    const std::string line_hex = colour_hex(colour_mix(ink, paper, 0.2f));
    const double y1 = staves.front().bottom_y;
    const double yl = staves.back().bottom_y;
    // The bar reaches two units beyond the top line of the first staff and the bottom line of the
    // last. The mask keeps the low 24 bits of the track colour, the RRGGBB part.
    sheet_fmt(out, "<rect x=\"40\" y=\"{:.1}\" width=\"3\" height=\"{:.1}\" fill=\"{}\"/>\n",
              {y1 - 38 - 2, (yl - y1) + 38 + 4, colour_hex(track.color & 0xFFFFFFu)});
    const std::vector<std::string> lines = staff_label_lines(track.name);
    const double m = static_cast<double>(lines.size());
    const double c = (y1 + yl) * 0.5 - 19;
    // Label lines are 14 units apart and spread evenly around one height: a single line has offset
    // 0, two lines have −7 and +7.
    for (std::size_t i = 0; i < lines.size(); ++i)
        svg_text(out, 52, c + 19 + 4 + (static_cast<double>(i) - (m - 1) * 0.5) * 14, 11.5, ink_hex,
                 "start", kSheetSansFamily, lines[i], "font-weight=\"600\"");
    for (const SheetStaff& staff : staves)
        append_staff(out, staff, ink_hex, line_hex, w, n, first, last);
    // The rest joins two staves, so a part with one staff is finished here.
    if (staves.size() < 2) return;
    const double y2 = staves[1].bottom_y;
    const double top = y1 - 38;
    const double bottom = y2;
    const double mid = (top + bottom) * 0.5;
    sheet_fmt(out,
              "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
              "stroke-width=\"1.6\"/>\n",
              {164.0, top, 164.0, bottom, ink_hex});
    // Two mirrored curves that meet at x 148 halfway down, so the brace's tip points left from its
    // ends at x 158 and stretches with the distance between the staves.
    sheet_fmt(out,
              "<path d=\"M{:.1} {:.1} C{:.1} {:.1} {:.1} {:.1} {:.1} {:.1} C{:.1} {:.1} {:.1} "
              "{:.1} {:.1} {:.1}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2.2\"/>\n",
              {158.0, top, 146.0, top + 18, 162.0, mid - 12, 148.0, mid, 162.0, mid + 12, 146.0,
               bottom - 18, 158.0, bottom, ink_hex});
    for (std::uint64_t i = 0; i <= n; ++i) {
        const double x = kFirstBarX + static_cast<double>(i) * w;
        sheet_fmt(out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{0:.1}\" y2=\"{2:.1}\" stroke=\"{}\" "
                  "stroke-width=\"1\"/>\n",
                  {x, y1 - 38, y1, ink_hex});
        sheet_fmt(out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{0:.1}\" y2=\"{2:.1}\" stroke=\"{}\" "
                  "stroke-width=\"1\" opacity=\"0.0\"/>\n",
                  {x, y1, y2 - 38, ink_hex});
    }
}

// Handles each bar alone: clips the notes to it, collects the silences between them, and fills
// each silence from left to right with the longest rest that fits its place in the bar.
void bar_rests_svg(std::string& out, const SheetStaff& staff, std::span<const NoteSegment> segments,
                   double s0, double w, std::uint64_t n, std::uint32_t ink, std::uint32_t paper) {
    const std::string colour = colour_hex(colour_mix(ink, paper, 0.15f));
    const double y = staff.bottom_y;
    std::vector<Stretch> stretches;
    std::vector<Stretch> gaps;
    for (std::uint64_t b = 0; b < n; ++b) {
        const double bs = s0 + 4 * static_cast<double>(b);
        const double be = bs + 4;
        stretches.clear();
        // A note that ends exactly on the bar's first beat, or starts on its end beat, does not
        // count for the bar. A note held across the bar line is cut at it, so both bars see their
        // own share.
        for (const NoteSegment& seg : segments)
            if (seg.end > bs && seg.start < be)
                stretches.push_back({std::max(seg.start, bs), std::min(seg.end, be)});
        std::stable_sort(stretches.begin(), stretches.end(),
                         [](const Stretch& p, const Stretch& q) { return p.a < q.a; });
        gaps.clear();
        double cursor = bs;
        for (const Stretch& s : stretches) {
            // Silences of 0.49 beats or less get no rest, which ignores small gaps between played
            // notes; the margin below 0.5 still lets a true eighth through.
            if (s.a > cursor + 0.49) gaps.push_back({cursor, s.a});
            // The maximum keeps a long note in force under shorter ones: with notes at 0–3 and 1–2
            // the cursor stays at 3, and no false gap opens at 2.
            cursor = std::max(cursor, s.e);
        }
        // The silence after the last note. In a bar without notes the cursor has not moved, so
        // this yields the whole bar as one gap.
        if (be > cursor + 0.49) gaps.push_back({cursor, be});
        for (const Stretch& g : gaps) {
            const bool whole_bar = std::fabs(g.a - bs) < 1e-6 && std::fabs(g.e - be) < 1e-6;
            double pos = g.a;
            // Half rests start on beat 0 or 2 of the bar, quarters wherever one beat is left. A
            // gap from beat 1 to 4 takes a quarter at 1, since 1 is no multiple of 2, then a half
            // at 2. A gap from 0.5 gives quarters at 0.5, 1.5 and 2.5 and an eighth at 3.5. The
            // limits just under 4, 2 and 1 absorb rounding in the beat values.
            while (g.e - pos > 0.49) {
                const double xr = (pos - s0) * 0.25 * w + kFirstBarX + 14 + 4;
                double step = 0.5;
                if (whole_bar) {
                    // An empty bar's rest stands in the middle of the bar, not at its first beat.
                    append_rest(out, 0, (static_cast<double>(b) + 0.5) * w + kFirstBarX, y, colour);
                    step = 4;
                } else if (g.e - pos >= 3.999999 && std::fabs(pos - bs) < 1e-6) {
                    append_rest(out, 0, xr, y, colour);
                    step = 4;
                } else if (g.e - pos >= 1.999999 && std::fabs(std::fmod(pos - bs, 2.0)) < 1e-6) {
                    append_rest(out, 1, xr, y, colour);
                    step = 2;
                } else if (g.e - pos >= 0.999999) {
                    append_rest(out, 2, xr, y, colour);
                    step = 1;
                } else {
                    append_rest(out, 3, xr, y, colour);
                }
                // Far out on the timeline a step may no longer move the position.
                if (pos + step == pos) break;
                pos += step;
            }
        }
    }
}

// Places syllables from left to right and remembers where the last drawn one ends, so the overlap
// test relies on `lyrics` being in order of start.
void lyric_line_svg(std::string& out, std::span<const SheetLyric> lyrics, double last_bottom,
                    const StaffPlan& plan, double s0, double w, std::uint64_t n, std::uint32_t ink,
                    std::string_view family) {
    if (lyrics.empty()) return;
    const std::string ink_hex = colour_hex(ink);
    const double ly = last_bottom + plan.below + 10;
    const double s1 = s0 + 4 * static_cast<double>(n);
    // The lowest double, so the first syllable of the system is not taken for an overlap.
    double right = std::numeric_limits<double>::lowest();
    std::string text;
    for (const SheetLyric& lyric : lyrics) {
        // The end is exclusive: a syllable starting exactly on `s1` belongs to the next system.
        // Written as a negation, the test also skips a start that is not a number.
        if (!(lyric.start >= s0 && lyric.start < s1)) continue;
        const double x = (lyric.start - s0) * 0.25 * w + kFirstBarX + 14 - kHeadRx;
        // A skipped syllable leaves `right` as it was, so the next one is measured against the
        // last syllable drawn.
        if (right > x) continue;
        text.clear();
        if (!lyric.new_word) text += '-';
        text += lyric.text;
        svg_text(out, x, ly, 12, ink_hex, "start", family, text, "");
        // An estimated width, 6.5 units per character plus a gap of 6, with the hyphen counted.
        // "-ing" reserves 6 + 4 × 6.5 = 32 units.
        right = x + 6 + static_cast<double>(scalar_count(text)) * 6.5;
    }
}

}  // namespace zunt::daw
