#pragma once
// Reading JSON out of a language model's answer. Every answer reader of the workstation (the
// articulation answers, the mix assistant's roles, the import roles and genres, the cloud
// service's replies) goes through this one reader so that they agree on what a JSON text is:
// the whole text must be one JSON value (white space around it allowed), an object's members are
// visited in ascending byte order of their keys, a key given twice keeps its last value, and a
// text nested more than 128 arrays or objects deep is refused before it is parsed (a hostile
// answer of a million brackets costs one scan, never a deep tree).
//
// Only the forward declarations of nlohmann-json are pulled in here; a reader that walks the
// value includes <nlohmann/json.hpp> in its own .cpp.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zunt::daw {

// The deepest nesting of arrays and objects an answer may have.
inline constexpr std::size_t kAnswerJsonMaxDepth = 128;

// The deepest nesting of brackets and braces outside JSON strings, scanning no further than one
// level past `limit` (a text that goes deeper answers limit + 1).
std::size_t answer_json_depth(std::string_view text, std::size_t limit = kAnswerJsonMaxDepth);

// The text as one JSON value; none when it is not JSON as a whole or nests too deep.
std::optional<nlohmann::json> answer_json_parse(std::string_view text);

// The text trimmed of white space at both ends, then parsed as above.
std::optional<nlohmann::json> answer_json_parse_trimmed(std::string_view text);

}  // namespace zunt::daw
