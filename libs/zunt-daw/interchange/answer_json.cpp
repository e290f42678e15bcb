#include "answer_json.hpp"

#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"

namespace zunt::daw {

std::size_t answer_json_depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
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
    nlohmann::json value = json_parse(text);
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
