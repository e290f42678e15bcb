#pragma once
// Names compared without regard to ASCII case: file extensions, clefs and other words that
// outside files spell as they like. Letters beyond ASCII must match exactly.

#include <string_view>

namespace zunt::daw {

inline bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace zunt::daw
