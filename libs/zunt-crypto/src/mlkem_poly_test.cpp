// The lattice ring's transforms against their definitions, on polynomials at the edges of the
// lazy 16-bit arithmetic (all zero, all q - 1, alternating extremes) and on random ones: the
// forward transform as the sums it stands for, a product through the transform domain as the
// schoolbook product modulo X^256 + 1, the inverse as the forward's inverse, and the 12-bit decode
// of values from q up to 4095.
#include "mlkem_poly.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zunt::crypto::mlkem {
namespace {

std::uint32_t pow_q(std::uint32_t base, std::uint32_t e) {
    std::uint64_t r = 1;
    for (std::uint32_t i = 0; i < e; ++i) r = r * base % kQ;
    return static_cast<std::uint32_t>(r);
}

std::uint32_t bit_rev7(std::uint32_t i) {
    std::uint32_t r = 0;
    for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
    return r;
}

// f evaluated at the 128 roots of X^2 - zeta^(2 BitRev7(i) + 1): the even and the odd halves each
// as a polynomial in zeta^(2 BitRev7(i) + 1).
Poly ntt_by_definition(const Poly& f) {
    Poly h{};
    for (std::uint32_t i = 0; i < 128; ++i) {
        const std::uint32_t root = pow_q(17, 2 * bit_rev7(i) + 1);
        std::uint64_t even = 0, odd = 0, power = 1;
        for (std::uint32_t j = 0; j < 128; ++j) {
            even = (even + f[2 * j] * power) % kQ;
            odd = (odd + f[2 * j + 1] * power) % kQ;
            power = power * root % kQ;
        }
        h[2 * i] = static_cast<std::uint16_t>(even);
        h[2 * i + 1] = static_cast<std::uint16_t>(odd);
    }
    return h;
}

Poly schoolbook_product(const Poly& f, const Poly& g) {
    std::vector<std::int64_t> wide(2 * kN, 0);
    for (std::size_t i = 0; i < kN; ++i)
        for (std::size_t j = 0; j < kN; ++j) wide[i + j] += std::int64_t{f[i]} * g[j];
    Poly h{};
    for (std::size_t i = 0; i < kN; ++i) {
        const std::int64_t v = (wide[i] - wide[i + kN]) % kQ;  // X^256 = -1
        h[i] = static_cast<std::uint16_t>(v < 0 ? v + kQ : v);
    }
    return h;
}

std::vector<Poly> edge_and_random_polys() {
    std::vector<Poly> out;
    Poly p;
    p.fill(0);
    out.push_back(p);
    p.fill(kQ - 1);
    out.push_back(p);
    for (std::size_t i = 0; i < kN; ++i) p[i] = i % 2 ? kQ - 1 : 0;
    out.push_back(p);
    for (std::size_t i = 0; i < kN; ++i) p[i] = i < kN / 2 ? kQ - 1 : 1;
    out.push_back(p);
    std::mt19937 rng(7);
    std::uniform_int_distribution<unsigned> coef(0, kQ - 1);
    for (int n = 0; n < 20; ++n) {
        for (auto& c : p) c = static_cast<std::uint16_t>(coef(rng));
        out.push_back(p);
    }
    return out;
}

TEST(MlKemPoly, ForwardTransformIsTheEvaluationAtEachRoot) {
    for (const Poly& f : edge_and_random_polys()) {
        Poly h = f;
        ntt(h);
        EXPECT_EQ(h, ntt_by_definition(f));
    }
}

TEST(MlKemPoly, InverseUndoesForward) {
    for (const Poly& f : edge_and_random_polys()) {
        Poly h = f;
        ntt(h);
        ntt_inverse(h);
        EXPECT_EQ(h, f);
    }
}

TEST(MlKemPoly, ProductThroughTheTransformIsTheRingProduct) {
    const auto polys = edge_and_random_polys();
    for (std::size_t n = 0; n + 1 < polys.size(); ++n) {
        const Poly& f = polys[n];
        const Poly& g = polys[polys.size() - 1 - n];
        Poly ff = f, gg = g;
        ntt(ff);
        ntt(gg);
        // Accumulating onto a non-zero polynomial: acc + f g.
        Poly acc = polys[(n + 5) % polys.size()];
        const Poly start = acc;
        multiply_add_ntts(acc, ff, gg);
        ntt_inverse(acc);
        Poly expected = schoolbook_product(f, g);
        Poly start_plain = start;
        ntt_inverse(start_plain);
        add_to(expected, start_plain);
        EXPECT_EQ(acc, expected) << "pair " << n;
    }
}

TEST(MlKemPoly, TwelveBitDecodeReducesEveryValue) {
    // 3 bytes hold two 12-bit values: v and 4095 - v, for v around q and at the ends.
    for (const unsigned v : {0u, 1u, kQ - 1, kQ, kQ + 1, 4095u - kQ, 4094u, 4095u}) {
        std::vector<std::uint8_t> bytes(384);
        const unsigned w = 4095 - v;
        for (std::size_t i = 0; i < 128; ++i) {
            bytes[3 * i] = static_cast<std::uint8_t>(v);
            bytes[3 * i + 1] = static_cast<std::uint8_t>((v >> 8) | (w << 4));
            bytes[3 * i + 2] = static_cast<std::uint8_t>(w >> 4);
        }
        const Poly f = byte_decode(bytes, 12);
        EXPECT_EQ(f[0], v % kQ);
        EXPECT_EQ(f[1], w % kQ);
        EXPECT_EQ(f[254], v % kQ);
        EXPECT_EQ(f[255], w % kQ);
    }
}

}  // namespace
}  // namespace zunt::crypto::mlkem
