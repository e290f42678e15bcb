#pragma once
// Tracker sheets: the tracker view printed as a tracker shows it, time running down the page in
// rows, one column per channel, each cell naming the note that starts in it with its instrument
// and volume, a bar while a note is held and a marker where it ends. `draw_tracker_sheet` gives
// SVG page bodies (990 x 1400 upright, 1400 x 990 on its side) for `print_pages_html`.
//
// The song's names, colours and tempo are copied under the engine lock (`tracker_sheet_song`); the
// pages are drawn from that copy and the view with no lock held. Pattern pages that hold nothing
// are found from the events, never by walking every page of the song, so a note far out in time
// costs nothing; and a print that would make more than `kTrackerSheetCellLimit` cells is refused
// before any page is drawn.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/tracker_view.hpp"

namespace zunt::daw {

struct TrackerSheetOptions {
    std::string title;                  // empty: the project's name
    std::vector<std::uint64_t> tracks;  // empty: every track
    double rows_per_beat = 4;           // 1..16
    std::uint64_t rows = 64;            // rows per page, 8..256
    std::uint64_t from = 1;             // first pattern page, 1-based
    std::uint64_t to = 0;               // last pattern page, 1-based; 0: to the end
    bool hex = true;
    bool dark = false;
    bool landscape = true;
    bool empty = false;     // print channels and pattern pages without events too
    std::uint8_t font = 0;  // 0 monospace, 1 "KWBDurovu", 2 "KWBVoroduzi"
};

// Reads "key=value;..." option text.
TrackerSheetOptions parse_tracker_sheet_options(std::string_view text);

// What a sheet shows of the project besides the view.
struct TrackerSheetSong {
    struct TrackLook {
        std::string name;
        std::uint32_t colour = 0;  // 0xRRGGBB
    };
    std::string name;
    double bpm = 120;
    std::vector<TrackLook> tracks;
};
// The copy of `project`; the caller holds the engine lock.
TrackerSheetSong tracker_sheet_song(const Project& project);

// The most cells (rows x channels over all pages) one print may draw.
inline constexpr std::uint64_t kTrackerSheetCellLimit = std::uint64_t{1} << 21;

struct TrackerSheet {
    std::vector<std::string> pages;  // SVG page bodies
    // Set when the print would pass kTrackerSheetCellLimit; no page is drawn then.
    std::uint64_t refused_pages = 0;
};

TrackerSheet draw_tracker_sheet(const TrackerSheetSong& song, const TrackerView& view,
                                const TrackerSheetOptions& options);

// A key's name: "C-5" for 60, "C#5" for 61, "G-10" for 127.
std::string tracker_note_name(std::uint64_t key);

}  // namespace zunt::daw
