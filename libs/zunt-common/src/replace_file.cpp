// Replacing a file whole through a part file renamed over it.
#include "zunt/common/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt {

// Goes on after short writes and interrupted calls until all bytes are out; on false, errno holds
// the reason.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns zero sets no errno, so one is supplied for callers that report
            // it.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

Result<void> check_replaceable(const std::string& path) {
    if (path.empty()) return fail("empty path");
    struct stat st {};
    // A path that cannot be examined passes, since the file may not exist yet; other trouble shows
    // when the part file is opened or renamed.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    return {};
}

Result<void> replace_file_with(const std::string& path, std::string_view bytes) {
    return replace_file_via(path, path + ".part", bytes);
}

// `part` must be on the same file system as `path`, or the rename fails.
Result<void> replace_file_via(const std::string& path, const std::string& part,
                              std::string_view bytes) {
    ZUNT_CHECK(check_replaceable(path));
    int err = 0;
    {
        Fd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!out.ok()) return fail(os_error_text(errno));
        // Syncing before the rename keeps the final name from pointing at data not yet on disk
        // after a crash.
        if (!write_all(out.get(), bytes.data(), bytes.size()) || ::fsync(out.get()) != 0)
            err = errno;
    }
    if (err == 0 && ::rename(part.c_str(), path.c_str()) != 0) err = errno;
    // On failure the part file goes and the old file stays as it was.
    if (err != 0) {
        ::unlink(part.c_str());
        return fail(os_error_text(err));
    }
    return {};
}

}  // namespace zunt
