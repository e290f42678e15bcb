#pragma once
// The client-side image a frame is written into before the server shows it: a shared-memory
// segment when MIT-SHM works (one copy, no socket traffic), a plain image otherwise. The canvas
// words are 0x00RRGGBB; the common 24-bit TrueColor visual takes them as they are, other visuals
// get them repacked by their channel masks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/window/x11_api.hpp"

namespace zunt::platform::x11 {

class FrameImage {
  public:
    FrameImage(const Api& api, Display* display, Visual* visual, int depth, bool try_shm)
        : api_(api), display_(display), visual_(visual), depth_(depth), try_shm_(try_shm) {}
    ~FrameImage() { release(); }
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    // Writes the top-left `width` x `height` of the `stride`-word rows into the image (resized as
    // needed) and sends it to `target` at (0, 0). False when no image could be made.
    bool show(WindowId target, GC gc, std::span<const std::uint32_t> pixels, std::size_t stride,
              std::size_t width, std::size_t height);

    bool uses_shm() const { return shm_ok_; }

  private:
    bool ensure(std::size_t width, std::size_t height);
    bool make_shm(std::size_t width, std::size_t height);
    bool make_plain(std::size_t width, std::size_t height);
    void release();
    void fill(std::span<const std::uint32_t> pixels, std::size_t stride, std::size_t width,
              std::size_t height);

    const Api& api_;
    Display* display_;
    Visual* visual_;
    int depth_;
    bool try_shm_;  // false once shared memory failed: never tried again for this window
    bool shm_ok_ = false;
    Image* image_ = nullptr;
    ShmSegmentInfo shm_{};
    std::size_t width_ = 0, height_ = 0;
};

}  // namespace zunt::platform::x11
