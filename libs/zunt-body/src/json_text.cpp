// JSON parsing with the reader's message and the place it stopped.
#include "json_text.hpp"
#include "zunt/common/json_parse.hpp"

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

// Nesting deeper than any body file needs; deeper text would cost a node a level.
constexpr int kMaxDepth = 128;

// The line and column (both from 1, the column in bytes) of byte `pos`.
std::string place(std::string_view text, std::size_t pos) {
    const std::string_view before = text.substr(0, pos);
    const std::size_t line_start = before.rfind('\n');
    std::size_t line = 1;
    for (const char c : before) line += c == '\n';
    const std::size_t column = line_start == std::string_view::npos ? pos + 1 : pos - line_start;
    return fmt::format("at line {} column {}", line, column);
}

// The first byte that opens a container beyond `kMaxDepth` levels, outside strings; npos when none.
std::size_t too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace

Result<nlohmann::json> json_text_parse(std::string_view text) {
    // Checked first: the library would build every level before we could refuse it.
    if (const std::size_t at = too_deep(text); at != std::string_view::npos)
        return std::unexpected(fmt::format("recursion limit exceeded {}", place(text, at)));
    try {
        return json_parse_or_throw(text);
    } catch (const nlohmann::json::exception& e) {
        // The library words it "[json.exception.parse_error.101] parse error at line 1, column 2:
        // syntax error while parsing value - ..."; the words after the place are the reason.
        const std::string_view what = e.what();
        const std::size_t line = number_after(what, "at line "),
                          column = number_after(what, "column ");
        std::string_view reason = what;
        if (const std::size_t colon = what.find(": "); colon != std::string_view::npos)
            reason = what.substr(colon + 2);
        return std::unexpected(fmt::format("{} at line {} column {}", reason, line, column));
    }
}

}  // namespace zunt::body
