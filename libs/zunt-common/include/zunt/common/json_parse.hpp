#pragma once
// Reading JSON text with nlohmann-json, compiled once for the program. The library's parser is a
// large template, instantiated for each input type in each unit that calls json::parse (about
// 3 CPU-seconds of an optimised compile each), so the program's readers call these instead.

#include <string_view>

// Only the declaration of the JSON type: a caller that uses the value includes <nlohmann/json.hpp>.
#include <nlohmann/json_fwd.hpp>

namespace zunt {

// The value `text` holds; a discarded value (`is_discarded()`) when it is not JSON.
nlohmann::json json_parse(std::string_view text);

// The value `text` holds; throws nlohmann::json::parse_error when it is not JSON.
nlohmann::json json_parse_or_throw(std::string_view text);

}  // namespace zunt
