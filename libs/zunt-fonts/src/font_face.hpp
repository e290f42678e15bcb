#pragma once
// The FreeType face behind a `VFont`: opened from the font's bytes, set to the requested weight,
// and asked for glyph outlines in font units. Only this file and font_face.cpp see FreeType.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

struct FaceMetrics {
    float units_per_em = 0.0f;
    float ascender = 0.0f;  // font units, default instance
    float descender = 0.0f;
};

// Face 0 of the bytes (copied: the face keeps its own). "MalformedFont" when FreeType refuses it.
Result<std::shared_ptr<FontFace>> font_face_open(std::string_view data);

FaceMetrics font_face_metrics(const FontFace& face);

// Moves the "wght" axis to `weight` (FreeType clamps it to the axis range and applies the axis
// map); a face without that axis is left as it is.
void font_face_set_weight(FontFace& face, float weight);

// A glyph in font units, y up, contours as the outline builder finished them.
struct FaceGlyph {
    std::vector<OutlineContour> contours;
    std::optional<long> advance;  // with variations; none when FreeType gives none
};

// None when the font's character maps have no glyph for the character.
std::optional<FaceGlyph> font_face_glyph(FontFace& face, char32_t ch);

}  // namespace zunt::fonts
