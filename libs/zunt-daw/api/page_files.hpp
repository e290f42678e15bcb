#pragma once
// The files of the printable-page builtins (sheet music, tracker sheets): the output folder made
// with its parents, a file written whole beside its folder's other files, and the two fonts a page
// may embed, read from a fonts folder.

#include <string>
#include <string_view>
#include <vector>

#include "interchange/page_markup.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

// `name` inside `folder`.
std::string in_folder(const std::string& folder, const std::string& name);
// Makes `folder` with every missing parent (nothing for the empty text); the error is the folder
// text, ": " and the system's text.
Result<void> make_folder(const std::string& folder);
// Replaces `name` in `folder` with `bytes`; the error names the bare file name.
Result<void> write_named(const std::string& folder, const std::string& name,
                         std::string_view bytes);
// "Rudadu.otf" as "KWBDurovu" and "Voroduzi.ttf" as "KWBVoroduzi", each when it reads.
std::vector<EmbeddedFont> read_page_fonts(const std::string& fonts_folder);

}  // namespace zunt::daw
