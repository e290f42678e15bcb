// The ring arithmetic, samplers and packing of the lattice key exchange, written from the
// standard's algorithms. Reductions are by the constant q, which the compiler turns into
// multiplications; nothing branches on secret values.
#include "mlkem_poly.hpp"

#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto::mlkem {

namespace {

constexpr std::uint8_t bit_rev7(std::uint8_t i) {
    std::uint8_t r = 0;
    for (int b = 0; b < 7; ++b) r = static_cast<std::uint8_t>(r | (((i >> b) & 1) << (6 - b)));
    return r;
}

constexpr std::uint32_t pow_mod(std::uint32_t base, std::uint32_t e) {
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i < e; ++i) r = r * base % kQ;
    return r;
}

// zeta^BitRev7(i) for the transform, zeta^(2 BitRev7(i) + 1) for the base multiplication.
constexpr auto kZetas = [] {
    std::array<std::uint16_t, 128> z{};
    for (std::uint32_t i = 0; i < 128; ++i)
        z[i] = static_cast<std::uint16_t>(pow_mod(17, bit_rev7(static_cast<std::uint8_t>(i))));
    return z;
}();
constexpr auto kGammas = [] {
    std::array<std::uint16_t, 128> g{};
    for (std::uint32_t i = 0; i < 128; ++i)
        g[i] = static_cast<std::uint16_t>(
            pow_mod(17, 2u * bit_rev7(static_cast<std::uint8_t>(i)) + 1));
    return g;
}();

inline std::uint16_t reduce(std::uint32_t x) {
    return static_cast<std::uint16_t>(x % kQ);
}

}  // namespace

void ntt(Poly& f) {
    std::size_t k = 1;
    for (std::size_t len = 128; len >= 2; len /= 2) {
        for (std::size_t start = 0; start < kN; start += 2 * len) {
            const std::uint32_t zeta = kZetas[k++];
            for (std::size_t j = start; j < start + len; ++j) {
                const std::uint32_t t = zeta * f[j + len] % kQ;
                f[j + len] = reduce(f[j] + kQ - t);
                f[j] = reduce(f[j] + t);
            }
        }
    }
}

void ntt_inverse(Poly& f) {
    std::size_t k = 127;
    for (std::size_t len = 2; len <= 128; len *= 2) {
        for (std::size_t start = 0; start < kN; start += 2 * len) {
            const std::uint32_t zeta = kZetas[k--];
            for (std::size_t j = start; j < start + len; ++j) {
                const std::uint32_t t = f[j];
                f[j] = reduce(t + f[j + len]);
                f[j + len] = reduce(zeta * (f[j + len] + kQ - t));
            }
        }
    }
    for (auto& c : f) c = reduce(c * 3303u);  // 3303 = 128^-1 mod q
}

void multiply_add_ntts(Poly& acc, const Poly& f, const Poly& g) {
    for (std::size_t i = 0; i < 128; ++i) {
        const std::uint32_t a0 = f[2 * i], a1 = f[2 * i + 1];
        const std::uint32_t b0 = g[2 * i], b1 = g[2 * i + 1];
        const std::uint32_t c0 = a0 * b0 + reduce(a1 * b1) * std::uint32_t{kGammas[i]};
        const std::uint32_t c1 = a0 * b1 + a1 * b0;
        acc[2 * i] = reduce(acc[2 * i] + c0);
        acc[2 * i + 1] = reduce(acc[2 * i + 1] + c1);
    }
}

Poly multiply_ntts(const Poly& f, const Poly& g) {
    Poly h{};
    multiply_add_ntts(h, f, g);
    return h;
}

void add_to(Poly& acc, const Poly& f) {
    for (std::size_t i = 0; i < kN; ++i) acc[i] = reduce(acc[i] + f[i]);
}

void sub_from(Poly& acc, const Poly& f) {
    for (std::size_t i = 0; i < kN; ++i) acc[i] = reduce(acc[i] + kQ - f[i]);
}

Poly sample_ntt(std::span<const std::uint8_t, 32> seed, std::uint8_t a, std::uint8_t b) {
    Shake128 xof;
    xof.absorb(seed);
    const std::uint8_t idx[2] = {a, b};
    xof.absorb(idx);
    Poly f{};
    std::size_t j = 0;
    std::array<std::uint8_t, 168> block;  // one rate's worth, a multiple of three bytes
    while (j < kN) {
        xof.squeeze(block);
        for (std::size_t p = 0; p < block.size() && j < kN; p += 3) {
            const std::uint16_t d1 = static_cast<std::uint16_t>(block[p] | ((block[p + 1] & 15) << 8));
            const std::uint16_t d2 = static_cast<std::uint16_t>((block[p + 1] >> 4) | (block[p + 2] << 4));
            if (d1 < kQ) f[j++] = d1;
            if (d2 < kQ && j < kN) f[j++] = d2;
        }
    }
    return f;
}

Poly sample_cbd2(std::span<const std::uint8_t, 128> bytes) {
    Poly f{};
    // Each byte holds two coefficients: bits (0,1) - (2,3) and (4,5) - (6,7).
    for (std::size_t i = 0; i < 128; ++i) {
        const unsigned b = bytes[i];
        for (unsigned half = 0; half < 2; ++half) {
            const unsigned v = b >> (4 * half);
            const unsigned x = (v & 1) + ((v >> 1) & 1);
            const unsigned y = ((v >> 2) & 1) + ((v >> 3) & 1);
            f[2 * i + half] = reduce(kQ + x - y);
        }
    }
    return f;
}

Poly sample_noise(std::span<const std::uint8_t, 32> seed, std::uint8_t n) {
    Shake256 prf;
    prf.absorb(seed);
    const std::uint8_t nb[1] = {n};
    prf.absorb(nb);
    std::array<std::uint8_t, 128> bytes;
    prf.squeeze(bytes);
    return sample_cbd2(bytes);
}

void byte_encode(const Poly& f, unsigned d, std::span<std::uint8_t> out) {
    std::uint64_t acc = 0;
    unsigned bits = 0;
    std::size_t o = 0;
    for (std::size_t i = 0; i < kN; ++i) {
        acc |= std::uint64_t{f[i]} << bits;
        bits += d;
        while (bits >= 8) {
            out[o++] = static_cast<std::uint8_t>(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
}

Poly byte_decode(std::span<const std::uint8_t> in, unsigned d) {
    Poly f{};
    if (d == 12) {
        // Two coefficients in every three bytes.
        for (std::size_t i = 0; i < kN / 2; ++i) {
            const std::uint32_t b0 = in[3 * i], b1 = in[3 * i + 1], b2 = in[3 * i + 2];
            f[2 * i] = reduce(b0 | (b1 & 15) << 8);
            f[2 * i + 1] = reduce(b1 >> 4 | b2 << 4);
        }
        return f;
    }
    std::uint64_t acc = 0;
    unsigned bits = 0;
    std::size_t o = 0;
    const std::uint64_t mask = (std::uint64_t{1} << d) - 1;
    for (std::size_t i = 0; i < kN; ++i) {
        while (bits < d) {
            acc |= std::uint64_t{in[o++]} << bits;
            bits += 8;
        }
        const auto v = static_cast<std::uint32_t>(acc & mask);
        f[i] = d == 12 ? reduce(v) : static_cast<std::uint16_t>(v);
        acc >>= d;
        bits -= d;
    }
    return f;
}

void compress(Poly& f, unsigned d) {
    // round(2^d x / q) mod 2^d, with the rounding as floor((2^(d+1) x + q) / 2q).
    const std::uint32_t mask = (1u << d) - 1;
    for (auto& c : f)
        c = static_cast<std::uint16_t>((((std::uint32_t{c} << (d + 1)) + kQ) / (2 * kQ)) & mask);
}

void decompress(Poly& f, unsigned d) {
    // round(q y / 2^d), halves rounded up.
    for (auto& c : f)
        c = static_cast<std::uint16_t>((kQ * c + (1u << (d - 1))) >> d);
}

}  // namespace zunt::crypto::mlkem
