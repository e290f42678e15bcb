#pragma once
// An insert-or-find hash table with open addressing and linear probing, for the mesher's edge map,
// cluster map and triple set. It is only ever asked for a key's value, never walked, so its slot
// order (and the hash) cannot reach a mesh. One flat array of slots, doubled at half load: a
// lookup touches one or two cache lines where std::unordered_map chases a node.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zunt::body {

// Mixes a 64-bit word so that nearby keys spread over the whole table (the finaliser of
// splitmix64).
inline std::uint64_t lookup_mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

template <class Key, class Hash>
class LookupTable {
  public:
    explicit LookupTable(std::size_t expected = 0) { rehash(capacity_for(expected)); }

    // The value stored under `key`; when there is none, stores `value` and returns it with true.
    std::pair<std::uint32_t, bool> find_or_insert(const Key& key, std::uint32_t value) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
        std::size_t i = Hash{}(key) & mask_;
        while (slots_[i].used) {
            if (slots_[i].key == key) return {slots_[i].value, false};
            i = (i + 1) & mask_;
        }
        slots_[i] = {key, value, true};
        ++size_;
        return {value, true};
    }

    std::size_t size() const { return size_; }

  private:
    struct Slot {
        Key key{};
        std::uint32_t value = 0;
        bool used = false;
    };

    static std::size_t capacity_for(std::size_t expected) {
        std::size_t c = 16;
        while (c < expected * 2) c *= 2;
        return c;
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        mask_ = capacity - 1;
        for (const Slot& s : old) {
            if (!s.used) continue;
            std::size_t i = Hash{}(s.key) & mask_;
            while (slots_[i].used) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace zunt::body
