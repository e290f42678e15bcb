// The options text of the sheet builtins, the font families, the page palette and the canvas.

#include <charconv>
#include <optional>

#include "notation/option_text.hpp"
#include "notation/sheet_text.hpp"
#include "notation/sheet_types.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {

namespace {

// A key that matches no branch changes nothing and reports nothing, so a misspelt key leaves the
// default standing.
void apply_option(SheetOptions& o, std::string_view key, std::string_view value) {
    if (key == "tracks") {
        o.tracks = option_unsigned_list(value);
    } else if (key == "title") {
        o.title = std::string(value);
    } else if (key == "bars") {
        const auto n = option_unsigned(value);
        // Unreadable text gives 4, and numbers are held to 1 through 16: "bars=0" gives 1 and
        // "bars=20" gives 16.
        o.bars = !n ? 4 : *n == 0 ? 1 : *n > 16 ? 16 : *n;
    } else if (key == "from") {
        const auto n = option_unsigned(value);
        o.from = n && *n > 0 ? *n : 1;
    } else if (key == "to") {
        o.to = option_unsigned(value).value_or(0);
    } else if (key == "landscape") {
        // The switches from here to octaves turn off just for "0", while dark and square turn on
        // just for "1". So "landscape=false" means on and "dark=true" means off.
        o.landscape = value != "0";
    } else if (key == "lyrics") {
        o.lyrics = value != "0";
    } else if (key == "names") {
        o.names = value != "0";
    } else if (key == "octaves") {
        o.octaves = value != "0";
    } else if (key == "dark") {
        o.dark = value == "1";
    } else if (key == "square") {
        o.square = value == "1";
    } else if (key == "style") {
        o.notation = value != "grid";
    } else if (key == "font") {
        // These numbers are the cases of sheet_font_families; an unknown font name becomes 1, its
        // default case.
        o.font = value == "english" ? 0 : value == "voroduzi" ? 2 : 1;
    } else if (key == "scheme") {
        o.scheme = value == "pastel" ? 1 : value == "ink" ? 2 : value == "track" ? 3 : 0;
    }
}

}  // namespace

std::optional<std::uint64_t> option_unsigned(std::string_view v) {
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    for (char c : v)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    // Digits too large for 64 bits, such as "18446744073709551616", make from_chars report an
    // error, so they give nullopt and not a wrapped number.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
    return n;
}

std::vector<std::uint64_t> option_unsigned_list(std::string_view text) {
    std::vector<std::uint64_t> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        // After the last comma `comma` is npos, and substr cuts the huge count to what is left.
        // Items that are no number are dropped: "1,,x,3" gives {1, 3}.
        if (const auto n = option_unsigned(theory_trim(text.substr(at, comma - at))))
            out.push_back(*n);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return out;
}

SheetOptions parse_sheet_options(std::string_view text) {
    SheetOptions o;
    for_each_option(
        text, [&](std::string_view key, std::string_view value) { apply_option(o, key, value); });
    return o;
}

std::string_view sheet_font_families(std::uint8_t font) {
    switch (font) {
        case 0: return kSheetSansFamily;
        case 2: return "'KWBVoroduzi','Segoe UI',sans-serif";
        default: return "'KWBDurovu','Segoe UI',sans-serif";
    }
}

SheetPalette sheet_palette(bool dark) {
    if (dark) return {0x0E1118, 0xE8EDF5, 0x2B3340, 0x161B25};
    return {0xFBFAF6, 0x1A1F2B, 0xD5D8DE, 0xECEEF2};
}

SheetCanvas sheet_canvas(const SheetOptions& options) {
    SheetCanvas c;
    c.family = sheet_font_families(options.font);
    // The canvas keeps a pointer, so the caller's options must outlive it; a temporary would leave
    // it dangling.
    c.options = &options;
    c.palette = sheet_palette(options.dark);
    c.width = options.landscape ? 1400 : 990;
    c.height = options.landscape ? 990 : 1400;
    return c;
}

}  // namespace zunt::daw
