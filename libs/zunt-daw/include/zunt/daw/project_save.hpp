#pragma once
// Saving a project. A full save makes the document's folder (the project folder) self-contained:
// the audio files, SoundFonts, samples and effect sources that the project uses from elsewhere are
// copied into "audio", "soundfonts" and "samples" beside the document and named by relative paths,
// and "midi" and "patches" get a MIDI file of the whole project, one MIDI file per note track and
// one patch file per instrument track ("004 Bass.mid", "004 Bass.zunt": the track's position from
// 1 and its cleaned name). A plain save writes the document alone, naming those files relative to
// its folder where they lie inside it and by absolute paths elsewhere. Either way the document
// reaches every file the project played from wherever it is saved, whichever path (absolute, or
// from the working directory) the live project holds.
//
// A save runs in two halves, so that playback never waits for the disk: `project_save_snapshot`
// copies everything it will write out of the live project while the caller holds the engine lock
// (the document, the MIDI bytes, the patch texts), and `project_save_write` copies and writes after
// the lock is gone. The live project is never changed: the copies and relative paths exist only in
// the saved document.
//
// What a save touches is decided by what the run did, never by the document alone: only regular
// files that this run decoded as audio or loaded as SoundFonts are copied (a clip path may name any
// file, and a FIFO never ends), as they are on disk at the save, also when they were touched or
// rewritten since; a file the run did not read is named where it is, relative to the document's
// folder when it lies inside it, else by its absolute path, never from the working directory; an
// existing file in the folder is reused only when its bytes equal
// the source's; and the numbered files of an earlier save are deleted only when that save listed
// them in the hidden ".saved-files" of their folder, so a user's own "intro.mid" or "001 x.mid"
// stays. Every file is written as a part file and renamed over its name, so a failed save leaves
// the old document in place, and the next save removes the part files a killed one left.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/daw/project_doc.hpp"

namespace zunt::daw {

// The patch text of the track's instrument (present) and its effects, as the full save, the stems
// bundle and the instrument's own save write it: the instrument kind, "synth" when it has none,
// and the file it plays when it plays one (a SoundFont).
std::string track_patch_text(const Track& track);

// A side file of a full save: its name in its folder and its contents.
struct SideFile {
    std::string name;
    std::string bytes;
};

// Everything a save writes, taken from the live project.
struct SaveSnapshot {
    ProjectDoc doc;
    std::string project_midi;      // "project.mid"; full saves only; empty when too many notes
    std::vector<SideFile> midi;    // numbered ".mid" files
    std::vector<SideFile> patches; // numbered ".zunt" files
    // The files the project's effects play from, as the document names them: a source an effect
    // could not read is named but not among them.
    std::set<std::string> effect_sources;
};

// The caller holds the engine lock. `full` takes the side files too.
SaveSnapshot project_save_snapshot(const Project& project, bool full);

// Whether this run read the file at a path as audio, as a SoundFont, or as a sampler's sample, in
// this state or an earlier one. An effect's source needs no test: the snapshot holds the files
// its effects decoded (`SaveSnapshot::effect_sources`).
struct SaveKnownFiles {
    std::function<bool(const std::string&)> audio;
    std::function<bool(const std::string&)> soundfont;
    std::function<bool(const std::string&)> sample;
};

// What a full save did not carry into the document's folder, one line each: a file named where it
// is ("{path} not copied: {why}"), and a side folder it did not write ("midi not written: {why}")
// because it resolves outside the document's folder.
struct SaveReport {
    std::vector<std::string> left;

    void leave(std::string line);  // once each
};

// Writes the snapshot's document to `path`, its media named from the document's folder and, when
// `full`, gathered into it, and then the side files. Fails on a path that is empty or names a
// folder or another file that is not regular, a failed copy of any file the project plays (an
// audio file, a SoundFont, a sample, an effect's source: "copy {source}: {}" or "copy to {}: {}"
// with the path that failed), and a failed write or rename of the document (the system's text);
// the side files' failures are ignored. Part files that an earlier save left in the folders it
// writes are removed first. A save writes and deletes only inside the document's folder: a side
// folder ("audio", "soundfonts", "samples", "midi", "patches") that is a symbolic link leading
// outside it is not written through, and the report says so.
Result<SaveReport> project_save_write(SaveSnapshot snapshot, const std::string& path, bool full,
                                      const SaveKnownFiles& known);

// Bytes a track's name keeps in the names of the files made for it (numbered side files, stems,
// bundle files): with a number, an extension and ".part" the file name stays within the 255
// bytes file systems take.
inline constexpr std::size_t kTrackFileNameBytes = 200;

// `text` cut to at most `most` bytes at the start of a UTF-8 character (a byte that does not
// continue a sequence).
void cut_at_character(std::string& text, std::size_t most);

// The name part of a track's numbered files: the characters "*/:<>?\| and the control characters
// (below 0x20, 0x7F, U+0080..U+009F) become "_", white space and then full stops are trimmed at
// both ends, a name past kTrackFileNameBytes is cut at a character's start, and an empty name
// gives "track".
std::string track_file_name_part(std::string_view name);

// "{:03} {}{}": the position counted from 1, the cleaned name and the extension (".mid").
std::string numbered_file_name(std::size_t position, std::string_view track_name,
                               std::string_view extension);

}  // namespace zunt::daw
