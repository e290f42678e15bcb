#pragma once
// Pieces of a path written as text, by component: "." components and repeated or trailing "/" do
// not count, so "a/b/" and "a/b/." both end in the component "b". Script loading derives module
// names from them and the path builtins answer them.

#include <optional>
#include <string_view>

namespace zunt {

// The last component; none for "", "/", "." or a path that ends in "..".
std::optional<std::string_view> path_file_name(std::string_view path);
// The last component without its last extension (".bashrc" is all stem).
std::optional<std::string_view> path_file_stem(std::string_view path);
// The last component's text after its last ".", none when it has no such dot.
std::optional<std::string_view> path_extension(std::string_view path);

}  // namespace zunt
