// Having the renditions an offline render plays before it starts, and holding them while it runs.
#include "zunt/daw/rendition_hold.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "zunt/daw/time_stretch.hpp"

namespace zunt::daw {
namespace {

// How often a wait for another thread's computation looks at the cancel flag.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

bool raised(const std::atomic<bool>* flag) {
    return flag && flag->load(std::memory_order_relaxed);
}

struct Need {
    std::shared_ptr<SharedAudio> audio;
    RenditionKey key;
};

// The renditions looked for by the arrangement clips that sound between beats `from` and `to`,
// each once, in track and clip order.
std::vector<Need> needed(const Project& project, double from, double to) {
    std::vector<Need> out;
    std::set<std::pair<const SharedAudio*, RenditionKey>> seen;
    for (const Track& track : project.tracks)
        for (const Clip& clip : track.clips) {
            const auto* content = std::get_if<AudioContent>(&clip.content);
            if (!content || !content->audio || !(clip.start + clip.length > from) ||
                !(clip.start < to))
                continue;
            const RenditionKey key = rendition_key(content->pitch, content->warp, project.bpm);
            if (key == RenditionKey(0, 1000) || !seen.emplace(content->audio.get(), key).second)
                continue;
            out.push_back({content->audio, key});
        }
    return out;
}

// The samples a rendition will hold: the pitch shift keeps the length, the stretch scales it.
std::size_t expected_floats(const SharedAudio& audio, RenditionKey key) {
    return static_cast<std::size_t>(static_cast<double>(audio.samples.size()) * key.second /
                                    1000.0) +
           2;
}

enum class Had { Held, OverBudget, Cancelled };

// Has `need` stored and holds it in `got`, within `room` floats (lessened by what it holds). The
// caller has locked the audio's rendition mutex with `lock`, which is let go while waiting or
// computing.
Had have(const Need& need, std::unique_lock<std::mutex>& lock, const std::atomic<bool>* cancel,
         std::size_t& room, std::shared_ptr<const SharedAudio>& got) {
    SharedAudio& audio = *need.audio;
    RenditionCache& cache = audio.renditions;
    for (;;) {
        if (auto found = cache.renditions.find(need.key); found != cache.renditions.end()) {
            const std::size_t size = found->second->samples.size();
            if (size > room) return Had::OverBudget;
            room -= size;
            ++cache.holds[need.key];
            got = found->second;
            return Had::Held;
        }
        if (raised(cancel)) return Had::Cancelled;
        if (std::ranges::find(cache.computing, need.key) != cache.computing.end()) {
            audio.rendition_changed.wait_for(lock, kCancelPoll);
            continue;
        }
        if (expected_floats(audio, need.key) > room) return Had::OverBudget;
        // Computed here; out of the pending list, so no worker starts on it meanwhile.
        const bool was_pending = std::erase(cache.pending, need.key) > 0;
        cache.computing.push_back(need.key);
        lock.unlock();
        std::vector<float> samples = render_rendition(audio.samples, need.key, cancel);
        lock.lock();
        std::erase(cache.computing, need.key);
        audio.rendition_changed.notify_all();
        if (raised(cancel)) {
            if (was_pending) cache.pending.push_back(need.key);
            return Had::Cancelled;
        }
        room -= std::min(room, samples.size());
        ++cache.holds[need.key];
        got = rendition_of(audio, std::move(samples));
        store_rendition(cache, need.key, got);
        return Had::Held;
    }
}

}  // namespace

RenditionHold::RenditionHold(RenditionHold&& other) noexcept
    : held_(std::move(other.held_)),
      table_(std::move(other.table_)),
      problems_(std::move(other.problems_)) {
    other.held_.clear();
    other.table_.clear();
}

RenditionHold& RenditionHold::operator=(RenditionHold&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::move(other.held_);
        table_ = std::move(other.table_);
        problems_ = std::move(other.problems_);
        other.held_.clear();
        other.table_.clear();
    }
    return *this;
}

void RenditionHold::release() {
    for (const Held& h : held_) {
        std::lock_guard lock(h.audio->rendition_mutex);
        RenditionCache& cache = h.audio->renditions;
        if (auto it = cache.holds.find(h.key); it != cache.holds.end() && --it->second == 0)
            cache.holds.erase(it);
        trim_renditions(cache);
    }
    held_.clear();
    table_.clear();
}

RenditionHold hold_offline_renditions(const Project& project, double from, double to,
                                      const std::atomic<bool>* cancel, std::size_t budget_floats) {
    RenditionHold hold;
    std::size_t room = budget_floats;
    for (Need& need : needed(project, from, to)) {
        std::unique_lock lock(need.audio->rendition_mutex);
        std::shared_ptr<const SharedAudio> got;
        const Had had = have(need, lock, cancel, room, got);
        lock.unlock();
        if (had == Had::Cancelled) break;
        if (had == Had::OverBudget) {
            hold.problems_.push_back(fmt::format(
                "{}: pitch {} cents, time {} per mille plays unprocessed: the render holds at most "
                "{} MiB of stretched audio",
                need.audio->name, need.key.first, need.key.second, budget_floats * 4 >> 20));
            continue;
        }
        hold.table_.emplace(std::pair(need.audio.get(), need.key), std::move(got));
        hold.held_.push_back({std::move(need.audio), need.key});
    }
    return hold;
}

}  // namespace zunt::daw
