// The hybrid exchange: key generation, encapsulation, decapsulation and the combiner.
#include "zunt/crypto/hybrid_kem.hpp"

#include <algorithm>

#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/keccak.hpp"
#include "zunt/crypto/labels.hpp"

namespace zunt::crypto {

namespace {

// A key pair joins an X25519 key and an ML-KEM-768 key, and the two are used side by side.
// Encapsulation makes a one-time X25519 key, computes one shared value per scheme and hashes both
// into a single secret; decapsulation computes the same two values from the ciphertext and the
// stored pair. In public keys and ciphertexts alike, the X25519 part takes the first 32 bytes and
// the lattice part the rest. Both sides must feed the combiner the same order.
void wipe_pair(HybridKeyPair& p) {
    wipe(p.x_secret);
    wipe(p.kem.dk);
}

template <std::size_t N>
std::span<const std::uint8_t, 32> first32(const std::array<std::uint8_t, N>& a) {
    // N has to be at least 32, or the view would run past the array.
    return std::span<const std::uint8_t, 32>(a.data(), 32);
}

}  // namespace

// Moving an array copies it, so the source is wiped to leave one copy of the secrets. Its public
// parts stay.
HybridKeyPair::HybridKeyPair(HybridKeyPair&& other) noexcept
    : x_secret(other.x_secret), x_public(other.x_public), kem(other.kem) {
    wipe_pair(other);
}

HybridKeyPair& HybridKeyPair::operator=(HybridKeyPair&& other) noexcept {
    // Without this test, a self-move would wipe the pair's own secrets.
    if (this != &other) {
        x_secret = other.x_secret;
        x_public = other.x_public;
        kem = other.kem;
        wipe_pair(other);
    }
    return *this;
}

HybridKeyPair::~HybridKeyPair() {
    wipe_pair(*this);
}

HybridKeyPair hybrid_keypair_new(ByteSource& random) {
    HybridKeyPair pair;
    random.fill(pair.x_secret);
    pair.x_public = x25519_base(pair.x_secret);
    std::array<std::uint8_t, 64> seeds;
    // The order of draws is part of the result: 32 bytes for X25519, then 64 that split into d and
    // z. A seeded source gives other keys if it changes.
    random.fill(seeds);
    mlkem768::Seed d, z;
    std::copy_n(seeds.begin(), 32, d.begin());
    std::copy_n(seeds.begin() + 32, 32, z.begin());
    pair.kem = mlkem768::keygen(d, z);
    wipe(seeds);
    wipe(d);
    wipe(z);
    return pair;
}

HybridPublic hybrid_public_key(const HybridKeyPair& pair) {
    HybridPublic out;
    std::copy(pair.x_public.begin(), pair.x_public.end(), out.begin());
    std::copy(pair.kem.ek.begin(), pair.kem.ek.end(), out.begin() + 32);
    return out;
}

HybridSecret hybrid_combine(std::span<const std::uint8_t, 32> kem_secret,
                            std::span<const std::uint8_t, 32> x_shared,
                            std::span<const std::uint8_t, 32> ephemeral_public,
                            std::span<const std::uint8_t, 32> recipient_public) {
    Sha3_256 h;
    // The label and four parts have fixed lengths, so they can be joined without separators and
    // still be read only one way.
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(labels::kHybridCombiner.data()),
                       labels::kHybridCombiner.size()));
    h.update(kem_secret);
    h.update(x_shared);
    h.update(ephemeral_public);
    h.update(recipient_public);
    return h.finish();
}

Result<HybridEncapsulation> hybrid_encapsulate(std::span<const std::uint8_t> public_form,
                                               ByteSource& random) {
    // Checked first, since the copy and the subspan below rely on the length.
    if (public_form.size() != kHybridPublicSize) return fail("hybrid public key wrong length");
    X25519Key recipient;
    std::copy_n(public_form.begin(), 32, recipient.begin());
    X25519Key ephemeral_secret;
    random.fill(ephemeral_secret);
    const X25519Key ephemeral_public = x25519_base(ephemeral_secret);
    X25519Key x_shared = x25519(ephemeral_secret, recipient);
    wipe(ephemeral_secret);

    mlkem768::Seed m;
    random.fill(m);
    auto kem = mlkem768::encaps(public_form.subspan(32), m);
    wipe(m);
    // The lattice half can refuse the key after the X25519 value exists, so this exit wipes that
    // value too.
    if (!kem) {
        wipe(x_shared);
        return fail(std::move(kem.error()));
    }
    HybridEncapsulation out;
    out.secret = hybrid_combine(kem->key, x_shared, ephemeral_public, recipient);
    wipe(x_shared);
    wipe(kem->key);
    std::copy(ephemeral_public.begin(), ephemeral_public.end(), out.ciphertext.begin());
    std::copy(kem->c.begin(), kem->c.end(), out.ciphertext.begin() + 32);
    return out;
}

Result<HybridSecret> hybrid_decapsulate(const HybridKeyPair& pair,
                                        std::span<const std::uint8_t> ciphertext) {
    if (ciphertext.size() != kHybridCiphertextSize)
        return fail("hybrid ciphertext wrong length");
    X25519Key ephemeral;
    std::copy_n(ciphertext.begin(), 32, ephemeral.begin());
    X25519Key x_shared = x25519(pair.x_secret, ephemeral);
    mlkem768::Ciphertext c;
    std::copy(ciphertext.begin() + 32, ciphertext.end(), c.begin());
    // This step reports no error: an altered ciphertext of the right length gives another secret,
    // and the caller notices only when the secrets differ.
    mlkem768::SharedKey k = mlkem768::decaps(pair.kem.dk, c);
    const HybridSecret out = hybrid_combine(k, x_shared, ephemeral, first32(pair.x_public));
    wipe(x_shared);
    wipe(k);
    return out;
}

}  // namespace zunt::crypto
