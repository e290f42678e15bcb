// The shape name table. With 128 short names, reached only by names that no builtin claimed, a
// scan that compares lengths before bytes is as fast as an index and needs no set-up.
#include "builtins/graphics/shape_names.hpp"

#include <cstddef>

namespace zunt {
namespace {

struct ShapeName {
    std::string_view name;
    std::string_view canonical;
};

// Every row's names in table order, each row closed by an empty name.
constexpr std::string_view kRows[] = {
#define ZS(...) __VA_ARGS__, std::string_view{},
#include "builtins/graphics/shape_names_table.inc"
#undef ZS
};

constexpr std::size_t count_rows() {
    std::size_t rows = 0;
    for (std::string_view n : kRows) rows += n.empty() ? 1 : 0;
    return rows;
}

constexpr std::size_t kKindCount = count_rows();
constexpr std::size_t kNameCount = std::size(kRows) - kKindCount;
static_assert(kKindCount == 24 && kNameCount == 128, "shape name table damaged");

// Each name paired with the first name of its row.
constexpr std::array<ShapeName, kNameCount> kNames = [] {
    std::array<ShapeName, kNameCount> out{};
    std::size_t next = 0;
    std::string_view canonical;
    for (std::string_view n : kRows) {
        if (n.empty()) {
            canonical = {};
            continue;
        }
        if (canonical.empty()) canonical = n;
        out[next++] = {n, canonical};
    }
    return out;
}();

}  // namespace

std::optional<std::string_view> shape_kind_canonical_name(std::string_view name) noexcept {
    for (const ShapeName& s : kNames)
        if (s.name.size() == name.size() && s.name == name) return s.canonical;
    return std::nullopt;
}

}  // namespace zunt
