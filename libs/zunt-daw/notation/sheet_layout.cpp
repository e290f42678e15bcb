// Page layout of the sheet: range, parts, spacing, systems, page breaks and page assembly.

#include "notation/sheet_layout.hpp"

#include <algorithm>
#include <cmath>

#include "notation/note_engraving.hpp"
#include "notation/sheet_colours.hpp"
#include "notation/sheet_header.hpp"
#include "notation/sheet_text.hpp"

namespace zunt::daw {

namespace {

// Turns a project into finished SVG pages. The entry point settles the canvas and bar range,
// collects the parts that sound in it and hands them to the staff layout here or to the grid
// engraver. Both work on one page buffer, whose reference to the canvas keeps the canvas's page
// number in step with the pages closed. Heads and footers come in a second pass because they print
// the page count, and recorded geometry is sorted by page last.
constexpr double kFirstPageTop = 206;
constexpr double kPageTop = 70;
constexpr double kBandHeight = 16;
constexpr double kAfterStaff = 8;
constexpr double kAfterSystem = 14;
constexpr double kLyricRoom = 20;
constexpr std::uint64_t kMostNotationBars = 6;

// Rows of one system: the part and its planned height.
struct SystemRow {
    std::size_t part;
    double height;
};

// Finds the smallest gap above 0.1 between successive starts within a part, held between 0.25 and
// 4 beats; notes must be sorted by start. Starts within 0.02 of the kept one count as one chord,
// while gaps up to 0.1 move the kept start but are not measured. Starts 0, 0.01 and 0.5 give 0.5.
double note_spacing(const std::vector<SheetPart>& parts) {
    double q = 4;
    for (const SheetPart& part : parts) {
        bool any = false;
        double kept = 0;
        for (const SheetNote& note : part.notes) {
            if (any && std::fabs(note.start - kept) <= 0.02) continue;
            if (any) {
                const double d = note.start - kept;
                if (d > 0.1) q = std::min(q, d);
            }
            kept = note.start;
            any = true;
        }
    }
    return std::max(q, 0.25);
}

// Half-open test: a note that ends exactly at s0 or starts exactly at s1 is out, while one held
// across a system edge sounds in both systems.
bool sounds_in(const SheetNote& n, double s0, double s1) {
    return n.end > s0 && n.start < s1;
}

bool has_lyric_in(const SheetPart& part, double s0, double s1) {
    return std::any_of(part.lyrics.begin(), part.lyrics.end(),
                       [&](const SheetLyric& l) { return l.start >= s0 && l.start < s1; });
}

void notation_pages(SheetPages& pages, const Project& project, std::vector<SheetPart>& parts,
                    const SheetRange& range, const SheetOptions& options) {
    SheetCanvas& canvas = pages.canvas;
    const double width = canvas.width, height = canvas.height;
    const double usable = width - 40 - kFirstBarX;
    const double q = note_spacing(parts);
    // Each spacing step gets 19 units: at 0.5 beats a bar has 8 steps and takes 152. One bar is
    // kept however narrow the page.
    const double fit = std::max(std::floor(usable / ((4 / q) * 19)), 1.0);
    const auto fit_bars = static_cast<std::uint64_t>(std::min(fit, 1e6));
    const std::uint64_t per_system =
        std::clamp<std::uint64_t>(std::min(options.bars, fit_bars), 1, kMostNotationBars);
    // The width comes from the full count, so a short last system keeps the same bar width and
    // does not stretch across the page.
    const double w = usable / static_cast<double>(per_system);
    const SheetPalette& p = canvas.palette;

    double y = kFirstPageTop;
    double top = kFirstPageTop;
    bool first_system = true;
    std::vector<SystemRow> rows;
    std::vector<SheetNote> system_notes;
    for (std::uint64_t b = range.first; b < range.last;) {
        const std::uint64_t n = std::min(range.last - b, per_system);
        const double s0 = 4 * static_cast<double>(b);
        const double s1 = 4 * static_cast<double>(b + n);
        rows.clear();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const SheetPart& part = parts[i];
            system_notes.clear();
            for (const SheetNote& note : part.notes)
                if (sounds_in(note, s0, s1)) system_notes.push_back(note);
            if (system_notes.empty()) continue;
            // The clef is chosen from all the part's notes and so stays the same from system to
            // system; only the room around the staves follows this system's notes.
            const StaffPlan plan = plan_staff(part.notes, system_notes, part.drums);
            double h = plan.above + 38 + plan.below;
            if (plan.grand) h += 38 + plan.gap;
            if (has_lyric_in(part, s0, s1)) h += kLyricRoom;
            rows.push_back({i, h});
        }
        // Without this row, bars in which no part sounds would show labels and no staff.
        if (rows.empty() && !parts.empty()) {
            const StaffPlan plan = plan_staff(parts[0].notes, {}, parts[0].drums);
            double h = plan.above + 38 + plan.below;
            if (plan.grand) h += 38 + plan.gap;
            rows.push_back({0, h});
        }
        const double h0 = rows.empty() ? 0 : rows[0].height;
        // Breaks before the band unless its first staff fits above the bottom margin of 40. The
        // test against top keeps a staff taller than a page from leaving an empty page behind.
        if (y + kBandHeight + h0 > height - 40 && y > top + 1) {
            pages.finish();
            top = kPageTop;
            y = kPageTop;
        }
        bar_labels_svg(pages.current, p.paper, p.ink, kFirstBarX, w, project, b, n, y);
        y += kBandHeight;
        const bool last_system = b + n == range.last;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // A system may be split between staves; top moves too, so later tests measure from the
            // new page.
            if (r > 0 && y + rows[r].height > height - 40 && y > top + 20) {
                pages.finish();
                bar_labels_svg(pages.current, p.paper, p.ink, kFirstBarX, w, project, b, n,
                               kPageTop);
                top = kPageTop;
                y = kPageTop + kBandHeight;
            }
            const SheetPart& part = parts[rows[r].part];
            const double used =
                engrave_notes_svg(pages.current, canvas, project.tracks, part.track, part.notes,
                                  part.drums, part.lyrics, s0, w, n, y, first_system, last_system);
            // Advancing by the larger height keeps the next staff clear when the engraver used
            // more than was planned.
            y += std::max(rows[r].height, used) + kAfterStaff;
        }
        y += kAfterSystem;
        first_system = false;
        b += n;
    }
}

}  // namespace

SheetRange sheet_range(const Project& project, const SheetOptions& options) {
    SheetRange r;
    const double end = content_end_beat(project.tracks);
    r.end = end > 4 ? end : 4;
    const double whole = std::ceil(r.end / 4);
    // A double of 2^64 or more cannot be cast to this type, so such a length becomes the largest
    // count.
    const std::uint64_t count =
        whole >= 18446744073709551616.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(whole);
    // The options count bars from 1, and 0 means unset. A 1-based inclusive end equals the 0-based
    // exclusive end: from 2 to 3 gives first 1, last 3.
    r.last = options.to == 0 || count < options.to ? count : options.to;
    r.first = options.from == 0 ? 0 : options.from - 1;
    // The comparison comes first because the unsigned difference would wrap if last lay before
    // first.
    if (r.last > r.first && r.last - r.first > kMaxSheetBars) r.last = r.first + kMaxSheetBars;
    r.bars = r.last > r.first ? r.last - r.first : 1;
    return r;
}

std::vector<SheetPart> sheet_parts(const Project& project, const SheetOptions& options,
                                   const SheetRange& range, const void* lyric_context,
                                   SheetLyricSource source) {
    // The given order is kept, duplicates included, so a track listed twice can become two parts.
    std::vector<std::uint64_t> order = options.tracks;
    if (order.empty())
        for (std::uint64_t i = 0; i < project.tracks.size(); ++i) order.push_back(i);
    const double lo = 4 * static_cast<double>(range.first);
    const double hi = 4 * static_cast<double>(range.last);
    std::vector<SheetPart> parts;
    for (const std::uint64_t index : order) {
        if (index >= project.tracks.size()) continue;
        const Track& track = project.tracks[index];
        if (track.kind == TrackKind::Audio) continue;
        std::vector<SheetNote> notes = collect_sheet_notes(track.clips);
        // Overlap decides, so a note begun before the range but still sounding in it stays.
        std::erase_if(notes, [&](const SheetNote& n) { return !(n.end > lo && n.start < hi); });
        if (notes.empty()) continue;
        SheetPart part;
        part.notes = std::move(notes);
        part.track = index;
        part.drums = track.instrument_kind == "drums";
        if (options.lyrics && source) part.lyrics = source(lyric_context, index);
        parts.push_back(std::move(part));
    }
    return parts;
}

SheetRender engrave_sheet_svg(const Project& project, const SheetOptions& options,
                              const void* lyric_context, SheetLyricSource source) {
    SheetCanvas canvas = sheet_canvas(options);
    const SheetRange range = sheet_range(project, options);
    // Playing time runs to the end of the piece, even when only some bars are drawn.
    const double seconds = beat_to_secs(project, range.end);
    std::vector<SheetPart> parts = sheet_parts(project, options, range, lyric_context, source);

    SheetRender render;
    render.bars = range.bars;
    SheetPages pages(canvas);
    if (options.notation) {
        notation_pages(pages, project, parts, range, options);
        render.parts = parts.size();
    } else {
        render.parts = engrave_grid_svg(pages, project, options, parts, range);
    }
    // Closes the page still being filled; a sheet without systems therefore still has one page.
    pages.finish();

    const SheetPalette& p = canvas.palette;
    const std::uint64_t count = pages.done.size();
    const std::string paper = colour_hex(p.paper);
    const std::string rule = colour_hex(p.rule);
    const std::string muted = colour_hex(colour_mix(p.ink, p.paper, 0.45f));
    render.pages.reserve(count);
    std::string label;
    std::string head;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The systems' text takes its furniture in place: the head goes in front of it within
        // the room its page was given.
        head.clear();
        sheet_fmt(head, "<rect width=\"{}\" height=\"{}\" fill=\"{}\"/>\n",
                  {canvas.width, canvas.height, paper});
        head += sheet_header_svg(canvas, project, i == 0, i + 1, count, seconds, range.bars);
        std::string page = std::move(pages.done[i]);
        // SVG paints in document order, so the background must come before the systems or it would
        // cover them.
        page.insert(0, head);
        sheet_fmt(page,
                  "<line x1=\"40\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                  "stroke-width=\"0.8\"/>\n",
                  {canvas.height - 28, canvas.width - 40, canvas.height - 28, rule});
        label.clear();
        sheet_fmt(label, "{} - page {} / {}", {project.name, i + 1, count});
        svg_text(page, 40, canvas.height - 12, 9, muted, "start", kSheetSansFamily, label, "");
        render.pages.push_back(std::move(page));
    }

    if (options.notation) {
        render.geometry.resize(count);
        // The canvas is local and not used again, so staves can be moved out of it.
        for (StaffGeo& g : canvas.staff_geo)
            if (g.page < count) render.geometry[g.page].staves.push_back(std::move(g));
        for (const NoteGeo& g : canvas.note_geo)
            if (g.page < count) render.geometry[g.page].notes.push_back(g);
    }
    return render;
}

}  // namespace zunt::daw
