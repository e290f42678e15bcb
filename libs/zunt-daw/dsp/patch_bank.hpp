#pragma once
// Preset banks embedded as patch text: sections opened by a line "[id]", each read with the
// patch-text reader. The instruments with built-in banks parse theirs once, on first use.

#include <string_view>
#include <vector>

#include "patch_preset.hpp"

namespace zunt::daw::dsp {

// The bank's sections in order. A line "[id]" closes the section being collected and opens the
// next; every other line (a trailing carriage return dropped) joins the current section's text.
// Text before the first such line and sections with an empty id are dropped.
std::vector<PatchPreset> patch_bank_parse(std::string_view bank);

}  // namespace zunt::daw::dsp
