#pragma once
// The samples of sampler zones, decoded before a project build takes the engine lock. A project
// load, an undo or a redo first decodes every zone file its document names (which may mean running
// ffmpeg for seconds) into a `SamplePreload`; the build then runs under the lock and takes each
// zone's samples from there, so the render thread waits only for the build itself.
//
// Across loads the `SampleCache` remembers what was decoded, by file identity (the canonical path,
// size and modification time, as the clips' audio map keys it), but only weakly: an entry lives as
// long as some sampler still plays its samples. An undo that brings back the same zones finds them
// held by the project it replaces and decodes nothing, while samples no project uses any more are
// freed with their last sampler. A file that fails to load is remembered with its reason for as
// long as it stays the same on disk, so zones, loads and spellings naming a broken file try it
// once. The cache has its own lock, so offline jobs on other threads may
// share it; no load ever runs under that lock.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../dsp/sample_file.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

struct SampleCache {
    std::mutex mutex;  // guards `files` and `failures`
    std::map<AudioFileKey, std::weak_ptr<const dsp::SampleData>> files;
    std::map<AudioFileKey, std::string> failures;  // the load's error text
    std::atomic<std::size_t> loads{0};  // loads finished (not found) through the cache, for tests
};

// The samples of the file at `path`: the cached ones while a sampler still holds them, else loaded
// with `load_sample_file` and remembered (a file that is not there is only loaded, to give its
// error). A failure is remembered too, and given again while the file is unchanged. Expired
// entries are dropped as new ones come in.
Result<std::shared_ptr<const dsp::SampleData>> sample_cache_get(SampleCache& cache,
                                                                const std::string& path);

// Whether the file at `path`, as it is on disk now, was loaded through the cache and a sampler
// still plays it.
bool sample_cache_holds(SampleCache& cache, const std::string& path);

// Whether a sampler still plays samples loaded from the file at `path`, in any state the file has
// had (touched or rewritten since, it is still the file the zone names).
bool sample_cache_plays(SampleCache& cache, const std::string& path);

// What a load decoded ahead of its build, by path as the build will ask for it: the samples,
// held until the build has taken them, and the failures, which the build then repeats without
// trying again under the lock.
struct SamplePreload {
    std::map<std::string, Result<std::shared_ptr<const dsp::SampleData>>> by_path;
};

// The sample files the sampler tracks of a document load, each zone's file as the build will ask
// for it (joined to `base`); a configuration that does not read names none.
std::vector<std::string> project_sample_paths(const ProjectDoc& doc,
                                              const std::optional<std::string>& base);

// Decodes every path (once each) through the cache.
SamplePreload sample_preload(SampleCache& cache, std::span<const std::string> paths);

// The loader of an offline job's builds, which may run on other threads: the cache's answer,
// the cache kept alive by the loader.
dsp::SampleLoader sample_cache_loader(std::shared_ptr<SampleCache> cache);

// The loader a sampler build takes: the preload's answer for a path it holds, else the cache's
// (both must outlive the loader).
dsp::SampleLoader sample_loader(const SamplePreload& preload, SampleCache& cache);

}  // namespace zunt::daw
