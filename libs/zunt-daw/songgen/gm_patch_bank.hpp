#pragma once
// The synthesiser's built-in General MIDI bank: one patch per program, 0 ("Acoustic Grand Piano")
// to 127 ("Gunshot"), kept as patch text in the program (gm_patch_bank_text.cpp, written by
// gm_bank_gen.py) and read once, on first use, by whichever thread asks first; the records are
// shared read-only for the rest of the run.

#include <string_view>
#include <vector>

#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {

// The bank's text: sections opened by a line "[n]", each a patch text of type synth.
extern const std::string_view kGmPatchBankText;

// The 128 records in program order. Safe from any thread.
const std::vector<PatchRecord>& gm_patch_bank();

// A copy of the program's record, the program taken by its low 7 bits.
PatchRecord gm_preset(long long program);

}  // namespace zunt::daw
