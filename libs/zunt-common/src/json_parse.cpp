/*
 * Parses JSON with nlohmann::json: malformed text gives a discarded value from one function and an
 * exception from the other.
 */
#include "zunt/common/json_parse.hpp"

#include <nlohmann/json.hpp>

namespace zunt {

nlohmann::json json_parse(std::string_view text) {
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

nlohmann::json json_parse_or_throw(std::string_view text) {
    return nlohmann::json::parse(text.begin(), text.end());
}

}  // namespace zunt
