// JSON parsing with the reader's message and the place it stopped.
#include "json_text.hpp"

#include <fmt/format.h>

#include <charconv>

namespace zunt::body {
namespace {

// The number after `key` in `what`, or 0.
std::size_t number_after(std::string_view what, std::string_view key) {
    const std::size_t at = what.find(key);
    if (at == std::string_view::npos) return 0;
    std::size_t n = 0;
    const char* first = what.data() + at + key.size();
    std::from_chars(first, what.data() + what.size(), n);
    return n;
}

}  // namespace

Result<nlohmann::json> json_text_parse(std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // The library words it "[json.exception.parse_error.101] parse error at line 1, column 2:
        // syntax error while parsing value - ..."; the words after the place are the reason.
        const std::string_view what = e.what();
        const std::size_t line = number_after(what, "at line "), column = number_after(what, "column ");
        std::string_view reason = what;
        if (const std::size_t colon = what.find(": "); colon != std::string_view::npos)
            reason = what.substr(colon + 2);
        return std::unexpected(fmt::format("{} at line {} column {}", reason, line, column));
    }
}

}  // namespace zunt::body
