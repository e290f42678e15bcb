// Worker threads computing renditions, each serving one audio's pending keys.
#include "zunt/daw/stretch_workers.hpp"

#include <algorithm>

#include "zunt/daw/time_stretch.hpp"

namespace zunt::daw {

// Runs until the queue is empty or stop is set, taking keys from the back so the newest request is
// served first. The caller must have set worker_running already; both exits clear it under the
// lock.
void serve_renditions(const std::shared_ptr<SharedAudio>& audio, const std::atomic<bool>& stop) {
    for (;;) {
        RenditionKey key;
        {
            std::lock_guard lock(audio->rendition_mutex);
            RenditionCache& cache = audio->renditions;
            // A key can be queued twice or stored meanwhile by someone else: with 1200 stored,
            // {900, 1100, 1200, 1100} renders 1100, then 900.
            while (!cache.pending.empty() && rendition_known(cache, cache.pending.back()))
                cache.pending.pop_back();
            // The flag drops under the same lock that found the queue empty, so a concurrent
            // request either gets its key served here or starts a new worker.
            if (cache.pending.empty() || stop.load()) {
                cache.worker_running = false;
                return;
            }
            key = cache.pending.back();
            cache.pending.pop_back();
            cache.computing.push_back(key);
        }
        // Rendering runs unlocked, so requests and lookups on this audio don't wait for it.
        std::vector<float> samples = render_rendition(audio->samples, key, &stop);
        std::lock_guard lock(audio->rendition_mutex);
        RenditionCache& cache = audio->renditions;
        std::erase(cache.computing, key);
        audio->rendition_changed.notify_all();
        // A stopped render may come back empty, so its samples are dropped.
        if (stop.load()) {
            // Put the key back for the next worker; this one ends.
            cache.pending.push_back(key);
            cache.worker_running = false;
            return;
        }
        store_rendition(cache, key, rendition_of(*audio, std::move(samples)));
    }
}

void StretchWorkers::request(const std::shared_ptr<SharedAudio>& audio, RenditionKey key) {
    if (!audio || key == RenditionKey(0, 1000)) return;
    {
        std::lock_guard lock(audio->rendition_mutex);
        RenditionCache& cache = audio->renditions;
        if (rendition_known(cache, key)) return;
        if (std::ranges::find(cache.pending, key) == cache.pending.end())
            cache.pending.push_back(key);
        // The running worker will reach the new key by itself.
        if (cache.worker_running) return;
        cache.worker_running = true;
    }
    std::lock_guard lock(mutex_);
    // Finished workers are joined here, so the list stays as long as the busy ones.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
    });
    // The flag is shared because both the thread and the list entry use it; the captured audio
    // pointer keeps the samples alive until the worker ends.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, audio, done] {
                            serve_renditions(audio, stop_);
                            done->store(true);
                        }),
                        done});
}

void StretchWorkers::join_all() {
    std::vector<Worker> workers;
    {
        // Swapping the list out lets the joins run without holding mutex_, so request() isn't
        // blocked by a long render.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& w : workers) w.thread.join();
}

void StretchWorkers::wait() { join_all(); }

void StretchWorkers::stop() {
    stop_.store(true);
    join_all();
    // Cleared only after the joins; otherwise a running worker could miss the stop, and left set
    // it would end later workers at once.
    stop_.store(false);
}

void project_restretch_audio(const Project& project, StretchWorkers& workers) {
    auto request = [&](const std::vector<Clip>& clips) {
        for (const Clip& clip : clips) {
            const auto* audio = std::get_if<AudioContent>(&clip.content);
            // Clips whose audio wasn't loaded have nothing to render.
            if (!audio || !audio->audio) continue;
            workers.request(audio->audio, rendition_key(audio->pitch, audio->warp, project.bpm));
        }
    };
    for (const Track& track : project.tracks) {
        request(track.clips);
        request(track.session_clips);
    }
}

}  // namespace zunt::daw
