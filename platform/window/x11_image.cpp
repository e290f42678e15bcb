// Frame images for the X11 window: MIT-SHM segments or plain images, and the pixel repacking.
#include "platform/window/x11_image.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/window/x11_errors.hpp"

namespace zunt::platform::x11 {

namespace {

// A channel mask as (shift of its lowest bit, number of bits).
struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel channel_of(unsigned long mask) {
    if (mask == 0) return {};
    return {std::countr_zero(mask), std::popcount(mask)};
}

std::uint32_t place(std::uint32_t byte, Channel c) {
    if (c.bits == 0) return 0;
    const std::uint32_t v = c.bits >= 8 ? byte << (c.bits - 8) : byte >> (8 - c.bits);
    return v << c.shift;
}

// The byte order of the image is the server's; a client of the other order swaps the pixels.
bool client_lsb_first() {
    return std::endian::native == std::endian::little;
}

}  // namespace

bool FrameImage::show(WindowId target, GC gc, std::span<const std::uint32_t> pixels,
                      std::size_t stride, std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) return true;
    if (!ensure(width, height)) return false;
    fill(pixels, stride, width, height);
    const auto w = static_cast<unsigned int>(width), h = static_cast<unsigned int>(height);
    if (shm_ok_) {
        api_.shm_put_image(display_, target, gc, image_, 0, 0, 0, 0, w, h, 0);
        // The server reads the segment asynchronously: wait until it has, so the next frame can
        // be written into the same memory.
        api_.sync(display_, 0);
    } else {
        api_.put_image(display_, target, gc, image_, 0, 0, 0, 0, w, h);
        api_.flush(display_);
    }
    return true;
}

bool FrameImage::ensure(std::size_t width, std::size_t height) {
    if (image_ && width == width_ && height == height_) return true;
    release();
    if (try_shm_ && make_shm(width, height)) return true;
    try_shm_ = false;
    return make_plain(width, height);
}

bool FrameImage::make_shm(std::size_t width, std::size_t height) {
    if (!api_.shm_query_extension || !api_.shm_query_extension(display_)) return false;
    Image* img = api_.shm_create_image(display_, visual_, static_cast<unsigned int>(depth_),
                                       kZPixmap, nullptr, &shm_, static_cast<unsigned int>(width),
                                       static_cast<unsigned int>(height));
    if (!img) return false;
    const std::size_t bytes = static_cast<std::size_t>(img->bytes_per_line) * height;
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        img->f.destroy_image(img);
        return false;
    }
    void* addr = shmat(shm_.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        img->f.destroy_image(img);
        return false;
    }
    shm_.shmaddr = img->data = static_cast<char*>(addr);
    shm_.read_only = 0;
    // A remote server cannot reach the segment: the attach then fails with a protocol error,
    // which the trap turns into a plain false.
    ErrorTrap trap(api_, display_);
    const bool attached = api_.shm_attach(display_, &shm_) != 0 && trap.ok();
    // Marked for removal now, the segment disappears by itself once both sides detach.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(shm_.shmaddr);
        img->data = nullptr;
        img->f.destroy_image(img);
        return false;
    }
    image_ = img;
    shm_ok_ = true;
    width_ = width;
    height_ = height;
    return true;
}

bool FrameImage::make_plain(std::size_t width, std::size_t height) {
    // 32-bit padding holds any visual of up to 32 bits per pixel.
    const std::size_t bytes = width * height * 4;
    char* data = static_cast<char*>(std::malloc(bytes));
    if (!data) return false;
    Image* img = api_.create_image(display_, visual_, static_cast<unsigned int>(depth_), kZPixmap,
                                   0, data, static_cast<unsigned int>(width),
                                   static_cast<unsigned int>(height), 32, 0);
    if (!img) {
        std::free(data);
        return false;
    }
    image_ = img;
    shm_ok_ = false;
    width_ = width;
    height_ = height;
    return true;
}

void FrameImage::release() {
    if (!image_) return;
    if (shm_ok_) {
        api_.shm_detach(display_, &shm_);
        api_.sync(display_, 0);
        shmdt(shm_.shmaddr);
        image_->data = nullptr;  // the segment is not the image's to free
    }
    image_->f.destroy_image(image_);  // frees a plain image's pixels with the record
    image_ = nullptr;
    shm_ok_ = false;
    width_ = height_ = 0;
}

void FrameImage::fill(std::span<const std::uint32_t> pixels, std::size_t stride, std::size_t width,
                      std::size_t height) {
    const auto pitch = static_cast<std::size_t>(image_->bytes_per_line);
    const bool swap = (image_->byte_order == 0) != client_lsb_first();
    const bool direct = image_->bits_per_pixel == 32 && image_->red_mask == 0xff0000 &&
                        image_->green_mask == 0xff00 && image_->blue_mask == 0xff && !swap;
    if (direct) {
        for (std::size_t y = 0; y < height; ++y)
            std::memcpy(image_->data + y * pitch, pixels.data() + y * stride, width * 4);
        return;
    }
    const Channel r = channel_of(image_->red_mask), g = channel_of(image_->green_mask),
                  b = channel_of(image_->blue_mask);
    const int bpp = image_->bits_per_pixel;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint32_t* src = pixels.data() + y * stride;
        char* row = image_->data + y * pitch;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t w = src[x];
            std::uint32_t v =
                place((w >> 16) & 0xff, r) | place((w >> 8) & 0xff, g) | place(w & 0xff, b);
            if (bpp == 32) {
                if (swap) v = std::byteswap(v);
                std::memcpy(row + x * 4, &v, 4);
            } else if (bpp == 16) {
                auto s = static_cast<std::uint16_t>(v);
                if (swap) s = std::byteswap(s);
                std::memcpy(row + x * 2, &s, 2);
            } else {
                image_->f.put_pixel(image_, static_cast<int>(x), static_cast<int>(y), v);
            }
        }
    }
}

}  // namespace zunt::platform::x11
