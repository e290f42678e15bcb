#pragma once
// The sheet pages of a project: which tracks become parts, which bars are shown, how many bars a
// system holds, where systems and staves stand and where pages end, and the furniture of every
// page (background, head and legend, footer rule, page label). Staff notation draws each part's
// system through the note engraver; the grid style lays lanes of tiles instead (sheet_grid.cpp).
// Runs under the engine lock: notes are collected and range-filtered once per render, each page
// is one growing text, and nothing survives the call but the `SheetRender`.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "notation/sheet_notes.hpp"
#include "notation/sheet_types.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// The syllables of a track, from the song's start, for the sheet; `context` is the caller's.
using SheetLyricSource = std::vector<SheetLyric> (*)(const void* context, std::uint64_t track);

// The pages of `project` under `options`; `source` may be null (no lyrics). Never fails.
SheetRender engrave_sheet_svg(const Project& project, const SheetOptions& options,
                              const void* lyric_context, SheetLyricSource source);

// Most bars one render draws: a clip placed far out on the timeline would otherwise ask for
// systems without end.
inline constexpr std::uint64_t kMaxSheetBars = 10'000;

// The bars of the piece and the chosen range, 0-based: systems cover first .. last - 1.
struct SheetRange {
    double end = 4;  // the piece's end beat (at least 4)
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t bars = 1;  // reported: at least 1
};
SheetRange sheet_range(const Project& project, const SheetOptions& options);

// One track taken into the sheet.
struct SheetPart {
    std::vector<SheetNote> notes;  // those sounding in the range, by start
    std::uint64_t track = 0;
    bool drums = false;
    std::vector<SheetLyric> lyrics;  // empty when lyrics are off
};
std::vector<SheetPart> sheet_parts(const Project& project, const SheetOptions& options,
                                   const SheetRange& range, const void* lyric_context,
                                   SheetLyricSource source);

// Page texts being filled: `finish` closes the current one and moves the canvas to the next. A
// new page's text starts with room for about as much as the page before plus its furniture, so it
// is written once into memory that grows rarely (fresh memory costs a page fault per 4 KiB).
struct SheetPages {
    static constexpr std::size_t kFurnitureRoom = 16 * 1024;
    SheetCanvas& canvas;
    std::vector<std::string> done;
    std::string current;
    explicit SheetPages(SheetCanvas& c) : canvas(c) { current.reserve(4 * kFurnitureRoom); }
    void finish() {
        const std::size_t room = std::max(current.size(), 3 * kFurnitureRoom) + kFurnitureRoom;
        done.push_back(std::move(current));
        current = std::string();
        current.reserve(room);
        canvas.page = done.size();
    }
};

// The grid style's systems: page texts (systems only) and the lane count.
std::uint64_t engrave_grid_svg(SheetPages& pages, const Project& project,
                               const SheetOptions& options, std::vector<SheetPart>& lanes,
                               const SheetRange& range);

}  // namespace zunt::daw
