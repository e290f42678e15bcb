// Markup escaping, embedded fonts and the printable page document.

#include "page_markup.hpp"

#include "zunt/crypto/encoding.hpp"

namespace zunt::daw {

// Works byte by byte in one pass. The bytes of a multi-byte UTF-8 character are all 0x80 or above,
// so none is taken for one of the four escaped characters. Text that is already escaped is escaped
// again: "&amp;" becomes "&amp;amp;".
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test
        // below, which would drop every accented letter.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            default: break;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8.
        if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) | 1) == 0xBF) {
            // Skips the two following bytes; the loop's own step skips the first. The length test
            // above keeps a sequence cut off at the end of the text from being read past it, and
            // such a remainder is copied as it stands.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string base64_text(std::span<const std::uint8_t> bytes) {
    return crypto::base64_encode(bytes, true);
}

// Family and media type go in unescaped, so the family must not hold an apostrophe, which would
// end the CSS string.
std::string font_face_css(const EmbeddedFont& font) {
    std::string out = "@font-face{font-family:'";
    out += font.family;
    out += "';src:url(data:";
    out += font.mime;
    out += ";base64,";
    out += base64_text(font.data);
    out += ") format('";
    out += font.mime == "font/otf" ? "opentype" : "truetype";
    out += "');}\n";
    return out;
}

std::string font_faces_css(std::span<const EmbeddedFont> fonts) {
    std::string out;
    for (const auto& font : fonts) out += font_face_css(font);
    return out;
}

// Only the title is escaped here; `css` and the page bodies must already be valid markup. The page
// rules follow `css`, so they win over rules of equal weight in it.
std::string print_pages_html(std::string_view title, std::span<const std::string> pages,
                             bool landscape, std::string_view css) {
    const std::string_view size = landscape ? "297mm 210mm" : "210mm 297mm";
    const std::string_view print_w = landscape ? "297mm" : "210mm";
    const std::string_view print_h = landscape ? "210mm" : "297mm";
    // These numbers serve both as the width on screen and as the viewBox, so bodies must draw in
    // that box whichever way the paper lies. 1400 / 990 and 297 / 210 are both about 1.414, so the
    // drawing fills the sheet.
    const std::string px_w = std::to_string(landscape ? kPagePixelsLong : kPagePixelsShort);
    const std::string px_h = std::to_string(landscape ? kPagePixelsShort : kPagePixelsLong);

    std::string out = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
    out += xml_escape(title);
    out += "</title><style>";
    out += css;
    out += "\n@page{size:";
    out += size;
    out += ";margin:0}html,body{margin:0;background:#8a90a0}.pg{width:";
    out += px_w;
    out +=
        "px;max-width:100%;margin:12px auto;background:#fff;box-shadow:0 2px 12px #0006}"
        "svg{display:block;width:100%;height:auto}@media print{html,body{background:none}"
        ".pg{margin:0;width:";
    out += print_w;
    out += ";height:";
    out += print_h;
    // Each page ends its sheet except the last, which would otherwise be followed by a blank one.
    out +=
        ";overflow:hidden;box-shadow:none;break-after:page}.pg:last-child{break-after:auto}"
        "svg{width:";
    out += print_w;
    out += ";height:";
    out += print_h;
    out += "}}</style></head><body>\n";
    for (const auto& body : pages) {
        out += "<div class=\"pg\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
        out += px_w;
        out += ' ';
        out += px_h;
        out += "\">";
        out += body;
        out += "</svg></div>\n";
    }
    out += "</body></html>\n";
    return out;
}

}  // namespace zunt::daw
