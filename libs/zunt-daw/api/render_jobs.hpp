#pragma once
// Inside the script API: the background render jobs that turn a snapshot of the project into a
// mixdown or one file per track while playback goes on, and the small readers their builtins
// share.
//
// A job owns everything it touches: the document snapshot, engines built from it, its own copy of
// the decoded audio. It writes "<name>.part" files and renames them on success, so a failed or
// cancelled job never leaves a truncated file under the final name. The state keeps every job
// thread it started; dropping the current handle of a running job cancels it, and the end of the
// state cancels and joins all of them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zunt::daw {

// The next comma-separated piece of `rest` that reads, with white space trimmed, as an unsigned
// decimal number with an optional leading "+"; other pieces (empty, negative, not a number, too
// large) are skipped. `rest` moves past it, and becomes the empty view without data when the
// list is used up.
std::optional<std::size_t> index_list_next(std::string_view& rest);

// The file name part a track's name gives a stem: every character that is not a letter, a digit,
// "-" or a space becomes "_", white space is trimmed, and a part past `most` bytes is cut at a
// character's start (and its white space trimmed again).
std::string stem_name_part(std::string_view track_name, std::size_t most);

// What one job shares with the script thread.
struct RenderCells {
    enum class Outcome : std::uint8_t { Running, Done, Failed };
    std::atomic<std::uint32_t> progress{0};  // per mille
    std::atomic<bool> cancel{false};
    std::mutex lock;  // guards the two below
    Outcome outcome = Outcome::Running;
    std::string text;  // the result (done) or the error (failed; "cancelled" when cancelled)

    void finish(Outcome o, std::string t) {
        std::lock_guard<std::mutex> hold(lock);
        outcome = o;
        text = std::move(t);
    }
    bool running() {
        std::lock_guard<std::mutex> hold(lock);
        return outcome == Outcome::Running;
    }
};

struct RenderJobs {
    struct Job {
        std::shared_ptr<RenderCells> cells;
        std::chrono::steady_clock::time_point started;
    };
    std::optional<Job> current;
    std::vector<std::pair<std::shared_ptr<RenderCells>, std::thread>> threads;

    RenderJobs() = default;
    RenderJobs(const RenderJobs&) = delete;
    RenderJobs& operator=(const RenderJobs&) = delete;
    // Joins the threads of jobs that have ended.
    void reap();
    ~RenderJobs();
};

}  // namespace zunt::daw
