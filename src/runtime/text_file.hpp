#pragma once
// Reading source files whole as UTF-8 text, with the error texts that reports show to users:
// "{system text} (os error {n})" for failures of the system, and a fixed text for bytes that are
// not UTF-8. Shared by the start-up (the entry script) and the module loader.

#include <string>
#include <string_view>

#include "zunt/common/result.hpp"
#include "zunt/common/whole_file.hpp"  // os_error_text

namespace zunt {

bool is_valid_utf8(std::string_view bytes);
// The text with every byte that does not start a well-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The whole file as text, or the error text (a folder fails with "Is a directory (os error 21)",
// a file past the size limit of whole-file reads with "File too large (os error 27)").
Result<std::string> read_text_file(const std::string& path);
// The same for loaders of files that scripts name (patches, lyrics): only a regular file is read,
// anything else fails with "not a regular file" at once.
Result<std::string> read_regular_text_file(const std::string& path);

}  // namespace zunt
