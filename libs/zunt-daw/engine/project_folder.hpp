#pragma once
// The file work of a project save: replacing a file through a part file and a rename, taking a
// file into the project folder (a relative path when it already lies inside, else a copy under the
// first free or identical candidate name), and the list of numbered files a save leaves in a
// folder, so the next save deletes exactly those.
//
// A part file has a name of its own form, ".zunt-save-<16 hex digits>.part" (the digits hash the
// target's name), rather than the target's name with ".part" added: it stays within the 255 bytes
// a file name may have whatever the target's length, a second write of one target reuses it, and
// a save can tell the parts a killed save left behind from the user's own files and remove them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/replace_file.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

// `name` inside `folder` (empty: the working directory).
std::string folder_join(const std::string& folder, std::string_view name);

// A file name split at its last full stop; a name whose only full stop leads has no extension.
struct NameParts {
    std::string stem;
    std::string extension;  // without the full stop
};
NameParts split_file_name(std::string_view name);

// The most bytes of one file name.
inline constexpr std::size_t kMostNameBytes = 255;

// The n-th candidate name, counted from 1: "stem.ext", then "stem_2.ext", "stem_3.ext", ...;
// without an extension "stem", "stem_2", ...; the stem is cut (at a character's start) so that the
// name keeps within kMostNameBytes.
std::string candidate_name(const NameParts& parts, std::size_t n);

// The part file through which a save writes `target`, beside it: the first name (`attempt` 0),
// or another of the same form for a later attempt.
std::string part_path_for(const std::string& target, unsigned attempt = 0);

// The part file a save of `target` writes through: the first of its names at which no folder
// stands. An empty folder at a name is removed; one holding anything is left as it is and the
// next name is tried, so that a folder planted at the name stops no save.
std::string free_part_path_for(const std::string& target);

// Replaces the file at `path` with `bytes` through its part file (see replace_file_via and
// free_part_path_for).
Result<void> save_file_with(const std::string& path, std::string_view bytes);

// Removes the part files that a failed or killed save left in `folder` (empty: the working
// directory); other files stay. Failures are ignored.
void remove_stale_parts(const std::string& folder);

// The path of `file` relative to `folder` (as written; empty for the working directory) when it
// lies inside it, both resolved to their canonical forms.
std::optional<std::string> path_inside_folder(const std::string& folder, const std::string& file);

// The path by which a document saved into `folder` without its files names `file`: relative to
// the folder when the file lies inside it, else absolute.
std::string name_from_folder(const std::string& folder, const std::string& file);

// The path by which the saved document names `file` from the project folder `folder` (as written;
// empty for the working directory): its path relative to the folder when the file lies inside it;
// else a copy in `subfolder` under the first candidate name that is free, or that holds a file with
// the same bytes (taken without copying), and "subfolder/name". A failure names the path that
// failed: "copy {source}: {}" when the source cannot be read, "copy to {}: {}" with the subfolder
// or the copy when they cannot be made, and the system's text.
Result<std::string> take_into_folder(const std::string& folder, const std::string& file,
                                     std::string_view subfolder, const NameParts& candidates);

// Whether the entry `name` of `folder` exists and resolves (through symbolic links) to a place
// outside `folder`, or cannot be resolved: a side folder a save must not write or delete through.
bool leads_outside(const std::string& folder, std::string_view name);

// The hidden list of the numbered files a save wrote into a folder.
inline constexpr std::string_view kSavedFilesList = ".saved-files";

// Whether a name is one a save writes in "midi" or "patches": three digits first, ".mid" or
// ".zunt" last, no slash.
bool is_numbered_file_name(std::string_view name);

// Deletes the numbered files that the folder's list names (a name of another form is passed over,
// so a changed list never reaches outside the folder). Failures are ignored.
void delete_listed_files(const std::string& folder);

// Writes the list of the names saved into the folder; a failure is ignored.
void write_saved_list(const std::string& folder, const std::vector<std::string>& names);

}  // namespace zunt::daw
