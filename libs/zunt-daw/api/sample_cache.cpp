// Zone samples decoded ahead of a project build and remembered while samplers hold them.
#include "sample_cache.hpp"

#include <utility>

#include "../dsp/sampler_config.hpp"

namespace zunt::daw {

Result<std::shared_ptr<const dsp::SampleData>> sample_cache_get(SampleCache& cache,
                                                                const std::string& path) {
    // Without a key nothing can be looked up or remembered, so this load goes straight to the
    // caller and `loads` stays as it was.
    const auto key = audio_file_key(path);
    if (!key) return dsp::load_sample_file(path);
    {
        // The block ends the hold before decoding starts. `lock()` both tests and takes the
        // samples in one step, since their last holder may let go at any moment without this
        // mutex.
        std::lock_guard<std::mutex> hold(cache.mutex);
        if (auto found = cache.files.find(*key); found != cache.files.end())
            if (auto samples = found->second.lock()) return samples;
        if (auto failed = cache.failures.find(*key); failed != cache.failures.end())
            return fail(failed->second);
    }
    auto loaded = dsp::load_sample_file(path);
    // Counts failed loads as well as good ones.
    ++cache.loads;
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (!loaded) {
        cache.failures[*key] = loaded.error();
        return loaded;
    }
    // Sweeping before the insert keeps the map from filling with dead entries. The new one
    // survives because `loaded` still owns its samples, and it stays alive only while the caller
    // keeps them.
    std::erase_if(cache.files, [](const auto& entry) { return entry.second.expired(); });
    cache.files[*key] = *loaded;
    return loaded;
}

bool sample_cache_holds(SampleCache& cache, const std::string& path) {
    const auto key = audio_file_key(path);
    if (!key) return false;
    std::lock_guard<std::mutex> hold(cache.mutex);
    const auto found = cache.files.find(*key);
    return found != cache.files.end() && !found->second.expired();
}

bool sample_cache_plays(SampleCache& cache, const std::string& path) {
    const auto canonical = regular_file_canonical(path);
    if (!canonical) return false;
    std::lock_guard<std::mutex> hold(cache.mutex);
    // Entries of one canonical path sit side by side in the map, one for each size and time it was
    // loaded with, so the walk ends at the first other path.
    for (auto it = find_any_version(cache.files, *canonical);
         it != cache.files.end() && it->first.canonical == *canonical; ++it)
        if (!it->second.expired()) return true;
    return false;
}

std::vector<std::string> project_sample_paths(const ProjectDoc& doc,
                                              const std::optional<std::string>& base) {
    std::vector<std::string> paths;
    for (const TrackDoc& track : doc.tracks) {
        if (track.instrument != "sampler" || track.config.empty()) continue;
        auto config = dsp::sampler_config_from_json(track.config);
        if (!config) continue;
        // Duplicates may stay in the list; `sample_preload` skips them.
        for (const dsp::Zone& zone : config->zones)
            if (!zone.file.empty()) paths.push_back(dsp::zone_file_path(zone.file, base));
    }
    return paths;
}

SamplePreload sample_preload(SampleCache& cache, std::span<const std::string> paths) {
    SamplePreload preload;
    // Looking first matters, because the arguments of `emplace` are evaluated even for a path
    // already there.
    for (const std::string& path : paths)
        if (!preload.by_path.contains(path))
            preload.by_path.emplace(path, sample_cache_get(cache, path));
    return preload;
}

dsp::SampleLoader sample_cache_loader(std::shared_ptr<SampleCache> cache) {
    return [cache = std::move(cache)](const std::string& path) {
        return sample_cache_get(*cache, path);
    };
}

dsp::SampleLoader sample_loader(const SamplePreload& preload, SampleCache& cache) {
    return [&preload, &cache](const std::string& path) {
        // A stored failure is returned here too and does not fall through to the cache.
        if (auto found = preload.by_path.find(path); found != preload.by_path.end())
            return found->second;
        return sample_cache_get(cache, path);
    };
}

}  // namespace zunt::daw
