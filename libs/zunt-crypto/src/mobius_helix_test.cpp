// The mobius-helix record cipher: record sizes, the failures in the order opening checks them,
// every single-byte change caught by the outer tag, the stride permutation against the exact
// products, the seal's piecewise walk against the plain steps, S-boxes that are permutations,
// HKDF against python3's hmac and hashlib, and records frozen under a seeded random source.
#include "zunt/crypto/mobius_helix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <utility>

#include "mobius_lookup.hpp"
#include "seeded_source.hpp"
#include "test_bytes.hpp"
#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/xchacha.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;
using test_input::SeededSource;

MobiusKey key_of(std::uint8_t first) {
    MobiusKey k;
    std::iota(k.begin(), k.end(), first);
    return k;
}

const MobiusKey kTraffic = key_of(1), kOuter = key_of(100);

std::string open_text(std::span<const std::uint8_t> record, const MobiusKey& traffic = kTraffic) {
    auto r = mobius_helix_open(traffic, kOuter, record);
    if (!r) return "error: " + r.error();
    return {r->begin(), r->end()};
}

TEST(MobiusHelix, RecordSizesAndRoundTrips) {
    for (std::size_t n : {0UL, 1UL, 15UL, 16UL, 4095UL, 4096UL, 4097UL, 70000UL}) {
        std::string text(n, 'x');
        for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
        const auto record = mobius_helix_seal(kTraffic, kOuter, bytes_of(text));
        EXPECT_EQ(record.size(), n + 96);
        EXPECT_EQ(open_text(record), text) << n;
    }
}

TEST(MobiusHelix, FailuresInOrder) {
    EXPECT_EQ(open_text(std::vector<std::uint8_t>(55)),
              "error: mobius-helix: sealed message too short");
    EXPECT_EQ(open_text(std::vector<std::uint8_t>(56)),
              "error: mobius-helix: authentication tag mismatch");
    const auto record = mobius_helix_seal(kTraffic, kOuter, bytes_of("secret"));
    EXPECT_EQ(open_text(record, key_of(2)), "error: decryption/auth failed");
    EXPECT_NE(record, mobius_helix_seal(kTraffic, kOuter, bytes_of("secret")));
}

// The outer layer over any inner form, from the public steps in the order the seal takes them.
std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> inner, const MobiusNonce& nonce) {
    const MobiusHelixState st = mobius_key_schedule(kOuter);
    const std::size_t n = inner.size();
    std::vector<std::uint8_t> ks(n), u(n), record(nonce.begin(), nonce.end());
    mobius_keystream(st.helix_key, nonce, st.colour, 0, ks);
    for (std::size_t i = 0; i < n; ++i) u[i] = st.sbox[inner[i] ^ ks[i]];
    record.resize(24 + n);
    mobius_spread(u, mobius_stride(st.helix_key, nonce, n), std::span(record).subspan(24));
    const MobiusKey tag = mobius_tag(st.mac_key, nonce, std::span(record).subspan(24));
    record.insert(record.end(), tag.begin(), tag.end());
    return record;
}

TEST(MobiusHelix, SealIsTheStepsInOrder) {
    SeededSource a("steps"), b("steps");
    const auto record = mobius_helix_seal(kTraffic, kOuter, bytes_of("in order"), a);
    const auto inner = xchacha_seal(kTraffic, bytes_of("in order"), b);
    ASSERT_TRUE(inner);
    MobiusNonce nonce;
    b.fill(nonce);
    EXPECT_EQ(record, wrap(*inner, nonce));
}

// Seals `message` with draws seeded by `seed`, compares the record with the plain steps on the
// same draws and opens it back: "" when all holds, else what went wrong.
std::string sealed_as_the_steps(const std::vector<std::uint8_t>& message, const char* seed) {
    SeededSource a(seed), b(seed);
    const auto record = mobius_helix_seal(kTraffic, kOuter, message, a);
    const auto inner = xchacha_seal(kTraffic, message, b);
    if (!inner) return "inner seal: " + inner.error();
    MobiusNonce nonce;
    b.fill(nonce);
    if (record != wrap(*inner, nonce)) return "not the record of the plain steps";
    const auto back = mobius_helix_open(kTraffic, kOuter, record);
    if (!back) return "open: " + back.error();
    return *back == message ? "" : "opened to another message";
}

// Bodies around and across the 4 KiB pieces the seal and open walk in, each with several nonces
// (so several strides): the same record as the plain steps, and opened back.
TEST(MobiusHelix, LongBodiesAreTheStepsInOrder) {
    for (const std::size_t body : {4095UL, 4096UL, 4097UL, 8192UL, 12305UL, 50041UL}) {
        const auto message = test_input::pattern(body - 40);
        for (const char* seed : {"a", "b", "c"})
            EXPECT_EQ(sealed_as_the_steps(message, seed), "") << body << " " << seed;
    }
}

// The open sends each body byte back along the inverse stride a (a s = 1 + c n), whose lap masks
// hang on the parities of s and c: records made by the plain steps open at every body length up
// to a few hundred bytes, where all three possible parity pairs occur (an even s has an odd n,
// so a s - 1 = c n is odd and c with it), and around the 4 KiB pieces.
TEST(MobiusHelix, OpenUndoesThePlainStepsAtEveryLength) {
    std::vector<std::size_t> bodies(360);
    std::iota(bodies.begin(), bodies.end(), 40);
    bodies.insert(bodies.end(), {4095, 4096, 4097, 8191, 8192, 8193, 3 * 4096 + 7});
    const MobiusHelixState st = mobius_key_schedule(kOuter);
    SeededSource random("inverse walk");
    std::set<std::pair<bool, bool>> parities;
    for (const std::size_t body : bodies) {
        const auto message = test_input::pattern(body - 40);
        const auto inner = xchacha_seal(kTraffic, message, random);
        ASSERT_TRUE(inner);
        MobiusNonce nonce;
        random.fill(nonce);
        const auto back = mobius_helix_open(kTraffic, kOuter, wrap(*inner, nonce));
        ASSERT_TRUE(back) << body;
        ASSERT_EQ(*back, message) << body;
        if (body < 400) {
            const std::uint64_t s = mobius_stride(st.helix_key, nonce, body);
            std::uint64_t a = 1;
            while (a * s % body != 1) ++a;
            parities.insert({s % 2 == 1, (a * s - 1) / body % 2 == 1});
        }
    }
    EXPECT_EQ(parities.size(), 3U);
}

// The wide lookup against the table itself, at lengths around its 64-byte steps, with and without
// the third input; the bytes past m stay as they were.
TEST(MobiusHelix, WideLookupIsTheTable) {
    if (!detail::mobius_lookup_wide_enabled()) GTEST_SKIP() << "no AVX-512 VBMI";
    std::mt19937_64 rng(9);
    detail::LookupTable table;
    std::iota(table.begin(), table.end(), 0);
    std::shuffle(table.begin(), table.end(), rng);
    for (const std::size_t m : {0UL, 1UL, 63UL, 64UL, 65UL, 127UL, 128UL, 200UL, 4096UL}) {
        std::vector<std::uint8_t> a(m), b(m), c(m);
        for (std::size_t i = 0; i < m; ++i) {
            a[i] = static_cast<std::uint8_t>(rng());
            b[i] = static_cast<std::uint8_t>(rng());
            c[i] = static_cast<std::uint8_t>(rng());
        }
        for (const bool with_c : {false, true}) {
            std::vector<std::uint8_t> out(m + 64, 0xA5), want(m + 64, 0xA5);
            for (std::size_t i = 0; i < m; ++i)
                want[i] = static_cast<std::uint8_t>(table[a[i] ^ b[i]] ^ (with_c ? c[i] : 0));
            detail::mobius_lookup_wide(table, a.data(), b.data(), with_c ? c.data() : nullptr,
                                       out.data(), m);
            EXPECT_EQ(out, want) << m << " " << with_c;
        }
    }
}

// The plain and the wide walks each give the record of the plain steps and open it again, at
// lengths around the 64-byte lookups and the 4 KiB pieces.
TEST(MobiusHelix, PlainAndWideWalksAgree) {
    const bool was = detail::mobius_lookup_wide_enabled();
    for (const bool wide : {false, true}) {
        detail::set_mobius_lookup_wide(wide);
        for (const std::size_t body : {40UL, 41UL, 103UL, 128UL, 4095UL, 4096UL, 4097UL, 8193UL}) {
            EXPECT_EQ(sealed_as_the_steps(test_input::pattern(body - 40), "walks"), "")
                << body << " " << wide;
        }
    }
    detail::set_mobius_lookup_wide(was);
}

// Outer records whose inner form is short: the inner open's own texts come through.
TEST(MobiusHelix, ShortInnerFormsReachTheInnerOpen) {
    for (std::size_t n = 0; n < 40; ++n) {
        const std::vector<std::uint8_t> inner(n, 0x5a);
        EXPECT_EQ(open_text(wrap(inner, MobiusNonce{})),
                  n < 24 ? "error: too short" : "error: decryption/auth failed")
            << n;
    }
}

// The keystream read from an offset is the same bytes as read from the start.
TEST(MobiusHelix, KeystreamPiecesAgree) {
    const MobiusHelixState st = mobius_key_schedule(kOuter);
    std::vector<std::uint8_t> whole(9000), piece(1000);
    mobius_keystream(st.helix_key, MobiusNonce{}, st.colour, 0, whole);
    for (std::size_t at : {0UL, 1UL, 63UL, 64UL, 4097UL, 8000UL}) {
        mobius_keystream(st.helix_key, MobiusNonce{}, st.colour, at, piece);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + at)) << at;
    }
}

TEST(MobiusHelix, EverySingleByteChangeIsCaught) {
    const auto record = mobius_helix_seal(kTraffic, kOuter, bytes_of("every byte"));
    for (std::size_t at = 0; at < record.size(); ++at) {
        for (std::uint8_t flip : {0x01, 0x80}) {
            auto changed = record;
            changed[at] ^= flip;
            ASSERT_EQ(open_text(changed), "error: mobius-helix: authentication tag mismatch") << at;
        }
    }
}

TEST(MobiusHelix, SmallBodies) {
    const std::uint8_t two[] = {0x11, 0x22};
    std::uint8_t out2[2];
    mobius_spread(two, 1, out2);
    EXPECT_EQ(out2[0], 0x11);
    EXPECT_EQ(out2[1], 0x22);
    const std::uint8_t three[] = {0x10, 0x20, 0x30};
    std::uint8_t out3[3];
    mobius_spread(three, 2, out3);
    EXPECT_EQ(out3[0], 0x10);
    EXPECT_EQ(out3[2], 0x20);
    EXPECT_EQ(out3[1], 0x30 ^ 0xFF);
    for (std::uint64_t n : {0, 1, 2}) EXPECT_EQ(mobius_stride(kOuter, MobiusNonce{}, n), 1U);
}

TEST(MobiusHelix, StrideWalkMatchesExactProducts) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 40; ++round) {
        const std::uint64_t n = 2 + rng() % 5000;
        MobiusNonce nonce;
        for (auto& b : nonce) b = static_cast<std::uint8_t>(rng());
        const std::uint64_t s = mobius_stride(kOuter, nonce, n);
        ASSERT_GE(s, 1U);
        ASSERT_LT(s, n);
        ASSERT_EQ(std::gcd(s, n), 1U);
        std::vector<std::uint8_t> from(n), to(n), back(n);
        for (auto& b : from) b = static_cast<std::uint8_t>(rng());
        mobius_spread(from, s, to);
        for (std::uint64_t i = 0; i < n; ++i) {
            const unsigned __int128 p = static_cast<unsigned __int128>(i) * s;
            const auto pos = static_cast<std::uint64_t>(p % n);
            const bool odd = static_cast<std::uint64_t>(p / n) & 1;
            ASSERT_EQ(to[pos], from[i] ^ (odd ? 0xFF : 0)) << n << " " << s << " " << i;
        }
        mobius_gather(to, s, back);
        ASSERT_EQ(back, from);
    }
}

TEST(MobiusHelix, SboxIsAPermutation) {
    SeededSource random("sbox keys");
    for (int round = 0; round < 64; ++round) {
        MobiusKey k;
        random.fill(k);
        const MobiusHelixState st = mobius_key_schedule(k);
        auto sorted = st.sbox;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(sorted[i], i);
            ASSERT_EQ(st.inverse[st.sbox[i]], i);
        }
    }
}

// Answers of python3: hmac.new(hmac.new(salt, ikm, sha3_256).digest(), info + b"\x01",
// sha3_256), with ikm the bytes 0..31.
TEST(MobiusHelix, HkdfMatchesPython) {
    MobiusKey ikm;
    std::iota(ikm.begin(), ikm.end(), 0);
    std::vector<std::uint8_t> salt64(64);
    std::iota(salt64.begin(), salt64.end(), 100);
    struct Case {
        std::vector<std::uint8_t> salt, info;
        const char* want;
    };
    const Case cases[] = {
        {{},
         bytes_of("zmh.die.v1"),
         "a9f13946fce92c91e0bd8d754807ed8cfa1cd8ec10b0f862bbb66eb8ca4e9f3c"},
        {salt64, bytes_of("zunttp traffic"),
         "3813bf623f2fdacfc240be9a4beda2837417e3530959804b648e81283f52a974"},
        {std::vector<std::uint8_t>(200, 7), std::vector<std::uint8_t>(135, 0x61),
         "cc82a4eb856303a4431b03455e90225deddb146cb77454ed7ec52e2bac4aa3bf"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_encode_bytes(hkdf_sha3(ikm, c.salt, c.info)), c.want);
}

// Frozen records: any change to a label, the schedule, the keystream, the S-box, the stride or
// the tag changes them. Records longer than a line are held by their BLAKE3 digest.
TEST(MobiusHelix, FrozenRecords) {
    struct Case {
        std::size_t length;
        const char* want;
    };
    const Case cases[] = {
        {0,
         "2b88840e7fae44b49a2b59ab32ffbb7d6ce676f8683e69c99b3d550fd524611109c363716c14202f08033a"
         "f4afd3caff87716eea8d5dabb6bb81917429c78e19d6996421d3bdcc44bd3296ca56f4d461add9115554c6"
         "54e06cc2fb88c0af15a5"},
        {5,
         "2b88840e7fae44b49a2b59ab32ffbb7d6ce676f8683e69c99bc1f7640071ea198e008b11272180f068919e"
         "c55455200cca3b3751c2eb8e38c3d30967994f60d65044d5088d4204cc0ff65c85d888165edce7d6fc8a33"
         "2604d78bdcac3d22903740c38b1bd9"},
        {1000, "8bfb04d3bcbe032613eec14a0057a6bfe306628491a8128a2e9c2172df05b0da"},
    };
    for (const Case& c : cases) {
        SeededSource random("mobius-helix frozen records");
        std::vector<std::uint8_t> text(c.length);
        std::iota(text.begin(), text.end(), 0);
        const auto record = mobius_helix_seal(kTraffic, kOuter, text, random);
        const std::string got =
            record.size() <= 101 ? hex_encode_bytes(record) : hex_encode_bytes(blake3(record));
        EXPECT_EQ(got, c.want) << c.length;
    }
}

// The forms writing into kept buffers give the same record as the vector forms, whatever the
// buffers held before, and refuse buffers of the wrong size.
TEST(MobiusHelix, IntoKeptBuffers) {
    std::vector<std::uint8_t> text(5000);
    std::iota(text.begin(), text.end(), 7);
    SeededSource a("into"), b("into");
    const auto want = mobius_helix_seal(kTraffic, kOuter, text, a);
    std::vector<std::uint8_t> record(text.size() + kMobiusOverhead, 0xAA);
    ASSERT_TRUE(mobius_helix_seal_into(kTraffic, kOuter, text, record, b));
    EXPECT_EQ(record, want);
    std::vector<std::uint8_t> back(text.size(), 0xAA);
    ASSERT_TRUE(mobius_helix_open_into(kTraffic, kOuter, record, back));
    EXPECT_EQ(back, text);

    std::vector<std::uint8_t> shorter(text.size() - 1), longer(text.size() + kMobiusOverhead + 1);
    EXPECT_EQ(mobius_helix_seal_into(kTraffic, kOuter, text, longer).error(),
              "mobius-helix: wrong record size");
    EXPECT_EQ(mobius_helix_open_into(kTraffic, kOuter, record, shorter).error(),
              "mobius-helix: wrong message size");
    // Opened in place: the message lands in the record's own first bytes. Past 16 MiB the
    // scratch is mapped for the record alone.
    for (std::size_t n : {0UL, 5000UL, 70000UL, (16UL << 20) + 100}) {
        std::vector<std::uint8_t> message(n);
        std::iota(message.begin(), message.end(), 3);
        std::vector<std::uint8_t> in_place = mobius_helix_seal(kTraffic, kOuter, message);
        ASSERT_TRUE(
            mobius_helix_open_into(kTraffic, kOuter, in_place, std::span(in_place).first(n)));
        EXPECT_TRUE(std::equal(message.begin(), message.end(), in_place.begin())) << n;
    }
    record[30] ^= 1;  // the tag is checked before the size
    EXPECT_EQ(mobius_helix_open_into(kTraffic, kOuter, record, shorter).error(),
              "mobius-helix: authentication tag mismatch");
    EXPECT_EQ(mobius_helix_open_into(kTraffic, kOuter, record, back).error(),
              "mobius-helix: authentication tag mismatch");
}

}  // namespace
}  // namespace zunt::crypto
