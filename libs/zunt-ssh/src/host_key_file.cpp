#include "zunt/ssh/host_key_file.hpp"

#include <libssh/libssh.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "zunt/common/private_file.hpp"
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

std::string errno_text(int err) { return std::strerror(err); }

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
    wipe_text(body);
    return text;
}

Result<HostKey> host_key_from_text(std::string_view text) {
    std::string owned(text);  // libssh wants a terminated string
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(owned.c_str(), nullptr, nullptr, nullptr, &key);
    wipe_text(owned);
    if (rc != SSH_OK || key == nullptr) return std::unexpected("not a private key");
    return HostKey(key);
}

Result<HostKey> load_or_create_host_key(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::unexpected("invalid key path");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
        auto text = read_private_file(path, kKeyFileLimit);
        if (!text) {
            if (text.error() == EISDIR || text.error() == EINVAL)
                return std::unexpected("not a regular file");
            if (text.error() == EFBIG) return std::unexpected("key file too large");
            return std::unexpected(errno_text(text.error()));
        }
        auto key = host_key_from_text(*text);
        wipe_text(*text);
        return key;
    }
    if (sodium_init() < 0) return std::unexpected("no random source");
    std::uint8_t seed[32];
    randombytes_buf(seed, sizeof seed);
    std::string text = ed25519_key_file_text(seed, randombytes_random());
    sodium_memzero(seed, sizeof seed);
    make_parent_folders(path, 0700);
    auto written = create_private_file(path, text);
    if (!written) {
        wipe_text(text);
        return std::unexpected(errno_text(written.error()));
    }
    auto key = host_key_from_text(text);
    wipe_text(text);
    return key;
}

}  // namespace zunt::ssh
