#pragma once
// Words read from scripts and answers: white space (blank, tab, line breaks, form feed, vertical
// tab) taken off both ends.

#include <string_view>

namespace zunt::daw {

inline std::string_view blank_trimmed(std::string_view t) {
    constexpr std::string_view kBlanks = " \t\n\r\f\v";
    const std::size_t from = t.find_first_not_of(kBlanks);
    if (from == std::string_view::npos) return t.substr(t.size());
    return t.substr(from, t.find_last_not_of(kBlanks) - from + 1);
}

}  // namespace zunt::daw
