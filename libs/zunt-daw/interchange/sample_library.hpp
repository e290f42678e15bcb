#pragma once
// Turning the names of sounds into things the workstation plays: the best matching audio file of
// the user's sample library for a free name ("Acoustic Bass Drum", "piano", "open hat"), and a
// General MIDI drum key for a sound joining a kit. The library is every audio file below the
// folders a script set; its file list is built once per folder text and kept in the state, so a
// search is a pass over the list plus the loading of at most 80 candidates per query.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../dsp/sample_file.hpp"
#include "../dsp/sampler_config.hpp"
#include "music_files.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

// The library's folder text ("|" between folders) and the files listed for it.
struct SampleLibrary {
    std::string folders;
    std::optional<std::string> listed_from;  // the folder text `files` was listed for; none yet
    std::vector<AudioFileEntry> files;
};

// A text lower-cased (full Unicode) and split at blanks into the words a search takes.
std::vector<std::string> library_words(std::string_view text);

// The library's files for a folder text ("|" between folders; empty parts name no folder): the
// kept list when it was listed for that very text, else the folders listed again and kept.
const std::vector<AudioFileEntry>& library_files(SampleLibrary& library, std::string_view folders);

// An entry that holds every word of a search, with its score: per word 3 when the lower-cased file
// name holds it, else 1 when the lower-cased path does; less 0.01 per byte of the file name, so
// that shorter names win among equal matches.
struct LibraryHit {
    double score;
    const AudioFileEntry* entry;
};
// The hits, best first, equal scores by path in byte order; without words every entry is one.
std::vector<LibraryHit> library_ranked(const std::vector<AudioFileEntry>& files,
                                       std::span<const std::string> words);

// The path (as listed) of the library file that best matches `name` and loads with at least one
// frame; none for an empty name, no folders or no such file. Lists the folders again only when
// their text changed since the last search.
std::optional<std::string> pick_library_sample(
    SampleLibrary& library, std::string_view name,
    const dsp::SampleLoader& loader = dsp::load_sample_file);

// A General MIDI drum key for a sound of a kit from its name, skipping the kit's keys in `used`;
// else the lowest free key from 60 (127 when all are taken). The key joins `used`.
std::uint8_t drum_key_from_name(std::string_view name, std::vector<std::uint8_t>& used);

// A kit's zone for one module instrument's set-up, to sound at the single key `key`: made from
// the set-up's zone that holds key 60 (else its first), keeping that zone's tuning, pan and loop
// and its root relative to 60, playing whole when it does not loop. The zone's file is loaded
// with `loader`; none when the set-up has no zone, the loader's message when the file fails.
struct KitZone {
    dsp::Zone zone;
    std::shared_ptr<const dsp::SampleData> samples;
};
Result<std::optional<KitZone>> kit_zone_from_config(
    const dsp::Config& setup, std::uint8_t key,
    const dsp::SampleLoader& loader = dsp::load_sample_file);

}  // namespace zunt::daw
