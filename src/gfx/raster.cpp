// The draw-command rasteriser: flat and shaded triangles with optional depth, lines, and the
// hand-off of textured triangles to their shader. Everything works in band-local rows.

#include "gfx/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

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

typedef float V4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));

inline V4 splat(float v) {
    return V4{v, v, v, v};
}

inline bool any_set(I4 m) {
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}

// `channel_u8` of four channels: NaN and negatives give 0, 255 and above 255, else truncation.
inline I4 channels_u8(V4 v) {
    v = v > splat(0.0f) ? v : splat(0.0f);
    v = v >= splat(255.0f) ? splat(255.0f) : v;
    return __builtin_convertvector(v, I4);
}

// Stores the lanes of `v` selected by `mask` into four consecutive values at `dst`.
template <typename T, typename V>
inline void store_where(I4 mask, T* dst, V v) {
    V old;
    std::memcpy(&old, dst, sizeof old);
    const V out = mask ? v : old;
    std::memcpy(dst, &out, sizeof out);
}

// Luma banding of four smooth colours at once (channels 0..255), softened by k. Every lane does
// the scalar operations in the scalar order; the selects mirror std::min, std::clamp and the
// L >= 1e-5 test exactly, so the vector form changes speed only.
struct CelBands {
    float n, n_minus_1, k;

    CelBands(std::uint32_t n_bands, float softness)
        : n(static_cast<float>(n_bands)),
          n_minus_1(static_cast<float>(n_bands) - 1.0f),
          k(std::clamp(softness, 0.0f, 1.0f)) {}

    // floor for x >= 0: truncation, except where every float is already whole (and where the
    // integer conversion would overflow).
    static V4 floor_nonneg(V4 x) {
        const I4 small = x < splat(8388608.0f);
        const V4 safe = small ? x : splat(0.0f);
        const V4 t = __builtin_convertvector(__builtin_convertvector(safe, I4), V4);
        return small ? t : x;
    }
    static V4 min1(V4 v) { return splat(1.0f) < v ? splat(1.0f) : v; }

    void apply(V4& R, V4& G, V4& B) const {
        const V4 c255 = splat(255.0f);
        const V4 r = R / c255, g = G / c255, bl = B / c255;
        const V4 L = splat(0.299f) * r + splat(0.587f) * g + splat(0.114f) * bl;
        const I4 lit = L >= splat(1e-5f);
        V4 rb = r, gb = g, bb = bl;
        if (any_set(lit)) {
            const V4 fl = floor_nonneg(L * splat(n));
            const V4 nm1 = splat(n_minus_1);
            const V4 q = nm1 < fl ? nm1 : fl;
            V4 f = ((q + splat(0.5f)) / splat(n)) / L;
            f = f < splat(0.0f) ? splat(0.0f) : (splat(4.0f) < f ? splat(4.0f) : f);
            rb = lit ? min1(r * f) : r;
            gb = lit ? min1(g * f) : g;
            bb = lit ? min1(bl * f) : bl;
        }
        const V4 kv = splat(k);
        R = (rb + (r - rb) * kv) * c255;
        G = (gb + (g - gb) * kv) * c255;
        B = (bb + (bl - bb) * kv) * c255;
    }
};

constexpr std::int32_t kPrefetchRows = 3;

// Shaded pixels are done four at a time along a row's covered run: each lane holds the edge
// values the scalar walk would have stepped to and goes through the same f32 operations, so the
// divisions of four pixels share one vector instruction without changing any result.
void draw_shaded(const DrawCmd& cmd, const ShadedTriangle& s, const Band& b) {
    const auto& v = s.v;
    TriEdges t;
    if (!raster_detail::tri_setup(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, b.width, b.rows,
                                  t, b.row0))
        return;
    const bool opaque = cmd.blend == kBlendAlpha && cmd.alpha >= 0.999f;
    const float alpha = std::clamp(cmd.alpha, 0.0f, 1.0f);
    const std::uint32_t mark = cmd.mark != 0 ? kMarkBit : 0;
    const std::int32_t mark_i = static_cast<std::int32_t>(mark);
    const bool banded = s.cel_bands >= 2;
    const CelBands cel(s.cel_bands, s.cel_softness);
    V4 ch[3][3];
    for (int i = 0; i < 3; ++i) {
        ch[i][0] = splat(static_cast<float>(red_of(v[i].color)));
        ch[i][1] = splat(static_cast<float>(green_of(v[i].color)));
        ch[i][2] = splat(static_cast<float>(blue_of(v[i].color)));
    }
    const DepthInterp dz(v[0].z, v[1].z, v[2].z);
    const V4 q0 = splat(dz.q[0]), q1 = splat(dz.q[1]), q2 = splat(dz.q[2]);
    const V4 z0 = splat(dz.z[0]), z1 = splat(dz.z[1]), z2 = splat(dz.z[2]);
    const bool has_depth = !b.depth.empty();
    raster_detail::tri_rows(t, [&](std::int32_t r, const raster_detail::RowSpan& span) {
        std::uint32_t* row = row_of(b, r);
        float* drow = has_depth ? b.depth.data() + static_cast<std::size_t>(r) * b.width : nullptr;
        // Commands come farthest first, not in screen order, so a triangle's rows are seldom in
        // cache: ask for the rows below while this one is shaded.
        for (std::int32_t ahead = 1; ahead <= kPrefetchRows; ++ahead) {
            if (r + ahead >= static_cast<std::int32_t>(b.rows)) break;
            const std::size_t next = static_cast<std::size_t>(ahead) * b.width;
            for (std::int32_t x = span.begin; x < span.end; x += 16) {
                __builtin_prefetch(row + next + x, 1);
                if (has_depth) __builtin_prefetch(drow + next + x, 1);
            }
            __builtin_prefetch(row + next + span.end - 1, 1);
            if (has_depth) __builtin_prefetch(drow + next + span.end - 1, 1);
        }
        float ea = span.e01, eb = span.e12, ec = span.e20;
        for (std::int32_t x = span.begin; x < span.end; x += 4) {
            const int lanes = std::min(4, span.end - x);
            V4 A = splat(0.0f), Bv = splat(0.0f), C = splat(0.0f);
            I4 use = {0, 0, 0, 0};
            for (int l = 0; l < lanes; ++l) {
                A[l] = ea, Bv[l] = eb, C[l] = ec;
                use[l] = -1;
                ea -= t.ey01, eb -= t.ey12, ec -= t.ey20;
            }
            const V4 S = A + Bv + C;
            const V4 absS = V4(I4(S) & I4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
            use &= ~(absS <= splat(1e-6f));
            if (!any_set(use)) continue;
            const V4 w0 = Bv / S, w1 = C / S, w2 = A / S;
            V4 Z = splat(0.0f);
            if (has_depth) {
                const V4 zl = w0 * z0 + w1 * z1 + w2 * z2;
                Z = zl;
                if (dz.perspective) {
                    const V4 d = w0 * q0 + w1 * q1 + w2 * q2;
                    const I4 near = d > splat(1e-12f);
                    if (any_set(near)) Z = near ? splat(1.0f) / d - splat(dz.D) : zl;
                }
                // One 16-byte load when the run has four pixels left: lane-by-lane stores read
                // back as a vector stall on store forwarding.
                V4 stored = splat(0.0f);
                if (lanes == 4)
                    std::memcpy(&stored, drow + x, sizeof stored);
                else
                    for (int l = 0; l < lanes; ++l) stored[l] = drow[x + l];
                use &= Z < stored;
                if (!any_set(use)) continue;
            }
            V4 R = w0 * ch[0][0] + w1 * ch[1][0] + w2 * ch[2][0];
            V4 G = w0 * ch[0][1] + w1 * ch[1][1] + w2 * ch[2][1];
            V4 B = w0 * ch[0][2] + w1 * ch[1][2] + w2 * ch[2][2];
            if (banded) cel.apply(R, G, B);
            const I4 words = (channels_u8(R) << 16 | channels_u8(G) << 8 | channels_u8(B)) |
                             I4{mark_i, mark_i, mark_i, mark_i};
            if (opaque && lanes == 4) {
                store_where(use, row + x, words);
                if (has_depth) store_where(use, drow + x, Z);
                continue;
            }
            for (int l = 0; l < lanes; ++l) {
                if (!use[l]) continue;
                std::uint32_t& p = row[x + l];
                if (opaque) {
                    if (has_depth) drow[x + l] = Z[l];
                    p = static_cast<std::uint32_t>(words[l]);
                } else {
                    const std::uint32_t word = static_cast<std::uint32_t>(words[l]) & ~kMarkBit;
                    if (alpha > 0.0f) p = blend_word(p, word, alpha, cmd.blend, false);
                    p |= mark;
                }
            }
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
