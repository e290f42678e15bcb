#include "zunt/zunttp/host_key_seed.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "zunt/common/fd.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::zunttp {

namespace {

std::unexpected<std::string> os_fail(int err) { return std::unexpected(std::string(std::strerror(err))); }

// Makes every missing folder above the path's last part, each with mode 0700.
void make_parent_folders(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
}

// The file's text, or errno: opened without waiting (a FIFO would block the open) and checked
// after opening, so the checked file is the one read.
std::expected<std::string, int> read_seed_file(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.ok()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    std::string text(kSeedFileLimit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kSeedFileLimit) return std::unexpected(EFBIG);
    text.resize(got);
    return text;
}

// Writes the text to a new private file beside the path and links it in place: the path is
// never opened for writing, so an existing file there is never changed.
Result<void> write_new_seed_file(const std::string& path, std::string_view text) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = fmt::format("{}.{}.{}.tmp", path, ::getpid(), counter++);
    const int raw =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (raw < 0) return os_fail(errno);
    {
        const Fd fd(raw);
        if (!write_all(fd.get(), text.data(), text.size()) || ::fsync(fd.get()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            return os_fail(err);
        }
    }
    const int linked = ::link(temp.c_str(), path.c_str());
    const int err = errno;
    ::unlink(temp.c_str());
    if (linked != 0) return os_fail(err);
    return {};
}

}  // namespace

Result<std::array<std::uint8_t, 32>> load_or_create_seed(const std::string& path) {
    if (path.empty()) return std::unexpected(std::string("empty host key path"));
    auto text = read_seed_file(path);
    if (text) {
        auto seed = crypto::hex_key32(*text);
        crypto::wipe(std::span(reinterpret_cast<std::uint8_t*>(text->data()), text->size()));
        if (!seed) return std::unexpected(std::string("host key file is not 64 hex digits"));
        return *seed;
    }
    if (text.error() != ENOENT) return os_fail(text.error());
    std::array<std::uint8_t, 32> seed{};
    crypto::random_bytes(seed);
    std::string hex = crypto::hex_encode_bytes(seed);
    make_parent_folders(path);
    auto written = write_new_seed_file(path, hex);
    crypto::wipe(std::span(reinterpret_cast<std::uint8_t*>(hex.data()), hex.size()));
    if (!written) {
        crypto::wipe(seed);
        return std::unexpected(std::move(written.error()));
    }
    return seed;
}

}  // namespace zunt::zunttp
