#pragma once
// The text vocabulary of the sheet pages and the furniture around the music: `svg_text`, the one
// text element every page writes its texts through (escaped, numbers with one decimal); the page
// head (a title and the page number, and on page 1 a large title, the information line, a rule and
// the "HOW TO READ" legend of colours and symbols); and the bar numbers and tempo marks over a
// system. Bars are of four beats.

#include <cstdint>
#include <string>
#include <string_view>

#include "notation/sheet_types.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// Appends one text element ending in a line feed; only `text` is escaped.
void svg_text(std::string& out, double x, double y, double size, std::string_view fill,
              std::string_view anchor, std::string_view family, std::string_view text,
              std::string_view extra);
std::string svg_text(double x, double y, double size, std::string_view fill,
                     std::string_view anchor, std::string_view family, std::string_view text,
                     std::string_view extra);

// The head of page `page` of `pages` (from 1); `seconds` and `bars` describe the whole piece.
std::string sheet_header_svg(const SheetCanvas& canvas, const Project& project, bool first_page,
                             std::uint64_t page, std::uint64_t pages, double seconds,
                             std::uint64_t bars);

// One explanation line of the legend, `row` 0..4 below `top`.
std::string legend_line_svg(double x0, double top, const SheetPalette& palette,
                            std::string_view text, double row);

// Appends the bar numbers of a system's `count` bars from bar index `first_bar` (0-based) and the
// tempo marks of the points that fall in them.
void bar_labels_svg(std::string& out, std::uint32_t paper, std::uint32_t ink, double x0,
                    double bar_width, const Project& project, std::uint64_t first_bar,
                    std::uint64_t count, double y);

}  // namespace zunt::daw
