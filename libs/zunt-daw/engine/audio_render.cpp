// The render thread's passes: keep the ring at its latency target with engine blocks converted to
// the device's rate. At equal rates the frames pass through one block late (the queue starts with
// two silent frames); otherwise each device frame interpolates two neighbouring engine frames and
// the queue is compacted only after 512 whole engine frames were read.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "zunt/daw/audio_output.hpp"

namespace zunt::daw {

// Appends one engine block of scratch.size() samples to the queue. The engine's lock is held for
// the render alone, so a reallocation of the queue does not keep other users of the engine
// waiting.
void engine_render_locked(std::vector<float>& queue, std::span<float> scratch, DawEngine& engine) {
    std::ranges::fill(scratch, 0.0f);
    {
        std::lock_guard<std::mutex> hold(engine.lock);
        engine_render_block(engine, scratch);
    }
    queue.insert(queue.end(), scratch.begin(), scratch.end());
}

// step_ is how many engine frames one device frame advances: 44100 over 48000 gives about 0.919,
// and equal rates give exactly 1.0, the value pass() compares against to choose its plain copy.
RenderLoop::RenderLoop(std::shared_ptr<DawEngine> engine, std::shared_ptr<AudioRing> ring,
                       std::shared_ptr<RenderStats> stats, std::uint32_t target_frames,
                       float engine_rate, float device_rate)
    : engine_(std::move(engine)),
      ring_(std::move(ring)),
      stats_(std::move(stats)),
      target_(target_frames),
      device_rate_(device_rate),
      step_(static_cast<double>(engine_rate / device_rate)) {
    queue_.reserve(4096);
}

// Samples before head_ have been read already, so they are dropped before the new block is
// appended. This moves the data and resets head_, so an index or pointer into queue_ taken before
// the call no longer holds after it.
void RenderLoop::render_block() {
    if (head_ > 0) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    engine_render_locked(queue_, scratch_, *engine_);
}

bool RenderLoop::pass() {
    AudioRing& ring = *ring_;
    // Both counters count samples and are masked only when they index the ring, so their
    // difference is the fill level. A relaxed load does for the write counter because this pass
    // stores it itself.
    const std::uint64_t written = ring.write.load(std::memory_order_relaxed);
    const std::uint64_t buffered = written - ring.read.load(std::memory_order_acquire);
    // There are two samples to a frame. A pass runs only if the frames buffered plus kPassFrames
    // stay within the target.
    if (buffered >= AudioRing::kSamples - 512 || buffered / 2 > target_ - kPassFrames) {
        if (!slept_) {
            slept_ = true;
            stats_->underruns.store(0, std::memory_order_relaxed);
        }
        return false;
    }
    const auto begin = std::chrono::steady_clock::now();
    std::uint64_t w = written;
    for (std::size_t k = 0; k < kPassFrames; ++k) {
        float left, right;
        if (step_ == 1.0) {
            if (queue_.size() - head_ < 6) render_block();
            left = queue_[head_ + 2];
            right = queue_[head_ + 3];
            head_ += 2;
        } else {
            const std::size_t i = position_ > 0 ? static_cast<std::size_t>(position_) : 0;
            while (queue_.size() - head_ < 2 * i + 4) render_block();
            // Taken after the loop above because render_block() moves the queue. A position of
            // 2.75 gives i = 2 and f = 0.75: a quarter of frame 2 plus three quarters of frame 3,
            // which needs 8 samples.
            const float* q = queue_.data() + head_ + 2 * i;
            const float f = static_cast<float>(position_ - static_cast<double>(i));
            left = q[0] + (q[2] - q[0]) * f;
            right = q[1] + (q[3] - q[1]) * f;
            position_ += step_;
            const auto n = static_cast<std::size_t>(position_);
            // Whole frames move from position_ to head_, so the next read lands on the same spot:
            // 512.3 becomes 1024 samples on head_ and 0.3 left.
            if (n >= 512) {
                head_ += 2 * n;
                position_ -= static_cast<double>(n);
            }
        }
        ring.samples[w & AudioRing::kMask] = left;
        ring.samples[(w + 1) & AudioRing::kMask] = right;
        w += 2;
        // The release store comes after both samples, so a reader that acquires the counter finds
        // the whole frame written.
        ring.write.store(w, std::memory_order_release);
    }
    const double elapsed = std::max(
        0.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    const auto load =
        static_cast<float>(elapsed / (static_cast<double>(kPassFrames) / device_rate_));
    // The load jumps up at once and falls slowly: from 0.8, a pass at 0.2 gives 0.797.
    load_ = load > load_ ? load : load_ * 0.995f + load * 0.005f;
    const double per_mille = std::floor(static_cast<double>(load_) * 1000.0);
    stats_->load_per_mille.store(
        per_mille <= 0 ? 0
        : per_mille >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                    : static_cast<std::uint32_t>(per_mille),
        std::memory_order_relaxed);
    return true;
}

}  // namespace zunt::daw
