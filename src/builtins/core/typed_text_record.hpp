#pragma once
// The text typed into the window: gathered by text_poll, read and set by the script-flow builtins.

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/interp.hpp"

namespace zunt {

struct TypedTextRecord : ComponentRecord {
    static constexpr Component kSlot = Component::TypedText;
    std::string text;                         // typed since it was last read
    std::optional<std::uint64_t> keys_frame;  // present whose typed keys text_poll took
};

inline TypedTextRecord& typed_text_of(Interp& st) {
    return record_of<TypedTextRecord>(st);
}

}  // namespace zunt
