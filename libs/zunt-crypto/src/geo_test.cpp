// The knot fingerprint against a C program built here with musl-gcc (musl's own sinf and cosf),
// bit for bit over 1,000 texts; its winding numbers and label value at their limits; and the
// holographic fragments: counts by length, points on the unit sphere, and the text rebuilt from
// all blocks but from no set that lacks one.
#include "zunt/crypto/geo.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <fmt/format.h>

#include "seeded_source.hpp"
#include "test_bytes.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/labels.hpp"

namespace zunt::crypto {
namespace {

using test_input::bytes_of;
using test_input::SeededSource;

// The tests pin both results of the geometry code from outside. The knot is compared with a
// separately compiled program that reads digests from one file and writes points to another, then
// checked at chosen digests for its limits. The fragments come from seeded random sources, and an
// inverse written here recovers the text from them. The text for an index is generated twice, once
// for the digests and once for the comparison, so it must depend on the index alone.
std::string texts_line(std::size_t i) {
    // Short and long, ASCII and multi-byte texts.
    if (i % 7 == 0) return std::string(i, 'k');
    // Index 0 takes the branch above and gives the empty text, so that case is covered as well.
    return fmt::format("text {}{}", i, i % 3 == 0 ? " ü→漢字" : "");
}

TEST(KnotFingerprint, MatchesMuslBuiltReference) {
    // A machine without the compiler skips the test instead of failing it.
    if (std::system("command -v musl-gcc > /dev/null 2>&1") != 0) GTEST_SKIP() << "no musl-gcc";
    const TempDir temp("zunt-knot-reference");
    const std::filesystem::path& dir = temp.path();
    const auto exe = dir / "knot_reference";
    // Contraction is switched off so that a multiply and an add stay two roundings, as in the
    // library; static linking puts musl's own functions into the program.
    const std::string build =
        fmt::format("musl-gcc -O2 -ffp-contract=off -static -o '{}' '{}/knot/knot_reference.c' -lm",
                    exe.string(), ZUNT_CRYPTO_TESTDATA);
    ASSERT_EQ(std::system(build.c_str()), 0) << build;

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(dir / "digests.txt") << [] {
        std::string all;
        for (std::size_t i = 0; i < 1000; ++i)
            all += hex_encode_bytes(geo_hash(bytes_of(texts_line(i)))) + "\n";
        return all;
    }();
    const std::string run = fmt::format("'{}' < '{}' > '{}'", exe.string(),
                                        (dir / "digests.txt").string(),
                                        (dir / "points.txt").string());
    ASSERT_EQ(std::system(run.c_str()), 0);

    std::ifstream in(dir / "points.txt");
    std::size_t i = 0;
    for (std::string line; std::getline(in, line); ++i) {
        const KnotFingerprint k = knot_from_hash(bytes_of(texts_line(i)));
        std::ostringstream ours;
        ours << k.p << ' ' << k.q;
        // Floats are compared as the hex of their bits, which would also tell 0.0 from -0.0.
        for (float f : {k.major, k.minor, k.v}) ours << ' ' << fmt::format("{:08x}", std::bit_cast<std::uint32_t>(f));
        for (const auto& pt : k.points)
            for (float f : pt) ours << ' ' << fmt::format("{:08x}", std::bit_cast<std::uint32_t>(f));
        ASSERT_EQ(ours.str(), line) << "text " << i;
    }
    // Without this count, an empty or short output file would pass, because the loop would just
    // end early.
    EXPECT_EQ(i, 1000U);
}

TEST(KnotFingerprint, DigestAgreesWithTheDomainHash) {
    for (const char* s : {"", "abc", "ü→漢字"}) {
        auto want = domain_hash(bytes_of(s));
        ASSERT_TRUE(want);
        EXPECT_EQ(geo_hash(bytes_of(s)), *want) << s;
    }
}

TEST(KnotFingerprint, WindingNumbersAndLabelLimits) {
    for (unsigned a = 0; a < 16; ++a) {
        for (unsigned b = 0; b < 16; ++b) {
            std::array<std::uint8_t, 32> d{};
            // The high nibbles are set to show that they are masked off: if 0xA0 leaked through, p
            // would be far above 18.
            d[0] = static_cast<std::uint8_t>(a | 0xA0);
            d[1] = static_cast<std::uint8_t>(b | 0x50);
            const KnotFingerprint k = knot_from_digest(d);
            ASSERT_EQ(std::gcd(k.p, k.q), 1U) << a << " " << b;
            ASSERT_TRUE(k.p >= 2 && k.p <= 18 && k.q >= 2 && k.q <= 18) << a << " " << b;
            EXPECT_EQ(k.v, 1.0f);
            EXPECT_EQ(knot_label(k), fmt::format("knot-{}_{}-v1.0", k.p, k.q));
        }
    }
    std::array<std::uint8_t, 32> top{};
    for (int i = 6; i < 10; ++i) top[i] = 0xFF;
    top[2] = top[3] = 0xFF;
    const KnotFingerprint k = knot_from_digest(top);
    // 0xFFFFFFFF becomes 2^32 as a float, so the fraction is exactly 1 and v = 11 + 1.
    EXPECT_EQ(k.v, 12.0f);
    EXPECT_EQ(k.major, 3.5f);
    EXPECT_EQ(k.minor, 1.2f);
    EXPECT_EQ(knot_label(k), "knot-2_5-v12.0");  // a = b = 0: p = 2, q = ((0 + 2) & 15) + 3
}

TEST(HoloFragments, CountsByLength) {
    // The lengths sit on both sides of each step: 24 + 8 bytes fill one block, while 25 + 8 need a
    // second, and the key block adds one.
    const std::pair<std::size_t, std::uint64_t> cases[] = {
        {0, 2}, {24, 2}, {25, 3}, {56, 3}, {57, 4}, {88, 4}, {89, 5}};
    SeededSource random("holo counts");
    for (auto [n, want] : cases) {
        EXPECT_EQ(holo_fragment_count(n), want) << n;
        EXPECT_EQ(holo_fragments(std::vector<std::uint8_t>(n, 'a'), random).size(), want) << n;
    }
    // Here n + 8 would wrap round. The split form gives 576460752303423487 + 70 / 32 + 1, which
    // ends in 490.
    EXPECT_EQ(holo_fragment_count(~std::uint64_t{0}), 576460752303423490ULL);
}

TEST(HoloFragments, PointsOnTheUnitSphere) {
    SeededSource random("holo points");
    const auto a = holo_fragments(bytes_of("a text of some length, long enough for four"), random);
    // The source has moved on since the first call, so the same text is masked under another key.
    const auto b = holo_fragments(bytes_of("a text of some length, long enough for four"), random);
    ASSERT_EQ(a.size(), 3U);
    // Fragment 0 has psi = 0, so its last coordinate is a product with sin 0.
    EXPECT_EQ(a[0].point[3], 0.0f);
    for (const auto& f : a) {
        const auto& p = f.point;
        const double len = std::sqrt(double{p[0]} * p[0] + double{p[1]} * p[1] +
                                     double{p[2]} * p[2] + double{p[3]} * p[3]);
        EXPECT_NEAR(len, 1.0, 1e-6) << f.index;
    }
    EXPECT_NE(a[1].point, b[1].point);
}

// Undoes the transform: the key from the last block, then every data block.
std::string rebuild(const std::vector<HoloFragment>& frags) {
    Blake3 key_mask;
    key_mask.update(bytes_of(std::string(labels::kHoloKeyMask)));
    for (std::size_t i = 0; i + 1 < frags.size(); ++i) key_mask.update(frags[i].block);
    std::array<std::uint8_t, 32> key;
    key_mask.finalize(key);
    // XOR with the same mask cancels it, leaving the random key.
    for (std::size_t j = 0; j < 32; ++j) key[j] ^= frags.back().block[j];
    std::vector<std::uint8_t> m;
    for (std::uint32_t i = 0; i + 1 < frags.size(); ++i) {
        Blake3 mask(key);
        mask.update(bytes_of(std::string(labels::kHoloBlockMask)));
        // One index byte is enough for up to 256 data blocks; longer texts would need the others
        // filled in too.
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(i), 0, 0, 0};
        mask.update(index);
        std::array<std::uint8_t, 32> pad;
        mask.finalize(pad);
        for (std::size_t j = 0; j < 32; ++j) m.push_back(frags[i].block[j] ^ pad[j]);
    }
    std::uint64_t n = 0;
    for (int j = 0; j < 8; ++j) n |= std::uint64_t{m[j]} << (8 * j);
    // A wrong key turns the length into noise, so it is checked before it is used as an end
    // position.
    if (n > m.size() - 8) return "(no text)";
    return {m.begin() + 8, m.begin() + 8 + static_cast<std::ptrdiff_t>(n)};
}

TEST(HoloFragments, AllBlocksRebuildTheTextAndNoneCanBeLeftOut) {
    SeededSource random("holo rebuild");
    const std::string text = "all or nothing: every block is needed, the key block as well.";
    const auto frags = holo_fragments(bytes_of(text), random);
    ASSERT_EQ(frags.size(), 4U);
    EXPECT_EQ(rebuild(frags), text);
    for (std::size_t drop = 0; drop < frags.size(); ++drop) {
        auto fewer = frags;
        // Clearing a data block changes the hash that masks the key, so every block decodes
        // wrongly; clearing the last block leaves only the mask in place of the key.
        fewer[drop].block = {};  // the block is unknown
        EXPECT_NE(rebuild(fewer), text) << drop;
    }
}

}  // namespace
}  // namespace zunt::crypto
