#pragma once
// Frame pacing of a window: an update ends no earlier than the minimum frame time after the end
// of the previous update. Sleeping toward a deadline measured from the previous end (not from the
// start of this frame) keeps the rate steady whatever the frame's own work took.

#include <chrono>
#include <optional>
#include <thread>

namespace zunt::platform {

class FramePacer {
  public:
    void set_min_frame_time(std::optional<std::chrono::nanoseconds> t) { min_ = t; }

    // Called at the end of each update.
    void wait() {
        using clock = std::chrono::steady_clock;
        if (min_ && last_end_) {
            const clock::time_point deadline = *last_end_ + *min_;
            if (clock::now() < deadline) std::this_thread::sleep_until(deadline);
        }
        last_end_ = clock::now();
    }

  private:
    std::optional<std::chrono::nanoseconds> min_;
    std::optional<std::chrono::steady_clock::time_point> last_end_;
};

}  // namespace zunt::platform
