// The draw-command rasteriser: flat and shaded triangles with optional depth, lines, and the
// hand-off of textured triangles to their shader. Everything works in band-local rows.

#include "gfx/raster.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/blend.hpp"
#include "gfx/blend_word.hpp"
#include "gfx/convert.hpp"
#include "gfx/tri_coverage.hpp"

namespace zunt {

namespace {

using raster_detail::TriEdges;

// Rows [row0, row0 + rows) of a frame `frame_rows` high. Commands keep their frame coordinates;
// only the rows walked are the band's, so bands drawn apart give the pixels of one whole band.
struct Band {
    std::span<std::uint32_t> pixels;
    std::span<float> depth;  // empty: no depth test
    std::size_t width;
    std::size_t rows;
    std::int32_t row0;
    std::size_t frame_rows;

    BandRows line_rows() const { return {static_cast<std::size_t>(row0), rows, frame_rows}; }
};

// Pixel depth from the barycentric weights: perspective-correct when every vertex lies in front
// of the projection centre, linear in screen space otherwise.
struct DepthInterp {
    bool perspective = false;
    float D = 0.0f;
    float q[3] = {};
    float z[3] = {};

    DepthInterp(float z0, float z1, float z2) : z{z0, z1, z2} {
        D = projection_distance();
        perspective = std::isfinite(D) && z0 + D > 1e-4f && z1 + D > 1e-4f && z2 + D > 1e-4f;
        if (perspective)
            for (int i = 0; i < 3; ++i) q[i] = 1.0f / (z[i] + D);
    }
    float at(float w0, float w1, float w2) const {
        if (perspective) {
            const float d = w0 * q[0] + w1 * q[1] + w2 * q[2];
            if (d > 1e-12f) return 1.0f / d - D;
        }
        return w0 * z[0] + w1 * z[1] + w2 * z[2];
    }
};

// Weights of a covered pixel, false when the pixel is degenerate (|s| <= 1e-6).
inline bool weights(float e01, float e12, float e20, float& w0, float& w1, float& w2) {
    const float s = e01 + e12 + e20;
    if (std::fabs(s) <= 1e-6f) return false;
    w0 = e12 / s, w1 = e20 / s, w2 = e01 / s;
    return true;
}

inline std::uint32_t* row_of(const Band& b, std::int32_t r) {
    return b.pixels.data() + static_cast<std::size_t>(r) * b.width;
}

void draw_line(const DrawCmd& cmd, const LineSegment& l, const Band& b, bool antialias,
               bool blended) {
    if (antialias) {
        fb_draw_line_aa_band(b.pixels, b.width, b.line_rows(), cmd.color,
                             cmd.blend == kBlendAdditive, l.x0, l.y0, l.x1, l.y1);
    } else if (blended) {
        fb_draw_line_blended_band(b.pixels, b.width, b.line_rows(), cmd.color, cmd.blend, cmd.alpha,
                                  l.x0, l.y0, l.x1, l.y1);
    } else {
        fb_draw_line_band(b.pixels, b.width, b.line_rows(), cmd.color, l.x0, l.y0, l.x1, l.y1);
    }
}

// A blended flat pixel: the additive rule for blend 1, `fb_blend_pixel` otherwise.
struct FlatBlend {
    BlendSource src;
    std::uint32_t add_src;
    bool additive;
    std::uint32_t operator()(std::uint32_t dst) const {
        return additive ? add_word(dst, add_src) : blend_with(src, dst);
    }
};

void draw_flat(const DrawCmd& cmd, const FlatTriangle& f, const Band& b, bool blended) {
    const auto& v = f.v;
    const std::uint32_t c = cmd.color;
    if (b.depth.empty() && !blended) {
        raster_triangle_fill(b.pixels, b.width, b.rows, c, v[0].x, v[0].y, v[1].x, v[1].y, v[2].x,
                             v[2].y, b.row0);
        return;
    }
    TriEdges t;
    if (!raster_detail::tri_setup(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, b.width, b.rows,
                                  t, b.row0))
        return;
    const float a = std::clamp(cmd.alpha, 0.0f, 1.0f);
    if (blended && !(a > 0.0f)) return;
    const FlatBlend fb{blend_source(c, a, cmd.blend, false), additive_source(c, a),
                       cmd.blend == kBlendAdditive};
    if (b.depth.empty()) {
        raster_detail::tri_spans(t, [&](std::int32_t r, std::int32_t begin, std::int32_t end) {
            std::uint32_t* row = row_of(b, r);
            for (std::int32_t x = begin; x < end; ++x) row[x] = fb(row[x]);
        });
        return;
    }
    const DepthInterp dz(v[0].z, v[1].z, v[2].z);
    raster_detail::tri_walk(t,
                            [&](std::int32_t x, std::int32_t r, float e01, float e12, float e20) {
                                float w0, w1, w2;
                                if (!weights(e01, e12, e20, w0, w1, w2)) return;
                                const float z = dz.at(w0, w1, w2);
                                const std::size_t i = static_cast<std::size_t>(r) * b.width + x;
                                if (!(z < b.depth[i])) return;
                                if (blended) {
                                    b.pixels[i] = fb(b.pixels[i]);
                                } else {
                                    b.depth[i] = z;
                                    b.pixels[i] = c;
                                }
                            });
}

// Quantises a smooth colour (channels 0..255) into `n` luma bands, softened by k.
void cel_band(float& R, float& G, float& B, std::uint32_t n_bands, float softness) {
    const float n = static_cast<float>(n_bands);
    const float k = std::clamp(softness, 0.0f, 1.0f);
    const float r = R / 255.0f, g = G / 255.0f, bl = B / 255.0f;
    const float L = 0.299f * r + 0.587f * g + 0.114f * bl;
    float rb = r, gb = g, bb = bl;
    if (L >= 1e-5f) {
        const float q = std::min(std::floor(L * n), n - 1.0f);
        const float f = std::clamp(((q + 0.5f) / n) / L, 0.0f, 4.0f);
        rb = std::min(r * f, 1.0f), gb = std::min(g * f, 1.0f), bb = std::min(bl * f, 1.0f);
    }
    R = (rb + (r - rb) * k) * 255.0f;
    G = (gb + (g - gb) * k) * 255.0f;
    B = (bb + (bl - bb) * k) * 255.0f;
}

void draw_shaded(const DrawCmd& cmd, const ShadedTriangle& s, const Band& b) {
    const auto& v = s.v;
    TriEdges t;
    if (!raster_detail::tri_setup(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, b.width, b.rows,
                                  t, b.row0))
        return;
    const bool opaque = cmd.blend == kBlendAlpha && cmd.alpha >= 0.999f;
    const std::uint32_t mark = cmd.mark != 0 ? kMarkBit : 0;
    const bool banded = s.cel_bands >= 2;
    float ch[3][3];
    for (int i = 0; i < 3; ++i) {
        ch[i][0] = static_cast<float>(red_of(v[i].color));
        ch[i][1] = static_cast<float>(green_of(v[i].color));
        ch[i][2] = static_cast<float>(blue_of(v[i].color));
    }
    const DepthInterp dz(v[0].z, v[1].z, v[2].z);
    const bool has_depth = !b.depth.empty();
    raster_detail::tri_walk(
        t, [&](std::int32_t x, std::int32_t r, float e01, float e12, float e20) {
            float w0, w1, w2;
            if (!weights(e01, e12, e20, w0, w1, w2)) return;
            const std::size_t i = static_cast<std::size_t>(r) * b.width + x;
            float z = 0.0f;
            if (has_depth) {
                z = dz.at(w0, w1, w2);
                if (!(z < b.depth[i])) return;
            }
            float R = w0 * ch[0][0] + w1 * ch[1][0] + w2 * ch[2][0];
            float G = w0 * ch[0][1] + w1 * ch[1][1] + w2 * ch[2][1];
            float B = w0 * ch[0][2] + w1 * ch[1][2] + w2 * ch[2][2];
            if (banded) cel_band(R, G, B, s.cel_bands, s.cel_softness);
            const std::uint32_t word = pack_rgb_f(R, G, B);
            if (opaque) {
                if (has_depth) b.depth[i] = z;
                b.pixels[i] = word | mark;
            } else {
                const float a = std::clamp(cmd.alpha, 0.0f, 1.0f);
                if (a > 0.0f) b.pixels[i] = blend_word(b.pixels[i], word, a, cmd.blend, false);
                b.pixels[i] |= mark;
            }
        });
}

}  // namespace

void raster_draw_cmd(const DrawCmd& cmd, std::span<std::uint32_t> pixels, std::span<float> depth,
                     std::size_t width, float y0, std::size_t rows, bool antialias,
                     std::size_t frame_rows) {
    // Never trust the slices to be as long as the band claims.
    if (width == 0) return;
    const std::int32_t row0 = trunc_sat<std::int32_t>(y0);
    if (frame_rows == 0) frame_rows = static_cast<std::size_t>(std::max(row0, 0)) + rows;
    rows = std::min(rows, pixels.size() / width);
    if (!depth.empty() && depth.size() < rows * width) rows = depth.size() / width;
    const Band b{pixels, depth, width, rows, row0, frame_rows};
    const bool blended = cmd.blend != kBlendAlpha || cmd.alpha < 0.999f;
    switch (cmd.kind()) {
        case DrawKind::FlatTriangle:
            draw_flat(cmd, std::get<FlatTriangle>(cmd.shape), b, blended);
            break;
        case DrawKind::ShadedTriangle:
            draw_shaded(cmd, std::get<ShadedTriangle>(cmd.shape), b);
            break;
        case DrawKind::Line:
            draw_line(cmd, std::get<LineSegment>(cmd.shape), b, antialias, blended);
            break;
        case DrawKind::Textured: {
            const auto& tt = std::get<TexturedTriangle>(cmd.shape);
            if (!tt.texture) return;
            raster_textured_triangle(pixels, depth, width, rows, y0, cmd.alpha, tt.v, *tt.texture,
                                     tt.tint, tt.hole, tt.depth_write != 0, cmd.blend,
                                     tt.lighting.get());
            break;
        }
    }
}

}  // namespace zunt
