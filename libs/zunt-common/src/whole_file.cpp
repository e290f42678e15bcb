#include "zunt/common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "zunt/common/fd.hpp"
#include "zunt/common/huge_pages.hpp"

namespace zunt {

namespace {

// Fills `p` from the descriptor until `size` bytes are there or the source ends; the count.
std::expected<std::size_t, int> fill(int fd, char* p, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The bytes of an open descriptor whose kind `st` gives, up to `limit`.
std::expected<std::string, int> read_open_file(const Fd& fd, const struct stat& st,
                                               std::size_t limit) {
    const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
    if (sized && static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(EFBIG);
    try {
        // The bytes come in pieces, each made once at its size and filled before the next, never
        // zero-filled first. A regular file is one piece of its size and a byte more (to see
        // whether it grew); a source that does not tell its size (a pipe, a device) gets pieces
        // from 64 KiB doubling up to 64 MiB, so an endless one reaches the limit without a text
        // being moved to grow it. Once the pieces hold `limit` bytes, one more byte means the
        // source is too large.
        constexpr std::size_t kFirstPiece = std::size_t{1} << 16,
                              kLargestPiece = std::size_t{1} << 26;
        std::vector<std::string> pieces;
        std::size_t total = 0;
        std::size_t next = sized ? static_cast<std::size_t>(st.st_size) + 1 : kFirstPiece;
        for (;;) {
            const std::size_t want = std::min(next, limit - total + 1);
            std::string piece;
            int err = 0;
            piece.resize_and_overwrite(want, [&](char* p, std::size_t n) {
                advise_huge_pages(p, n);
                const auto got = fill(fd.get(), p, n);
                err = got ? 0 : got.error();
                return got ? *got : 0;
            });
            if (err != 0) return std::unexpected(err);
            const bool ended = piece.size() < want;
            total += piece.size();
            if (total > limit) return std::unexpected(EFBIG);
            if (!piece.empty()) pieces.push_back(std::move(piece));
            if (ended) break;
            next = std::min(next * 2, kLargestPiece);
        }
        if (pieces.size() == 1) return std::move(pieces.front());
        std::string data;
        data.reserve(total);
        for (const std::string& piece : pieces) data += piece;
        return data;
    } catch (const std::bad_alloc&) {
        return std::unexpected(ENOMEM);
    }
}

}  // namespace

std::expected<std::string, int> read_whole_file(const std::string& path, std::size_t limit) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    return read_open_file(fd, st, limit);
}

std::expected<int, int> open_regular_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.ok()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::unexpected(kNotRegularFile);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(errno);
    return fd.release();
}

std::expected<std::string, int> read_regular_file(const std::string& path, std::size_t limit) {
    const auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    return read_open_file(fd, st, limit);
}

std::string os_error_text(int err) {
    if (err == kNotRegularFile) return "not a regular file";
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not live in `buf`.
    const char* text = strerror_r(err, buf, sizeof buf);
    return fmt::format("{} (os error {})", text, err);
}

}  // namespace zunt
