#pragma once
// Public interface: a loaded vector font (`VFont`) and the operations that turn its characters into
// outlines, flattened polygons and advances.
//
// A character's outline is built once per font, from the font file through FreeType or from its
// glyph cache file below the working directory, and kept in memory; each flattening tolerance of
// it is built once as well. Outlines are in em units (font units divided by units per em), y up,
// origin on the baseline at the glyph origin; the cache files hold them exactly, so a run that
// builds them and a run that reads them draw the same pixels. Everything runs on the script
// thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::fonts {

using EmPoint = std::array<float, 2>;
// A point list; the same type as the polygon fillers' contours, so layouts pass straight through.
using Polygon = std::vector<EmPoint>;

enum class SegmentKind : std::uint8_t { Line = 0, Quad = 1, Cubic = 2 };

// A segment starts where the previous one ended; `pts` holds 1, 2 or 3 points by kind (control
// points first, the end last).
struct OutlineSegment {
    SegmentKind kind = SegmentKind::Line;
    std::array<EmPoint, 3> pts{};
    std::size_t point_count() const noexcept { return static_cast<std::size_t>(kind) + 1; }
    const EmPoint& end() const noexcept { return pts[point_count() - 1]; }
    EmPoint& end() noexcept { return pts[point_count() - 1]; }
    bool operator==(const OutlineSegment&) const = default;
};

struct OutlineContour {
    EmPoint start{};
    std::vector<OutlineSegment> segments;
    bool operator==(const OutlineContour&) const = default;
};

struct GlyphOutline {
    std::vector<OutlineContour> contours;
    float advance = 0.5f;  // em; half an em for characters the font cannot give
    bool operator==(const GlyphOutline&) const = default;
};

// Flattened polygons (closed: a polygon of two or more points repeats its first) and the advance.
struct GlyphContours {
    std::vector<Polygon> polygons;
    float advance = 0.5f;
};

struct FontFace;  // the parsed face, kept open between outline builds

struct VFont {
    std::string data;  // the whole font file
    std::string name;  // file stem of the loaded path
    // Folder of the glyph cache files: "cache/fonts/" and the stem, "@" and the exact weight when
    // one was given, and a hash of the file's bytes, so fonts that share a stem never share glyphs.
    // Empty for a font made from bytes: its outlines never touch the disk.
    std::string cache_dir;
    std::optional<float> weight;  // requested value of the "wght" axis
    std::unordered_map<char32_t, GlyphOutline> outlines;
    std::unordered_map<std::uint64_t, GlyphContours> sized;  // (char << 32 | tolerance key)
    float units_per_em = 1000.0f;
    float ascender = 0.0f;   // em, positive above the baseline
    float descender = 0.0f;  // em, negative below the baseline
    // Opened on the first outline built from the font; shared by copies of this font.
    std::shared_ptr<FontFace> face;
};

// Reads and parses the font file. Errors: "{path}: {system text}" when the file cannot be read;
// "UnknownMagic", "FaceIndexOutOfBounds", "NoHeadTable", "NoHheaTable", "NoMaxpTable" or
// "MalformedFont" when it is not a usable font.
Result<VFont> vfont_load(std::string_view path, std::optional<float> weight = std::nullopt);

// A font from the bytes of a font file, with the errors of `vfont_load` for bytes that are no
// usable font, and no glyph cache folder.
Result<VFont> vfont_from_bytes(std::string data, std::string name,
                               std::optional<float> weight = std::nullopt);

// Makes sure `font.outlines` holds the character; never fails (missing glyphs are empty).
void vfont_build_glyph(VFont& font, char32_t ch);

// The character's polygons flattened at `tolerance` em (at least 0.00001) and its advance.
const GlyphContours& vfont_glyph_sized_ref(VFont& font, char32_t ch, float tolerance);
inline GlyphContours vfont_glyph_sized(VFont& font, char32_t ch, float tolerance) {
    return vfont_glyph_sized_ref(font, ch, tolerance);
}

float vfont_glyph_advance(VFont& font, char32_t ch);

// `size` times the sum of the advances of the text's characters (no kerning).
float vfont_text_width(VFont& font, std::string_view utf8, float size);

// The first character of the text, a space for an empty text: the character that a script's
// character argument names.
char32_t vfont_first_char(std::string_view utf8);

// The file stem that names a font: "Sans-Bold" for ".../Sans-Bold.ttf", "font" without a name.
std::string font_name_of_path(std::string_view path);

}  // namespace zunt::fonts
