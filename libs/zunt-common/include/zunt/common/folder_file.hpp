#pragma once
// Files that a file names beside itself (a glTF model's buffers and images). The name comes from
// outside input, so it may only reach a file in the naming file's own folder or below it: never a
// parent, an absolute path, another scheme, or a link that leads out of the folder. Every model
// reader resolves such names here, so they all hold the same line.

#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt {

// The path of the file that `ref` names inside `folder`: the two joined. Refused, with a short
// reason: an empty name, a zero byte, an absolute path, a scheme ("file:", "c:"), a ".." step
// (with "/" or "\" between steps), and a name whose file lies outside the folder once links are
// followed (the folder itself may be reached through links). A name whose file cannot be found
// fails with the system's text, e.g. "No such file or directory (os error 2)".
Result<std::string> resolve_in_folder(std::string_view folder, std::string_view ref);

}  // namespace zunt
