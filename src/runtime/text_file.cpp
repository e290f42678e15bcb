#include "runtime/text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "lexer/utf8.hpp"

namespace zunt {
namespace {

template <typename OnChar>
void for_each_char(std::string_view bytes, OnChar on_char) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    while (p < end) {
        int len;
        char32_t c = decode_utf8(p, end, len);
        // A well-formed U+FFFD takes three bytes; a one-byte U+FFFD marks an ill-formed byte.
        on_char(c, len, c == kReplacementChar && len == 1);
        p += len;
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    for_each_char(bytes, [&](char32_t, int, bool bad) { valid = valid && !bad; });
    return valid;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for_each_char(bytes, [&](char32_t c, int, bool) { append_utf8(out, c); });
    return out;
}

std::string os_error_text(int err) {
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not live in `buf`.
    const char* text = strerror_r(err, buf, sizeof buf);
    return fmt::format("{} (os error {})", text, err);
}

Result<std::string> read_text_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(os_error_text(err));
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!is_valid_utf8(data)) return fail("stream did not contain valid UTF-8");
    return data;
}

}  // namespace zunt
