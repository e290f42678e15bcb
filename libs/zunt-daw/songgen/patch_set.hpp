#pragma once
// The patch files that come with the installation, written beside the program by a build step:
// "GM" (one "NNN name.zunt" per program of the built-in General MIDI bank, numbered from 1),
// "Electronic GM" (our own Synth X sounds for the "Electronic: " names the sound choice asks for),
// one drum kit patch per kit of the genre table in the folder itself, and one patch per preset of
// Prism, Growl and Voice in folders of those names.

#include <filesystem>
#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt::daw {

// Writes the whole set below `folder` (the "instruments" folder), creating what is missing and
// replacing files of the same names. Answers how many files it wrote.
Result<std::size_t> write_patch_set(const std::filesystem::path& folder);

// A sound name as a file name: blanks as "_" (or kept), "/" and control characters as "-",
// ".zunt" added.
std::string patch_file_name(std::string_view name, bool underscores = true);

}  // namespace zunt::daw
