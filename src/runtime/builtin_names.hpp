#pragma once
// The builtin name table: every name a script may call a builtin by, in every language, mapped
// to the one builtin that owns it. Names are compared as raw UTF-8 bytes (no case folding, no
// normalisation), because scripts in different languages must reach exactly the same builtin.
// The lookup runs for every builtin call of a frame loop, so it never allocates: a fixed hash
// table over the names, worked out at compile time, answers with one hash and one byte compare.
// The table also groups the builtins into families (text, math, sound, ...), the way a reader
// finds them: one family per area of the library.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zunt {

// One enumerator per builtin, named after its English name ("::" written "__"). The build takes
// the identifiers out of builtin_names_table.inc into builtin_ids.inc, rewritten only when they
// change, so that editing a builtin's names rebuilds the table and not every file that knows ids.
enum class BuiltinId : std::uint16_t {
#define ZB(id) id,
#include "runtime/builtin_ids.inc"
#undef ZB
    kCount
};

inline constexpr std::size_t kBuiltinCount = static_cast<std::size_t>(BuiltinId::kCount);

// Names outside these byte lengths never belong to a builtin.
inline constexpr std::size_t kBuiltinNameMinBytes = 2;
inline constexpr std::size_t kBuiltinNameMaxBytes = 96;

// The builtin that owns `name`, compared byte for byte; none for any other text.
std::optional<BuiltinId> builtin_lookup(std::string_view name) noexcept;

// The builtin's English name, e.g. "format::join".
std::string_view builtin_name(BuiltinId id) noexcept;

// Every name of the builtin, the English one first, in table order (none for an id outside it).
std::vector<std::string_view> builtin_names_of(BuiltinId id);

// The family the builtin is listed under, e.g. "math"; empty for an id outside the table.
std::string_view builtin_family(BuiltinId id) noexcept;

// Every family, in table order.
std::span<const std::string_view> builtin_families() noexcept;

// The number of names in the table, all builtins and languages together.
std::size_t builtin_name_count() noexcept;

}  // namespace zunt
