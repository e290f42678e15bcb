#include "zunt/ssh/host_key_file.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "zunt/common/fd.hpp"
#include "zunt/crypto/encoding.hpp"

namespace zunt::ssh {

namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----\n";
constexpr std::size_t kLineChars = 70;

// The key container's fields, in the SSH wire encoding: big-endian lengths before strings.
struct Writer {
    std::vector<std::uint8_t> bytes;
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void string(std::span<const std::uint8_t> s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void string(std::string_view s) {
        string(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    }
    ~Writer() { sodium_memzero(bytes.data(), bytes.size()); }
};

void wipe(std::string& s) {
    sodium_memzero(s.data(), s.size());
    s.clear();
}

std::string errno_text(int err) { return std::strerror(err); }

// Makes every missing folder above the path's last part, each with mode 0700.
void make_parent_folders(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
}

// The file's text: a regular file of at most kKeyFileLimit bytes. Opened without waiting (a
// FIFO would block the open) and checked after opening, so the checked file is the one read.
Result<std::string> read_key_file(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.ok()) return std::unexpected(errno_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file");
    std::string text;
    text.resize(kKeyFileLimit + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            wipe(text);
            return std::unexpected(errno_text(err));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kKeyFileLimit) {
        wipe(text);
        return std::unexpected("key file too large");
    }
    text.resize(got);
    return text;
}

// Writes the text into a new file (never an existing one), removing it again on failure.
Result<void> write_new_file(const std::string& path, std::string_view text) {
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (raw < 0) return std::unexpected(errno_text(errno));
    const Fd fd(raw);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::unlink(path.c_str());
            return std::unexpected(errno_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return std::unexpected(errno_text(err));
    }
    return {};
}

}  // namespace

void KeyFree::operator()(ssh_key_struct* key) const { ssh_key_free(key); }

std::string ed25519_key_file_text(std::span<const std::uint8_t, 32> seed, std::uint32_t check) {
    std::uint8_t pk[crypto_sign_PUBLICKEYBYTES];
    std::uint8_t sk[crypto_sign_SECRETKEYBYTES];  // the seed, then the public key
    crypto_sign_seed_keypair(pk, sk, seed.data());

    Writer pub;
    pub.string("ssh-ed25519");
    pub.string(pk);

    Writer secret;
    secret.u32(check);
    secret.u32(check);
    secret.string("ssh-ed25519");
    secret.string(pk);
    secret.string(sk);
    secret.string("");  // comment
    for (std::uint8_t pad = 1; secret.bytes.size() % 8 != 0; ++pad) secret.bytes.push_back(pad);
    sodium_memzero(sk, sizeof sk);

    Writer all;
    constexpr std::string_view magic("openssh-key-v1\0", 15);
    all.bytes.assign(magic.begin(), magic.end());
    all.string("none");  // cipher
    all.string("none");  // key derivation
    all.string("");      // key derivation options
    all.u32(1);          // one key
    all.string(pub.bytes);
    all.string(secret.bytes);

    std::string body = crypto::base64_encode(all.bytes);
    std::string text(kBegin);
    for (std::size_t at = 0; at < body.size(); at += kLineChars) {
        text.append(body, at, kLineChars);
        text += '\n';
    }
    text += kEnd;
    wipe(body);
    return text;
}

Result<HostKey> host_key_from_text(std::string_view text) {
    std::string owned(text);  // libssh wants a terminated string
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(owned.c_str(), nullptr, nullptr, nullptr, &key);
    wipe(owned);
    if (rc != SSH_OK || key == nullptr) return std::unexpected("not a private key");
    return HostKey(key);
}

Result<HostKey> load_or_create_host_key(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::unexpected("invalid key path");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
        auto text = read_key_file(path);
        if (!text) return std::unexpected(text.error());
        auto key = host_key_from_text(*text);
        wipe(*text);
        return key;
    }
    if (sodium_init() < 0) return std::unexpected("no random source");
    std::uint8_t seed[32];
    randombytes_buf(seed, sizeof seed);
    std::string text = ed25519_key_file_text(seed, randombytes_random());
    sodium_memzero(seed, sizeof seed);
    make_parent_folders(path);
    auto written = write_new_file(path, text);
    if (!written) {
        wipe(text);
        return std::unexpected(written.error());
    }
    auto key = host_key_from_text(text);
    wipe(text);
    return key;
}

}  // namespace zunt::ssh
