// X25519 against RFC 7748 (sections 5.2 and 6.1), and the hybrid exchange: a round trip, one
// flipped bit in either half of a ciphertext, wrong lengths, the combiner against python3's
// hashlib, and an all-zero X25519 value kept rather than refused.
#include "zunt/crypto/hybrid_kem.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seeded_source.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"

namespace zunt::crypto {
namespace {

using test_input::SeededSource;

// Short hex strings become 32-byte keys, which feed first the curve function alone and then the
// whole exchange. The curve tests use published vectors, so a later failure in the exchange can be
// narrowed to the lattice half, the combiner or the byte layout. Each exchange test makes its pair
// from its own seeded source, so it gives the same result on every run and does not depend on the
// order of the tests.
X25519Key key(std::string_view hex) {
    const auto b = hex_decode(hex);
    // Zeroed first, so short input is filled up at the high end: "09" becomes 9 followed by 31
    // zero bytes, the little-endian base point.
    X25519Key k{};
    std::copy_n(b.begin(), std::min<std::size_t>(32, b.size()), k.begin());
    return k;
}

TEST(X25519, Rfc7748Vectors) {
    struct Case {
        const char *scalar, *u, *out;
    };
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_encode_bytes(x25519(key(c.scalar), key(c.u))), c.out);
}

TEST(X25519, Rfc7748Iterated) {
    X25519Key k = key("09"), u = key("09");
    for (int i = 1; i <= 1000; ++i) {
        const X25519Key next = x25519(k, u);
        // The old scalar becomes the next u and the result the next scalar, so k must be saved
        // into u before it is overwritten. An error in any round carries through to the last
        // value.
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(hex_encode_bytes(k),
                      "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(hex_encode_bytes(k),
              "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519, Rfc7748DiffieHellman) {
    const X25519Key alice = key("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const X25519Key bob = key("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    EXPECT_EQ(hex_encode_bytes(x25519_base(alice)),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hex_encode_bytes(x25519_base(bob)),
              "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const auto shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side combines its own secret with the other's public key, and both orders must meet in
    // one value.
    EXPECT_EQ(hex_encode_bytes(x25519(alice, x25519_base(bob))), shared);
    EXPECT_EQ(hex_encode_bytes(x25519(bob, x25519_base(alice))), shared);
}

TEST(X25519, AllZeroResultIsKept) {
    // With u = 0 the result is zero for every scalar, so the scalar 1 is as good as another.
    EXPECT_EQ(x25519(key("01"), X25519Key{}), X25519Key{});
}

TEST(HybridKem, CombinerHashesLabelThenFourParts) {
    std::array<std::array<std::uint8_t, 32>, 4> parts;
    // The parts hold the bytes 0 to 127 in sequence, so no two are alike and a swapped pair would
    // change the digest.
    for (std::size_t i = 0; i < 128; ++i) parts[i / 32][i % 32] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(hex_encode_bytes(hybrid_combine(parts[0], parts[1], parts[2], parts[3])),
              "1242148057de1d08b410de225f2025a1addff4f436b20c0c084939f98ee23d3d");
}

TEST(HybridKem, RoundTripAndFlippedBits) {
    SeededSource random("hybrid round trip");
    const HybridKeyPair pair = hybrid_keypair_new(random);
    const HybridPublic pub = hybrid_public_key(pair);
    EXPECT_TRUE(std::equal(pair.x_public.begin(), pair.x_public.end(), pub.begin()));
    auto enc = hybrid_encapsulate(pub, random);
    ASSERT_TRUE(enc) << enc.error();
    auto back = hybrid_decapsulate(pair, enc->ciphertext);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, enc->secret);

    // A bit of the ephemeral key, of the lattice ciphertext's first and last byte.
    for (std::size_t at : {0UL, 31UL, 32UL, kHybridCiphertextSize - 1}) {
        HybridCiphertext c = enc->ciphertext;
        c[at] ^= 0x10;
        auto other = hybrid_decapsulate(pair, c);
        // Decapsulation still succeeds here; the change shows only in the secret.
        ASSERT_TRUE(other) << at;
        EXPECT_NE(*other, enc->secret) << at;
    }
}

TEST(HybridKem, WrongLengthsAreRefused) {
    SeededSource random("hybrid lengths");
    const HybridKeyPair pair = hybrid_keypair_new(random);
    const HybridPublic pub = hybrid_public_key(pair);
    // The accepted size is 1216, which is 32 + 1184, so the lengths lie one below and one above
    // it.
    for (std::size_t len : {0UL, 1215UL, 1217UL}) {
        std::vector<std::uint8_t> p(pub.begin(), pub.end());
        p.resize(len);
        auto enc = hybrid_encapsulate(p, random);
        ASSERT_FALSE(enc);
        EXPECT_EQ(enc.error(), "hybrid public key wrong length");
    }
    // Likewise 32 + 1088 = 1120 for a ciphertext.
    for (std::size_t len : {0UL, 1119UL, 1121UL}) {
        std::vector<std::uint8_t> c(len, 1);
        auto back = hybrid_decapsulate(pair, c);
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error(), "hybrid ciphertext wrong length");
    }
    HybridPublic bad = pub;
    // Byte 32 starts the lattice key. Coefficients are packed in 12 bits: this byte holds the low
    // eight and the low nibble of the next byte the upper four, giving 4095 against q = 3329. The
    // OR leaves the second coefficient's bits alone.
    bad[32] = 0xff;  // first coefficient 0xfff: not below q
    bad[33] |= 0x0f;
    auto enc = hybrid_encapsulate(bad, random);
    ASSERT_FALSE(enc);
    EXPECT_EQ(enc.error(), "invalid encapsulation key");
}

// A low-order X25519 key gives an all-zero value, which is used as computed.
TEST(HybridKem, ZeroX25519ValueIsUsed) {
    SeededSource random("hybrid zero");
    const HybridKeyPair pair = hybrid_keypair_new(random);
    HybridPublic pub = hybrid_public_key(pair);
    // Only the X25519 half is cleared; the lattice half stays valid, so a refusal could come only
    // from the zero value.
    std::fill_n(pub.begin(), 32, 0);
    EXPECT_TRUE(hybrid_encapsulate(pub, random));
}

TEST(HybridKem, MovedPairLeavesZeros) {
    SeededSource random("hybrid move");
    HybridKeyPair a = hybrid_keypair_new(random);
    const X25519Key secret = a.x_secret;
    HybridKeyPair b = std::move(a);
    EXPECT_EQ(b.x_secret, secret);
    // Reading the moved-from pair is intended: its move constructor promises zeroed secrets, not
    // merely an unspecified state.
    EXPECT_EQ(a.x_secret, X25519Key{});
    EXPECT_EQ(a.kem.dk, mlkem768::DecapsKey{});
}

}  // namespace
}  // namespace zunt::crypto
