// The random source: a seeded scope gives the SHAKE128 stream of its seed on its own thread only,
// read on across calls; the system's source fills large requests.
#include "zunt/crypto/random_source.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zunt/crypto/domain_hash.hpp"

namespace zunt::crypto {
namespace {

TEST(RandomSource, SeededStreamIsShakeOfTheSeedAcrossCalls) {
    SeededRandom empty;
    RandomSeedScope scope(empty);
    std::vector<std::uint8_t> a(5), b(11);
    random_bytes(a);
    random_bytes(b);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(hex_encode_bytes(a), "7f9c2ba4e88f827d616045507605853e");

    // Another thread is not seeded, and an inner scope wins until it ends.
    std::vector<std::uint8_t> other(16);
    std::thread([&] { random_bytes(other); }).join();
    EXPECT_NE(hex_encode_bytes(other), "7f9c2ba4e88f827d616045507605853e");
    std::vector<std::uint8_t> x(4), y(4);
    {
        SeededRandom abc("abc");
        RandomSeedScope inner(abc);
        random_bytes(x);
    }
    random_bytes(y);
    EXPECT_EQ(hex_encode_bytes(x), "5881092d");  // SHAKE128("abc")
    EXPECT_EQ(hex_encode_bytes(y), "d73b8093");  // the outer stream goes on
}

TEST(RandomSource, SystemSourceFillsLargeRequests) {
    std::vector<std::uint8_t> a(1 << 20), b(1 << 20);
    random_bytes(a);
    random_bytes(b);
    EXPECT_NE(a, b);
    std::size_t zeros = 0;
    for (auto v : a) zeros += v == 0;
    EXPECT_LT(zeros, 6000u);  // about 4,096 expected
}

}  // namespace
}  // namespace zunt::crypto
