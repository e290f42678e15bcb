// The builtin name table and its lookup. The names are string literals of the table file; the
// index over them is an open-addressing hash table of fixed size, filled once on first use, so a
// lookup costs one hash of the name, usually one probe and one byte compare, and never allocates.
#include "runtime/builtin_names.hpp"

#include <array>
#include <cstring>
#include <iterator>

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

// A power of two well above the name count keeps probe chains short. The index is kept small
// (32 KB of slots, 4 bytes per name): every page of it is touched when it is built at start-up.
constexpr std::size_t kSlotCount = 8192;
static_assert(kNameCount * 3 <= kSlotCount * 2, "hash table too full for short probes");
static_assert(kNameCount < 0xFFFF && kBuiltinCount <= 0xFFFF, "numbers must fit 16 bits");

// Reads eight bytes at a time; the multiply-and-fold spreads every input byte over the low bits
// that pick the slot and the high bits that are kept to reject most mismatches without a compare.
std::uint64_t hash_name(std::string_view name) noexcept {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* p = name.data();
    std::size_t left = name.size();
    std::uint64_t h = 0xCBF29CE484222325ull ^ (left * kMul);
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
        p += 8;
        left -= 8;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, left);
    h = (h ^ tail) * kMul;
    h ^= h >> 32;
    return h * kMul;
}

// A name as its builtin and its position among that builtin's names.
struct Entry {
    std::uint16_t builtin = 0;
    std::uint16_t position = 0;
};

// A slot holds 16 bits of the name's hash and its entry number plus one; 0 marks an empty slot.
struct Slot {
    std::uint16_t tag = 0;
    std::uint16_t entry = 0;
};

class NameIndex {
  public:
    NameIndex() noexcept {
        std::size_t next = 0;
        for (std::size_t b = 0; b < kBuiltinCount; ++b) {
            for (std::size_t k = 0; k < kNamesOf[b].size(); ++k) {
                entries_[next] = {static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(k)};
                insert(kNamesOf[b][k], static_cast<std::uint16_t>(next + 1));
                ++next;
            }
        }
    }

    std::optional<BuiltinId> find(std::string_view name) const noexcept {
        const std::uint64_t h = hash_name(name);
        const auto tag = static_cast<std::uint16_t>(h >> 48);
        for (std::size_t i = h & (kSlotCount - 1);; i = (i + 1) & (kSlotCount - 1)) {
            const Slot& slot = slots_[i];
            if (slot.entry == 0) return std::nullopt;
            if (slot.tag != tag) continue;
            const Entry& e = entries_[slot.entry - 1];
            const std::string_view candidate = kNamesOf[e.builtin][e.position];
            if (candidate.size() == name.size() &&
                std::memcmp(candidate.data(), name.data(), name.size()) == 0) {
                return static_cast<BuiltinId>(e.builtin);
            }
        }
    }

  private:
    void insert(std::string_view name, std::uint16_t entry) noexcept {
        const std::uint64_t h = hash_name(name);
        std::size_t i = h & (kSlotCount - 1);
        while (slots_[i].entry != 0) i = (i + 1) & (kSlotCount - 1);
        slots_[i] = {static_cast<std::uint16_t>(h >> 48), entry};
    }

    std::array<Slot, kSlotCount> slots_{};
    std::array<Entry, kNameCount> entries_{};
};

const NameIndex& name_index() noexcept {
    static const NameIndex index;
    return index;
}

}  // namespace

std::optional<BuiltinId> builtin_lookup(std::string_view name) noexcept {
    if (name.size() < kBuiltinNameMinBytes || name.size() > kBuiltinNameMaxBytes) {
        return std::nullopt;
    }
    return name_index().find(name);
}

std::string_view builtin_name(BuiltinId id) noexcept {
    const auto index = static_cast<std::size_t>(id);
    return index < kBuiltinCount ? kNamesOf[index].front() : std::string_view{};
}

std::span<const std::string_view> builtin_names_of(BuiltinId id) noexcept {
    const auto index = static_cast<std::size_t>(id);
    return index < kBuiltinCount ? kNamesOf[index] : std::span<const std::string_view>{};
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
