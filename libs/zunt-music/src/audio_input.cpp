// Files and memory as the decoder's input.
#include "audio_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "zunt/common/whole_file.hpp"

namespace zunt::music {

Result<FileSource> FileSource::open(const std::string& path) {
    auto failure = [&](int err) { return fail(path + ": " + os_error_text(err)); };
    // Only a regular file: a FIFO could hold the open or a read forever, a device never end.
    const auto opened = open_regular_file(path);
    if (!opened) return failure(opened.error());
    const int fd = *opened;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // Saved first, because close() may overwrite errno before the failure text is built.
        const int err = errno;
        ::close(fd);
        return failure(err);
    }
    // The size is read once, here; a file that grows or shrinks later still reports this value,
    // while read() follows the file itself.
    return FileSource(fd, static_cast<std::int64_t>(info.st_size));
}

// Leaves -1 in the source moved from, so its destructor closes nothing and the descriptor keeps a
// single owner.
FileSource::FileSource(FileSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), position_(other.position_) {}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

long FileSource::read(std::uint8_t* out, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, out, size);
        if (n >= 0) {
            position_ += n;
            return static_cast<long>(n);
        }
        // A signal arrived before any byte was read: the read is tried again and not recorded as a
        // failure.
        if (errno == EINTR) continue;
        if (os_error == 0) os_error = errno;
        return -1;
    }
}

bool FileSource::seek_to(std::int64_t offset) {
    // The stored position changes only once lseek has succeeded, so position() keeps matching the
    // descriptor after a refused seek.
    if (offset < 0 || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    position_ = offset;
    return true;
}

long MemorySource::read(std::uint8_t* out, std::size_t size) {
    // seek_to accepts offsets past the end, where the unsigned subtraction would wrap: with 10
    // bytes and position 12, nothing is left and the read returns 0.
    const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t n = std::min(size, left);
    if (n > 0) std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
}

bool MemorySource::seek_to(std::int64_t offset) {
    if (offset < 0) return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
}

std::string extension_hint(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return {};
    const std::size_t dot = name.rfind('.');
    // "a.b/song.tar.gz" gives "gz", while "a.b/song" gives nothing because dots in folder names
    // are already cut off.
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace zunt::music
