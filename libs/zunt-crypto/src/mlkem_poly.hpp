#pragma once
// Internal: the polynomial ring of the lattice key exchange, Z_3329[X]/(X^256 + 1), with its
// number-theoretic transform, the samplers that turn seeds into polynomials, and the bit-packing
// and rounding that turn polynomials into bytes. Coefficients are kept fully reduced (0..3328) at
// every step, so a polynomial has one byte form and tests can compare any of them directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zunt::crypto::mlkem {

inline constexpr std::uint32_t kQ = 3329;
inline constexpr std::size_t kN = 256;

using Poly = std::array<std::uint16_t, kN>;

// Forward and inverse transform in place (the inverse includes the scaling by 1/128).
void ntt(Poly& f);
void ntt_inverse(Poly& f);
// Product of two polynomials in the transform domain.
Poly multiply_ntts(const Poly& f, const Poly& g);
// acc += f * g in the transform domain.
void multiply_add_ntts(Poly& acc, const Poly& f, const Poly& g);
void add_to(Poly& acc, const Poly& f);
void sub_from(Poly& acc, const Poly& f);  // acc -= f

// The uniform polynomial in transform form drawn from SHAKE128(seed || a || b), reading three
// bytes at a time and keeping the 12-bit values below q.
Poly sample_ntt(std::span<const std::uint8_t, 32> seed, std::uint8_t a, std::uint8_t b);
// The centred binomial polynomial with eta = 2 from 128 bytes.
Poly sample_cbd2(std::span<const std::uint8_t, 128> bytes);
// SHAKE256(seed || n) of 128 bytes, fed to sample_cbd2.
Poly sample_noise(std::span<const std::uint8_t, 32> seed, std::uint8_t n);

// d bits per coefficient, least significant bit first: 32 * d bytes. byte_decode with d = 12
// reduces each value modulo q.
void byte_encode(const Poly& f, unsigned d, std::span<std::uint8_t> out);
Poly byte_decode(std::span<const std::uint8_t> in, unsigned d);

// Rounding to d bits and back.
void compress(Poly& f, unsigned d);
void decompress(Poly& f, unsigned d);

}  // namespace zunt::crypto::mlkem
