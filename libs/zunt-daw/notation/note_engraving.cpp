// Note engraving of one part across one system.

#include "notation/note_engraving.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <vector>

#include "notation/sheet_colours.hpp"
#include "notation/sheet_text.hpp"
#include "notation/staff_frame.hpp"

namespace zunt::daw {

namespace {

// Used below for the natural sign and the open cymbal circle; the staff geometry itself is written
// with 9.5 for a space and 4.75 for half of one.
constexpr double kS = kStaffSpace;
// Slack in beats for comparing note ends with bar lines, so a rounding error does not leave a
// sliver segment.
constexpr double kTiny = 1e-6;

// Counts scale steps instead of semitones, seven to the octave, so a sharp shares the step of its
// natural. Key 60 gives 0 + 7 * 5 - 7 = 28; less the treble staff's 30 that is position -2, one
// ledger line below.
std::int32_t diatonic_step(std::uint8_t key) {
    return kPitchStep[key % 12] + 7 * (key / 12) - 7;
}

// A head placed on its staff, with its segment.
struct HeadPlace {
    double x = 0;
    double y = 0;
    NoteSegment seg;
};

// One stem's worth of notes. It is filled with its own stem first; beam_group may later overwrite
// direction, stem and the beamed mark, which is why stems are drawn last.
struct ChordPlace {
    std::size_t first_head = 0;  // into the staff's head list
    std::size_t heads = 0;
    double base_x = 0;
    double start = 0;
    double stem_x = 0;
    // The stem runs from y0 at the heads to y1 at its free end, where flags or a beam attach.
    double stem_y0 = 0;
    double stem_y1 = 0;
    bool up = false;
    // Symbol number from duration_class, taken from the chord's shortest segment.
    std::uint8_t value = 0;
    bool beamed = false;
};

enum class DrumShape : std::uint8_t { Normal, Cross, CrossCircle, Diamond };

DrumShape drum_shape(std::uint8_t key) {
    switch (key) {
        case 35:
        case 36:
        case 37:
        case 38:
        case 40:
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50: return DrumShape::Normal;
        case 42:
        case 44:
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 56:
        case 57:
        case 59: return DrumShape::Cross;
        case 46: return DrumShape::CrossCircle;
        // Keys without a case of their own, such as 39, get the diamond.
        default: return DrumShape::Diamond;
    }
}

// Position 0 is the bottom line and each step is half a space, 4.75. SVG y grows downwards, hence
// the minus: position 2 lies 9.5 above bottom_y.
double head_y(const SheetStaff& staff, std::int32_t position) {
    return staff.bottom_y + static_cast<double>(position) * (-9.5) * 0.5;
}

// Beats from the system's start to a bar index, four beats a bar: 7 gives 1. Converting a double
// outside the integer's range is undefined, so NaN and the extremes are handled before the cast.
std::int32_t bar_of(double beats) {
    const double b = std::floor(beats * 0.25);
    if (std::isnan(b)) return 0;
    if (b <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (b >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(b);
}

// Everything one staff of one system needs while its chords are drawn.
struct StaffDraw {
    std::string& out;
    SheetCanvas& canvas;
    const SheetStaff& staff;
    std::uint64_t track;
    std::uint32_t base_colour;
    // A view of a string held by engrave_notes_svg, which must outlive this object.
    std::string_view ink;
    double s0;
    double w;
    bool drums;
    struct Memory {
        std::int32_t bar;
        std::int32_t step;
        // The state the last untied head on this step left behind, sharp or natural.
        bool sharp;
    };
    std::vector<Memory> accidentals;  // per (bar, diatonic step), this staff and system only
};

// Draws short lines through and towards a head outside the staff, whose own lines are positions 0,
// 2, 4, 6 and 8.
void ledger_lines(StaffDraw& d, double x, std::int32_t q) {
    const auto line = [&](std::int32_t p) {
        const double yl = d.staff.bottom_y - p * 9.5 * 0.5;
        sheet_fmt(d.out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                  "stroke-width=\"1\"/>\n",
                  {x - 1.5 * kHeadRx, yl, x + 1.5 * kHeadRx, yl, d.ink});
    };
    // Adding the low bit moves an odd position up to the next line: -3 starts at -2, and -1 starts
    // at 0 and draws nothing.
    for (std::int32_t p = q + (q & 1); p < 0; p += 2) line(p);
    // Above the staff the first ledger line is 10, so position 9 needs none and 11 gets just the
    // one at 10.
    for (std::int32_t p = 10; p <= q; p += 2) line(p);
}

// Depends on heads arriving in time order, since it compares each with the last one on the same
// step and bar. F sharp, F, F sharp in one bar gives a sharp, a natural and a sharp again.
void accidental(StaffDraw& d, double x, double y, const NoteSegment& seg, std::int32_t bar) {
    const std::int32_t step = diatonic_step(seg.key);
    const bool sharp = kPitchSharp[seg.key % 12];
    // A head tied over from the bar before neither shows nor sets this bar's accidental: what it
    // carried does not hold for a new note after it.
    if (seg.tied_from) return;
    bool draw_sharp = false, draw_natural = false;
    auto it =
        std::find_if(d.accidentals.begin(), d.accidentals.end(),
                     [&](const StaffDraw::Memory& m) { return m.bar == bar && m.step == step; });
    if (it != d.accidentals.end()) {
        const bool changed = it->sharp != sharp;
        it->sharp = sharp;
        if (changed) (sharp ? draw_sharp : draw_natural) = true;
    } else {
        // The first head on a step in a bar is stored even when natural, but just a sharp is
        // drawn; a natural sign needs an earlier sharp to cancel.
        d.accidentals.push_back({bar, step, sharp});
        draw_sharp = sharp;
    }
    if (draw_sharp) {
        // Centre of the sign, 6 left of the head's edge. For a head at x 230 it is 216.59, and the
        // left upright stands 2.1375 further left, at 214.45.
        const double sx = x - 7.41 - 6;
        const double across = 0.3 * 7.125;
        sheet_fmt(d.out,
                  "<g stroke=\"{}\" stroke-width=\"{:.2}\" stroke-linecap=\"round\"><path "
                  "d=\"M{:.1} {:.1}v{:.1}M{:.1} {:.1}v{:.1}M{:.1} {:.1}l{:.1} {:.1}M{:.1} "
                  "{:.1}l{:.1} {:.1}\"/></g>\n",
                  {d.ink, 1.71, sx - across, y - 7.125, 14.25, sx + across, y - 7.125 * 1.1, 14.25,
                   sx - 5.7, y - 1.71, 11.4, -2.85, sx - 5.7, y + 2.85, 11.4, -2.85});
    } else if (draw_natural) {
        // One path of relative moves: every number after the first point continues from where the
        // previous stroke ended, so changing one shifts all that follow.
        sheet_fmt(
            d.out,
            "<path d=\"M{:.1} {:.1}v{:.1}m0 {:.1}l{:.1} {:.1}m0 {:.1}v{:.1}m{:.1} {:.1}l{:.1} "
            "{:.1}\" stroke=\"{}\" stroke-width=\"1\" fill=\"none\"/>\n",
            {x - 7.41 - 8, y - 9.5, 1.7 * kS, -0.8 * kS, 0.7 * kS, -0.25 * kS, 0.5 * kS, -kS, -0.0,
             0.6 * kS, -0.8 * kS, -0.25 * kS, d.ink});
    }
}

void head_glyph(StaffDraw& d, double x, double y, const NoteSegment& seg) {
    const SheetOptions& o = *d.canvas.options;
    const SheetPalette& p = d.canvas.palette;
    if (!d.drums) {
        std::uint32_t fill =
            note_colours(o.dark, o.scheme, p.paper, p.ink, seg.key, d.base_colour).first;
        // Scheme 2 draws in plain ink, whatever colour the key would have had.
        if (o.scheme == 2) fill = p.ink;
        const std::string hex = colour_hex(fill);
        // An explicit index also resets the running one: the placeholder after {0} prints y, so
        // the head tilts about its own centre, and the one after {4} prints the opacity.
        sheet_fmt(
            d.out,
            "<ellipse cx=\"{:.1}\" cy=\"{:.1}\" rx=\"{:.1}\" ry=\"{:.1}\" transform=\"rotate(-18 "
            "{0:.1} {:.1})\" fill=\"{4}\" fill-opacity=\"{:.2}\"/>\n",
            {x, y, kHeadRx, kHeadRy, hex, 1.0});
        // Half notes and longer get a lighter centre painted over the filled head, so it must come
        // second. The limit sits just under 2 to absorb rounding, and it is the cut segment's
        // length that counts, not the whole note's.
        if (seg.end - seg.start >= 1.999999)
            sheet_fmt(
                d.out,
                "<ellipse cx=\"{:.1}\" cy=\"{:.1}\" rx=\"{:.1}\" ry=\"{:.1}\" "
                "transform=\"rotate(-18 {0:.1} {:.1})\" fill=\"{4}\" fill-opacity=\"0.55\"/>\n",
                {x, y, 0.5 * kHeadRx, 0.45 * kHeadRy, colour_hex(colour_mix(fill, p.paper, 0.7f))});
        return;
    }
    // Velocity shows on drum heads alone, as opacity from 0.6 to 1: velocity 0.5 gives 0.8, and a
    // silent hit stays visible at 0.6.
    const double opacity = std::clamp(static_cast<double>(seg.velocity), 0.0, 1.0) * 0.4 + 0.6;
    const std::string c =
        colour_hex(o.scheme == 2 ? p.ink : sheet_drum_rows()[sheet_drum_row(seg.key)].colour);
    const DrumShape shape = drum_shape(seg.key);
    switch (shape) {
        case DrumShape::Normal:
            sheet_fmt(d.out,
                      "<ellipse cx=\"{:.1}\" cy=\"{:.1}\" rx=\"{:.1}\" ry=\"{:.1}\" "
                      "transform=\"rotate(-18 {0:.1} {:.1})\" fill=\"{4}\" opacity=\"{:.2}\"/>\n",
                      {x, y, kHeadRx, kHeadRy, c, opacity});
            break;
        case DrumShape::Cross:
        case DrumShape::CrossCircle:
            sheet_fmt(
                d.out,
                "<path d=\"M{:.1} {:.1}l{:.1} {:.1}M{:.1} {:.1}l{:.1} {:.1}\" stroke=\"{}\" "
                "stroke-width=\"1.8\" opacity=\"{:.2}\"/>\n",
                {x - 0.8 * kHeadRx, y - 1.1 * kHeadRy, 1.6 * kHeadRx, 2.2 * kHeadRy,
                 x + 0.8 * kHeadRx, y - 1.1 * kHeadRy, -1.6 * kHeadRx, 2.2 * kHeadRy, c, opacity});
            // The circle floats 1.2 spaces above the cross instead of surrounding it.
            if (shape == DrumShape::CrossCircle)
                sheet_fmt(d.out,
                          "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"2.2\" fill=\"none\" stroke=\"{}\" "
                          "stroke-width=\"1\"/>\n",
                          {x, y - 1.2 * kS, c});
            break;
        case DrumShape::Diamond:
            sheet_fmt(
                d.out,
                "<path d=\"M{:.1} {:.1} l{:.1} {:.1} l{:.1} {:.1} l{:.1} {:.1}z\" fill=\"{}\" "
                "opacity=\"{:.2}\"/>\n",
                {x - kHeadRx, y, kHeadRx, -1.3 * kHeadRy, kHeadRx, 1.3 * kHeadRy, -kHeadRx,
                 1.3 * kHeadRy, c, opacity});
            break;
    }
}

void one_head(StaffDraw& d, const HeadPlace& h, bool up, std::int32_t bar) {
    const NoteSegment& seg = h.seg;
    // Recorded per segment, so a note tied over a bar line appears once for each piece, at that
    // piece's start.
    d.canvas.note_geo.push_back({d.canvas.page, d.track, seg.start, h.x, h.y, seg.key});
    const bool dotted = duration_class(seg.end - seg.start).dotted;
    // Drum positions stand for instruments, not pitches, so they take neither ledger lines nor
    // accidentals.
    if (!d.drums) {
        ledger_lines(d, h.x, seg.position);
        accidental(d, h.x, h.y, seg, bar);
    }
    head_glyph(d, h.x, h.y, seg);
    // An even position is on a line, where the dot would be hidden, so it moves up half a space.
    if (dotted)
        sheet_fmt(d.out, "<circle cx=\"{:.1}\" cy=\"{:.1}\" r=\"1.5\" fill=\"{}\"/>\n",
                  {h.x + 7.41 + 4, seg.position % 2 == 0 ? h.y - 4.75 : h.y, d.ink});
    // Ties bulge away from the stem: below the head (larger y) when the stem goes up, above it
    // otherwise.
    const double t = up ? 1 : -1;
    const double bar_at = std::floor((seg.start - d.s0) * 0.25);
    static constexpr std::string_view kTie =
        "<path d=\"M{:.1} {:.1} Q{:.1} {:.1} {:.1} {:.1}\" fill=\"none\" stroke=\"{}\" "
        "stroke-width=\"1.2\"/>\n";
    if (seg.tied_to) {
        // The tie stops 3 short of the next bar line. A note at beat 2 with bars 250 wide and the
        // first at 216 has its line at 466 and ends at 463.
        const double bx = (bar_at + 1) * d.w + kFirstBarX;
        sheet_fmt(
            d.out, kTie,
            {h.x + 7.41, h.y + 3 * t, (h.x + bx) * 0.5, h.y + 9 * t, bx - 3, h.y + 3 * t, d.ink});
    }
    if (seg.tied_from) {
        // The other half of the tie starts 3 after the bar line, at 469 in the same example. Both
        // halves are drawn separately, so a tie can also continue from one system to the next.
        const double ax = bar_at * d.w + kFirstBarX;
        sheet_fmt(
            d.out, kTie,
            {ax + 3, h.y + 3 * t, (h.x + ax) * 0.5, h.y + 9 * t, h.x - 7.41, h.y + 3 * t, d.ink});
    }
}

// Extends 0.8 past both ends, half the stem's width of 1.6, to cover the outer stems fully. A stub
// of 6 thus becomes 7.6 wide. Expects x0 not to exceed x1.
void beam_rect(std::string& out, double x0, double x1, double y, std::string_view ink) {
    sheet_fmt(out, "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"{:.1}\" height=\"3\" fill=\"{}\"/>\n",
              {x0 - 0.8, y, x1 - x0 + 1.6, ink});
}

void beam_group(std::string& out, std::span<ChordPlace> group, std::span<const HeadPlace> heads,
                std::string_view ink) {
    std::size_t ups = 0;
    for (const ChordPlace& c : group) ups += c.up ? 1 : 0;
    // The majority decides the common direction, and a draw goes up: one up and one down gives 2
    // >= 2.
    const bool up = 2 * ups >= group.size();
    // The beam is flat, at the stem end reaching furthest in the chosen direction. Expects a group
    // that is not empty.
    double beam_y = group[0].stem_y1;
    for (const ChordPlace& c : group)
        beam_y = up ? std::min(beam_y, c.stem_y1) : std::max(beam_y, c.stem_y1);
    for (ChordPlace& c : group) {
        // The direction may have changed for this chord, so the head end of its stem is found
        // again from its heads.
        double top = heads[c.first_head].y, bottom = top;
        for (std::size_t k = c.first_head; k < c.first_head + c.heads; ++k)
            top = std::min(top, heads[k].y), bottom = std::max(bottom, heads[k].y);
        c.up = up;
        c.stem_x = up ? c.base_x + 0.92 * kHeadRx : c.base_x - 0.92 * kHeadRx;
        c.stem_y0 = up ? bottom : top;
        c.stem_y1 = beam_y;
        c.beamed = true;
    }
    // The beam is 3 high and lies inside the stem ends: it hangs down from beam_y for up stems and
    // rests on it for down stems.
    beam_rect(out, group.front().stem_x, group.back().stem_x, up ? beam_y : beam_y - 3, ink);
    // The second beam lies nearer the heads, leaving a gap of 1.6 to the first: 4.6 - 3.
    const double y2 = up ? beam_y + 4.6 : beam_y - 4.6 - 3;
    for (std::size_t i = 0; i < group.size();) {
        // Finds runs of neighbouring sixteenths or shorter, which share a second beam; an eighth
        // between them breaks the run.
        if (group[i].value < 4) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < group.size() && group[j].value >= 4) ++j;
        const double sx = group[i].stem_x;
        // A run of one gets a stub of 6 pointing back to the previous chord, or forwards if it
        // opens the group.
        if (j - i >= 2)
            beam_rect(out, sx, group[j - 1].stem_x, y2, ink);
        else if (i > 0)
            beam_rect(out, sx - 6, sx, y2, ink);
        else
            beam_rect(out, sx, sx + 6, y2, ink);
        i = j;
    }
}

// Cuts the system's notes of one staff into segments at bar lines.
void add_segments(std::vector<NoteSegment>& segs, const SheetNote& note, std::int32_t position,
                  double s0, double s1) {
    const double cs = std::max(note.start, s0);
    const double ce = std::min(note.end, s1);
    // Nothing is left of the note inside this system. Written as a negation so that NaN bounds
    // return here too.
    if (!(ce - kTiny > cs)) return;
    double a = cs;
    bool first = true;
    while (true) {
        // Ends at the next multiple of 4 beats or the note's end. A note from 2 to 7 gives 2 to 4,
        // then 4 to 7.
        const double e = std::min(ce, (std::floor(a * 0.25) + 1) * 4);
        NoteSegment seg;
        seg.start = a;
        seg.end = e;
        seg.velocity = note.velocity;
        seg.position = position;
        seg.key = note.key;
        // Tied from before if this is a later piece, or if the note began before the system; the
        // latter holds for the first piece alone.
        seg.tied_from = a > cs + kTiny || (first && note.start < s0);
        // Tied onwards if more of the note remains here or it runs past the system's end.
        seg.tied_to = ce - kTiny > e || note.end > s1;
        segs.push_back(seg);
        // Far out on the timeline a bar line may no longer lie past the position.
        if (!(ce - kTiny > e) || !(e > a)) break;
        a = e;
        first = false;
    }
}

// Works in passes over one staff: sort, rests, then heads while collecting chords, then beams,
// then stems and flags. Beams must precede stems, because they move the stem ends.
void draw_staff_notes(StaffDraw& d, std::vector<NoteSegment>& segs, std::uint64_t n) {
    // strong_order is a total order even over NaN, which the sort needs; plain < would not be.
    std::stable_sort(segs.begin(), segs.end(), [](const NoteSegment& a, const NoteSegment& b) {
        const auto c = std::strong_order(a.start, b.start);
        return c != 0 ? c < 0 : a.key < b.key;
    });
    const SheetPalette& p = d.canvas.palette;
    bar_rests_svg(d.out, d.staff, segs, d.s0, d.w, n, p.ink, p.paper);

    std::vector<HeadPlace> heads;
    std::vector<ChordPlace> chords;
    heads.reserve(segs.size());
    // The middle line, two spaces above the bottom one.
    const double middle = d.staff.bottom_y - 19;
    for (std::size_t i = 0; i < segs.size();) {
        // Measured from the chord's first note, not the previous one, so close starts cannot
        // chain: 0, 0.008 and 0.016 make a chord of two and a single note.
        std::size_t j = i + 1;
        while (j < segs.size() && std::fabs(segs[j].start - segs[i].start) < 0.01) ++j;
        ChordPlace c;
        double shortest = segs[i].end - segs[i].start;
        double sum = 0;
        for (std::size_t k = i; k < j; ++k) {
            shortest = std::min(shortest, segs[k].end - segs[k].start);
            sum += segs[k].position;
        }
        c.value = duration_class(shortest).value;
        // The stem goes up when the average position is below the middle line, 4; exactly 4 goes
        // down.
        c.up = sum / static_cast<double>(j - i) < 4;
        c.start = segs[i].start;
        const std::int32_t bar = bar_of(c.start - d.s0);
        // Proportional to time, plus 14 to clear the bar line: with the first bar at 216, beat 0
        // lands on 230.
        c.base_x = (c.start - d.s0) * 0.25 * d.w + kFirstBarX + 14;
        c.first_head = heads.size();
        c.heads = j - i;
        for (std::size_t k = i; k < j; ++k) heads.push_back({0, 0, segs[k]});
        const auto chord_heads = std::span(heads).subspan(c.first_head, c.heads);
        // Finding seconds below needs the heads from lowest to highest, while the segments came in
        // start order.
        std::stable_sort(
            chord_heads.begin(), chord_heads.end(),
            [](const HeadPlace& a, const HeadPlace& b) { return a.seg.position < b.seg.position; });
        // Far below any staff position, so the lowest head is not taken for a second.
        std::int32_t prev = -1000;
        bool prev_shifted = false;
        double top = 0, bottom = 0;
        for (std::size_t k = 0; k < chord_heads.size(); ++k) {
            HeadPlace& h = chord_heads[k];
            // A head one step above its neighbour would overlap it, so it moves to the stem's
            // other side, unless the neighbour already did. Positions 0, 1, 2 shift just the 1.
            const bool shifted = h.seg.position == prev + 1 && !prev_shifted;
            h.x = shifted ? (c.up ? c.base_x + 1.8 * kHeadRx : c.base_x - 1.8 * kHeadRx) : c.base_x;
            h.y = head_y(d.staff, h.seg.position);
            prev = h.seg.position;
            prev_shifted = shifted;
            top = k == 0 ? h.y : std::min(top, h.y);
            bottom = k == 0 ? h.y : std::max(bottom, h.y);
            one_head(d, h, c.up, bar);
        }
        if (c.up) {
            c.stem_x = c.base_x + 0.92 * kHeadRx;
            c.stem_y0 = bottom;
            // Three and a half spaces beyond the far head, and at least to the middle line. A head
            // at position -6 would end 4.75 above bottom_y, so it is extended to 19.
            c.stem_y1 = std::min(top - 33.25, middle);
        } else {
            c.stem_x = c.base_x - 0.92 * kHeadRx;
            c.stem_y0 = top;
            c.stem_y1 = std::max(bottom + 33.25, middle);
        }
        chords.push_back(c);
        i = j;
    }

    for (std::size_t i = 0; i < chords.size();) {
        if (chords[i].value < 3) {
            ++i;
            continue;
        }
        const double beat = std::floor(chords[i].start);
        std::size_t j = i + 1;
        // Collects following chords of eighths or shorter within the same beat. Eighths at 0, 0.5,
        // 1 and 1.5 form two groups of two; a quarter between them ends the group.
        while (j < chords.size() && chords[j].value >= 3 && std::floor(chords[j].start) == beat &&
               chords[j - 1].start + 1 > chords[j].start)
            ++j;
        // A lone short chord stays unbeamed and gets flags in the last pass.
        if (j - i >= 2) {
            beam_group(d.out, std::span(chords).subspan(i, j - i), heads, d.ink);
            i = j;
        } else {
            ++i;
        }
    }

    for (const ChordPlace& c : chords) {
        // Whole notes have no stem.
        if (c.value < 1) continue;
        sheet_fmt(d.out,
                  "<line x1=\"{:.1}\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                  "stroke-width=\"1.6\"/>\n",
                  {c.stem_x, c.stem_y0, c.stem_x, c.stem_y1, d.ink});
        if (c.value < 3 || c.beamed) continue;
        const double t = c.up ? 1 : -1;
        // An eighth has one flag, a sixteenth two and a thirty-second three, stacked 4 apart from
        // the stem's end towards the heads.
        for (int k = 0; k < c.value - 2; ++k)
            sheet_fmt(
                d.out,
                "<path d=\"M{:.1} {:.1} c{:.1} {:.1} {:.1} {:.1} {:.1} {:.1}\" fill=\"none\" "
                "stroke=\"{}\" stroke-width=\"1.5\"/>\n",
                {c.stem_x, c.stem_y1 + 4 * k * t, 1.0, 2.5 * t, 6.5, 3.5 * t, 4.5, 9 * t, d.ink});
    }
}

}  // namespace

DurationClass duration_class(double beats) {
    struct Row {
        double beats;
        std::uint8_t value;
        bool dotted;
    };
    static constexpr Row kRows[] = {
        {4, 0, false},   {3, 1, true},    {2, 1, false},    {1.5, 2, true},   {1, 2, false},
        {0.75, 3, true}, {0.5, 3, false}, {0.375, 4, true}, {0.25, 4, false}, {0.125, 5, false}};
    const Row* best = &kRows[0];
    double best_gap = std::fabs(beats - best->beats);
    for (const Row& r : kRows) {
        const double gap = std::fabs(beats - r.beats);
        // The rows run from long to short and the comparison is strict, so a draw keeps the
        // longer: 3.5 is 0.5 from both 4 and 3 and stays whole. Lengths above 4 are whole, and 0
        // is a thirty-second.
        if (gap < best_gap) best = &r, best_gap = gap;
    }
    return {best->value, best->dotted};
}

double engrave_notes_svg(std::string& out, SheetCanvas& canvas, std::span<const Track> tracks,
                         std::uint64_t track, std::span<const SheetNote> notes, bool drums,
                         std::span<const SheetLyric> lyrics, double s0, double w, std::uint64_t n,
                         double y0, bool first, bool last) {
    const Track& part = tracks[track];
    // Four beats to a bar, matching the cuts in add_segments.
    const double s1 = s0 + 4 * static_cast<double>(n);
    std::vector<SheetNote> system;
    // Keeps notes that overlap the system; one ending exactly at s0 or starting exactly at s1 is
    // left out.
    for (const SheetNote& note : notes)
        if (note.end > s0 && note.start < s1) system.push_back(note);
    const StaffPlan plan = plan_staff(notes, system, drums);

    std::vector<SheetStaff> staves;
    // A staff is 38 high, four spaces of 9.5, so this is the first staff's bottom line.
    const double y1 = y0 + plan.above + 38;
    if (drums) {
        staves.push_back({y1, kClefPercussion, 0});
    } else if (plan.grand) {
        // 30 and 18 are the diatonic steps of the bottom lines: E4, key 64, gives 2 + 35 - 7 = 30,
        // and G2, key 43, gives 4 + 21 - 7 = 18.
        staves.push_back({y1, kClefTreble, 30});
        staves.push_back({y1 + plan.gap + 38, kClefBass, 18});
    } else {
        staves.push_back({y1, plan.clef, plan.clef == kClefBass ? 18 : 30});
    }
    StaffGeo geo;
    geo.page = canvas.page;
    geo.staves = staves;
    geo.track = track;
    geo.s0 = s0;
    geo.s1 = s1;
    geo.x0 = kFirstBarX;
    geo.bar_width = w;
    geo.top = y1 - 38;
    geo.last_bottom = staves.back().bottom_y;
    canvas.staff_geo.push_back(std::move(geo));
    // Must add up the same distances as the staves above: room over, first staff, gap and second
    // staff if any, room under.
    double height = plan.above + 38 + (plan.grand && !drums ? plan.gap + 38 : 0) + plan.below;
    if (!lyrics.empty()) height += 20;

    const SheetPalette& p = canvas.palette;
    staff_frame_svg(out, staves, part, p.ink, p.paper, w, n, first, last);

    std::vector<std::vector<NoteSegment>> segs(staves.size());
    for (const SheetNote& note : system) {
        // On a grand staff, keys below the split go to the second, bass staff; the split key
        // itself stays on the treble.
        const std::size_t staff = drums || staves.size() == 1 ? 0 : note.key < plan.split ? 1 : 0;
        const std::int32_t position =
            drums ? percussion_step(note.key) : diatonic_step(note.key) - staves[staff].bottom_step;
        add_segments(segs[staff], note, position, s0, s1);
    }
    const std::string ink = colour_hex(p.ink);
    for (std::size_t i = 0; i < staves.size(); ++i) {
        // A new StaffDraw per staff starts with empty accidental memory, so a sharp on one staff
        // does not affect the other. The mask keeps the colour's low 24 bits.
        StaffDraw d{out, canvas, staves[i], track, part.color & 0xFFFFFFu, ink, s0, w, drums, {}};
        // Staves are drawn from the top down, so the canvas records the treble heads before the
        // bass ones.
        draw_staff_notes(d, segs[i], n);
    }
    if (!lyrics.empty())
        lyric_line_svg(out, lyrics, staves.back().bottom_y, plan, s0, w, n, p.ink, canvas.family);
    return height;
}

}  // namespace zunt::daw
