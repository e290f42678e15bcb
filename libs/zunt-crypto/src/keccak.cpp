// Keccak-f[1600] as FIPS 202 gives it: theta, rho and pi, chi, iota over 24 rounds, unrolled within
// a round. Lanes are little-endian 64-bit words, so byte i of the state is byte i % 8 of lane i
// / 8.
#include "zunt/crypto/keccak.hpp"

#include <bit>
#include <cstring>

namespace zunt::crypto {
namespace {

// Absorbs bytes into a 25-lane state and squeezes digests or streams out of it. Input is XORed
// into the first rate_ bytes and the state is permuted each time they fill. The first squeeze adds
// the padding and flips squeezing_, and output then comes from the same bytes, with a permutation
// whenever a block is used up. pos_ is the byte offset within the current block in both phases. A
// sponge that has been squeezed takes input again only after reset(), and the free functions at
// the end run one absorb and one squeeze on a local object.
constexpr std::array<std::uint64_t, 24> kRoundConstants = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// memcpy lets p have any alignment. The swap on big-endian hosts keeps byte 0 in the low 8 bits,
// so bytes 01 02 followed by six zeros load as 0x0201 everywhere.
std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    return w;
}

void store_le64(std::uint8_t* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    std::memcpy(p, &w, 8);
}

}  // namespace

// Permutes the state in place. The lane in column x and row y is a[x + 5 * y], so a07 is column 2
// of row 1.
void keccak_f1600(std::array<std::uint64_t, 25>& a) {
    // The lanes live in locals through all 24 rounds; b is the state after rho and pi.
    std::uint64_t a00 = a[0], a01 = a[1], a02 = a[2], a03 = a[3], a04 = a[4];
    std::uint64_t a05 = a[5], a06 = a[6], a07 = a[7], a08 = a[8], a09 = a[9];
    std::uint64_t a10 = a[10], a11 = a[11], a12 = a[12], a13 = a[13], a14 = a[14];
    std::uint64_t a15 = a[15], a16 = a[16], a17 = a[17], a18 = a[18], a19 = a[19];
    std::uint64_t a20 = a[20], a21 = a[21], a22 = a[22], a23 = a[23], a24 = a[24];
    for (const std::uint64_t rc : kRoundConstants) {
        // Theta starts with the parity of each column, taken from the state before this round
        // changes a lane.
        const std::uint64_t c0 = a00 ^ a05 ^ a10 ^ a15 ^ a20;
        const std::uint64_t c1 = a01 ^ a06 ^ a11 ^ a16 ^ a21;
        const std::uint64_t c2 = a02 ^ a07 ^ a12 ^ a17 ^ a22;
        const std::uint64_t c3 = a03 ^ a08 ^ a13 ^ a18 ^ a23;
        const std::uint64_t c4 = a04 ^ a09 ^ a14 ^ a19 ^ a24;
        // Lane x gets the parity of column x - 1 and that of column x + 1 rotated by one, modulo
        // 5. For x = 0 these are c4 and c1.
        const std::uint64_t d0 = c4 ^ std::rotl(c1, 1);
        const std::uint64_t d1 = c0 ^ std::rotl(c2, 1);
        const std::uint64_t d2 = c1 ^ std::rotl(c3, 1);
        const std::uint64_t d3 = c2 ^ std::rotl(c4, 1);
        const std::uint64_t d4 = c3 ^ std::rotl(c0, 1);
        // Rho and pi together: the lane at (x, y) is rotated and moves to (y, 2x + 3y mod 5). Lane
        // a06 at (1, 1) goes to (1, 0), which is b01. All 25 values are read before the a lanes
        // are overwritten below, since each old lane is still needed here.
        const std::uint64_t b00 = (a00 ^ d0);
        const std::uint64_t b01 = std::rotl(a06 ^ d1, 44);
        const std::uint64_t b02 = std::rotl(a12 ^ d2, 43);
        const std::uint64_t b03 = std::rotl(a18 ^ d3, 21);
        const std::uint64_t b04 = std::rotl(a24 ^ d4, 14);
        const std::uint64_t b05 = std::rotl(a03 ^ d3, 28);
        const std::uint64_t b06 = std::rotl(a09 ^ d4, 20);
        const std::uint64_t b07 = std::rotl(a10 ^ d0, 3);
        const std::uint64_t b08 = std::rotl(a16 ^ d1, 45);
        const std::uint64_t b09 = std::rotl(a22 ^ d2, 61);
        const std::uint64_t b10 = std::rotl(a01 ^ d1, 1);
        const std::uint64_t b11 = std::rotl(a07 ^ d2, 6);
        const std::uint64_t b12 = std::rotl(a13 ^ d3, 25);
        const std::uint64_t b13 = std::rotl(a19 ^ d4, 8);
        const std::uint64_t b14 = std::rotl(a20 ^ d0, 18);
        const std::uint64_t b15 = std::rotl(a04 ^ d4, 27);
        const std::uint64_t b16 = std::rotl(a05 ^ d0, 36);
        const std::uint64_t b17 = std::rotl(a11 ^ d1, 10);
        const std::uint64_t b18 = std::rotl(a17 ^ d2, 15);
        const std::uint64_t b19 = std::rotl(a23 ^ d3, 56);
        const std::uint64_t b20 = std::rotl(a02 ^ d2, 62);
        const std::uint64_t b21 = std::rotl(a08 ^ d3, 55);
        const std::uint64_t b22 = std::rotl(a14 ^ d4, 39);
        const std::uint64_t b23 = std::rotl(a15 ^ d0, 41);
        const std::uint64_t b24 = std::rotl(a21 ^ d1, 2);
        // Chi mixes each row of five using b alone, so writing a00 does not disturb the rest of
        // the row. The indices wrap within the row: a03 takes b04 and b00.
        a00 = b00 ^ (~b01 & b02);
        a01 = b01 ^ (~b02 & b03);
        a02 = b02 ^ (~b03 & b04);
        a03 = b03 ^ (~b04 & b00);
        a04 = b04 ^ (~b00 & b01);
        a05 = b05 ^ (~b06 & b07);
        a06 = b06 ^ (~b07 & b08);
        a07 = b07 ^ (~b08 & b09);
        a08 = b08 ^ (~b09 & b05);
        a09 = b09 ^ (~b05 & b06);
        a10 = b10 ^ (~b11 & b12);
        a11 = b11 ^ (~b12 & b13);
        a12 = b12 ^ (~b13 & b14);
        a13 = b13 ^ (~b14 & b10);
        a14 = b14 ^ (~b10 & b11);
        a15 = b15 ^ (~b16 & b17);
        a16 = b16 ^ (~b17 & b18);
        a17 = b17 ^ (~b18 & b19);
        a18 = b18 ^ (~b19 & b15);
        a19 = b19 ^ (~b15 & b16);
        a20 = b20 ^ (~b21 & b22);
        a21 = b21 ^ (~b22 & b23);
        a22 = b22 ^ (~b23 & b24);
        a23 = b23 ^ (~b24 & b20);
        a24 = b24 ^ (~b20 & b21);
        // Iota touches only lane 0. The constant differs between rounds and breaks the symmetry
        // the other steps preserve.
        a00 ^= rc;
    }
    a[0] = a00;
    a[1] = a01;
    a[2] = a02;
    a[3] = a03;
    a[4] = a04;
    a[5] = a05;
    a[6] = a06;
    a[7] = a07;
    a[8] = a08;
    a[9] = a09;
    a[10] = a10;
    a[11] = a11;
    a[12] = a12;
    a[13] = a13;
    a[14] = a14;
    a[15] = a15;
    a[16] = a16;
    a[17] = a17;
    a[18] = a18;
    a[19] = a19;
    a[20] = a20;
    a[21] = a21;
    a[22] = a22;
    a[23] = a23;
    a[24] = a24;
}

// The rate is in bytes and has to be a multiple of 8: the whole-block path loads rate_ / 8 lanes
// and then advances by rate_, so leftover bytes would be skipped.
KeccakSponge::KeccakSponge(std::size_t rate, std::uint8_t domain) : rate_(rate), domain_(domain) {}

// Rate and domain stay, so the same object can hash another message of the same kind.
void KeccakSponge::reset() {
    lanes_.fill(0);
    pos_ = 0;
    squeezing_ = false;
}

void KeccakSponge::xor_byte(std::size_t at, std::uint8_t b) {
    // Byte 135, the last one of a 136-byte rate, is lane 135 / 8 = 16 shifted by 8 * 7 = 56 bits.
    lanes_[at / 8] ^= std::uint64_t{b} << (8 * (at % 8));
}

std::uint8_t KeccakSponge::byte_at(std::size_t at) const {
    return static_cast<std::uint8_t>(lanes_[at / 8] >> (8 * (at % 8)));
}

void KeccakSponge::absorb(std::span<const std::uint8_t> data) {
    // The padding is already mixed into the state by now, so later input is ignored until reset().
    if (squeezing_) return;
    std::size_t i = 0;
    // Whole blocks straight into the lanes; the lane and byte paths cover the ragged edges.
    while (pos_ == 0 && data.size() - i >= rate_) {
        for (std::size_t lane = 0; lane < rate_ / 8; ++lane)
            lanes_[lane] ^= load_le64(data.data() + i + 8 * lane);
        keccak_f1600(lanes_);
        i += rate_;
    }
    while (i < data.size()) {
        // A lane is taken at once only when pos_ sits on a lane boundary and 8 input bytes remain.
        // With pos_ at 3, five single bytes bring it to 8 and whole lanes follow.
        if (pos_ % 8 == 0 && data.size() - i >= 8 && pos_ + 8 <= rate_) {
            lanes_[pos_ / 8] ^= load_le64(data.data() + i);
            pos_ += 8;
            i += 8;
        } else {
            xor_byte(pos_++, data[i++]);
        }
        // Permuting as soon as the block is full keeps pos_ below rate_ between calls, so
        // finish_absorbing() has room for at least one padding byte.
        if (pos_ == rate_) {
            keccak_f1600(lanes_);
            pos_ = 0;
        }
    }
}

void KeccakSponge::finish_absorbing() {
    // Both padding bytes are XORed in because they can meet: with pos_ at rate_ - 1, a domain byte
    // of 0x06 and the final 0x80 combine to 0x86 in the same place.
    xor_byte(pos_, domain_);
    xor_byte(rate_ - 1, 0x80);
    keccak_f1600(lanes_);
    pos_ = 0;
    squeezing_ = true;
}

void KeccakSponge::squeeze(std::span<std::uint8_t> out) {
    // Even an empty read ends the absorbing phase.
    if (!squeezing_) finish_absorbing();
    std::size_t i = 0;
    while (i < out.size()) {
        // The next block is made only when another byte is wanted, so a read that stops exactly at
        // the rate leaves pos_ equal to rate_ and the following call permutes first.
        if (pos_ == rate_) {
            keccak_f1600(lanes_);
            pos_ = 0;
        }
        // No check against rate_ is needed here: with a rate that is a multiple of 8, an aligned
        // pos_ below it has a full lane left.
        if (pos_ % 8 == 0 && out.size() - i >= 8) {
            store_le64(out.data() + i, lanes_[pos_ / 8]);
            pos_ += 8;
            i += 8;
        } else {
            out[i++] = byte_at(pos_++);
        }
    }
}

// Reading is what pads the message, so a second call without a reset would return the next 32
// bytes of the stream, not the same digest.
std::array<std::uint8_t, 32> Sha3_256::finish() {
    std::array<std::uint8_t, 32> out{};
    sponge_.squeeze(out);
    return out;
}

std::array<std::uint8_t, 32> sha3_256(std::span<const std::uint8_t> data) {
    Sha3_256 h;
    h.update(data);
    return h.finish();
}

std::array<std::uint8_t, 64> sha3_512(std::span<const std::uint8_t> data) {
    // The rate is the 200-byte state less twice the 64-byte digest, 200 - 128 = 72. 0x06 holds the
    // SHA-3 suffix bits and the first padding bit.
    KeccakSponge s(72, 0x06);
    s.absorb(data);
    std::array<std::uint8_t, 64> out{};
    s.squeeze(out);
    return out;
}

// The output length is not part of the hash, so a shorter output is a prefix of a longer one for
// the same data.
void shake128(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    Shake128 s;
    s.absorb(data);
    s.squeeze(out);
}

void shake256(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    Shake256 s;
    s.absorb(data);
    s.squeeze(out);
}

}  // namespace zunt::crypto
