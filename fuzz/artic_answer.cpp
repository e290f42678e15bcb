// Fuzz target: any bytes as a language model's answer for an articulation group. Every entry has
// a position below 1000, no two share one, and each group position gets an entry of its own
// position or none.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "articulate/artic.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<ArticEntry> entries = artic_answer_parse(text);
    std::vector<bool> taken(1000, false);
    for (const ArticEntry& entry : entries) {
        if (entry.p >= 1000 || taken[entry.p]) std::abort();
        taken[entry.p] = true;
        (void)artic_pattern_word(entry.pattern);
    }
    const std::vector<const ArticEntry*> by_param = artic_entries_by_param(entries, 10);
    if (by_param.size() != 10) std::abort();
    for (std::size_t i = 0; i < by_param.size(); ++i)
        if (by_param[i] != nullptr && by_param[i]->p != i) std::abort();
    return 0;
}
