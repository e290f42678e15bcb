#pragma once
// The small decisions of a music-file import that need no engine: what a per-track instrument
// choice names ("file:", "kitfile:", "lib:", "kitlib:"), the (number, text) pairs a script passes,
// and where a foreign project's automation lane lands: the imported track its target names, the
// project track made from that one, and the instrument parameter closest to the lane's words.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/music_import.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// A sound name of a "lib:" or "kitlib:" choice and the library file picked for it, if any.
using LibraryPicks = std::map<std::string, std::optional<std::string>>;

// `found` when given; else the text after "kitfile:" (empty for "kitfile:" alone); else none.
std::optional<std::string> choice_file_path(std::optional<std::string> found,
                                            std::string_view choice);
// `found` when given; else, for "lib:NAME" or "kitlib:NAME", the pick stored for NAME; else none.
std::optional<std::string> resolve_library_choice(std::optional<std::string> found,
                                                  std::string_view choice,
                                                  const LibraryPicks& picks);
// A SoundFont program's listed name ("000:081  Saws") without its bank and program: the text
// after the first two blanks in a row, or the whole text.
std::string text_after_double_blank(std::string_view text);
// The name of tracks without a program.
inline std::string drums_name() {
    return "Drums";
}
// The list cut into chunks of `n` items (the last may be shorter): each gives the first item's
// number (-1 when it is no number) and the second item's text (empty when absent or no text).
std::vector<std::pair<double, std::string>> choice_pairs(const DawList& list, std::size_t n);

// The imported track a name speaks of: blanks at the ends dropped and case ignored, the first
// whose name equals it, else whose source instrument does, else whose name (3 bytes or more)
// holds it or is held in it.
std::optional<std::size_t> find_imported_track(std::span<const ImportedTrack> tracks,
                                               std::string_view name);
// The first track in [first, end) named `name` exactly or "`name` - ...".
std::optional<std::size_t> find_track_by_import_name(std::size_t first, std::size_t end,
                                                     std::span<const Track> tracks,
                                                     std::string_view name);
// The names of an instrument's parameters, in its order.
std::vector<std::string> instrument_param_names(const Instrument& instrument);
// The candidate whose parameter words share the most words with the target's (plain names above
// "fx " and "bus " ones at equal counts); a volume target without such a candidate gives "vol",
// a pan target "pan" and a pitch target "bend"; none otherwise.
std::optional<std::string> param_for_automation_target(std::string_view target,
                                                       std::span<const std::string> candidates);
// The points with every beat moved by `offset`.
std::vector<AutoPoint> shift_points(std::span<const AutoPoint> points, double offset);

}  // namespace zunt::daw
