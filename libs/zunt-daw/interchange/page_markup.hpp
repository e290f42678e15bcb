#pragma once
// The text routines that every printable page of the workstation shares: escaping for XML, HTML
// and SVG, fonts carried inside a page's style as data URLs, and the HTML document that lays a list
// of SVG page bodies out on A4 paper. The sheet-music pages, the tracker sheets and the stems
// bundle all write their markup through these. None keeps state, none fails.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// One font file to embed in a page: the whole file, the CSS family pages refer to it by, and its
// media type ("font/otf", "font/ttf").
struct EmbeddedFont {
    std::vector<std::uint8_t> data;
    std::string family;
    std::string mime;
};
using SheetFontFile = EmbeddedFont;

// The coordinate box of every SVG page body: 990 x 1400 upright, 1400 x 990 on its side.
inline constexpr int kPagePixelsShort = 990;
inline constexpr int kPagePixelsLong = 1400;

// `text` with "&", "<", ">" and the double quote replaced by their entities; the apostrophe stays.
// Characters XML 1.0 cannot hold at all (controls below U+0020 other than tab, line feed and
// carriage return; U+FFFE; U+FFFF) are dropped, so a name read from a MIDI file cannot make a page
// unreadable.
std::string xml_escape(std::string_view text);

// Base64 with the standard alphabet, "=" to fill the last group, no line breaks.
std::string base64_text(std::span<const std::uint8_t> bytes);

// One "@font-face{...}" rule ending in a line feed; format "opentype" for exactly "font/otf",
// "truetype" for anything else.
std::string font_face_css(const EmbeddedFont& font);

// The rules of all fonts in list order with nothing between them; no fonts give "".
std::string font_faces_css(std::span<const EmbeddedFont> fonts);

// The printable document: head (escaped title, `css` as given, A4 page rules), one
// <div class="pg"><svg ...>body</svg></div> line per page body (inserted unchanged), and the end.
std::string print_pages_html(std::string_view title, std::span<const std::string> pages,
                             bool landscape, std::string_view css);

}  // namespace zunt::daw
