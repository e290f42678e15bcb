#pragma once
// The typewriter dialog box of the dialog builtins.

#include <array>
#include <cstdint>
#include <memory>

#include "runtime/interp.hpp"
#include "zunt/fonts/dialog_box.hpp"

namespace zunt {

struct DialogRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Dialog;
    std::unique_ptr<fonts::DialogBox> box;  // the dialog box, while shown
    std::array<std::uint32_t, 4> colours{0xE6F2FF, 0xFFD24A, 0x4AD2FF, 0x6CFF8C};  // by style
};

inline DialogRecord& dialog_of(Interp& st) {
    return record_of<DialogRecord>(st);
}

}  // namespace zunt
