// XChaCha20-Poly1305 through libsodium's IETF construction.
#include "zunt/crypto/xchacha.hpp"

#include <sodium.h>

#include "sodium_ready.hpp"
#include "zunt/crypto/hkdf.hpp"

namespace zunt::crypto {

namespace {
constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
static_assert(kNonce == 24 && crypto_aead_xchacha20poly1305_ietf_ABYTES == 16);
}  // namespace

Result<void> xchacha_seal_into(const std::array<std::uint8_t, 32>& key,
                               std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out,
                               ByteSource& random) {
    if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_messagebytes_max() ||
        out.size() != plaintext.size() + kXChaChaOverhead)
        return fail("encryption failed");
    sodium_ready();
    random.fill(out.first(kNonce));
    std::array<std::uint8_t, 32> k = key;
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(
        out.data() + kNonce, &written, plaintext.data(), plaintext.size(), nullptr, 0, nullptr,
        out.data(), k.data());
    wipe(k);
    if (rc != 0) return fail("encryption failed");
    return {};
}

Result<std::vector<std::uint8_t>> xchacha_seal(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> plaintext,
                                               ByteSource& random) {
    if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_messagebytes_max())
        return fail("encryption failed");
    std::vector<std::uint8_t> out(plaintext.size() + kXChaChaOverhead);
    ZUNT_CHECK(xchacha_seal_into(key, plaintext, out, random));
    return out;
}

Result<void> xchacha_open_into(const std::array<std::uint8_t, 32>& key,
                               std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) {
    if (sealed.size() < kNonce) return fail("too short");
    if (sealed.size() < kXChaChaOverhead || out.size() != sealed.size() - kXChaChaOverhead)
        return fail("decryption/auth failed");
    sodium_ready();
    std::array<std::uint8_t, 32> k = key;
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        out.data(), &written, nullptr, sealed.data() + kNonce, sealed.size() - kNonce, nullptr,
        0, sealed.data(), k.data());
    wipe(k);
    if (rc != 0) {
        wipe(out);  // nothing of a forged message is left behind
        return fail("decryption/auth failed");
    }
    return {};
}

Result<std::vector<std::uint8_t>> xchacha_open(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kNonce) return fail("too short");
    if (sealed.size() < kXChaChaOverhead) return fail("decryption/auth failed");
    std::vector<std::uint8_t> out(sealed.size() - kXChaChaOverhead);
    ZUNT_CHECK(xchacha_open_into(key, sealed, out));
    return out;
}

}  // namespace zunt::crypto
