#pragma once
// Public interface: the set of 3D segments queued since the last frame clear, which `line3d` and
// the body's wireframe consult so that each segment is drawn once.
//
// A wireframe of a large mesh inserts a hundred thousand segments a frame, so the set is one flat
// table with open addressing and linear probing rather than a node per segment: an insert is a
// hash and usually one probe, nothing is allocated until the table grows, and a clear keeps the
// table. Nothing ever walks the set, so its order is free. A segment is its two endpoint keys
// ordered (min, max); an endpoint key fills at most 48 bits, so an all-ones `lo` marks an empty
// slot and is never a real key.
//
// A large table lives beyond the nearer caches, and an insert's first probe is then a wait on
// memory; a batch of inserts works out all its slots first and asks for them together, so that
// the waits overlap.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::raster {

struct LineDedupKey {
    std::uint64_t lo, hi;
    bool operator==(const LineDedupKey&) const = default;
    // The segment between endpoint keys `a` and `b`, either way round.
    static LineDedupKey of(std::uint64_t a, std::uint64_t b) {
        return a < b ? LineDedupKey{a, b} : LineDedupKey{b, a};
    }
};

// One endpoint coordinate on the 1/64 grid as a 16-bit two's-complement field: v * 64 rounded
// half away from zero and held to -32768..32767, NaN 0. No library call, so that a loop keying
// many points runs in registers: held to the field first, the value is small enough that adding
// just under a half (away from zero) and truncating rounds exactly as `std::round` does.
inline std::uint64_t line_dedup_field(float v) {
    float x = v * 64.0f;
    x = x == x ? x : 0.0f;
    x = x < -32768.0f ? -32768.0f : (x > 32767.0f ? 32767.0f : x);
    const auto q = static_cast<std::int32_t>(x + std::copysign(0x1.fffffep-2f, x));
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(q));
}

// A segment endpoint's key: its three fields, x in the high bits.
inline std::uint64_t line_dedup_point_key(float x, float y, float z) {
    return line_dedup_field(x) << 32 | line_dedup_field(y) << 16 | line_dedup_field(z);
}

class LineDedupSet {
  public:
    // Adds `k` and tells whether it was new.
    bool insert(const LineDedupKey& k);
    // Adds each of `keys` in order and sets fresh[i] to whether keys[i] was new, as `insert` one
    // key at a time would; `fresh` is as long as `keys`.
    void insert_batch(std::span<const LineDedupKey> keys, std::span<std::uint8_t> fresh);
    void clear();
    // Room for `n` keys without growing.
    void reserve(std::size_t n);
    std::size_t size() const { return count_; }

  private:
    std::size_t slot_of(const LineDedupKey& k) const;
    // Adds `k`, probing from its slot `i`; the table must have room.
    bool place(const LineDedupKey& k, std::size_t i);
    void grow(std::size_t slots);

    std::vector<LineDedupKey> slots_;  // a power of two of them, at most half full
    std::size_t count_ = 0;
};

}  // namespace zunt::raster
