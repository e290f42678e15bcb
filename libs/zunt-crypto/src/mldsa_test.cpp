// ML-DSA against the accumulated known answers of both strengths (key pairs from a SHAKE128
// stream of seeds, the empty message signed, every signature verified), the rounding functions
// over the whole field against their definitions and through the published hash of their
// results, and verification refusing keys and signatures that break a length, range or
// hint-order rule.
#include "zunt/crypto/mldsa.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <iterator>
#include <string>

#include "mldsa_field.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto {
namespace {

std::string accumulated(MlDsaLevel level, int iterations) {
    Shake128 seeds, sink;
    for (int i = 0; i < iterations; ++i) {
        std::array<std::uint8_t, 32> seed;
        seeds.squeeze(seed);
        const MlDsaKeyPair pair = mldsa_keypair_from_seed(level, seed);
        sink.absorb(pair.public_key());
        const std::vector<std::uint8_t> sig = mldsa_sign(pair, {});
        sink.absorb(sig);
        EXPECT_TRUE(mldsa_verify(level, pair.public_key(), {}, sig).has_value()) << i;
    }
    std::array<std::uint8_t, 32> out;
    sink.squeeze(out);
    return hex_encode_bytes(out);
}

TEST(MlDsa, AccumulatedKnownAnswers) {
    EXPECT_EQ(accumulated(MlDsaLevel::k65, 100),
              "8358a1843220194417cadbc2651295cd8fc65125b5a5c1a239a16dc8b57ca199");
    EXPECT_EQ(accumulated(MlDsaLevel::k87, 100),
              "8c3ad714777622b8f21ce31bb35f71394f23bc0fcf3c78ace5d608990f3b061b");
}

// Ten thousand pairs of each strength: about a minute, so only when ZUNT_SLOW_TESTS is set.
TEST(MlDsa, AccumulatedKnownAnswersLong) {
    if (std::getenv("ZUNT_SLOW_TESTS") == nullptr) GTEST_SKIP() << "set ZUNT_SLOW_TESTS to run";
    EXPECT_EQ(accumulated(MlDsaLevel::k65, 10000),
              "5ff5e196f0b830c3b10a9eb5358e7c98a3a20136cb677f3ae3b90175c3ace329");
    EXPECT_EQ(accumulated(MlDsaLevel::k87, 10000),
              "80a8cf39317f7d0be0e24972c51ac152bd2a3e09bc0c32ce29dd82c4e7385e60");
}

// Decompose as the standard writes it, for any gamma2 (the fast one knows only (q-1)/32).
mldsa::Split decompose_plain(std::int32_t r, std::int32_t gamma2) {
    std::int32_t low = r % (2 * gamma2);
    if (low > gamma2) low -= 2 * gamma2;
    if (r - low == mldsa::kQ - 1) return {0, low - 1};
    return {(r - low) / (2 * gamma2), low};
}

// UseHint with the hint set, as the standard writes it: HighBits one step towards r's side.
std::int32_t use_hint_plain(std::int32_t r, std::int32_t gamma2) {
    const std::int32_t classes = (mldsa::kQ - 1) / (2 * gamma2);
    const mldsa::Split s = decompose_plain(r, gamma2);
    return (s.low > 0 ? s.high + 1 : s.high + classes - 1) % classes;
}

// The fast rounding functions against their definitions, for every field element.
TEST(MlDsa, RoundingOverTheWholeField) {
    using namespace mldsa;
    for (std::int32_t r = 0; r < kQ; ++r) {
        const std::int32_t pm = mod_pm(r);
        ASSERT_TRUE(pm == (r > (kQ - 1) / 2 ? r - kQ : r)) << r;
        const Split p2 = power2round(r);
        ASSERT_TRUE(p2.high * 8192 + p2.low == r && p2.low > -4096 && p2.low <= 4096) << r;
        const Split d = decompose(r);
        const Split plain = decompose_plain(r, kGamma2);
        ASSERT_TRUE(d.high == plain.high && d.low == plain.low) << r;
        ASSERT_EQ(use_hint(false, r), d.high);
        ASSERT_EQ(use_hint(true, r), use_hint_plain(r, kGamma2)) << r;
    }
}

// The rounding results of each r in [first, last) as decimal lines, hashed with SHAKE128: r mod+-
// q and its size, Power2Round's high part and its low part taken into [0, q), then for gamma2 =
// (q-1)/88 and for (q-1)/32 in that order HighBits, HighBits moved by a hint, LowBits and its
// size. The smaller gamma2, which the signatures here do not use, goes through the plain forms.
class FieldLines {
  public:
    void add(std::int32_t first, std::int32_t last) {
        using namespace mldsa;
        for (std::int32_t r = first; r < last; ++r) {
            const std::int32_t pm = mod_pm(r);
            const Split p2 = power2round(r);
            const Split small = decompose_plain(r, (kQ - 1) / 88);
            const Split d = decompose(r);
            for (const std::int32_t v :
                 {pm, std::abs(pm), p2.high, to_unsigned(p2.low), small.high,
                  use_hint_plain(r, (kQ - 1) / 88), small.low, std::abs(small.low), d.high,
                  use_hint(true, r), d.low, std::abs(d.low)}) {
                text_ = std::to_chars(text_, std::end(buffer_), v).ptr;
                *text_++ = '\n';
            }
            sink_.absorb({reinterpret_cast<const std::uint8_t*>(buffer_),
                          static_cast<std::size_t>(text_ - buffer_)});
            text_ = buffer_;
        }
    }
    std::string hex() {
        std::array<std::uint8_t, 32> out;
        sink_.squeeze(out);
        return hex_encode_bytes(out);
    }

  private:
    Shake128 sink_;
    char buffer_[12 * 12];
    char* text_ = buffer_;
};

// The published answer for every field element: seconds in a Debug build, so only when
// ZUNT_SLOW_TESTS is set.
TEST(MlDsa, FieldOperationsKnownAnswer) {
    if (std::getenv("ZUNT_SLOW_TESTS") == nullptr) GTEST_SKIP() << "set ZUNT_SLOW_TESTS to run";
    FieldLines lines;
    lines.add(0, mldsa::kQ);
    EXPECT_EQ(lines.hex(), "f930663417278156ab05d940294a77210a809c924d8ab63ec72f4526247602c7");
}

// The same lines for both ends of the field (the wrap of Decompose's top class among them),
// pinned from a run that gave the published answer for the whole field.
TEST(MlDsa, FieldOperationsAtTheEnds) {
    FieldLines lines;
    lines.add(0, 1 << 16);
    lines.add(mldsa::kQ - (1 << 16), mldsa::kQ);
    EXPECT_EQ(lines.hex(), "2831bed92632b5de3e909daf4c34036a34adf74122ecb5afc6d148d8e7ee3948");
}

TEST(MlDsa, SameSeedSamePairAndSignature) {
    std::array<std::uint8_t, 32> seed{};
    seed[0] = 7;
    const std::vector<std::uint8_t> msg = {'h', 'i'};
    for (const MlDsaLevel level : {MlDsaLevel::k65, MlDsaLevel::k87}) {
        const MlDsaKeyPair a = mldsa_keypair_from_seed(level, seed);
        const MlDsaKeyPair b = mldsa_keypair_from_seed(level, seed);
        ASSERT_TRUE(std::ranges::equal(a.public_key(), b.public_key()));
        const auto sig = mldsa_sign(a, msg);
        EXPECT_EQ(sig, mldsa_sign(b, msg));
        EXPECT_EQ(sig.size(), mldsa_sizes(level).signature);
        EXPECT_EQ(a.public_key().size(), mldsa_sizes(level).public_key);
        EXPECT_TRUE(mldsa_verify(level, a.public_key(), msg, sig).has_value());
        EXPECT_EQ(mldsa_verify(level, a.public_key(), std::vector<std::uint8_t>{'h'}, sig).error(),
                  "signature invalid");
    }
}

TEST(MlDsa, VerifyRefusesBrokenKeysAndSignatures) {
    const std::array<std::uint8_t, 32> seed{};
    const std::vector<std::uint8_t> msg = {'m'};
    for (const MlDsaLevel level : {MlDsaLevel::k65, MlDsaLevel::k87}) {
        const bool is65 = level == MlDsaLevel::k65;
        const int k = is65 ? 6 : 8, l = is65 ? 5 : 7, omega = is65 ? 55 : 75;
        const std::size_t ctilde = is65 ? 48 : 64;
        const std::int32_t bound = (1 << 19) - (is65 ? 196 : 120);
        const MlDsaKeyPair pair = mldsa_keypair_from_seed(level, seed);
        const std::vector<std::uint8_t> pk(pair.public_key().begin(), pair.public_key().end());
        const std::vector<std::uint8_t> sig = mldsa_sign(pair, msg);
        auto verdict = [&](std::span<const std::uint8_t> key, std::span<const std::uint8_t> s) {
            const Result<void> r = mldsa_verify(level, key, msg, s);
            return r ? std::string("ok") : r.error();
        };
        ASSERT_EQ(verdict(pk, sig), "ok");
        EXPECT_EQ(verdict(std::span(pk).first(pk.size() - 1), sig), "invalid pubkey");
        EXPECT_EQ(verdict(pk, std::span(sig).first(sig.size() - 1)), "invalid signature");
        std::vector<std::uint8_t> longer = sig;
        longer.push_back(0);
        EXPECT_EQ(verdict(pk, longer), "invalid signature");

        // The first coefficient of z set to gamma1 - beta (packed as gamma1 - z), then one less.
        for (const std::int32_t z : {bound, -bound, bound - 1}) {
            std::vector<std::uint8_t> s = sig;
            const auto v = static_cast<std::uint32_t>((1 << 19) - z);
            s[ctilde] = static_cast<std::uint8_t>(v);
            s[ctilde + 1] = static_cast<std::uint8_t>(v >> 8);
            s[ctilde + 2] = static_cast<std::uint8_t>((s[ctilde + 2] & 0xf0) | ((v >> 16) & 15));
            EXPECT_EQ(verdict(pk, s), z == bound - 1 ? "signature invalid" : "invalid signature");
        }

        // Hints: the signature's own must be in order; break the order, overrun omega, leave a
        // stray index after the last one, or make a row end before the previous.
        const std::size_t hint_at = ctilde + static_cast<std::size_t>(l) * 640;
        int first_row = -1;
        for (int r = 0; r < k && first_row < 0; ++r)
            if (sig[hint_at + omega + r] >= 2) first_row = r;
        ASSERT_GE(first_row, 0) << "no row with two hints for this seed";
        const std::size_t row_start = first_row == 0 ? 0 : sig[hint_at + omega + first_row - 1];
        std::vector<std::uint8_t> swapped = sig;
        std::swap(swapped[hint_at + row_start], swapped[hint_at + row_start + 1]);
        EXPECT_EQ(verdict(pk, swapped), "invalid signature");
        std::vector<std::uint8_t> repeated = sig;
        repeated[hint_at + row_start + 1] = repeated[hint_at + row_start];
        EXPECT_EQ(verdict(pk, repeated), "invalid signature");
        std::vector<std::uint8_t> overrun = sig;
        overrun[hint_at + omega + k - 1] = static_cast<std::uint8_t>(omega + 1);
        EXPECT_EQ(verdict(pk, overrun), "invalid signature");
        std::vector<std::uint8_t> stray = sig;
        const std::uint8_t used = sig[hint_at + omega + k - 1];
        ASSERT_LT(used, omega);
        stray[hint_at + omega - 1] = 1;
        EXPECT_EQ(verdict(pk, stray), "invalid signature");
        std::vector<std::uint8_t> backwards = sig;
        backwards[hint_at + omega + k - 1] = 0;
        ASSERT_GT(backwards[hint_at + omega + k - 2], 0);
        EXPECT_EQ(verdict(pk, backwards), "invalid signature");

        std::vector<std::uint8_t> flipped = sig;
        flipped[5] ^= 1;
        EXPECT_EQ(verdict(pk, flipped), "signature invalid");
    }
}

}  // namespace
}  // namespace zunt::crypto
