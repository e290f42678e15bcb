// Fuzz target: any bytes as a "key=value;..." part settings text, read over A minor for every role,
// and as a style-fields text normalised for each role.
#include <span>
#include <string_view>

#include "fuzz_target.hpp"
#include "theory_part_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SpecPairs pairs = spec_pairs_from_text(text);
    for (int role = 0; role < 6; ++role) {
        check_part_spec(
            part_spec_from_pairs(std::span(&pairs, 1), Key{9, true}, static_cast<PartRole>(role)));
        const SpecPairs own = part_spec_normalise(text, static_cast<PartRole>(role));
        check_part_spec(
            part_spec_from_pairs(std::span(&own, 1), Key{}, static_cast<PartRole>(role)));
    }
    (void)parse_note_rate(text);
    return 0;
}
