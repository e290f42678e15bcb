#pragma once
// Public interface: the Keccak-f[1600] permutation and the sponges built on it, SHA3-256,
// SHA3-512, SHAKE128 and SHAKE256. The sponge absorbs in any number of calls and, for the two
// SHAKEs, squeezes in any number of calls too: reading 5 bytes and then 7 gives the same 12 bytes
// as one read of 12. The lattice signatures draw their matrices and samples this way, which a
// one-shot digest cannot do. Written from the standard; nothing here allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zunt::crypto {

// One application of Keccak-f[1600] (24 rounds) to the 25 lanes, lane (x, y) at index x + 5y.
void keccak_f1600(std::array<std::uint64_t, 25>& lanes);

// A Keccak sponge with a rate of `rate` bytes (a multiple of 8, below 200) and the given domain
// byte (0x06 for SHA3, 0x1f for SHAKE). Absorbing after the first squeeze is not allowed and is
// ignored.
class KeccakSponge {
  public:
    KeccakSponge(std::size_t rate, std::uint8_t domain);
    void absorb(std::span<const std::uint8_t> data);
    void squeeze(std::span<std::uint8_t> out);
    // Back to the empty state with the same rate and domain byte.
    void reset();
    std::size_t rate() const { return rate_; }

  private:
    void xor_byte(std::size_t at, std::uint8_t b);
    std::uint8_t byte_at(std::size_t at) const;
    void finish_absorbing();

    std::array<std::uint64_t, 25> lanes_{};
    std::size_t rate_;
    std::size_t pos_ = 0;  // bytes absorbed into, or squeezed from, the current block
    std::uint8_t domain_;
    bool squeezing_ = false;
};

// The extendable-output functions, 168 and 136 bytes of rate.
class Shake128 : public KeccakSponge {
  public:
    Shake128() : KeccakSponge(168, 0x1f) {}
};
class Shake256 : public KeccakSponge {
  public:
    Shake256() : KeccakSponge(136, 0x1f) {}
};

// Incremental SHA3-256 (rate 136); `finish` may be called once.
class Sha3_256 {
  public:
    static constexpr std::size_t kBlockSize = 136;
    void update(std::span<const std::uint8_t> data) { sponge_.absorb(data); }
    std::array<std::uint8_t, 32> finish();

  private:
    KeccakSponge sponge_{136, 0x06};
};

std::array<std::uint8_t, 32> sha3_256(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 64> sha3_512(std::span<const std::uint8_t> data);
// The first out.size() bytes of the functions' output.
void shake128(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);
void shake256(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

}  // namespace zunt::crypto
