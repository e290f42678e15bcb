/*
 * Parses the embedded bank text once into a static vector that every later call shares, and hands
 * out single records by copy.
 */
#include "songgen/gm_patch_bank.hpp"

#include <mutex>

#include "dsp/patch_bank.hpp"

namespace zunt::daw {

const std::vector<PatchRecord>& gm_patch_bank() {
    static std::once_flag once;
    static std::vector<PatchRecord> bank;
    std::call_once(once, [] {
        for (dsp::PatchSection& section : dsp::patch_bank_sections(kGmPatchBankText))
            bank.push_back(std::move(section.record));
    });
    return bank;
}

PatchRecord gm_preset(long long program) {
    const std::vector<PatchRecord>& bank = gm_patch_bank();
    // The mask keeps negative programs in 0..127 too: -1 gives 127, 128 gives 0.
    const auto at = static_cast<std::size_t>(program & 127);
    if (at < bank.size()) return bank[at];
    PatchRecord none;
    none.type.clear();
    return none;
}

}  // namespace zunt::daw
