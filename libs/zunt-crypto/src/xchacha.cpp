// XChaCha20-Poly1305 as the IETF construction defines it: HChaCha20 of the key and the nonce's
// first 16 bytes gives a subkey, and ChaCha20-Poly1305 runs under it with four zero bytes and the
// nonce's last 8 as its 12-byte nonce. The subkey comes from libsodium; the bulk cipher from
// OpenSSL's libcrypto, whose vectorised ChaCha20 and Poly1305 run about three times as fast as
// libsodium's, with libsodium's own XChaCha20-Poly1305 when libcrypto cannot be loaded. Both give
// the same bytes.
#include "zunt/crypto/xchacha.hpp"

#include <sodium.h>

#include <algorithm>
#include <memory>

#include "libcrypto.hpp"
#include "sodium_ready.hpp"
#include "zunt/crypto/hkdf.hpp"

namespace zunt::crypto {

namespace {
constexpr std::size_t kXNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kXTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(kXNonce == 24 && kXTag == 16);
// libcrypto counts lengths in int: longer messages go through in pieces of this size.
constexpr std::size_t kXPiece = std::size_t{1} << 30;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { libcrypto().cipher_ctx_free(c); }
};

// ChaCha20-Poly1305 over `in` into `out` (the same length) under the subkey of `key` and `nonce`.
// Sealing writes the tag into `tag`; opening checks it. Unavailable when libcrypto is missing (the
// caller then uses libsodium); failed, when opening, on a tag that does not match.
enum class Aead { unavailable, ok, failed };

Aead libcrypto_aead(bool seal, const std::array<std::uint8_t, 32>& key, const std::uint8_t* nonce,
                    std::span<const std::uint8_t> in, std::uint8_t* out, std::uint8_t* tag) {
    const Libcrypto& e = libcrypto();
    if (!e.error.empty()) return Aead::unavailable;
    thread_local std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(e.cipher_ctx_new());
    if (!ctx) return Aead::unavailable;
    std::array<std::uint8_t, 32> subkey{};
    crypto_core_hchacha20(subkey.data(), nonce, key.data(), nullptr);
    std::array<std::uint8_t, 12> iv{};
    std::copy(nonce + 16, nonce + 24, iv.begin() + 4);
    const int enc = seal ? 1 : 0;
    bool good = e.cipher_init(ctx.get(), e.chacha20_poly1305(), nullptr, subkey.data(), iv.data(),
                              enc) == 1;
    wipe(subkey);
    for (std::size_t at = 0; good && at < in.size(); at += kXPiece) {
        const int n = static_cast<int>(std::min(kXPiece, in.size() - at));
        int written = 0;
        good = e.cipher_update(ctx.get(), out + at, &written, in.data() + at, n) == 1 &&
               written == n;
    }
    if (good && !seal)
        good = e.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(kXTag), tag) == 1;
    int last = 0;
    if (good) good = e.cipher_final(ctx.get(), out + in.size(), &last) == 1 && last == 0;
    if (good && seal)
        good = e.cipher_ctx_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, int(kXTag), tag) == 1;
    return good ? Aead::ok : Aead::failed;
}
}  // namespace

Result<void> xchacha_seal_into(const std::array<std::uint8_t, 32>& key,
                               std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out,
                               ByteSource& random) {
    if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_messagebytes_max() ||
        out.size() != plaintext.size() + kXChaChaOverhead)
        return fail("encryption failed");
    sodium_ready();
    random.fill(out.first(kXNonce));
    switch (libcrypto_aead(true, key, out.data(), plaintext, out.data() + kXNonce,
                           out.data() + kXNonce + plaintext.size())) {
        case Aead::ok: return {};
        case Aead::failed: return fail("encryption failed");
        case Aead::unavailable: break;
    }
    std::array<std::uint8_t, 32> k = key;
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(
        out.data() + kXNonce, &written, plaintext.data(), plaintext.size(), nullptr, 0, nullptr,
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
    if (sealed.size() < kXNonce) return fail("too short");
    if (sealed.size() < kXChaChaOverhead || out.size() != sealed.size() - kXChaChaOverhead)
        return fail("decryption/auth failed");
    sodium_ready();
    const std::size_t body = sealed.size() - kXChaChaOverhead;
    std::array<std::uint8_t, kXTag> tag{};
    std::copy_n(sealed.data() + kXNonce + body, kXTag, tag.begin());
    switch (libcrypto_aead(false, key, sealed.data(), sealed.subspan(kXNonce, body), out.data(),
                           tag.data())) {
        case Aead::ok: return {};
        case Aead::failed:
            wipe(out);  // nothing of a forged message is left behind
            return fail("decryption/auth failed");
        case Aead::unavailable: break;
    }
    std::array<std::uint8_t, 32> k = key;
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        out.data(), &written, nullptr, sealed.data() + kXNonce, sealed.size() - kXNonce, nullptr, 0,
        sealed.data(), k.data());
    wipe(k);
    if (rc != 0) {
        wipe(out);  // nothing of a forged message is left behind
        return fail("decryption/auth failed");
    }
    return {};
}

Result<std::vector<std::uint8_t>> xchacha_open(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kXNonce) return fail("too short");
    if (sealed.size() < kXChaChaOverhead) return fail("decryption/auth failed");
    std::vector<std::uint8_t> out(sealed.size() - kXChaChaOverhead);
    ZUNT_CHECK(xchacha_open_into(key, sealed, out));
    return out;
}

}  // namespace zunt::crypto
