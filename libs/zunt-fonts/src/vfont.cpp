// Loading fonts and building, flattening and measuring their glyphs.
#include "zunt/fonts/vfont.hpp"

#include <fmt/format.h>

#include "zunt/common/whole_file.hpp"
#include "font_face.hpp"
#include "glyph_cache_file.hpp"
#include "outline_merge.hpp"
#include "sfnt_check.hpp"
#include "utf8.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/fonts/flatten.hpp"

namespace zunt::fonts {

using canvas::trunc_sat;

namespace {

// Gets the glyph from the font itself, in em units. If the face cannot be opened or has no such
// glyph, the result is an outline without contours and with its default advance.
GlyphOutline outline_from_face(VFont& font, char32_t ch) {
    GlyphOutline g;
    if (!font.face) {
        auto opened = font_face_open(font.data);
        if (!opened) return g;
        font.face = std::move(*opened);
        // A newly opened face knows nothing of the chosen weight, so it is set before any glyph is
        // taken.
        if (font.weight) font_face_set_weight(*font.face, *font.weight);
    }
    auto glyph = font_face_glyph(*font.face, ch);
    if (!glyph) return g;
    const float upem = font.units_per_em;
    // An advance that is absent or outside 0 to 65535 leaves the default in place.
    if (glyph->advance && *glyph->advance >= 0 && *glyph->advance <= 65535)
        g.advance = static_cast<float>(*glyph->advance) / upem;
    for (OutlineContour& c : glyph->contours) {
        auto scale = [upem](EmPoint& q) {
            q[0] /= upem;
            q[1] /= upem;
        };
        // Start and segments are all scaled before the merge, which compares them with one another
        // and so needs them in the same units.
        scale(c.start);
        for (OutlineSegment& s : c.segments)
            for (std::size_t k = 0; k < s.point_count(); ++k) scale(s.pts[k]);
        g.contours.push_back({c.start, merge_collinear(c.start, c.segments)});
    }
    return g;
}

GlyphContours flatten_outline(const GlyphOutline& g, float t) {
    GlyphContours out;
    out.advance = g.advance;
    out.polygons.reserve(g.contours.size());
    for (const OutlineContour& c : g.contours) {
        // The start goes in first because each segment adds only the points that follow it.
        Polygon poly{c.start};
        EmPoint prev = c.start;
        for (const OutlineSegment& s : c.segments) {
            switch (s.kind) {
                case SegmentKind::Line: poly.push_back(s.pts[0]); break;
                case SegmentKind::Quad:
                    vfont_flatten_quad(prev, s.pts[0], s.pts[1], t, poly);
                    break;
                case SegmentKind::Cubic:
                    vfont_flatten_cubic(prev, s.pts[0], s.pts[1], s.pts[2], t, poly);
                    break;
            }
            // A curve segment stores no starting point of its own, so the end of this one is kept
            // for the next.
            prev = s.end();
        }
        // Closes the polygon by repeating its start. A contour without segments stays a single
        // point.
        if (poly.size() >= 2) poly.push_back(c.start);
        out.polygons.push_back(std::move(poly));
    }
    return out;
}

}  // namespace

char32_t vfont_first_char(std::string_view utf8) {
    return utf8_first(utf8, U' ');
}

std::string font_name_of_path(std::string_view path) {
    // The last component that names something: "." components and trailing slashes do not.
    std::string_view last;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view comp = path.substr(i, j - i);
        if (!comp.empty() && comp != ".") last = comp;
        i = j + 1;
    }
    // A path ending in ".." names no file, so it gets the same fallback as an empty one.
    if (last.empty() || last == "..") return "font";
    const std::size_t dot = last.rfind('.');
    // A dot in first place belongs to the name: ".hidden" stays whole, while "a.b.ttf" becomes
    // "a.b".
    if (dot == std::string_view::npos || dot == 0) return std::string(last);
    return std::string(last.substr(0, dot));
}

Result<VFont> vfont_from_bytes(std::string data, std::string name, std::optional<float> weight) {
    VFont f;
    f.data = std::move(data);
    f.name = std::move(name);
    // The check comes before the face is opened, so its error kinds win over the parser's. Both
    // work on f.data, since the parameter has been moved from.
    if (auto ok = sfnt_check(f.data); !ok) return fail(ok.error());
    auto face = font_face_open(f.data);
    if (!face) return fail(face.error());
    const FaceMetrics m = font_face_metrics(**face);
    f.units_per_em = m.units_per_em;
    // Metrics are kept in em: 1901 units of 2048 give about 0.928. They are read before the weight
    // is set.
    f.ascender = m.ascender / m.units_per_em;
    f.descender = m.descender / m.units_per_em;
    f.weight = weight;
    if (weight) font_face_set_weight(**face, *weight);
    f.face = std::move(*face);
    return f;
}

Result<VFont> vfont_load(std::string_view path, std::optional<float> weight) {
    auto bytes = read_regular_file(std::string(path));
    // Only a read failure carries the path in its text; errors about the contents are passed on as
    // they are.
    if (!bytes) return fail(fmt::format("{}: {}", path, os_error_text(bytes.error())));
    auto f = vfont_from_bytes(std::move(*bytes), font_name_of_path(path), weight);
    // The folder is set only for fonts loaded from a path. Left empty, it tells vfont_build_glyph
    // to neither read nor write files. The bytes are taken from f->data because they were moved
    // there.
    if (f) f->cache_dir = font_cache_dir(f->name, weight, f->data);
    return f;
}

// Makes sure font.outlines holds ch, trying memory, then the cache file, then the font. Callers
// rely on this when they use at() afterwards.
void vfont_build_glyph(VFont& font, char32_t ch) {
    if (font.outlines.contains(ch)) return;
    const bool cached_on_disk = !font.cache_dir.empty();
    // A file that is absent or rejected gives no value, and the code goes on to build the glyph
    // and write the file anew.
    if (auto cached = cached_on_disk ? glyph_cache_read(font.cache_dir, ch) : std::nullopt) {
        font.outlines.emplace(ch, std::move(*cached));
        return;
    }
    GlyphOutline g = outline_from_face(font, ch);
    // The file holds the outline exactly, so a run that reads it draws what this one draws.
    if (cached_on_disk) glyph_cache_write(font.cache_dir, ch, glyph_cache_text(font.name, ch, g));
    // The move comes last because the text for the cache file is made from g.
    font.outlines.emplace(ch, std::move(g));
}

const GlyphContours& vfont_glyph_sized_ref(VFont& font, char32_t ch, float tolerance) {
    // Written so that NaN, which fails every comparison, gets the smallest tolerance, as zero and
    // negative values do.
    const float t = tolerance > 0.00001f ? tolerance : 0.00001f;
    // The character fills the upper 32 bits and the tolerance, in steps of 0.00001, the lower.
    // Tolerances within one step share an entry, flattened with whichever came first.
    const std::uint64_t key = std::uint64_t{ch} << 32 | trunc_sat<std::uint32_t>(t * 100000.0f);
    if (auto it = font.sized.find(key); it != font.sized.end()) return it->second;
    vfont_build_glyph(font, ch);
    // The returned reference points into font.sized, so it must not be used after that cache is
    // cleared.
    return font.sized.emplace(key, flatten_outline(font.outlines.at(ch), t)).first->second;
}

float vfont_glyph_advance(VFont& font, char32_t ch) {
    vfont_build_glyph(font, ch);
    return font.outlines.at(ch).advance;
}

float vfont_text_width(VFont& font, std::string_view utf8, float size) {
    float sum = 0.0f;
    for (char32_t c : utf8_decode(utf8)) sum += vfont_glyph_advance(font, c);
    // Multiplying once at the end makes a negative size give exactly the negated width.
    return size * sum;
}

}  // namespace zunt::fonts
