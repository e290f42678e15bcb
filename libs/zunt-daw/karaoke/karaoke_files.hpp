#pragma once
// What the karaoke builtins need around their files: the family name inside a TrueType or
// OpenType font (or the first font of a collection), a font's MIME type, the list of fonts to
// embed (unique names), the extra-fonts folder named in the style text, writing an output file,
// quoting a text as a string literal for a page's script, and finding ffmpeg.
//
// The font reader reads untrusted bytes: every read is checked against the data, and a read that
// would leave it gives no name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

// One font to embed in a page.
struct KaraokeFont {
    std::string name;  // the family the page refers to it by
    std::string data;  // the font file's bytes
    std::string mime;  // "font/otf" or "font/ttf"
};

// The first non-blank typographic family name (id 16), else the first non-blank family name
// (id 1); none when the file is cut short or has neither.
std::optional<std::string> font_family_name(std::string_view data);

// "font/otf" for a name ending ".otf" in any case, else "font/ttf".
std::string font_mime_type(std::string_view file_name);

bool karaoke_font_list_lacks(const std::vector<KaraokeFont>& list, std::string_view name);
void karaoke_font_list_add(std::vector<KaraokeFont>& list, KaraokeFont font);

// The rest of the first ';'-piece that, trimmed, begins "fontsdir="; empty without one.
std::string karaoke_fontsdir_value(std::string_view style_text);

// The folder with its missing parents; "{folder}: {system text}" on failure.
Result<void> karaoke_make_folder(const std::string& folder);

// Writes `file_name` in `folder` whole (replacing it) and appends the name to `written`;
// "{file_name}: {system text}" on failure, with `written` unchanged.
Result<void> karaoke_write_output(const std::string& folder, std::vector<std::string>& written,
                                  const std::string& file_name, std::string_view contents);

// The text between double quotes with '"', '\', '<' and every control character escaped, and
// U+2028 and U+2029 written as escapes, so that it can stand inside a script element.
std::string json_string_literal(std::string_view text);

// The first "ffmpeg" that is a regular file in a folder of PATH (an empty entry is the working
// folder), or without PATH on the usual install paths; empty when there is none.
std::string find_ffmpeg();

}  // namespace zunt::daw
