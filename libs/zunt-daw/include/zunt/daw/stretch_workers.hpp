#pragma once
// The threads that fill audio files' rendition caches. A request names an audio and a key; the
// key joins the audio's pending list and, when no worker serves that audio yet, a thread starts
// that holds a share of the audio and computes pending keys newest first until none is left. A
// request never waits for a computation. The threads are owned here, not detached: they look at a
// stop flag between stretch blocks, and `StretchWorkers` stops and joins them when it goes, so
// no thread outlives the workstation state that started it.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zunt/daw/project.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

// Serves `audio`'s pending keys, newest first, skipping keys stored meanwhile, until none is left
// or `stop` is raised; then clears the audio's worker flag. The body of a worker thread.
void serve_renditions(const std::shared_ptr<SharedAudio>& audio, const std::atomic<bool>& stop);

class StretchWorkers {
public:
    StretchWorkers() = default;
    StretchWorkers(const StretchWorkers&) = delete;
    StretchWorkers& operator=(const StretchWorkers&) = delete;
    ~StretchWorkers() { stop(); }

    // Asks for `audio`'s rendition for `key`; nothing for (0, 1000) or a key already stored or
    // pending.
    void request(const std::shared_ptr<SharedAudio>& audio, RenditionKey key);

    // Waits until every worker has finished its pending keys.
    void wait();

    // Stops the workers between blocks and joins them; their unfinished keys stay pending.
    // Requests made afterwards start workers again.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void join_all();

    std::mutex mutex_;  // guards workers_
    std::vector<Worker> workers_;
    std::atomic<bool> stop_{false};
};

// Requests, for every audio clip of every track (arrangement clips, then session clips), the
// rendition playback will look for at the project's tempo: after a load and a tempo change.
// Renditions for older keys stay cached until pushed out.
void project_restretch_audio(const Project& project, StretchWorkers& workers);

}  // namespace zunt::daw
