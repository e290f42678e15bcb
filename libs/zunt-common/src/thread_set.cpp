/*
 * Runs work on joinable threads and keeps their handles until they are joined. A thread cannot
 * join itself, so when its work is done it moves its handle from `running_` to `ended_`, both
 * guarded by `lock_`. The next spawn or idle wait joins it.
 */
#include "zunt/common/thread_set.hpp"

#include <utility>

namespace zunt {

Result<void> ThreadSet::spawn(std::string name, std::size_t stack_bytes,
                              std::move_only_function<void()> work) {
    join_ended();
    std::lock_guard guard(lock_);
    // Entered under the lock, so the thread's finish finds it in `running_`.
    const std::uint64_t key = next_key_++;
    auto started = start_joinable(name, stack_bytes, [this, key, work = std::move(work)]() mutable {
        work();
        work = nullptr;  // what it holds goes before the thread counts as ended
        finish(key);
    });
    if (!started) return fail(std::move(started.error()));
    running_.emplace(key, std::move(*started));
    return {};
}

void ThreadSet::finish(std::uint64_t key) {
    std::lock_guard guard(lock_);
    const auto it = running_.find(key);
    ended_.push_back(std::move(it->second));
    running_.erase(it);
    if (running_.empty()) idle_.notify_all();
}

void ThreadSet::join_ended() {
    // Held through the joins, so a second caller returns only after the handles the first one took
    // are joined.
    std::lock_guard joining(join_lock_);
    std::vector<JoinableThread> ended;
    {
        std::lock_guard guard(lock_);
        ended.swap(ended_);
    }
    // Joined without `lock_`, which the threads still running need to finish.
    for (JoinableThread& thread : ended) thread.join();
}

bool ThreadSet::wait_idle(std::chrono::milliseconds timeout) {
    {
        std::unique_lock guard(lock_);
        idle_.wait_for(guard, timeout, [&] { return running_.empty(); });
    }
    join_ended();
    std::lock_guard guard(lock_);
    return running_.empty();
}

}  // namespace zunt
