#pragma once
// The stems bundle: the folder a background render leaves to carry a project to another
// workstation. The render job writes one audio stem per track into its "audio" folder; then
// `export_stems_bundle` adds Standard MIDI Files of the note tracks from the render's start beat
// with the tempo map ("midi/"), each instrument as its patch text or its SoundFont
// ("instruments/"), the mix parameters ("params.json", see bundle_params.hpp), a DAWproject
// container that holds the stems and the notes ("project.dawproject") and a README.
//
// Everything reads the job's own project, never the live one, so nothing here takes a lock. The
// first failure ends the export and leaves what was written before it on the disk. The stems are
// copied into the container in pieces, never held in memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/zip_store.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// A stem the job rendered: its name relative to the bundle folder ("audio/...") and its track.
struct BundleStem {
    std::string name;
    std::size_t track = 0;
};

// A file the export wrote for a track, relative to the bundle folder.
struct BundleFile {
    std::size_t track = 0;
    std::string name;
};

// The Standard MIDI File of the instrument tracks `tracks` (indices into the project; one past the
// end is a broken invariant), 480 ticks a beat, beats counted from `start`, looped clips unrolled
// and notes cut at clip and loop ends, the tempo map as tempo events (20 to 400 bpm). Multi-track:
// format 1 with the tempo track first and one track per given track with notes; single-track:
// format 0 with the tempo track's events and the track's merged. None when no track has a note.
// Fails when the tracks do not fit the format.
Result<std::optional<std::vector<std::uint8_t>>> bundle_smf_bytes(
    const Project& project, std::span<const std::size_t> tracks, double start, bool single);
// The same written to `path`: whether a file was written; a write failure is "{path}: {text}".
Result<bool> write_bundle_smf(const std::string& path, const Project& project,
                              std::span<const std::size_t> tracks, double start, bool single);

// The tempo at `start`: the project's, or that of the last tempo map point at or before it.
double bundle_start_tempo(const Project& project, double start);

// metadata.xml and project.xml of the DAWproject container: the stems as audio tracks (one clip
// each from beat 0), the notes of every instrument track as a muted note track, the tempo at the
// start beat and the master level. The stems' own entries follow these in the container.
std::vector<ZipEntry> write_dawproject_xml(const Project& project, std::uint32_t sample_rate,
                                           std::span<const BundleStem> stems, double start,
                                           double end, double tail);

// A track name as a file name part: letters and digits of any script, space, "-" and "_" stay,
// every other character becomes "_"; white space is trimmed at both ends; empty gives "track"; a
// part past kTrackFileNameBytes is cut at a character's start (and trimmed again).
std::string bundle_safe_name(std::string_view name);

// The README of a bundle of `stems` stems rendered from beat `start`; `midi` tells whether the
// bundle holds midi/project.mid (it holds no MIDI file without notes), and the README names the
// MIDI files and their tempo track only then.
std::string bundle_readme_text(const Project& project, std::size_t stems, double start, bool midi);

// Writes the bundle into `folder` (whose "audio" folder holds the stems) and returns the summary
// "{} stems, {} MIDI files, {} instruments", or the first failure.
Result<std::string> export_stems_bundle(const std::filesystem::path& folder, const Project& project,
                                        std::span<const BundleStem> stems, double start, double end,
                                        double tail, std::uint32_t sample_rate,
                                        ZipOptions container = {});

}  // namespace zunt::daw
