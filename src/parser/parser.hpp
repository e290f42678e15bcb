#pragma once
// The parser: source text to the top-level items of one script file, by recursive descent over
// the token list with one token of look-ahead. The first error ends the parse with one English
// message that names the offending token by its debug text (no position).

#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "parser/ast.hpp"

namespace zunt {

// Deeper nesting than this (brackets, blocks, patterns, modules) fails with "nesting too deep"
// instead of running the native stack out. Source nested more than a few levels is parsed on a
// stack of its own, so the limit holds whatever stack the caller has left.
inline constexpr int kMaxNesting = 1000;

Result<std::vector<Item>> parse_program(std::string_view source);

}  // namespace zunt
