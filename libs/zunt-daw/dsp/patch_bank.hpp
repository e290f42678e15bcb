#pragma once
// Preset banks embedded as patch text: sections opened by a line "[id]", each read with the
// patch-text reader. The instruments with built-in banks parse theirs once, on first use.

#include <string_view>
#include <vector>

#include "patch_preset.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw::dsp {

// One section of a bank: the id between the brackets of its opening line and its patch.
struct PatchSection {
    std::string_view id;
    PatchRecord record;
};

// Every section of the bank in order, each opened by a line "[id]" (the id may be empty) and
// holding the lines up to the next such line, a trailing carriage return dropped from each.
// Text before the first such line is dropped.
std::vector<PatchSection> patch_bank_sections(std::string_view bank);

// The bank's sections with a name (their id) as presets: sections with an empty id are dropped.
std::vector<PatchPreset> patch_bank_parse(std::string_view bank);

}  // namespace zunt::daw::dsp
