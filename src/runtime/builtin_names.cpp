// The builtin name table and its lookup. Every name's bytes sit in one block of text and the
// index over them, an open-addressing hash table of fixed size, is worked out by the compiler:
// both are constant data holding offsets, not pointers, so start-up neither relocates a pointer
// per name nor builds the index, and a lookup touches only the pages it probes. A lookup costs
// one hash of the name, usually one probe and one byte compare, and never allocates.
#include "runtime/builtin_names.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace zunt {
namespace {

// Every name of each builtin, the English one first.
namespace names_of {
#define ZF(family)
#define ZB(id, ...) constexpr std::string_view id[] = {__VA_ARGS__};
#include "runtime/builtin_names_table.inc"
#undef ZB
#undef ZF
}  // namespace names_of

constexpr std::array<std::span<const std::string_view>, kBuiltinCount> kNamesOf = {
#define ZF(family)
#define ZB(id, ...) std::span<const std::string_view>(names_of::id),
#include "runtime/builtin_names_table.inc"
#undef ZB
#undef ZF
};

constexpr std::string_view kFamilies[] = {
#define ZF(family) family,
#define ZB(id, ...)
#include "runtime/builtin_names_table.inc"
#undef ZB
#undef ZF
};

// The table's rows in order, true for a family row and false for a builtin row.
constexpr bool kIsFamilyRow[] = {
#define ZF(family) true,
#define ZB(id, ...) false,
#include "runtime/builtin_names_table.inc"
#undef ZB
#undef ZF
};

static_assert(kIsFamilyRow[0], "the table opens with a family row");
static_assert(std::size(kFamilies) < 0xFF, "family numbers must fit 8 bits");

// The family number of each builtin: the count of family rows above it, less one.
constexpr std::array<std::uint8_t, kBuiltinCount> kFamilyOf = [] {
    std::array<std::uint8_t, kBuiltinCount> of{};
    std::size_t families_seen = 0;
    std::size_t builtin = 0;
    for (bool is_family : kIsFamilyRow) {
        if (is_family)
            ++families_seen;
        else
            of[builtin++] = static_cast<std::uint8_t>(families_seen - 1);
    }
    return of;
}();

constexpr std::size_t count_names() {
    std::size_t total = 0;
    for (auto names : kNamesOf) total += names.size();
    return total;
}

constexpr std::size_t kNameCount = count_names();

constexpr std::size_t count_bytes() {
    std::size_t total = 0;
    for (auto names : kNamesOf)
        for (std::string_view name : names) total += name.size();
    return total;
}

// A power of two well above the name count keeps probe chains short.
constexpr std::size_t kSlotCount = 8192;
static_assert(kNameCount * 3 <= kSlotCount * 2, "hash table too full for short probes");
static_assert(kNameCount < 0xFFFF && kBuiltinCount <= 0xFFFF, "numbers must fit 16 bits");

// Eight bytes of a name as one little-endian word; the compiler's evaluation assembles them.
constexpr std::uint64_t load_word(const char* p, std::size_t n) noexcept {
    std::uint64_t word = 0;
    if (std::is_constant_evaluated()) {
        for (std::size_t i = 0; i < n; ++i)
            word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    } else {
        std::memcpy(&word, p, n);
    }
    return word;
}

// Reads eight bytes at a time; the multiply-and-fold spreads every input byte over the low bits
// that pick the slot and the high bits that are kept to reject most mismatches without a compare.
constexpr std::uint64_t hash_name(std::string_view name) noexcept {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* p = name.data();
    std::size_t left = name.size();
    std::uint64_t h = 0xCBF29CE484222325ull ^ (left * kMul);
    while (left >= 8) {
        h = (h ^ load_word(p, 8)) * kMul;
        h ^= h >> 29;
        p += 8;
        left -= 8;
    }
    h = (h ^ load_word(p, left)) * kMul;
    h ^= h >> 32;
    return h * kMul;
}

// A name as its builtin and its bytes in the text block.
struct Entry {
    std::uint32_t offset = 0;
    std::uint16_t size = 0;
    std::uint16_t builtin = 0;
};

// A slot holds 16 bits of the name's hash and its entry number plus one; 0 marks an empty slot.
struct Slot {
    std::uint16_t tag = 0;
    std::uint16_t entry = 0;
};

struct NameIndex {
    std::array<char, count_bytes()> text{};
    std::array<Entry, kNameCount> entries{};
    std::array<std::uint16_t, kBuiltinCount + 1> first{};  // each builtin's first entry
    std::array<Slot, kSlotCount> slots{};

    std::string_view name(std::size_t entry) const noexcept {
        return {text.data() + entries[entry].offset, entries[entry].size};
    }
};

constexpr NameIndex make_name_index() {
    NameIndex index;
    std::size_t next = 0;
    std::size_t offset = 0;
    for (std::size_t b = 0; b < kBuiltinCount; ++b) {
        index.first[b] = static_cast<std::uint16_t>(next);
        for (std::string_view name : kNamesOf[b]) {
            for (std::size_t i = 0; i < name.size(); ++i) index.text[offset + i] = name[i];
            index.entries[next] = {static_cast<std::uint32_t>(offset),
                                   static_cast<std::uint16_t>(name.size()),
                                   static_cast<std::uint16_t>(b)};
            offset += name.size();
            const std::uint64_t h = hash_name(name);
            std::size_t i = h & (kSlotCount - 1);
            while (index.slots[i].entry != 0) i = (i + 1) & (kSlotCount - 1);
            index.slots[i] = {static_cast<std::uint16_t>(h >> 48),
                              static_cast<std::uint16_t>(next + 1)};
            ++next;
        }
    }
    index.first[kBuiltinCount] = static_cast<std::uint16_t>(next);
    return index;
}

constexpr NameIndex kIndex = make_name_index();

std::optional<BuiltinId> find_name(std::string_view name) noexcept {
    const std::uint64_t h = hash_name(name);
    const auto tag = static_cast<std::uint16_t>(h >> 48);
    for (std::size_t i = h & (kSlotCount - 1);; i = (i + 1) & (kSlotCount - 1)) {
        const Slot& slot = kIndex.slots[i];
        if (slot.entry == 0) return std::nullopt;
        if (slot.tag != tag) continue;
        const std::string_view candidate = kIndex.name(slot.entry - 1);
        if (candidate.size() == name.size() &&
            std::memcmp(candidate.data(), name.data(), name.size()) == 0) {
            return static_cast<BuiltinId>(kIndex.entries[slot.entry - 1].builtin);
        }
    }
}

}  // namespace

std::optional<BuiltinId> builtin_lookup(std::string_view name) noexcept {
    if (name.size() < kBuiltinNameMinBytes || name.size() > kBuiltinNameMaxBytes) {
        return std::nullopt;
    }
    return find_name(name);
}

std::string_view builtin_name(BuiltinId id) noexcept {
    const auto index = static_cast<std::size_t>(id);
    return index < kBuiltinCount ? kIndex.name(kIndex.first[index]) : std::string_view{};
}

std::vector<std::string_view> builtin_names_of(BuiltinId id) {
    const auto index = static_cast<std::size_t>(id);
    std::vector<std::string_view> names;
    if (index >= kBuiltinCount) return names;
    for (std::size_t e = kIndex.first[index]; e < kIndex.first[index + 1]; ++e)
        names.push_back(kIndex.name(e));
    return names;
}

std::string_view builtin_family(BuiltinId id) noexcept {
    const auto index = static_cast<std::size_t>(id);
    return index < kBuiltinCount ? kFamilies[kFamilyOf[index]] : std::string_view{};
}

std::span<const std::string_view> builtin_families() noexcept {
    return kFamilies;
}

std::size_t builtin_name_count() noexcept {
    return kNameCount;
}

}  // namespace zunt
