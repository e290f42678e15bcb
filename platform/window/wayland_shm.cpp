// Shared-memory buffers of the Wayland window.
#include "platform/window/wayland_shm.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace zunt::platform::wayland {

// Backs each window or cursor image with an anonymous memory file that client and compositor both
// map. Creation sizes and maps the file, then wraps it in a wl_buffer; a failed memory step yields
// null. The busy flag set by the window after a commit is cleared here when the release event is
// dispatched.
std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, std::size_t width, std::size_t height,
                                             std::uint32_t format) {
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    // Four bytes per pixel, rows unpadded: 64 x 48 gives a stride of 256 and 12288 bytes.
    const std::size_t stride = width * 4, bytes = stride * height;
    const int fd = memfd_create("zunt-frame", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // A new memfd is empty, and touching mapped pages past its end would raise SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> b(new ShmBuffer());
    b->pixels_ = static_cast<std::uint32_t*>(mem);
    b->width_ = width;
    b->height_ = height;
    b->bytes_ = bytes;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    b->buffer_ = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width),
                                           static_cast<std::int32_t>(height),
                                           static_cast<std::int32_t>(stride), format);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory mapped on the compositor's side
    // The mapping outlives the descriptor, and libwayland duplicated it when queuing the pool
    // request.
    close(fd);
    static const wl_buffer_listener listener = {.release = &ShmBuffer::on_release};
    // libwayland keeps both pointers: the listener is static, and the heap object stays put when
    // the unique_ptr moves.
    wl_buffer_add_listener(b->buffer_, &listener, b.get());
    return b;
}

ShmBuffer::~ShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (pixels_) munmap(pixels_, bytes_);
}

void ShmBuffer::on_release(void* self, wl_buffer*) {
    static_cast<ShmBuffer*>(self)->busy_ = false;
}

}  // namespace zunt::platform::wayland
