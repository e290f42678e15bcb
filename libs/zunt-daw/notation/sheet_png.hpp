#pragma once
// Score pages drawn as PNG images with librsvg and cairo, so that a script can show a page in its
// own window. The sheet pages name their fonts 'KWBDurovu' and 'KWBVoroduzi'; the font files in a
// script's fonts folder carry families of their own, so the files are added to a font database
// that also holds the system's fonts and the page text is rewritten to name the files' families.
//
// The database is fontconfig's configuration, which Pango (and so librsvg) reads: building one
// searches the system's fonts, about a tenth of a second, so one is kept for the whole process
// (the font cache, behind its own lock) and rebuilt only when a call names another fonts folder.
// Pango keeps one font map per thread and reads the configuration only when told it changed, so
// each drawing thread is told once per database.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

struct SheetFontDatabase;

// A sheet family and the family the font file for it declares.
struct SheetFontAlias {
    std::string sheet_family;
    std::string file_family;
};

struct SheetFonts {
    std::shared_ptr<const SheetFontDatabase> database;  // null when the libraries are missing
    std::vector<SheetFontAlias> aliases;                // in the order of the font table
};

// The database for `fonts_folder`, from the process's font cache or built afresh: the system's
// fonts, then "Rudadu.otf" and "Voroduzi.ttf" from the folder (an empty folder text: the working
// folder); a file that cannot be read or holds no face adds nothing and no alias.
SheetFonts sheet_fonts_for(const std::string& fonts_folder);

// How many databases the process has built (for tests and benchmarks).
std::uint64_t sheet_font_databases_built();

// Every occurrence of each sheet family in `page` replaced by its file's family, written as XML
// text so that the page stays well formed whatever the family holds.
std::string sheet_fonts_aliased(std::string page, const std::vector<SheetFontAlias>& aliases);

struct PageImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Draws the SVG file text `page` `width` pixels wide on opaque white, as high as its proportions
// give (at least 1), with the fonts of `fonts`, and writes it to `path` as an 8-bit RGBA PNG,
// replacing the file. Failures: "the page could not be drawn: {}", "the page is too large to
// draw", "{path}: {system text}".
Result<PageImageSize> draw_page_png(std::string_view page, const SheetFonts& fonts,
                                    std::uint32_t width, const std::string& path);

// The process's private folder for page images, made with mkdtemp under TMPDIR (else "/tmp") on
// first use and again when TMPDIR names another folder; "{}: {}" with the folder's pattern and
// the system's text when it cannot be made.
Result<std::string> sheet_png_folder();

}  // namespace zunt::daw
