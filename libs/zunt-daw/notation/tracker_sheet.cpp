// Tracker sheet pages: options, the pattern pages worth printing, and each page's markup.

#include "notation/tracker_sheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

#include "interchange/page_markup.hpp"
#include "notation/option_text.hpp"
#include "notation/sheet_colours.hpp"
#include "notation/sheet_text.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

namespace {

// Turns a song's tracker channels into printable SVG pages, each a grid of rows by channels.
// `draw_tracker_sheet` chooses the channels, derives the page geometry, finds the pattern pages
// worth printing and checks the amount of work before it draws. A pattern page with more channels
// than fit across becomes several sheets, one per group of channels. The drawing helpers read one
// shared `PageContext` and append to the page's text, and footers follow in a second pass because
// they name the total page count.
struct Palette {
    const char* muted;
    const char* background;
    const char* ink;
    const char* instrument;
    const char* volume;
    const char* note_end;
    const char* audio;
    const char* accent;
    const char* footer_rule;  // ink + (background - ink) x 0.8
};
// The last entry is worked out by hand from ink and background, so it has to follow a change to
// either. For red, ink 0x1a is 26 and background 0xfb is 251: 26 + 225 × 0.8 = 206, which is 0xce.
constexpr Palette kLight{"#96979b", "#fbfaf6", "#1a1f2b", "#9a7400", "#1f8a45",
                         "#c02f33", "#7a3fb0", "#4b3fc4", "#cececd"};
constexpr Palette kDark{"#70747b", "#0e1118", "#e8edf5", "#e0b030", "#58d084",
                        "#ff7b7b", "#c58cf0", "#7d88ff", "#3a3d44"};

constexpr std::string_view kInterfaceFont = "'Segoe UI',Arial,sans-serif";
// Indexed by the `font` option, so the order has to match the numbers
// `parse_tracker_sheet_options` assigns.
constexpr std::string_view kCellFonts[] = {
    "Consolas,'Cascadia Mono','Courier New',monospace",
    "'KWBDurovu','Consolas','Courier New',monospace",
    "'KWBVoroduzi','Consolas','Courier New',monospace",
};
// Explains the marks that `cell` writes; a mark changed there has to change here too.
constexpr std::string_view kLegend =
    "NOTE  INSTRUMENT (track, hex)  VOLUME 0-64      |  held      ===  note ends      Smp  audio "
    "clip starts";

// Converting a double outside the target's range is undefined in C++, so both ends are handled
// first. Zero, negative values and NaN give 0, values from 2^64 up give the largest integer, and
// the rest lose their fraction.
std::uint64_t saturating_u64(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(x);
}

// Stops at the largest value instead of wrapping, so an enormous product cannot come out small and
// pass the cell limit.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? ~std::uint64_t{0} : out;
}

// At least two digits, zero-padded: upper-case hexadecimal or decimal.
void append_padded(std::string& out, std::uint64_t n, bool hex) {
    // A 64-bit value has at most 20 decimal digits, so the conversion always fits.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n, hex ? 16 : 10);
    if (r.ptr - buf < 2) out += '0';
    // `to_chars` writes hexadecimal letters in lower case; subtracting 32 raises them. 10 becomes
    // "0A", and in decimal "10".
    for (char* p = buf; p != r.ptr; ++p) out += hex && *p >= 'a' ? static_cast<char>(*p - 32) : *p;
}

// Page measures derived once from the options and shared by the drawing helpers, so grid, headers
// and separators line up.
struct Geometry {
    double width = 0, height = 0;  // the page box
    double row = 0;                // h
    double font = 0;               // s
    double numbers = 0;            // a, the row-number column
    double column = 0;             // w
    double x0 = 0;
    std::size_t per_page = 1;  // k
};

// Divides by `rows`, so the caller has to rule out zero first.
Geometry geometry(const TrackerSheetOptions& o) {
    Geometry g;
    g.width = o.landscape ? kPagePixelsLong : kPagePixelsShort;
    g.height = o.landscape ? kPagePixelsShort : kPagePixelsLong;
    // Rows share the height left between the grid's top at 108 + 40 = 148 and 46 units kept below
    // for legend and footer, but are at most 15 high. Few rows therefore leave space under the
    // grid.
    g.row = std::min((g.height - 108 - 40 - 46) / static_cast<double>(o.rows), 15.0);
    // The text follows the row height down to 5.5 and no further. Column widths are multiples of
    // it: a row of 15 gives text of 12, a number column of 43.2 and channels 94.8 wide.
    g.font = std::max(g.row * 0.8, 5.5);
    g.numbers = 3.6 * g.font;
    g.column = 7.9 * g.font;
    g.x0 = 40 + g.numbers;
    const double fit = std::floor((g.width - 80 - g.numbers) / g.column);
    // At least one channel per page, even if it is wider than the page; this also keeps the
    // division by `per_page` defined.
    g.per_page = fit >= 1 ? static_cast<std::size_t>(fit) : 1;
    return g;
}

// The pattern pages in [first, end) that hold part of an event of the printed channels, as
// ascending disjoint ranges.
std::vector<std::pair<std::uint64_t, std::uint64_t>> busy_pages(
    const TrackerView& view, std::span<const std::size_t> printed, std::uint64_t first,
    std::uint64_t end, double rows, double rows_per_beat) {
    // Beats on one pattern page: 64 rows at 4 rows per beat make 16.
    const double span = rows / rows_per_beat;
    // The same order of operations as in `page_body`, so a page is judged by the very start beat
    // it is later drawn with.
    const auto page_start = [&](std::uint64_t p) {
        return static_cast<double>(p) * rows / rows_per_beat;
    };
    // Strict on both sides: an event that ends exactly where a page starts does not make that page
    // busy.
    const auto holds = [&](const TrackerEvent& e, std::uint64_t p) {
        const double t = page_start(p);
        return e.end > t && e.start < t + span;
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const std::size_t c : printed) {
        for (const TrackerEvent& e : view.channels[c].events) {
            if (std::isnan(e.start) || std::isnan(e.end)) continue;
            // Estimates from the quotients, then settled on the page starts themselves.
            std::uint64_t lo = std::max(first, saturating_u64(std::floor(e.start / span)));
            std::uint64_t hi = std::min(end, saturating_u64(std::ceil(e.end / span)));
            // A rounded quotient can miss by a page in either direction, so each end may move both
            // outward and inward. The limit of four steps bounds the work when page numbers are so
            // large that neighbouring starts round to the same beat.
            for (int step = 0; step < 4 && lo > first && holds(e, lo - 1); ++step) --lo;
            for (int step = 0; step < 4 && lo < hi && !holds(e, lo); ++step) ++lo;
            for (int step = 0; step < 4 && hi < end && holds(e, hi); ++step) ++hi;
            for (int step = 0; step < 4 && hi > lo && !holds(e, hi - 1); ++step) --hi;
            // Nothing of the event lies in the chosen range.
            if (lo >= hi) continue;
            // Events in time order mostly extend the latest range, which keeps the list short.
            // Other overlaps, such as those between channels, are left to the merge below.
            if (!ranges.empty() && lo >= ranges.back().first && lo <= ranges.back().second) {
                ranges.back().second = std::max(ranges.back().second, hi);
                continue;
            }
            ranges.emplace_back(lo, hi);
        }
    }
    // Merging compares a range with its predecessor alone, so they must be sorted by first page.
    // Touching ranges join as well: 0–2 and 2–5 become 0–5. No page is then printed or counted
    // twice.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

// Holds references to the arguments and locals of `draw_tracker_sheet`, so it must not outlive
// that call.
struct PageContext {
    const TrackerSheetSong& song;
    const TrackerView& view;
    const TrackerSheetOptions& options;
    const Geometry& g;
    const Palette& colours;
    std::string_view cell_font;
    std::string title;  // escaped
    std::size_t printed = 0;
    std::size_t groups = 0;
};

// An index beyond the song's tracks gets an empty look. It is static so that the returned
// reference stays valid.
const TrackerSheetSong::TrackLook& track_look(const TrackerSheetSong& song, std::uint64_t t) {
    static const TrackerSheetSong::TrackLook kNone;
    return t < song.tracks.size() ? song.tracks[t] : kNone;
}

// Writes the text inside an element that `page_body` opens and closes.
void pattern_line(std::string& out, const PageContext& x, std::uint64_t p, std::size_t group,
                  std::size_t group_size) {
    const TrackerSheetOptions& o = x.options;
    // The page's first and last beat, each from a whole row count, so a page that ends on a bar
    // line names that bar last and not the next.
    const double rows = static_cast<double>(o.rows);
    const double t = static_cast<double>(p) * rows / o.rows_per_beat;
    const double end = (static_cast<double>(p) + 1) * rows / o.rows_per_beat;
    out += "PATTERN ";
    append_padded(out, p, o.hex);
    out += "   rows ";
    append_padded(out, 0, o.hex);
    out += '-';
    append_padded(out, o.rows - 1, o.hex);
    out += "   bars ";
    // Bars have four beats and count from 1. Page 1 with 64 rows at 4 per beat covers beats 16 to
    // 32: floor(16 / 4) + 1 = 5 and ceil(32 / 4) = 8.
    append_fixed(out, std::floor(t / 4) + 1, 0);
    out += '-';
    append_fixed(out, std::ceil(end / 4), 0);
    out += "   ";
    append_fixed(out, std::round(x.song.bpm), 0);
    out += " BPM   ";
    append_shortest(out, o.rows_per_beat);
    out += " rows / beat";
    // Tells the sheets of one pattern apart when its channels are split. With 8 per page and 11
    // printed, the second group reads "channels 9-11 of 11".
    if (x.groups > 1)
        sheet_fmt(out, "   channels {}-{} of {}",
                  {std::uint64_t{group * x.g.per_page + 1},
                   std::uint64_t{group * x.g.per_page + group_size}, std::uint64_t{x.printed}});
}

void channel_headers(std::string& out, const PageContext& x, std::span<const std::size_t> group) {
    const Geometry& g = x.g;
    // Estimates how many characters fit, at 0.62 of the text size each: 88.8 / 7.44 at size 12
    // gives 11. The minimum of 4 leaves room for a few letters before the ellipsis.
    const double limit = std::floor((g.column - 6) / (g.font * 0.62));
    const std::size_t m = limit > 4 ? static_cast<std::size_t>(limit) : 4;
    for (std::size_t c = 0; c < group.size(); ++c) {
        const TrackerChannel& channel = x.view.channels[group[c]];
        const TrackerSheetSong::TrackLook& look = track_look(x.song, channel.track);
        const double col = g.x0 + static_cast<double>(c) * g.column;
        sheet_fmt(out, "<rect x=\"{:.1}\" y=\"108.0\" width=\"{:.1}\" height=\"4\" fill=\"",
                  {col + 1, g.column - 4});
        append_colour_hex(out, look.colour & 0xFFFFFFu);
        out += "\"/>\n";
        // The track's name stands over its first lane; further lanes are labelled as extra voices
        // below.
        if (channel.lane == 0 && !look.name.empty()) {
            std::string name = look.name;
            if (scalar_count(name) > m) name = std::string(scalar_prefix(name, m - 1)) + "\u2026";
            sheet_fmt(out,
                      "<text x=\"{:.1}\" y=\"126.0\" font-size=\"{:.1}\" fill=\"{}\" "
                      "font-family=\"{}\" font-weight=\"600\">{}</text>\n",
                      {col + 3, g.font * 0.95, x.colours.ink, kInterfaceFont, xml_escape(name)});
        }
        sheet_fmt(out,
                  "<text x=\"{:.1}\" y=\"139.0\" font-size=\"{:.1}\" fill=\"{}\" "
                  "font-family=\"{}\">",
                  {col + 3, g.font * 0.8, x.colours.muted, kInterfaceFont});
        if (channel.lane == 0) {
            out += "ins ";
            // Hexadecimal whatever the `hex` option says, like the instrument column in `cell`, so
            // header and cells show the same number.
            append_padded(out, channel.track + 1, true);
        } else {
            // Lane 1 is the second voice, hence "+ voice 2".
            out += "+ voice ";
            append_count(out, channel.lane + 1);
        }
        out += "</text>\n";
    }
}

// Draws one grid cell. A key, meaning something starts in this row, takes precedence over the held
// and ended states.
void cell(std::string& out, const PageContext& x, const GridCell& cell, std::uint64_t track,
          double left, double row_top) {
    const Geometry& g = x.g;
    const double s = g.font;
    // SVG places text by its baseline, so about a third of the text size is added to bring the
    // letters to the row's middle.
    const double y = row_top + g.row * 0.5 + s * 0.34;
    const auto text = [&](double at, const char* colour) {
        sheet_fmt(
            out,
            "<text x=\"{:.1}\" y=\"{:.1}\" font-size=\"{:.1}\" fill=\"{}\" font-family=\"{}\">",
            {at, y, s, colour, x.cell_font});
    };
    // The sign is tested before the cast, which would turn a negative key into a huge one.
    if (cell.key >= 0 && static_cast<std::uint64_t>(cell.key) != kTrackerAudioKey) {
        text(left, x.colours.ink);
        out += tracker_note_name(static_cast<std::uint64_t>(cell.key));
        out += "</text>\n";
        // Offsets are multiples of the text size, as the column width is, so the three fields keep
        // their places at any row height.
        text(left + 2.2 * s, x.colours.instrument);
        append_padded(out, track + 1, true);
        out += "</text>\n";
        text(left + 4 * s, x.colours.volume);
        out += 'v';
        // Velocity 1 is written as v64 and 0.5 as v32, in decimal even when row numbers are
        // hexadecimal. A negative or NaN velocity gives v00.
        append_padded(out, saturating_u64(std::round(static_cast<double>(cell.velocity) * 64)),
                      false);
        out += "</text>\n";
    } else if (cell.key >= 0) {
        text(left, x.colours.audio);
        out += "Smp</text>\n";
    } else if (cell.state == 1) {
        text(left + 0.7 * s, x.colours.muted);
        out += "|</text>\n";
    } else if (cell.state == 2) {
        text(left, x.colours.note_end);
        out += "===</text>\n";
    } else {
        for (int i = 0; i < 3; ++i)
            sheet_fmt(out,
                      "<rect x=\"{:.1}\" y=\"{:.1}\" width=\"1.6\" height=\"1.6\" fill=\"{}\" "
                      "fill-opacity=\"0.55\"/>\n",
                      {left + 1 + i * 0.72 * s, row_top + g.row * 0.55, x.colours.muted});
    }
}

// Builds a page without its footer. Backgrounds are appended before the text and lines that have
// to show on top of them.
std::string page_body(const PageContext& x, std::uint64_t p, std::size_t group_index,
                      std::span<const std::size_t> group) {
    const Geometry& g = x.g;
    const TrackerSheetOptions& o = x.options;
    const std::size_t n = group.size();
    std::string out;
    // A rough size from rows and channels that spares repeated growth of the string; it does not
    // limit the page.
    out.reserve(4096 + o.rows * (200 + n * 260));
    sheet_fmt(out, "<rect width=\"{}\" height=\"{}\" fill=\"{}\"/>\n",
              {g.width, g.height, x.colours.background});
    sheet_fmt(out,
              "<text x=\"40\" y=\"56\" font-size=\"30\" fill=\"{}\" font-family=\"{}\">{}</text>\n",
              {x.colours.ink, kInterfaceFont, x.title});
    sheet_fmt(out,
              "<text x=\"42\" y=\"80\" font-size=\"12\" fill=\"{}\" font-family=\"{}\" "
              "letter-spacing=\"1.2\">",
              {x.colours.muted, kInterfaceFont});
    pattern_line(out, x, p, group_index, n);
    out += "</text>\n";
    sheet_fmt(out,
              "<line x1=\"40\" y1=\"92\" x2=\"{:.1}\" y2=\"92\" stroke=\"{}\" "
              "stroke-width=\"1.4\"/>\n",
              {g.width - 40, x.colours.ink});
    channel_headers(out, x, group);

    const double t = static_cast<double>(p) * static_cast<double>(o.rows) / o.rows_per_beat;
    // One cell per row and printed channel, row by row, so a cell is found at `r * n + c`. `c`
    // counts within the group, while `group[c]` is the channel's index in the view.
    const std::vector<GridCell> grid =
        tracker_grid(x.view.channels, o.rows, group, t, o.rows_per_beat);
    const double grid_width = g.numbers + static_cast<double>(n) * g.column;
    for (std::uint64_t r = 0; r < o.rows; ++r) {
        const double top = 148 + static_cast<double>(r) * g.row;
        const double rd = static_cast<double>(r);
        // Rows count from the top of the page. Half a row of tolerance is allowed because rows per
        // beat may be fractional. At 4 per beat, rows 0, 16 and 32 mark bars and rows 4, 8 and 12
        // beats.
        const bool bar = std::fmod(rd, 4 * o.rows_per_beat) < 0.5;
        const bool beat = !bar && std::fmod(rd, o.rows_per_beat) < 0.5;
        const char* number_colour = bar ? x.colours.accent : beat ? x.colours.ink : x.colours.muted;
        if (bar || beat)
            sheet_fmt(out,
                      "<rect x=\"40\" y=\"{:.1}\" width=\"{:.1}\" height=\"{:.1}\" fill=\"{}\" "
                      "fill-opacity=\"{}\"/>\n",
                      {top, grid_width, g.row, number_colour, bar ? "0.13" : "0.07"});
        sheet_fmt(
            out, "<text x=\"43.0\" y=\"{:.1}\" font-size=\"{:.1}\" fill=\"{}\" font-family=\"{}\">",
            {top + g.row * 0.5 + g.font * 0.34, g.font, number_colour, x.cell_font});
        append_padded(out, r, o.hex);
        out += "</text>\n";
        for (std::size_t c = 0; c < n; ++c)
            cell(out, x, grid[r * n + c], x.view.channels[group[c]].track,
                 g.x0 + static_cast<double>(c) * g.column + 3, top);
    }
    const double bottom = 148 + static_cast<double>(o.rows) * g.row;
    // One more separator than channels, to close the last column. Each stands 1.5 left of its
    // column, clear of the cell text that starts 3 to the right of it.
    for (std::size_t c = 0; c <= n; ++c) {
        const double at = g.x0 + static_cast<double>(c) * g.column - 1.5;
        sheet_fmt(out,
                  "<line x1=\"{:.1}\" y1=\"148.0\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
                  "stroke-width=\"0.8\" stroke-opacity=\"0.5\"/>\n",
                  {at, at, bottom, x.colours.muted});
    }
    sheet_fmt(out,
              "<rect x=\"40\" y=\"148.0\" width=\"{:.1}\" height=\"{:.1}\" fill=\"none\" "
              "stroke=\"{}\" stroke-width=\"1\"/>\n",
              {grid_width, static_cast<double>(o.rows) * g.row, x.colours.ink});
    sheet_fmt(
        out,
        "<text x=\"40.0\" y=\"{:.1}\" font-size=\"10\" fill=\"{}\" font-family=\"{}\">{}</text>\n",
        {bottom + 16, x.colours.muted, kInterfaceFont, kLegend});
    return out;
}

// `page` counts from 1 over the printed sheets, not over the song's pattern pages.
void footer(std::string& out, const PageContext& x, std::size_t page, std::size_t pages) {
    const Geometry& g = x.g;
    sheet_fmt(out,
              "<line x1=\"40\" y1=\"{:.1}\" x2=\"{:.1}\" y2=\"{:.1}\" stroke=\"{}\" "
              "stroke-width=\"0.8\"/>\n",
              {g.height - 28, g.width - 40, g.height - 28, x.colours.footer_rule});
    sheet_fmt(out, "<text x=\"40\" y=\"{:.1}\" font-size=\"9\" fill=\"{}\" font-family=\"{}\">",
              {g.height - 12, x.colours.muted, kInterfaceFont});
    out += xml_escape(x.song.name);
    sheet_fmt(out, " - tracker - page {} / {}</text>\n",
              {std::uint64_t{page}, std::uint64_t{pages}});
}

}  // namespace

// Starts from the defaults and lets each known key overwrite its own field; an unknown key changes
// nothing.
TrackerSheetOptions parse_tracker_sheet_options(std::string_view text) {
    TrackerSheetOptions o;
    for_each_option(text, [&](std::string_view key, std::string_view value) {
        if (key == "title") {
            o.title = std::string(value);
        } else if (key == "tracks") {
            o.tracks = option_unsigned_list(value);
        } else if (key == "rpb") {
            const auto x = parse_decimal(value);
            // NaN is caught before the clamp because its comparisons are false and it would pass
            // through unchanged.
            o.rows_per_beat = !x || std::isnan(*x) ? 4 : std::clamp(*x, 1.0, 16.0);
        } else if (key == "rows") {
            // An unreadable number counts as 64, then the range applies: 4 becomes 8 and 1000
            // becomes 256.
            o.rows = std::clamp<std::uint64_t>(option_unsigned(value).value_or(64), 8, 256);
        } else if (key == "from") {
            const auto n = option_unsigned(value);
            o.from = n && *n > 0 ? *n : 1;
        } else if (key == "to") {
            o.to = option_unsigned(value).value_or(0);
        } else if (key == "hex") {
            // `hex` and `landscape` are switched off by "0" alone, `dark` and `empty` switched on
            // by "1" alone, so other values fall back to a fixed side.
            o.hex = value != "0";
        } else if (key == "dark") {
            o.dark = value == "1";
        } else if (key == "landscape") {
            o.landscape = value != "0";
        } else if (key == "empty") {
            o.empty = value == "1";
        } else if (key == "font") {
            o.font = value == "durovu" ? 1 : value == "voroduzi" ? 2 : 0;
        }
    });
    return o;
}

// Takes from the project what the sheet shows besides its events. Tracks keep their order, because
// channels refer to them by index.
TrackerSheetSong tracker_sheet_song(const Project& project) {
    TrackerSheetSong song;
    song.name = project.name;
    song.bpm = project.bpm;
    song.tracks.reserve(project.tracks.size());
    for (const Track& t : project.tracks) song.tracks.push_back({t.name, t.color});
    return song;
}

std::string tracker_note_name(std::uint64_t key) {
    static constexpr const char* kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
    // Twelve keys per octave, counted from 0: key 60 gives remainder 0 and quotient 5, so "C-5",
    // and 61 gives "C#5".
    std::string out = kNames[key % 12];
    append_count(out, key / 12);
    return out;
}

TrackerSheet draw_tracker_sheet(const TrackerSheetSong& song, const TrackerView& view,
                                const TrackerSheetOptions& options) {
    TrackerSheet sheet;
    // Options need not come from the parser, so values that would break the divisions below are
    // refused here. The negated comparison catches NaN too.
    if (options.rows == 0 || !(options.rows_per_beat > 0)) return sheet;
    std::vector<std::uint64_t> tracks = options.tracks;
    // Sorted for the binary search only; printing keeps the order of the view's channels.
    std::sort(tracks.begin(), tracks.end());
    std::vector<std::size_t> printed;
    for (std::size_t c = 0; c < view.channels.size(); ++c) {
        const TrackerChannel& ch = view.channels[c];
        if (!tracks.empty() && !std::binary_search(tracks.begin(), tracks.end(), ch.track))
            continue;
        if (!options.empty && ch.events.empty()) continue;
        printed.push_back(c);
    }
    if (printed.empty()) return sheet;

    const Geometry g = geometry(options);
    const std::uint64_t rows = options.rows;
    const std::uint64_t total_rows = saturating_u64(std::ceil(view.length * options.rows_per_beat));
    // Rounds up without adding to `total_rows`, which may already be the largest value. 400 rows
    // in pages of 64 give 6 and a remainder, so 7. An empty song still has one page.
    const std::uint64_t page_count =
        std::max<std::uint64_t>(total_rows / rows + (total_rows % rows != 0), 1);
    // Options count pages from 1 with the last included; here they become a range from 0 with the
    // end excluded.
    const std::uint64_t first = options.from > 0 ? options.from - 1 : 0;
    const std::uint64_t end = options.to != 0 ? std::min(page_count, options.to) : page_count;
    if (first >= end) return sheet;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> patterns;
    // With `empty` set, silent pages are printed as well, so the whole range is taken without
    // looking at events.
    if (options.empty)
        patterns.emplace_back(first, end);
    else
        patterns =
            busy_pages(view, printed, first, end, static_cast<double>(rows), options.rows_per_beat);
    std::uint64_t pattern_count = 0;
    for (const auto& [lo, hi] : patterns) pattern_count += hi - lo;
    const std::size_t groups = (printed.size() + g.per_page - 1) / g.per_page;
    // Checked before any drawing, so an oversized request costs no page text. The caller gets no
    // pages and the number that was refused.
    const std::uint64_t cells = saturating_mul(saturating_mul(pattern_count, rows), printed.size());
    if (cells > kTrackerSheetCellLimit) {
        sheet.refused_pages = saturating_mul(pattern_count, groups);
        return sheet;
    }

    PageContext x{song,
                  view,
                  options,
                  g,
                  options.dark ? kDark : kLight,
                  kCellFonts[options.font < 3 ? options.font : 0],
                  xml_escape(options.title.empty() ? song.name : options.title),
                  printed.size(),
                  groups};
    // Groups are the inner loop, so the sheets of one pattern page follow each other.
    for (const auto& [lo, hi] : patterns)
        for (std::uint64_t p = lo; p < hi; ++p)
            for (std::size_t gi = 0; gi < groups; ++gi) {
                const std::size_t at = gi * g.per_page;
                // The last group may be smaller: 11 channels at 8 per page give 8 and 3.
                const std::span<const std::size_t> group(printed.data() + at,
                                                         std::min(g.per_page, printed.size() - at));
                sheet.pages.push_back(page_body(x, p, gi, group));
            }
    for (std::size_t i = 0; i < sheet.pages.size(); ++i)
        footer(sheet.pages[i], x, i + 1, sheet.pages.size());
    return sheet;
}

}  // namespace zunt::daw
