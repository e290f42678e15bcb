#pragma once
// The FL Studio project import: the guesses that turn channel names into General MIDI drum keys
// and programs, the search for a channel's sample file on this machine, and `read_flp`, which lays
// a scanned project's patterns out along its playlist and makes the tracks of an `ImportedSong`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flp_project.hpp"
#include "music_import.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

// Notes the import places over all patterns, passes and clips; further notes are left out.
inline constexpr std::size_t kFlpPlacedNoteLimit = 4'000'000;

// The text lower-cased and split at every character that is not a letter or number; no empties.
std::vector<std::string> name_words(std::string_view text);

// The General MIDI drum key a channel name or sample path suggests, if any.
std::optional<std::uint8_t> flp_drum_key(std::string_view text);

// The General MIDI program a track's name and its plugin's name suggest; 81 (Saw Lead) without a
// hint.
std::uint8_t flp_gm_program(std::string_view name, std::string_view default_plugin_name);

// The first existing regular file among the stored path, its last name in the project folder and
// in the folder's "Samples", and, for a path with a "%...%" placeholder, the rest of it below every
// "FL Studio..." folder of the two install roots (relative to the working directory here).
std::optional<std::string> find_flp_sample(std::string_view stored,
                                           const std::optional<std::string>& project_folder);

// The song of a scanned project read from `path` (whose folder is searched for samples), or
// a message when no track results.
Result<ImportedSong> read_flp(const FlpProject& project, std::string_view path);

}  // namespace zunt::daw
