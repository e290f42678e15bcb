#pragma once
// Decoded audio files shared by the workstation's clips, effects and tools. A file is decoded once
// into a `SharedAudio` and then shared by reference count; its samples never change, and only
// its rendition cache (pitch-shifted and stretched copies, filled by a worker) changes, under a
// mutex of its own that the live render thread never takes: it reads the stored renditions from a
// copy published through an atomic pointer at every change. An offline render plays only the
// renditions it holds (see `rendition_hold.hpp`).
//
// The `AudioMap` remembers every file the script run has decoded, and every file that failed to
// decode with its reason. Its key is the file itself, not the text that named it: the canonical
// path with the file's size and modification time. Two spellings of one file (./drums.wav and
// drums.wav) share a decode or a failure, a second project whose clip names the same relative
// text finds its own file, and a file rewritten on disk is decoded anew.
//
// A path stored in a project document is relative to the document's folder: that folder is tried
// first, then the path as written (from the working directory), then "audio/<file name>" below the
// document's folder.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

struct SharedAudio;

// A rendition's key: pitch in cents and time ratio in per mille.
using RenditionKey = std::pair<std::int32_t, std::int32_t>;

using RenditionMap = std::map<RenditionKey, std::shared_ptr<const SharedAudio>>;

// Renditions of one audio; at most 8 are kept, and beyond them those an offline render holds.
struct RenditionCache {
    std::vector<RenditionKey> pending;  // requested, not yet computed
    std::vector<RenditionKey> computing;  // being computed, by a worker or an offline render
    RenditionMap renditions;
    // A copy of `renditions` made at each change, for the live render: one atomic load, and no
    // lock that a worker or an offline render could hold when the audio callback looks.
    std::atomic<std::shared_ptr<const RenditionMap>> published;
    std::vector<RenditionKey> order;  // the order renditions were stored, oldest first
    std::map<RenditionKey, std::size_t> holds;  // offline renders holding a key: not pushed out
    bool worker_running = false;      // a worker thread serves this audio
};

struct SharedAudio {
    std::string name;            // the file's stem ("take.01" of take.01.wav, ".hidden" whole)
    std::string path;            // exactly as decoded from
    std::vector<float> samples;  // interleaved stereo at the file's own rate
    // Guards `renditions` only; the live render never takes it, offline renders wait on it.
    mutable std::mutex rendition_mutex;
    mutable RenditionCache renditions;
    // Told whenever a rendition is stored or a computation is given up.
    mutable std::condition_variable rendition_changed;
    std::uint32_t rate = 0;  // Hz

    std::size_t frames() const { return samples.size() / 2; }
};

// The renditions one offline render plays, by audio and key: what it could not hold is absent
// (its clips play unprocessed), and nothing is added while it runs.
using HeldRenditions =
    std::map<std::pair<const SharedAudio*, RenditionKey>, std::shared_ptr<const SharedAudio>>;

// The stem of a path's file name: without its last extension; ".hidden" and ".." stay whole;
// empty when the path names no file.
std::string audio_stem(const std::string& path);

// Repairs samples no sound has, as every audio a clip plays is: not finite ones become 0, the
// rest are held within +-32.
void audio_repair_samples(std::span<float> samples);

// Decodes a file into a new shared record, its samples repaired; the decoder's error text
// unchanged on failure.
Result<std::shared_ptr<SharedAudio>> audio_decode_file(const std::string& path);

// The identity of a file on disk.
struct AudioFileKey {
    std::string canonical;
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    auto operator<=>(const AudioFileKey&) const = default;
};

// The identity of the file at `path` as it is now; none when nothing regular is there.
std::optional<AudioFileKey> audio_file_key(const std::string& path);

// Every file decoded during the run, by file identity. Owned by the script thread; offline jobs
// keep maps of their own.
struct AudioMap {
    std::map<AudioFileKey, std::shared_ptr<SharedAudio>> files;
    // The decoder's error text for files that did not decode: a broken or hostile file named by
    // many clips, zones or spellings costs one decode.
    std::map<AudioFileKey, std::string> failures;
    std::size_t decodes = 0;  // decodes made through this map, for tests and reports
};

// The audio of a file named by a script: from the map when that file was decoded before, else
// decoded and stored (only regular files are stored); the decoder's error text on failure, the
// remembered one when that file failed before.
Result<std::shared_ptr<SharedAudio>> audio_map_get(const std::string& path, AudioMap& map);

// Whether the file at `path`, as it is on disk now (same size and modification time), was decoded
// through the map.
bool audio_map_holds(const AudioMap& map, const std::string& path);

// Whether the run decoded the file at `path` through the map in any state it has had (a file
// touched or rewritten since is still the one the project plays).
bool audio_map_decoded(const AudioMap& map, const std::string& path);

// Whether `keys` holds an entry for the canonical path `canonical`, whatever its size and time.
template <class Map>
auto find_any_version(Map& keys, const std::string& canonical) {
    auto it = keys.lower_bound(AudioFileKey{canonical, 0, INT64_MIN});
    return it != keys.end() && it->first.canonical == canonical ? it : keys.end();
}

// The canonical form of the path of a regular file; none otherwise.
std::optional<std::string> regular_file_canonical(const std::string& path);

// The places a project path is looked for, in order: below the base folder, as written, and
// "audio/<file name>" below the base folder (the latter two only when a base is given), without
// repeats. A join puts one "/" between its parts; a path beginning with "/" stays itself.
std::vector<std::string> project_path_candidates(const std::string& path,
                                                 const std::optional<std::string>& base);

// The audio of a clip: the first candidate that exists, from the map when that file was decoded
// before, else decoded and stored; none when no candidate decodes.
std::shared_ptr<SharedAudio> project_audio_fetch(const std::string& path,
                                                 const std::optional<std::string>& base,
                                                 AudioMap& map);

// The first candidate at which something exists; the path unchanged when none does (an empty path
// stays empty).
std::string resolve_project_path(const std::string& path, const std::optional<std::string>& base);

// The same file named so that it stays the same file wherever the project is saved next: a
// relative path joined to the document's folder `base`, made absolute (a relative base from the
// working directory). An empty or absolute path, or one without a base, is given back unchanged.
// What a load keeps of a file it could not read, so that a save elsewhere does not point it into
// the new folder.
std::string project_file_reference(const std::string& path, const std::optional<std::string>& base);

}  // namespace zunt::daw
