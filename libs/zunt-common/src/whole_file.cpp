#include "zunt/common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "zunt/common/fd.hpp"

namespace zunt {

std::expected<std::string, int> read_whole_file(const std::string& path, std::size_t limit) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
    if (sized && static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(EFBIG);
    std::string data;
    try {
        // A regular file is read into its own size; anything else grows the text as the bytes
        // come. Once the text holds `limit` bytes, one more byte means the source is too large.
        // The text grows without being zero-filled first: the read writes every byte kept.
        if (sized) data.reserve(static_cast<std::size_t>(st.st_size));
        constexpr std::size_t kBlock = 65536;
        for (;;) {
            const std::size_t used = data.size();
            std::size_t room = data.capacity() - used;
            if (room == 0) room = kBlock;
            room = std::min(room, limit - used);
            ssize_t n = 0;
            int err = 0;
            if (room == 0) {
                char probe;
                n = ::read(fd.get(), &probe, 1);
                err = errno;
            } else {
                data.resize_and_overwrite(used + room, [&](char* p, std::size_t) {
                    n = ::read(fd.get(), p + used, room);
                    err = errno;
                    return used + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
                });
            }
            if (n < 0 && err == EINTR) continue;
            if (n < 0) return std::unexpected(err);
            if (n == 0) break;
            if (room == 0) return std::unexpected(EFBIG);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(ENOMEM);
    }
    return data;
}

std::string os_error_text(int err) {
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not live in `buf`.
    const char* text = strerror_r(err, buf, sizeof buf);
    return fmt::format("{} (os error {})", text, err);
}

}  // namespace zunt
