// BLAKE3 against the official test vectors (every input length of the file, the plain, keyed and
// key-derivation modes, each at its full extended output), and fed in steps against one call.
#include "zunt/crypto/blake3.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_bytes.hpp"
#include "zunt/crypto/domain_hash.hpp"

namespace zunt::crypto {
namespace {

using test_input::pattern;

struct VectorCase {
    std::size_t input_len;
    std::string hash, keyed_hash, derive_key;
};

struct Vectors {
    std::string key, context;
    std::vector<VectorCase> cases;
};

Vectors load_vectors() {
    std::ifstream in(ZUNT_CRYPTO_TESTDATA "/blake3_vectors.json");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    Vectors v;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"re("key":\s*"([^"]*)")re"))) v.key = m[1];
    if (std::regex_search(text, m, std::regex(R"re("context_string":\s*"([^"]*)")re")))
        v.context = m[1];
    const std::regex one_case(
        R"re(\{\s*"input_len":\s*(\d+),\s*"hash":\s*"([0-9a-f]+)",\s*"keyed_hash":\s*"([0-9a-f]+)",\s*"derive_key":\s*"([0-9a-f]+)"\s*\})re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), one_case);
         it != std::sregex_iterator(); ++it) {
        v.cases.push_back({std::stoul((*it)[1]), (*it)[2], (*it)[3], (*it)[4]});
    }
    return v;
}

std::string output_hex(const Blake3& h, std::size_t hex_digits) {
    std::vector<std::uint8_t> out(hex_digits / 2);
    h.finalize(out);
    return hex_encode_bytes(out);
}

TEST(Blake3, OfficialVectors) {
    const Vectors v = load_vectors();
    ASSERT_EQ(v.key.size(), 32U);
    ASSERT_EQ(v.cases.size(), 35U);  // 0 bytes to 102,400 bytes, so trees up to 100 chunks deep
    std::array<std::uint8_t, 32> key;
    std::copy(v.key.begin(), v.key.end(), key.begin());
    for (const VectorCase& c : v.cases) {
        const auto input = pattern(c.input_len);
        Blake3 plain;
        plain.update(input);
        EXPECT_EQ(output_hex(plain, c.hash.size()), c.hash) << c.input_len;
        Blake3 keyed(key);
        keyed.update(input);
        EXPECT_EQ(output_hex(keyed, c.keyed_hash.size()), c.keyed_hash) << c.input_len;
        Blake3 derive = Blake3::derive_key(v.context);
        derive.update(input);
        EXPECT_EQ(output_hex(derive, c.derive_key.size()), c.derive_key) << c.input_len;
        // The one-shot calls are the first 32 bytes.
        EXPECT_EQ(hex_encode_bytes(blake3(input)), c.hash.substr(0, 64)) << c.input_len;
        EXPECT_EQ(hex_encode_bytes(blake3_keyed(key, input)), c.keyed_hash.substr(0, 64))
            << c.input_len;
    }
}

TEST(Blake3, FedInStepsEqualsOneCall) {
    const auto input = pattern(19 * 1024 + 17);
    const auto whole = blake3(input);
    for (const std::size_t step : {1U, 63U, 64U, 65U, 1023U, 1024U, 1025U, 4096U, 8193U}) {
        Blake3 h;
        for (std::size_t at = 0; at < input.size(); at += step) {
            h.update(std::span(input).subspan(at, std::min(step, input.size() - at)));
        }
        std::array<std::uint8_t, 32> got;
        h.finalize(got);
        EXPECT_EQ(got, whole) << "step " << step;
    }
}

TEST(Blake3, OutputCanBeReadBeforeMoreInput) {
    const auto input = pattern(3000);
    Blake3 h;
    h.update(std::span(input).first(1024));
    std::array<std::uint8_t, 32> early;
    h.finalize(early);
    EXPECT_EQ(early, blake3(std::span(input).first(1024)));
    h.update(std::span(input).subspan(1024));
    std::array<std::uint8_t, 32> late;
    h.finalize(late);
    EXPECT_EQ(late, blake3(input));
}

}  // namespace
}  // namespace zunt::crypto

// Long outputs come eight blocks at a time where the processor allows; read from an offset that is
// not a block boundary, they come one block at a time. Both must give the same bytes.
namespace zunt::crypto {
namespace {

TEST(Blake3, OutputFromAnyOffsetMatchesTheWhole) {
    std::array<std::uint8_t, 32> key;
    for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i * 7);
    for (const bool keyed : {false, true}) {
        Blake3 h = keyed ? Blake3(key) : Blake3();
        h.update(test_input::pattern(3000));
        std::vector<std::uint8_t> whole(5000);
        h.finalize(whole);
        for (std::size_t offset : {1UL, 63UL, 64UL, 511UL, 512UL, 1000UL}) {
            std::vector<std::uint8_t> part(whole.size() - offset);
            h.finalize_from(offset, part);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + offset))
                << offset << " keyed " << keyed;
        }
    }
}

}  // namespace
}  // namespace zunt::crypto
