#pragma once
// A folder of music files read for their style: the Standard MIDI Files and FL Studio projects
// below a folder, each file read into the note tracks the style description takes (with the
// file's tempo), and one value of a "key=value;key=value" fields text. Nothing here reports a
// failure: a folder that cannot be listed, a file that cannot be read or does not import is
// passed over, and the callers say what they found.
//
// The walk goes through std::filesystem with error codes and takes the kind of an entry from the
// listing where it can, so a library of many files costs about one directory read per folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/music_import.hpp"
#include "theory/style_description.hpp"

namespace zunt::daw {

// Folders below the starting one that are searched: a file in the fourth is found, one in the
// fifth is not.
inline constexpr int kMusicFolderDepth = 4;
// A file past this size is passed over like an unreadable one: a music file is far smaller, and a
// huge file that only carries a music file's name must not be read into memory.
inline constexpr std::size_t kMusicFileLimit = std::size_t{64} << 20;

// One style track per track that has notes and no audio samples, in track order: its name, its
// notes as events (beats from the song's start) and the drum flag of a track without a melodic
// program.
std::vector<StyleTrack> track_notes_from_import(std::span<const ImportedTrack> tracks);

// Appends the full paths of the music files (extensions mid, midi and flp in any case; names that
// begin with "." are hidden) in `folder`, in the order the listing gives, each sub-folder searched
// where it is met while `depth` is below kMusicFolderDepth and its name does not begin with ".".
// Callers start at depth 0 and sort the list afterwards.
void collect_music_files(const std::string& folder, std::vector<std::string>& out, int depth);

struct MusicFileTracks {
    std::vector<StyleTrack> tracks;
    double tempo = 120;  // beats per minute; 120 when the file gives none
};

// The file read whole and imported under its path; nothing when it cannot be read, is larger than
// kMusicFileLimit or does not import.
std::optional<MusicFileTracks> music_file_tracks(const std::string& path);

// The value of the first ";"-separated piece that begins with `key` and "=" (exact bytes, no
// trimming), up to the next ";"; nothing when no piece does. "key=" gives the empty value.
std::optional<std::string_view> spec_text_value(std::string_view text, std::string_view key);

}  // namespace zunt::daw
