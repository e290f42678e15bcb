#pragma once
// Small services of the language-model assistants and of instrument set-up: the catalogue text
// of the instrument kinds, the patch files of a folder, a lenient reader of one quoted value in a
// model's answer, and the canonical parameter words a parameter name speaks of.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// The instrument kinds a model may choose, one "- " line each, between a heading and a rule
// about tuning; every line ends with a line break.
const std::string& instrument_catalogue_text();
// The paths of a folder's entries named "*.zunt" (exact lower case, not a bare ".zunt"), in
// listing order; unreadable entries and folders give nothing.
std::vector<std::filesystem::path> patch_files_in(const std::filesystem::path& folder);
// The quoted text of `key`'s value in `text`: after the key's first occurrence only blanks and
// one ":" may come before the opening quote; none otherwise. Escapes are not read.
std::optional<std::string> quoted_value_after(std::string_view text, std::string_view key);
// The canonical parameter words ("cutoff", "mix" ...) a name speaks of, without repeats.
std::vector<std::string> param_words(std::string_view name);

}  // namespace zunt::daw
