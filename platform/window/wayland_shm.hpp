#pragma once
// Shared-memory buffers of the Wayland window: pixels the client writes and the compositor reads
// in place (wl_shm), one memfd each. The canvas words 0x00RRGGBB are already the XRGB8888 format
// every compositor supports, so a frame is a copy of rows.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/window/wayland_client.hpp"

namespace zunt::platform::wayland {

class ShmBuffer {
  public:
    // A `width` x `height` buffer in `format` (WL_SHM_FORMAT_XRGB8888 or ARGB8888); none when the
    // memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, std::size_t width, std::size_t height,
                                             std::uint32_t format);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    std::uint32_t* pixels() { return pixels_; }
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    wl_buffer* buffer() { return buffer_; }
    // Between an attach and the compositor's release the memory is the compositor's to read.
    bool busy() const { return busy_; }
    void set_busy() { busy_ = true; }

  private:
    ShmBuffer() = default;
    static void on_release(void* self, wl_buffer*);

    std::uint32_t* pixels_ = nullptr;
    std::size_t width_ = 0, height_ = 0;
    std::size_t bytes_ = 0;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
};

}  // namespace zunt::platform::wayland
