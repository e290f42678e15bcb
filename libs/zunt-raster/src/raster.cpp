// The draw-command rasteriser: flat and shaded triangles with optional depth, lines, and the
// hand-off of textured triangles to their shader. Everything works in band-local rows.

#include "zunt/raster/raster.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/simd.hpp"
#include "zunt/canvas/span.hpp"
#include "zunt/canvas/tri_coverage.hpp"
#include "zunt/raster/textured.hpp"

namespace zunt::raster {

using canvas::add_ink;
using canvas::add_word;
using canvas::additive_source;
using canvas::BandRows;
using canvas::blend_ink;
using canvas::blend_source;
using canvas::blend_with;
using canvas::blend_word;
using canvas::BlendSource;
using canvas::blue_of;
using canvas::fb_draw_line_aa_band;
using canvas::fb_draw_line_band;
using canvas::fb_draw_line_blended_band;
using canvas::green_of;
using canvas::kBlendAdditive;
using canvas::kBlendAlpha;
using canvas::kMarkBit;
using canvas::raster_triangle_fill;
using canvas::red_of;
using canvas::triangle_spans;
using canvas::trunc_sat;
namespace raster_detail = canvas::raster_detail;
namespace simd = canvas::simd;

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
    float projection_distance;  // NaN: depth is interpolated linearly

    BandRows line_rows() const { return {static_cast<std::size_t>(row0), rows, frame_rows}; }
};

// Pixel depth from the barycentric weights: perspective-correct when every vertex lies in front
// of the projection centre, linear in screen space otherwise.
struct DepthInterp {
    bool perspective = false;
    float D = 0.0f;
    float q[3] = {};
    float z[3] = {};

    DepthInterp(float z0, float z1, float z2, float projection_distance) : z{z0, z1, z2} {
        D = projection_distance;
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
    const float a = std::clamp(cmd.alpha, 0.0f, 1.0f);
    if (blended && !(a > 0.0f)) return;
    const FlatBlend fb{blend_source(c, a, cmd.blend, false), additive_source(c, a),
                       cmd.blend == kBlendAdditive};
    if (b.depth.empty()) {
        triangle_spans(b.pixels, b.width, b.rows,
                       fb.additive ? add_ink(fb.add_src, 0) : blend_ink(fb.src), v[0].x, v[0].y,
                       v[1].x, v[1].y, v[2].x, v[2].y, b.row0);
        return;
    }
    TriEdges t;
    if (!raster_detail::tri_setup(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, b.width, b.rows,
                                  t, b.row0))
        return;
    const DepthInterp dz(v[0].z, v[1].z, v[2].z, b.projection_distance);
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

// Shaded triangles are drawn in three passes over batches of their covered pixels. The walk steps
// the edge values along each row's run exactly as the scalar rule does and gathers them into a
// batch; the batch is shaded N pixels at a time, every lane going through the scalar operations
// in the scalar order; then each row's run is depth-tested and written. Runs of any length thus
// fill whole vectors, and the divisions of N pixels share one instruction without changing any
// result. The whole of it, the walk of N rows at a time included, is built twice: N = 8 for AVX2
// and N = 4 for the baseline, chosen at load time; everything it calls on the way is inlined, so
// vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"
using simd::any_lane;
using simd::channels_u8;
using simd::lane_index;
using simd::load;
using simd::splat;
using simd::store;
using simd::VecF;
using simd::VecI;
constexpr int kMaxLanes = 8;

// Luma banding of N smooth colours at once (channels 0..255), softened by k. Every lane does the
// scalar operations in the scalar order; the selects mirror std::min, std::clamp and the
// L >= 1e-5 test exactly, so the vector form changes speed only.
struct CelBands {
    float n, n_minus_1, k;
    // (q + 0.5) / n for each band q when there are at most eight: a lookup instead of a division.
    bool tabled;
    alignas(32) float centre[kMaxLanes] = {};

    CelBands(std::uint32_t n_bands, float softness)
        : n(static_cast<float>(n_bands)),
          n_minus_1(static_cast<float>(n_bands) - 1.0f),
          k(std::clamp(softness, 0.0f, 1.0f)),
          tabled(n_bands <= kMaxLanes) {
        if (tabled)
            for (std::uint32_t q = 0; q < n_bands; ++q)
                centre[q] = (static_cast<float>(q) + 0.5f) / n;
    }

    // floor for x >= 0: truncation, except where every float is already whole (and where the
    // integer conversion would overflow).
    template <int N>
    ZUNT_VEC static VecF<N> floor_nonneg(VecF<N> x) {
        using VF = VecF<N>;
        const VecI<N> small = x < splat<VF>(8388608.0f);
        const VF safe = small ? x : splat<VF>(0.0f);
        const VF t = __builtin_convertvector(__builtin_convertvector(safe, VecI<N>), VF);
        return small ? t : x;
    }
    template <typename VF>
    ZUNT_VEC static VF min1(VF v) {
        return splat<VF>(1.0f) < v ? splat<VF>(1.0f) : v;
    }

    // The centres of bands q, which must be whole band numbers below 8 in the lanes that use them.
    template <int N>
    ZUNT_VEC VecF<N> centres(VecF<N> q) const {
        const VecI<N> i = __builtin_convertvector(q, VecI<N>);
        if constexpr (N == kMaxLanes)
            return __builtin_shuffle(load<VecF<N>>(centre), i);
        else
            return __builtin_shuffle(load<VecF<N>>(centre), load<VecF<N>>(centre + N), i);
    }

    template <int N>
    ZUNT_VEC void apply(VecF<N>& R, VecF<N>& G, VecF<N>& B) const {
        using VF = VecF<N>;
        const VF c255 = splat<VF>(255.0f);
        const VF r = R / c255, g = G / c255, bl = B / c255;
        const VF L = splat<VF>(0.299f) * r + splat<VF>(0.587f) * g + splat<VF>(0.114f) * bl;
        const VecI<N> lit = L >= splat<VF>(1e-5f);
        VF rb = r, gb = g, bb = bl;
        if (any_lane(lit)) {
            const VF fl = floor_nonneg<N>(L * splat<VF>(n));
            const VF nm1 = splat<VF>(n_minus_1);
            const VF q = nm1 < fl ? nm1 : fl;
            // q is a whole band number wherever a lane is lit; other lanes discard theirs.
            const VF c = tabled ? centres<N>(q) : (q + splat<VF>(0.5f)) / splat<VF>(n);
            VF f = c / L;
            f = f < splat<VF>(0.0f) ? splat<VF>(0.0f) : (splat<VF>(4.0f) < f ? splat<VF>(4.0f) : f);
            rb = lit ? min1(r * f) : r;
            gb = lit ? min1(g * f) : g;
            bb = lit ? min1(bl * f) : bl;
        }
        const VF kv = splat<VF>(k);
        R = (rb + (r - rb) * kv) * c255;
        G = (gb + (g - gb) * kv) * c255;
        B = (bb + (bl - bb) * kv) * c255;
    }
};

// What every pixel of one shaded triangle shares.
struct ShadeSetup {
    float ch[3][3];  // red, green, blue of each vertex as 0..255
    DepthInterp dz;
    CelBands cel;
    bool banded;
    bool has_depth;
    std::int32_t mark;  // bit 24 when the command marks its pixels

    ShadeSetup(const DrawCmd& cmd, const ShadedTriangle& s, bool depth, float projection_distance)
        : dz(s.v[0].z, s.v[1].z, s.v[2].z, projection_distance),
          cel(s.cel_bands, s.cel_softness),
          banded(s.cel_bands >= 2),
          has_depth(depth),
          mark(cmd.mark != 0 ? static_cast<std::int32_t>(kMarkBit) : 0) {
        for (int i = 0; i < 3; ++i) {
            ch[i][0] = static_cast<float>(red_of(s.v[i].color));
            ch[i][1] = static_cast<float>(green_of(s.v[i].color));
            ch[i][2] = static_cast<float>(blue_of(s.v[i].color));
        }
    }
};

// Covered pixels of one triangle in walk order, as runs of consecutive pixels of a row. The walk
// fills the edge values; the vector pass adds the pixel's word, its depth and whether it is
// drawn when it passes the depth test (covered and not degenerate), which the writes then make.
struct ShadeBatch {
    static constexpr int kCap = 512;                // a whole multiple of the lanes
    static constexpr int kSize = kCap + kMaxLanes;  // a vector may start at any pixel
    struct Run {
        std::size_t at;  // index in the band of the run's first pixel
        int first, n;    // its entries in the batch
    };
    alignas(32) float e01[kSize], e12[kSize], e20[kSize], z[kSize];
    alignas(32) std::int32_t word[kSize], use[kSize];
    Run runs[kCap];
    int n = 0, run_count = 0;
};

template <int N>
ZUNT_VEC void shade_batch(const ShadeSetup& s, ShadeBatch& b) {
    using VF = VecF<N>;
    using VI = VecI<N>;
    const DepthInterp& dz = s.dz;
    VF ch[3][3];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) ch[i][c] = splat<VF>(s.ch[i][c]);
    const VF q0 = splat<VF>(dz.q[0]), q1 = splat<VF>(dz.q[1]), q2 = splat<VF>(dz.q[2]);
    const VF z0 = splat<VF>(dz.z[0]), z1 = splat<VF>(dz.z[1]), z2 = splat<VF>(dz.z[2]);
    const VI lane = lane_index<VI>();
    for (int i = 0; i < b.n; i += N) {
        const VF A = load<VF>(b.e01 + i), Bv = load<VF>(b.e12 + i), C = load<VF>(b.e20 + i);
        const VF S = A + Bv + C;
        const VF absS = VF(VI(S) & splat<VI>(0x7fffffff));
        const VI use = (lane < splat<VI>(b.n - i)) & ~(absS <= splat<VF>(1e-6f));
        store(b.use + i, use);
        if (!any_lane(use)) continue;
        const VF w0 = Bv / S, w1 = C / S, w2 = A / S;
        VF Z = splat<VF>(0.0f);
        if (s.has_depth) {
            const VF zl = w0 * z0 + w1 * z1 + w2 * z2;
            Z = zl;
            if (dz.perspective) {
                const VF d = w0 * q0 + w1 * q1 + w2 * q2;
                Z = d > splat<VF>(1e-12f) ? splat<VF>(1.0f) / d - splat<VF>(dz.D) : zl;
            }
        }
        VF R = w0 * ch[0][0] + w1 * ch[1][0] + w2 * ch[2][0];
        VF G = w0 * ch[0][1] + w1 * ch[1][1] + w2 * ch[2][1];
        VF B = w0 * ch[0][2] + w1 * ch[1][2] + w2 * ch[2][2];
        if (s.banded) s.cel.apply<N>(R, G, B);
        store(b.word + i, (channels_u8<N>(R) << 16 | channels_u8<N>(G) << 8 | channels_u8<N>(B)) |
                              splat<VI>(s.mark));
        store(b.z + i, Z);
    }
}

// Writes the pixels of one opaque run that pass the depth test: N at a time where the band holds
// N words from the vector's first pixel (words past the run are written back unchanged; no other
// thread writes the band), one by one where it ends.
template <int N>
ZUNT_VEC void write_opaque_run(const ShadeBatch& batch, const ShadeBatch::Run& run, const Band& b) {
    using VF = VecF<N>;
    using VI = VecI<N>;
    const VI lane = lane_index<VI>();
    std::uint32_t* px = b.pixels.data() + run.at;
    float* dp = b.depth.empty() ? nullptr : b.depth.data() + run.at;
    const std::size_t band_words = b.rows * b.width;  // what both slices are known to hold
    int i = 0;
    for (; i < run.n && run.at + static_cast<std::size_t>(i + N) <= band_words; i += N) {
        const int k = run.first + i;
        VI use = load<VI>(batch.use + k) & (lane < splat<VI>(run.n - i));
        if (dp) {
            const VF z = load<VF>(batch.z + k), stored = load<VF>(dp + i);
            use &= z < stored;
            store(dp + i, use ? z : stored);
        }
        store(px + i, use ? load<VI>(batch.word + k) : load<VI>(px + i));
    }
    for (; i < run.n; ++i) {
        const int k = run.first + i;
        if (!batch.use[k] || (dp && !(batch.z[k] < dp[i]))) continue;
        px[i] = static_cast<std::uint32_t>(batch.word[k]);
        if (dp) dp[i] = batch.z[k];
    }
}

template <int N>
ZUNT_VEC void draw_shaded_lanes(const DrawCmd& cmd, const ShadedTriangle& s, const Band& b) {
    const auto& v = s.v;
    TriEdges t;
    if (!raster_detail::tri_setup(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, b.width, b.rows,
                                  t, b.row0))
        return;
    const ShadeSetup setup(cmd, s, !b.depth.empty(), b.projection_distance);
    const bool opaque = cmd.blend == kBlendAlpha && cmd.alpha >= 0.999f;
    const float alpha = std::clamp(cmd.alpha, 0.0f, 1.0f);
    const std::uint32_t mark = static_cast<std::uint32_t>(setup.mark);
    ShadeBatch batch;
    const auto flush = [&] {
        // Lanes past the last pixel read zero edge values, which make them degenerate.
        for (int k = batch.n; k % N != 0; ++k) batch.e01[k] = batch.e12[k] = batch.e20[k] = 0.0f;
        shade_batch<N>(setup, batch);
        for (int r = 0; r < batch.run_count; ++r) {
            const ShadeBatch::Run& run = batch.runs[r];
            if (opaque) {
                write_opaque_run<N>(batch, run, b);
                continue;
            }
            for (int i = 0; i < run.n; ++i) {
                const std::size_t at = run.at + static_cast<std::size_t>(i);
                if (!batch.use[run.first + i]) continue;
                if (setup.has_depth && !(batch.z[run.first + i] < b.depth[at])) continue;
                std::uint32_t& p = b.pixels[at];
                const std::uint32_t word =
                    static_cast<std::uint32_t>(batch.word[run.first + i]) & ~kMarkBit;
                if (alpha > 0.0f) p = blend_word(p, word, alpha, cmd.blend, false);
                p |= mark;
            }
        }
        batch.n = batch.run_count = 0;
    };
    raster_detail::tri_rows<N>(t, [&](std::int32_t r, const raster_detail::RowSpan& span) {
        const std::size_t row = static_cast<std::size_t>(r) * b.width;
        float ea = span.e01, eb = span.e12, ec = span.e20;
        for (std::int32_t x = span.begin; x < span.end;) {
            if (batch.n == ShadeBatch::kCap) flush();
            const int first = batch.n;
            const int n = std::min(span.end - x, ShadeBatch::kCap - first);
            const std::size_t at = row + static_cast<std::size_t>(x);
            batch.runs[batch.run_count++] = {at, first, n};
            __builtin_prefetch(b.pixels.data() + at, 1);  // written once the batch is shaded
            for (int k = first; k < first + n; ++k) {
                batch.e01[k] = ea, batch.e12[k] = eb, batch.e20[k] = ec;
                ea -= t.ey01, eb -= t.ey12, ec -= t.ey20;
            }
            batch.n += n;
            x += n;
        }
    });
    if (batch.n > 0) flush();
}

[[gnu::target("avx2"), gnu::flatten]] void draw_shaded(const DrawCmd& cmd, const ShadedTriangle& s,
                                                       const Band& b) {
    draw_shaded_lanes<8>(cmd, s, b);
}

[[gnu::target("default"), gnu::flatten]] void draw_shaded(const DrawCmd& cmd,
                                                          const ShadedTriangle& s, const Band& b) {
    draw_shaded_lanes<4>(cmd, s, b);
}

}  // namespace

void raster_draw_cmd(const DrawCmd& cmd, std::span<const TexturedTriangle> textured,
                     std::span<std::uint32_t> pixels, std::span<float> depth, std::size_t width,
                     float y0, std::size_t rows, bool antialias, float projection_distance,
                     std::size_t frame_rows) {
    // Never trust the slices to be as long as the band claims.
    if (width == 0) return;
    const std::int32_t row0 = trunc_sat<std::int32_t>(y0);
    if (frame_rows == 0) frame_rows = static_cast<std::size_t>(std::max(row0, 0)) + rows;
    rows = std::min(rows, pixels.size() / width);
    if (!depth.empty() && depth.size() < rows * width) rows = depth.size() / width;
    const Band b{pixels, depth, width, rows, row0, frame_rows, projection_distance};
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
            const TexturedTriangle& tt = textured_at(textured, std::get<TexturedRef>(cmd.shape));
            if (!tt.texture) return;
            raster_textured_triangle(pixels, depth, width, rows, y0, cmd.alpha, tt.v, *tt.texture,
                                     tt.tint, tt.hole, tt.depth_write != 0, cmd.blend,
                                     tt.lighting.get(), projection_distance);
            break;
        }
    }
}

}  // namespace zunt::raster
