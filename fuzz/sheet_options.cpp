// Fuzz target: a sheet options text as the sheet builtins read it, and the same bytes as a track
// name through the staff label rules (any bytes). Every field stays in its range, and a label is at
// most two lines of at most 18 characters.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "notation/sheet_text.hpp"
#include "notation/sheet_types.hpp"
#include "notation/staff_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SheetOptions o = parse_sheet_options(text);
    if (o.bars < 1 || o.bars > 16 || o.from < 1 || o.font > 2 || o.scheme > 3) std::abort();
    if (o.tracks.size() > text.size()) std::abort();
    const auto lines = staff_label_lines(text);
    if (lines.size() > 2) std::abort();
    for (const auto& line : lines)
        if (line.empty() || scalar_count(line) > 18) std::abort();
    return 0;
}
