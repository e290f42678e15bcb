// Fuzz target: any bytes as a language model's JSON-like answer: its pairs, filtered as a request
// would, make valid part settings.
#include <span>
#include <string_view>

#include "fuzz_target.hpp"
#include "theory_part_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SpecPairs pairs = part_spec_pairs_from_json(text);
    check_part_spec(part_spec_from_pairs(std::span(&pairs, 1), Key{}, PartRole::Melody));
    spec_pairs_keep_asked(pairs, "chords");
    const SpecPairs rest = spec_pairs_drop_harmony(pairs);
    check_part_spec(part_spec_from_pairs(std::span(&rest, 1), Key{2, true}, PartRole::Drums));
    return 0;
}
