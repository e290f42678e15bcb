#pragma once
// Inside the script API: the "daw_sheet_" family (what the project offers for a score, the score
// written as SVG pages, a printable page, MusicXML and PDFs, the MuseScore editor) and what the
// sheet builtins share: the cached engraving, the lyric source and part file names.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/sheet_types.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_sheet_dispatch(DawState& state, std::string_view name,
                             std::span<const DawValue> args);

// The page image, geometry and note-editing builtins, each in its own file.
DawResult sheet_png(DawState& state, std::span<const DawValue> args);
DawResult sheet_geo(DawState& state, std::span<const DawValue> args);
DawResult sheet_edit(DawState& state, std::span<const DawValue> args);

// The engraving of `options_text` at the project's current edit count, made once and kept until
// either changes (one render is kept). Takes the engine lock while it engraves.
std::shared_ptr<const SheetRender> sheet_render_cached(DawState& state,
                                                       const std::string& options_text);

// The syllables of track `track` as its karaoke lines give them; none for a track without lyrics
// or past the last. `context` is the `Project`; the caller holds the engine lock.
std::vector<SheetLyric> sheet_lyrics(const void* context, std::uint64_t track);

// A page as an SVG file: the XML declaration, the opening element sized for the page, a style
// element holding `css`, the body and the closing element.
std::string page_file_text(std::string_view body, bool landscape, std::string_view css);

// Letters, digits (in the Unicode sense), ' ', '-' and '_' stay; every other character becomes one
// '_'.
std::string sanitize_part_name(std::string_view text);

}  // namespace zunt::daw
