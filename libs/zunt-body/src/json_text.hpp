#pragma once
// Parsing the JSON text of body files (glTF documents, projects) with a message a person can act
// on: the JSON library's own words followed by " at line L column C". Strict JSON: only space,
// tab, carriage return and line feed may follow the value; nesting deeper than 128 levels fails
// ("recursion limit exceeded at line L column C"). Private to the body component.

#include <string_view>

#include <nlohmann/json.hpp>

#include "zunt/common/result.hpp"

namespace zunt::body {

Result<nlohmann::json> json_text_parse(std::string_view text);

}  // namespace zunt::body
