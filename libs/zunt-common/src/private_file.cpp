/*
 * Reads and creates files whose contents should stay private, reporting failures as errno values.
 * A read takes only regular files up to a limit and wipes its buffer when it fails. A creation
 * writes and syncs an owner-only temporary file beside the target, then links it to the final
 * name, so that name appears only with the full contents and an existing file is never replaced.
 */
#include "zunt/common/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "zunt/common/fd.hpp"
#include "zunt/common/replace_file.hpp"

namespace zunt {

// For "a/b/key" this makes "a" and "a/b" but not the last part. Results of mkdir are ignored: a
// folder may already exist, and a real failure shows when the file is opened.
void make_parent_folders(const std::string& path, unsigned mode) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), mode);
}

// The wipe must come before clear(), which sets the size to zero; explicit_bzero is not optimised
// away.
void wipe_text(std::string& text) {
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

std::expected<std::string, int> read_private_file(const std::string& path, std::size_t limit) {
    // Checked after opening, so the file checked is the file read.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.ok()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // One byte beyond the limit tells an oversized file from one that just fits: with a limit of
    // 3, a 4-byte file gives `got` 4.
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since later calls may change errno.
            const int err = errno;
            wipe_text(text);
            return std::unexpected(err);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
        wipe_text(text);
        return std::unexpected(EFBIG);
    }
    text.resize(got);
    return text;
}

std::expected<void, int> create_private_file(const std::string& path, std::string_view text) {
    // The process id and this counter keep temporary names apart between processes and threads.
    static std::atomic<unsigned> counter{0};
    const std::string temp = fmt::format("{}.{}.{}.tmp", path, ::getpid(), counter++);
    const int raw =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (raw < 0) return std::unexpected(errno);
    {
        const Fd fd(raw);
        if (!write_all(fd.get(), text.data(), text.size()) || ::fsync(fd.get()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return std::unexpected(err);
        }
    }
    // link fails with EEXIST when the target exists, where rename would replace it.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int err = errno;
    ::unlink(temp.c_str());
    if (linked != 0) return std::unexpected(err);
    return {};
}

}  // namespace zunt
