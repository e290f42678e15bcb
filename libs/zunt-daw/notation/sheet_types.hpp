#pragma once
// The records every sheet-music routine shares: the options text read into `SheetOptions`, the
// page palette, the `SheetCanvas` one engraving lends to all its drawing routines, the lyric
// syllable, the staff and note-piece records of staff notation, the geometry kept for scripts that
// point at notes, and the `SheetRender` an engraving ends in. Coordinates are SVG user units with
// y growing downward; the staff space is 9.5, and a length of k spaces is the double product
// k × 9.5, so texts of tie-sensitive values come out as the staff's own arithmetic gives them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// The font files a fonts folder may hold, tried in this order: the file name, the family the
// pages name it by, and its MIME type.
struct SheetFontRow {
    const char* file;
    const char* family;
    const char* mime;
};
inline constexpr SheetFontRow kSheetFonts[] = {
    {"Rudadu.otf", "KWBDurovu", "font/otf"},
    {"Voroduzi.ttf", "KWBVoroduzi", "font/ttf"},
};

// Settings of one engraving, each from one key of the options text.
struct SheetOptions {
    std::vector<std::uint64_t> tracks;  // track indices in drawing order; empty: every track
    std::string title;                  // names the document; empty: the project's name
    std::uint64_t bars = 4;             // bars per system, 1..16
    std::uint64_t from = 1;             // first bar drawn, counted from 1
    std::uint64_t to = 0;               // last bar drawn; 0: the song's last
    bool landscape = true;              // 1400 × 990 pages, else 990 × 1400
    bool lyrics = true;
    bool names = true;
    bool octaves = true;
    bool dark = false;
    bool square = false;
    bool notation = true;     // staff notation; false: the grid of tiles
    std::uint8_t font = 1;    // 0 plain sans-serif, 1 'KWBDurovu', 2 'KWBVoroduzi'
    std::uint8_t scheme = 0;  // note colours: 0 default, 1 pastel, 2 ink, 3 track
};

// Reads "key=value;key=value"; unknown keys, pieces without '=' and bad values change nothing
// beyond what each key's rule says. Never fails.
SheetOptions parse_sheet_options(std::string_view text);

// The font family text of a `SheetOptions::font` value.
std::string_view sheet_font_families(std::uint8_t font);
// The small print of every page, whatever the option says.
inline constexpr std::string_view kSheetSansFamily = "'Segoe UI',Arial,sans-serif";

// The four colours of a page, 0x00RRGGBB.
struct SheetPalette {
    std::uint32_t paper;
    std::uint32_t ink;   // text and bar lines
    std::uint32_t rule;  // footer rule; the grid's lane frames and beat lines
    std::uint32_t tint;  // the grid's shaded rows (black keys)
};
SheetPalette sheet_palette(bool dark);

// One sung syllable as the lyric source gives it; beats from the start of the song.
struct SheetLyric {
    std::string text;
    double start = 0;
    double end = 0;
    bool new_word = false;  // begins a word: written without the joining hyphen
};

// One staff of a system; a grand staff is two, treble above.
struct SheetStaff {
    double bottom_y = 0;            // the lowest line's y
    std::uint8_t clef = 0;          // 0 treble, 1 bass, 2 percussion
    std::int32_t bottom_step = 30;  // 30 treble, 18 bass, 0 percussion
};

// The part of one note inside one bar of a system.
struct NoteSegment {
    double start = 0;
    double end = 0;
    float velocity = 0;
    std::int32_t position = 0;  // half spaces above the bottom line
    std::uint8_t key = 0;
    bool tied_from = false;  // continues a note that sounded before the segment
    bool tied_to = false;    // the note goes on after the segment
};

// One part across one system, for scripts that find a staff under a point.
struct StaffGeo {
    std::uint64_t page = 0;
    std::vector<SheetStaff> staves;
    std::uint64_t track = 0;
    double s0 = 0;    // the system's first beat
    double s1 = 0;    // its end beat
    double x0 = 216;  // the first bar line
    double bar_width = 0;
    double top = 0;  // the first staff's bottom-line y − 38
    double last_bottom = 0;
};

// One drawn note head.
struct NoteGeo {
    std::uint64_t page = 0;
    std::uint64_t track = 0;
    double start = 0;  // the head's segment start beat
    double x = 0;
    double y = 0;
    std::uint8_t key = 0;
};

// The geometry of one page, each list in drawing order.
struct SheetPageGeo {
    std::vector<StaffGeo> staves;
    std::vector<NoteGeo> notes;
};

// What one engraving ends in.
struct SheetRender {
    std::vector<std::string> pages;      // one SVG body per page
    std::vector<SheetPageGeo> geometry;  // one per page in staff notation; empty for the grid
    std::uint64_t bars = 1;              // bars in the chosen range, at least 1
    std::uint64_t parts = 0;             // tracks drawn (the grid's lanes)
};

// Lent by one engraving to all its drawing routines. The note engraver fills the two geometry
// lists, tagging each entry with `page`, the number of pages finished so far.
struct SheetCanvas {
    std::string_view family;  // of `options->font`
    const SheetOptions* options = nullptr;
    SheetPalette palette{};
    double width = 0;
    double height = 0;
    std::vector<StaffGeo> staff_geo;
    std::vector<NoteGeo> note_geo;
    std::uint64_t page = 0;
};
// A canvas for `options`, which must outlive it: family, palette and page size from the options.
SheetCanvas sheet_canvas(const SheetOptions& options);

// Staff coordinates.
inline constexpr double kStaffSpace = 9.5;
inline constexpr double kFirstBarX = 216;
inline constexpr double kHeadRx = 7.41;  // 0.78 spaces
inline constexpr double kHeadRy = 5.32;  // 0.56 spaces

}  // namespace zunt::daw
