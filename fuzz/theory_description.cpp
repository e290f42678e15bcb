// Fuzz target: any bytes as a plain English description of a part: its pairs make valid part
// settings.
#include <span>
#include <string_view>

#include "fuzz_target.hpp"
#include "theory/theory_text.hpp"
#include "theory_part_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SpecPairs pairs = spec_pairs_from_description(text);
    check_part_spec(part_spec_from_pairs(std::span(&pairs, 1), Key{}, PartRole::Bass));
    (void)description_words(text);
    return 0;
}
