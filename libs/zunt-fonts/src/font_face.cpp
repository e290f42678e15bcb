// FreeType adapter. Glyphs load unscaled (font units) and unhinted; variations apply to the
// outline and to the advance. Each face has its own library instance, so no FreeType state is
// shared between fonts.
#include "font_face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <string>

namespace zunt::fonts {

struct FontFace {
    std::string bytes;  // FreeType reads the face from this buffer for the face's lifetime
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    FontFace() = default;
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// The outline builder: a contour opens at "move to", collects segments, and is kept only when it
// has at least one segment.
class OutlineBuilder {
  public:
    void move_to(EmPoint p) {
        finish();
        open_ = true;
        contour_.start = p;
    }
    void segment(SegmentKind kind, std::array<EmPoint, 3> pts) {
        if (open_) contour_.segments.push_back({kind, pts});
    }
    void finish() {
        if (open_ && !contour_.segments.empty()) contours_.push_back(std::move(contour_));
        contour_.segments.clear();
        open_ = false;
    }
    std::vector<OutlineContour> take() {
        finish();
        return std::move(contours_);
    }

  private:
    std::vector<OutlineContour> contours_;
    OutlineContour contour_;  // meaningful while `open_`
    bool open_ = false;
};

EmPoint pt(const FT_Vector* v) {
    return {static_cast<float>(v->x), static_cast<float>(v->y)};
}

int on_move(const FT_Vector* to, void* user) {
    static_cast<OutlineBuilder*>(user)->move_to(pt(to));
    return 0;
}
int on_line(const FT_Vector* to, void* user) {
    static_cast<OutlineBuilder*>(user)->segment(SegmentKind::Line, {pt(to)});
    return 0;
}
int on_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<OutlineBuilder*>(user)->segment(SegmentKind::Quad, {pt(c), pt(to)});
    return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<OutlineBuilder*>(user)->segment(SegmentKind::Cubic, {pt(c1), pt(c2), pt(to)});
    return 0;
}

constexpr FT_ULong kWghtTag = FT_MAKE_TAG('w', 'g', 'h', 't');

}  // namespace

Result<std::shared_ptr<FontFace>> font_face_open(std::string_view data) {
    auto f = std::make_shared<FontFace>();
    f->bytes.assign(data);
    if (FT_Init_FreeType(&f->library) != 0) {
        f->library = nullptr;
        return fail("MalformedFont");
    }
    if (FT_New_Memory_Face(f->library, reinterpret_cast<const FT_Byte*>(f->bytes.data()),
                           static_cast<FT_Long>(f->bytes.size()), 0, &f->face) != 0) {
        f->face = nullptr;
        return fail("MalformedFont");
    }
    if (!FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0) return fail("MalformedFont");
    return f;
}

FaceMetrics font_face_metrics(const FontFace& face) {
    return {static_cast<float>(face.face->units_per_EM), static_cast<float>(face.face->ascender),
            static_cast<float>(face.face->descender)};
}

void font_face_set_weight(FontFace& face, float weight) {
    if (!FT_HAS_MULTIPLE_MASTERS(face.face)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face.face, &mm) != 0) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    bool has_weight = false;
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        coords[i] = mm->axis[i].def;
        if (mm->axis[i].tag != kWghtTag) continue;
        has_weight = true;
        // 16.16 fixed point, held inside the range FreeType can take before it clamps to the axis.
        const double w = std::isnan(weight) ? 0.0 : std::clamp<double>(weight, -32767.0, 32767.0);
        coords[i] = static_cast<FT_Fixed>(std::lround(w * 65536.0));
    }
    if (has_weight) FT_Set_Var_Design_Coordinates(face.face, mm->num_axis, coords.data());
    FT_Done_MM_Var(face.library, mm);
}

std::optional<FaceGlyph> font_face_glyph(FontFace& face, char32_t ch) {
    const FT_UInt gid = FT_Get_Char_Index(face.face, static_cast<FT_ULong>(ch));
    if (gid == 0) return std::nullopt;
    FaceGlyph out;
    if (FT_Load_Glyph(face.face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
        0)
        return out;
    const FT_GlyphSlot slot = face.face->glyph;
    out.advance = static_cast<long>(slot->metrics.horiAdvance);
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return out;
    static const FT_Outline_Funcs funcs = {on_move, on_line, on_conic, on_cubic, 0, 0};
    OutlineBuilder builder;
    FT_Outline_Decompose(&slot->outline, &funcs, &builder);
    out.contours = builder.take();
    return out;
}

}  // namespace zunt::fonts
