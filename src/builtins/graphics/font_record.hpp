#pragma once
// The vector fonts a run has loaded, shared by the font, dialog and 3D text builtins.

#include <vector>

#include "runtime/interp.hpp"
#include "zunt/fonts/vfont.hpp"

namespace zunt {

struct FontRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Fonts;
    std::vector<fonts::VFont> fonts;  // by index, as font_load answered
};

inline std::vector<fonts::VFont>& fonts_of(Interp& st) {
    return record_of<FontRecord>(st).fonts;
}

}  // namespace zunt
