// The flat set of queued 3D segments.

#include "zunt/raster/line_dedup.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace zunt::raster {

namespace {

constexpr LineDedupKey kEmpty{~std::uint64_t{0}, ~std::uint64_t{0}};

}  // namespace

std::size_t LineDedupSet::slot_of(const LineDedupKey& k) const {
    // The high bits of a multiplicative hash, folded to the table: the keys are grid coordinates,
    // whose low bits alone would pile up.
    const std::uint64_t h = (k.lo * 0x9e3779b97f4a7c15ull ^ k.hi) * 0xbf58476d1ce4e5b9ull;
    return static_cast<std::size_t>(h >> 32 ^ h) & (slots_.size() - 1);
}

void LineDedupSet::grow(std::size_t slots) {
    std::vector<LineDedupKey> old(slots, kEmpty);
    old.swap(slots_);
    for (const LineDedupKey& k : old)
        if (k.lo != kEmpty.lo) {
            std::size_t i = slot_of(k);
            while (slots_[i].lo != kEmpty.lo) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = k;
        }
}

void LineDedupSet::reserve(std::size_t n) {
    const std::size_t want = std::bit_ceil(std::max<std::size_t>(2 * n, 16));
    if (want > slots_.size()) grow(want);
}

bool LineDedupSet::place(const LineDedupKey& k, std::size_t i) {
    for (;; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i] == k) return false;
        if (slots_[i].lo == kEmpty.lo) break;
    }
    slots_[i] = k;
    ++count_;
    return true;
}

bool LineDedupSet::insert(const LineDedupKey& k) {
    if (2 * (count_ + 1) > slots_.size()) reserve(count_ + 1);  // doubles the table
    return place(k, slot_of(k));
}

void LineDedupSet::insert_batch(std::span<const LineDedupKey> keys, std::span<std::uint8_t> fresh) {
    constexpr std::size_t kAhead = 64;
    std::array<std::size_t, kAhead> slot;
    for (std::size_t first = 0; first < keys.size(); first += kAhead) {
        const std::size_t n = std::min(kAhead, keys.size() - first);
        // Room for all of them first, so that the slots worked out stay where they are.
        if (2 * (count_ + n) > slots_.size()) reserve(count_ + n);
        for (std::size_t i = 0; i < n; ++i) {
            slot[i] = slot_of(keys[first + i]);
            __builtin_prefetch(&slots_[slot[i]]);
        }
        for (std::size_t i = 0; i < n; ++i)
            fresh[first + i] = place(keys[first + i], slot[i]) ? 1 : 0;
    }
}

void LineDedupSet::clear() {
    if (count_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), kEmpty);
    count_ = 0;
}

}  // namespace zunt::raster
