// HMAC-SHA3-256 and HKDF over it against answers of `openssl mac` and `openssl kdf` (keys below,
// at and above the 136-byte block; the RFC 5869 inputs at several output lengths).
#include "zunt/crypto/hkdf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bytes.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;

// Known answers are checked as lowercase hex, first for the keyed hash alone and then for the
// derivation built on it. A failure in both points to the hash or its padding, while one in the
// second alone points to the chaining, the counter or the final cut. The fixed 32-byte form is
// compared with an answer already used for the general one.
TEST(HmacSha3, MatchesOpenssl) {
    struct Case {
        std::vector<std::uint8_t> key;
        std::string data;
        const char* want;
    };
    // 136 bytes is the longest key used directly and 137 the shortest that is hashed first, so an
    // off-by-one in that comparison would show. The last case has empty data.
    const Case cases[] = {
        {bytes_of("Jefe"), "what do ya want for nothing?",
         "c7d4072e788877ae3596bbb0da73b887c9171f93095b294ae857fbe2645e1ba5"},
        {std::vector<std::uint8_t>(200, 0xaa),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "49ad92b02124fdac9627ae45e008a696182ab6bfb8470457777c744aeb9df06f"},
        {std::vector<std::uint8_t>(136, 0xaa), "x",
         "f4efb55fe7a7824792996e163423c9d32f83a73e27d15c368d4f0e84a62f76a9"},
        {std::vector<std::uint8_t>(137, 0xaa), "x",
         "6d9066529380c3b8fc72f472897f46708247c2f99df9b992fd3a38f5b170d5ec"},
        {std::vector<std::uint8_t>(1, 0x00), "",
         "e841c164e5b4f10c9f3985587962af72fd607a951196fc92fb3a5251941784ea"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex_encode_bytes(hmac_sha3_256(c.key, bytes_of(c.data))), c.want) << c.data;
    }
}

TEST(Hkdf, MatchesOpenssl) {
    const std::vector<std::uint8_t> ikm(22, 0x0b);
    struct Case {
        const char* salt_hex;
        const char* info_hex;
        std::size_t length;
        const char* want;
    };
    // Length 42 needs a second block cut to 10 bytes, 32 ends exactly on a block, and 100 takes
    // three blocks and 4 bytes of a fourth, so the chain is followed through several counters.
    const Case cases[] = {
        {"000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
         "0c5160501d65021deaf2c14f5abce04c5bd2635abceeba61c2edb6e8ed726749005577"
         "28f2c9f2c4c179"},
        {"", "6162", 32, "d1afad81ebafb74e4787d466842b4d171dd248473e31024c3bb55c5d0feb2d51"},
        {"00", "", 100,
         "bc1342cdd75c05e8b0c3ae609ce4410684d197232875073499b30cdfe2de2853c1c1bed63d725e885e7846e58"
         "354"
         "429a66e398f0278484a17cd21fab703985ea43daadb0fd5545c10d41ab27e814238df5abe3834a847fd4b6e4e"
         "0cca2"
         "2956fbe70b5cf8"},
    };
    for (const Case& c : cases) {
        const auto got =
            hkdf_sha3_256(ikm, hex_decode(c.salt_hex), hex_decode(c.info_hex), c.length);
        EXPECT_EQ(hex_encode_bytes(got), c.want) << c.length;
    }
    // Info "ab" is 6162 in hex and the salt is empty, so the answer must equal that of the second
    // case.
    const auto fixed = hkdf_sha3(ikm, {}, bytes_of("ab"));
    EXPECT_EQ(hex_encode_bytes(fixed),
              "d1afad81ebafb74e4787d466842b4d171dd248473e31024c3bb55c5d0feb2d51");
}

}  // namespace
}  // namespace zunt::crypto
