// Fuzz target: a section map text as the arrangement builtins read it (any bytes). Every entry
// comes from one ";"-separated piece, so there are never more entries than pieces, and no tag
// holds the separators it was cut by.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "api/api_fix.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = section_map_read(text);
    if (entries.size() > static_cast<std::size_t>(std::ranges::count(text, ';')) + 1) std::abort();
    for (const SectionMapEntry& e : entries)
        if (e.tag.find_first_of(";:") != std::string::npos) std::abort();
    return 0;
}
