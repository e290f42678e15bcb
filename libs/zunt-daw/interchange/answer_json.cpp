#include "answer_json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

#include "zunt/common/json_parse.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// Follows a JSON text character by character and tells which characters belong to a string,
// its quotes included.
struct AnswerJsonStrings {
    bool in_string = false;
    bool escaped = false;
    bool inside(char c) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            return true;
        }
        in_string = c == '"';
        return in_string;
    }
};

bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The text with every number past the double range ("1e400", "-1e999") written as the largest
// double of its sign, so that the value reads as out of range instead of failing the whole text;
// the text itself (no copy) when it has none.
std::string_view overflow_clamped(std::string_view text, std::string& storage) {
    AnswerJsonStrings strings;
    std::size_t kept = 0;  // the text before this is in storage already
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (strings.inside(c)) continue;
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t end = i + 1;
        bool exponent = false;
        while (end < text.size() && number_char(text[end])) {
            exponent = exponent || text[end] == 'e' || text[end] == 'E';
            ++end;
        }
        // Without an exponent only a number of more than 308 digits can overflow.
        if (exponent || end - i > 300) {
            const std::optional<double> x = parse_decimal(text.substr(i, end - i));
            if (x && std::isinf(*x)) {
                storage.append(text.substr(kept, i - kept));
                storage += *x < 0 ? "-1.7976931348623157e308" : "1.7976931348623157e308";
                kept = end;
            }
        }
        i = end - 1;
    }
    if (kept == 0) return text;
    storage.append(text.substr(kept));
    return storage;
}

}  // namespace

std::size_t answer_json_depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    AnswerJsonStrings strings;
    for (const char c : text) {
        if (strings.inside(c)) continue;
        switch (c) {
            case '[':
            case '{':
                ++depth;
                if (depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return limit + 1;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> answer_json_parse(std::string_view text) {
    if (answer_json_depth(text) > kAnswerJsonMaxDepth) return std::nullopt;
    // No exceptions: a text that is not JSON gives the "discarded" value. Object members land in
    // nlohmann's std::map (byte order of keys), and the parser assigns a repeated key again, so
    // its last value stays.
    std::string storage;
    nlohmann::json value = json_parse(overflow_clamped(text, storage));
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<nlohmann::json> answer_json_parse_trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(kBlank);
    return answer_json_parse(text.substr(first, last - first + 1));
}

}  // namespace zunt::daw
