#pragma once
// The option texts of the page and export builtins: "key=value" items separated by ";", each key
// and value trimmed of white space, and the unsigned numbers their values hold. Pieces without
// "=" are skipped; a key given twice is seen twice, so the later item wins wherever the reader
// simply stores what it sees.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "theory/theory_text.hpp"

namespace zunt::daw {

// Calls `take(key, value)` for every item of `text` in order.
template <class Take>
void for_each_option(std::string_view text, Take&& take) {
    std::size_t at = 0;
    while (true) {
        const std::size_t semi = text.find(';', at);
        const std::string_view piece = text.substr(at, semi - at);
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos)
            take(theory_trim(piece.substr(0, eq)), theory_trim(piece.substr(eq + 1)));
        if (semi == std::string_view::npos) break;
        at = semi + 1;
    }
}

// An optional "+" and one or more ASCII digits whose value fits in 64 bits; none otherwise.
std::optional<std::uint64_t> option_unsigned(std::string_view text);
// The comma-separated pieces of `text`, trimmed, that read as unsigned numbers; the rest skipped.
std::vector<std::uint64_t> option_unsigned_list(std::string_view text);

}  // namespace zunt::daw
