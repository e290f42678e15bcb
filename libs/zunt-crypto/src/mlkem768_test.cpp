// ML-KEM-768 against the published data: every intermediate value of one key generation,
// encapsulation and decapsulation; a decapsulation whose rejection comparison must not stop at a
// zero byte; seeds that make the matrix sampler read far into its stream; encapsulation keys with
// one coefficient out of range, each refused; and the accumulated run over 10,000 random draws
// (1,000,000 with ZUNT_SLOW_TESTS=1).
#include "zunt/crypto/mlkem768.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mlkem_trace.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto {
namespace {

using namespace mlkem768;

// The stored data was made with the standard's draft key generation (see mlkem_trace.hpp).
constexpr auto kDraft = mlkem::Variant::Draft;

const std::string kDir = ZUNT_CRYPTO_TESTDATA "/ml-kem-768/";

// "name = value" lines in file order. A value is hex, or a coefficient list "{...} = " followed
// by its hex; a second name ("dkPKE = NTT(s) = ...") is dropped.
std::vector<std::pair<std::string, std::string>> read_pairs(const std::string& file) {
    std::ifstream in(kDir + file);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(" = ");
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + 3);
        // The last separator is searched for, so "NTT(s) = ab12" becomes "ab12". A value starting
        // with a brace stays whole, because Trace::coefficients writes its own " = " between list
        // and hex.
        const auto second = value.rfind(" = ");
        if (!value.starts_with('{') && second != std::string::npos) value = value.substr(second + 3);
        out.emplace_back(line.substr(0, at), value);
    }
    return out;
}

// A wrong length fails the test but does not stop it, so the copy is limited to the shorter of the
// two sizes and the rest stays zero.
template <std::size_t N>
std::array<std::uint8_t, N> array_of(const std::string& hex) {
    const auto bytes = hex_decode(hex);
    EXPECT_EQ(bytes.size(), N);
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

TEST(MlKem768, EveryIntermediateValue) {
    const auto want = read_pairs("intermediate.txt");
    ASSERT_EQ(want.size(), 39U);
    std::map<std::string, std::string> first;  // the inputs, by their first appearance
    // emplace keeps the entry already present, so a name that turns up again later cannot replace
    // the input. A missing name would read as an empty string below, and array_of would report its
    // length.
    for (const auto& [name, value] : want) first.emplace(name, value);

    // One trace collects all three operations in order: 17 items from key generation, 17 from
    // encapsulation and 5 from decapsulation make the 39 lines expected.
    mlkem::Trace trace;
    const KeyPair kp =
        mlkem::keygen_traced(array_of<32>(first["d"]), array_of<32>(first["z"]), kDraft, &trace);
    auto enc = mlkem::encaps_traced(kp.ek, array_of<32>(first["m"]), &trace);
    ASSERT_TRUE(enc);
    const SharedKey back = mlkem::decaps_traced(kp.dk, enc->c, &trace);
    EXPECT_EQ(back, enc->key);

    // Has to stop the test on a mismatch, since the loop indexes both lists. Only values are
    // compared; the names just help to locate a failure.
    ASSERT_EQ(trace.items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(trace.items[i].second, want[i].second)
            << "line " << i + 1 << " (" << want[i].first << ", ours " << trace.items[i].first << ")";
}

// The published standard seeds the matrix and noise from SHA3-512(d || 3) (python3's hashlib gave
// the expected halves); the key pair then works end to end.
TEST(MlKem768, StandardKeyGenerationHashesTheRank) {
    const auto d = array_of<32>("f688563f7c66a5da2d8bdb5a5f3e07bd8dce6f7efcec7f41298d79863459f7cd");
    mlkem::Trace trace;
    const KeyPair kp = mlkem::keygen_traced(d, Seed{}, mlkem::Variant::Standard, &trace);
    ASSERT_GE(trace.items.size(), 3U);
    // Item 0 is d itself, so items 1 and 2 are rho and sigma, the two halves of the hash.
    EXPECT_EQ(trace.items[1].second,
              "f2815691473fce52f308fe63a7028b65d9e283ef428d89d6dd8e8ea9e9598fd9");
    EXPECT_EQ(trace.items[2].second,
              "ba05b4b9ae1a8bd6cd9783546b91968ee6cd3eb369e7dd1e2259a4ac58f943ba");
    // Ties the public keygen to the Standard variant: the draft would hash d alone and give
    // another key.
    EXPECT_EQ(kp.ek, keygen(d, Seed{}).ek);
    const auto enc = encaps(kp.ek, Seed{7});
    ASSERT_TRUE(enc);
    EXPECT_EQ(decaps(kp.dk, enc->c), enc->key);
}

TEST(MlKem768, RejectionComparesEveryByte) {
    const auto v = read_pairs("strcmp.txt");
    ASSERT_EQ(v.size(), 3U);
    // The lines hold the decapsulation key, the ciphertext and the expected shared key, in that
    // order.
    const auto dk = array_of<kDecapsKeySize>(v[0].second);
    const auto c = array_of<kCiphertextSize>(v[1].second);
    EXPECT_EQ(hex_encode_bytes(decaps(dk, c)), v[2].second);
}

TEST(MlKem768, SamplerReadsFarIntoItsStream) {
    const auto v = read_pairs("unluckysample.txt");
    ASSERT_EQ(v.size(), 7U);
    // The file lists d, z, ek, dk, m, the shared key and the ciphertext. Key generation uses the
    // draft form, while encapsulation and decapsulation have no variants and go through the public
    // functions.
    const KeyPair kp =
        mlkem::keygen_traced(array_of<32>(v[0].second), array_of<32>(v[1].second), kDraft, nullptr);
    EXPECT_EQ(hex_encode_bytes(kp.ek), v[2].second);
    EXPECT_EQ(hex_encode_bytes(kp.dk), v[3].second);
    auto enc = encaps(kp.ek, array_of<32>(v[4].second));
    ASSERT_TRUE(enc);
    EXPECT_EQ(hex_encode_bytes(enc->key), v[5].second);
    EXPECT_EQ(hex_encode_bytes(enc->c), v[6].second);
    EXPECT_EQ(decaps(kp.dk, enc->c), enc->key);
}

TEST(MlKem768, EveryOutOfRangeKeyIsRefused) {
    gzFile f = gzopen((kDir + "modulus.txt.gz").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[1 << 16];
    // gzread returns 0 at the end and a negative value on error, and both end the loop; a file cut
    // short would then show up in the line count at the end.
    for (int n; (n = gzread(f, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    gzclose(f);
    const Seed m{};
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        // A last line without a newline runs to the end of the text, and at then passes
        // text.size() and ends the loop.
        if (end == std::string::npos) end = text.size();
        const auto ek = hex_decode(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (ek.empty()) continue;
        ++lines;
        // Makes sure the refusal below comes from a coefficient and not from the length, as both
        // give the same error text.
        ASSERT_EQ(ek.size(), kEncapsKeySize);
        const auto enc = encaps(ek, m);
        ASSERT_FALSE(enc) << "line " << lines;
        EXPECT_EQ(enc.error(), "invalid encapsulation key");
    }
    EXPECT_EQ(lines, 780U);
}

TEST(MlKem768, KeysOfOtherLengthsAreRefused) {
    const KeyPair kp = keygen(Seed{}, Seed{});
    for (std::size_t len : {0UL, 1183UL, 1185UL}) {
        std::vector<std::uint8_t> ek(kp.ek.begin(), kp.ek.end());
        // Shortening drops the last seed byte and lengthening appends a zero, so for 1183 and 1185
        // the coefficients stay valid and only the length can be the reason for refusal.
        ek.resize(len);
        EXPECT_FALSE(encaps(ek, Seed{})) << len;
    }
}

// Every draw takes d, z, m and a random ciphertext from one stream, in that order, and absorbs ek,
// dk, the ciphertext, the shared key and the key decapsulated from the random ciphertext.
// Reordering any of these changes the digest. The last one covers the rejection path, and the
// early returns give texts that can't equal a digest.
std::string accumulated(std::size_t draws) {
    Shake128 source, sink;
    for (std::size_t n = 0; n < draws; ++n) {
        Seed d, z, m;
        Ciphertext wrong;
        source.squeeze(d);
        source.squeeze(z);
        source.squeeze(m);
        source.squeeze(wrong);
        const KeyPair kp = mlkem::keygen_traced(d, z, kDraft, nullptr);
        const auto enc = encaps(kp.ek, m);
        if (!enc) return "encaps failed";
        if (decaps(kp.dk, enc->c) != enc->key) return "keys differ";
        sink.absorb(kp.ek);
        sink.absorb(kp.dk);
        sink.absorb(enc->c);
        sink.absorb(enc->key);
        sink.absorb(decaps(kp.dk, wrong));
    }
    std::array<std::uint8_t, 32> out;
    sink.squeeze(out);
    return hex_encode_bytes(out);
}

TEST(MlKem768, AccumulatedDraws) {
    Shake128 source;
    std::array<std::uint8_t, 16> head;
    source.squeeze(head);
    // Nothing was absorbed, so this is SHAKE128 of the empty message. Checking it first separates
    // a fault in the generator from one in the key encapsulation.
    ASSERT_EQ(hex_encode_bytes(head), "7f9c2ba4e88f827d616045507605853e");
    EXPECT_EQ(accumulated(10000),
              "f7db260e1137a742e05fe0db9525012812b004d29040a5b606aad3d134b548d3");
}

TEST(MlKem768, AccumulatedMillionDraws) {
    const char* slow = std::getenv("ZUNT_SLOW_TESTS");
    // Only the exact value "1" runs this test; any other setting skips it just as an unset
    // variable does.
    if (!slow || std::string(slow) != "1") GTEST_SKIP() << "set ZUNT_SLOW_TESTS=1";
    EXPECT_EQ(accumulated(1000000),
              "70090cc5842aad0ec43d5042c783fae9bc320c047b5dafcb6e134821db02384d");
}

}  // namespace
}  // namespace zunt::crypto
