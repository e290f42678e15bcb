// The post-processing chain and its passes.
#include "zunt/post/post_process.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::post {

using canvas::blue_of;
using canvas::green_of;
using canvas::kMarkBit;
using canvas::red_of;
using canvas::set_worker_count;
using canvas::trunc_sat;
using raster::GfxState;
using raster::ToneRamp;

namespace {

// Depth of a pixel where nothing was drawn. Such a pixel is never an outline edge or an occluder
// itself, but it gives a finite neighbour an infinite depth difference, which no finite threshold
// exceeds.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets only size and pixels; everything else keeps the defaults of GfxState, so a test switches on
// the passes it needs. The tone ramp runs regardless, which is why several tests clear its stops
// to see another pass alone.
GfxState canvas(std::size_t w, std::size_t h, std::uint32_t fill = 0) {
    GfxState g;
    g.width = w;
    g.height = h;
    g.framebuffer.assign(w * h, fill);
    return g;
}

// Takes a plain function pointer, so the lambdas passed in must not capture. Whatever they leave
// alone keeps the default ramp's value.
ToneRamp ramp_with(void (*change)(ToneRamp&)) {
    ToneRamp r;
    change(r);
    return r;
}

TEST(ToneRamp, Words) {
    const ToneRamp def;
    const ToneRamp hard = ramp_with([](ToneRamp& r) { r.soft = 0.0f; });
    const ToneRamp curve =
        ramp_with([](ToneRamp& r) { r.bezier = 1, r.bezier_p1 = 0.0f, r.bezier_p2 = 1.0f; });
    const ToneRamp smooth = ramp_with([](ToneRamp& r) { r.smooth = true; });
    const ToneRamp single = ramp_with([](ToneRamp& r) {
        r.stops = {{0.5f, 0.5f}}, r.highlight = 0.0f;
    });
    const ToneRamp empty = ramp_with([](ToneRamp& r) { r.stops.clear(); });
    struct Case {
        const ToneRamp* ramp;
        std::uint32_t in, want;
        const char* why;
    };
    // The wanted words follow from scaling a colour to a new luminance. For 0x00c86432 the
    // luminance is 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2; reaching 127.5 takes a gain of
    // 1.027, and 200, 100, 50 become 205, 102, 51 after truncation. With the single stop, grey 10
    // would need a gain of 12.75 but gets 2.2, giving 22, and grey 20 would need 6.4 but gets 4,
    // giving 80.
    const Case cases[] = {
        {&def, 0x01c86432, 0x00c86432, "marked: mark cleared, colour kept"},
        {&empty, 0x01c86432, 0x00c86432, "marks clear even without stops"},
        {&empty, 0xfec86432, 0xfec86432, "no stops: unchanged, high bits too"},
        {&def, 0xfe000001, 0xfe000001, "luminance below 1.5: unchanged"},
        {&def, 0x00c86432, 0x00cd6633, "hard step at 0.5, gain 1.027"},
        {&def, 0x00ffffff, 0x00ffffff, "white stays white"},
        {&def, 0x003c3c3c, 0x002d2d2d, "soft edge below the 0.25 stop"},
        {&hard, 0x003c3c3c, 0x00141414, "without softness the hard step"},
        {&curve, 0x003c3c3c, 0x00141414, "the curve pulls t below the soft edge"},
        {&smooth, 0x003c3c3c, 0x00797979, "linear between stops"},
        {&def, 0x00e6e6e6, 0x00efefef, "highlight keeps some own luminance"},
        {&single, 0x000a0a0a, 0x00161616, "dark: gain capped at 2.2"},
        {&single, 0x00141414, 0x00505050, "gain capped at 4"},
        {&single, 0x00c8c8c8, 0x007f7f7f, "toward luminance 127.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tone_ramp_word(c.in, *c.ramp), c.want) << c.why << std::hex << " " << c.in;
}

// The pass works four words at a time; it must give exactly the word-by-word result.
TEST(ToneRamp, PassEqualsWordByWord) {
    std::vector<std::uint32_t> words;
    // 86 x 52 x 128 = 572416 colours; red and green include both 0 and 255, blue ends at 254.
    for (std::uint32_t r = 0; r < 256; r += 3)
        for (std::uint32_t g = 0; g < 256; g += 5)
            for (std::uint32_t b = 0; b < 256; b += 2) words.push_back(r << 16 | g << 8 | b);
    // Values the sweep cannot give: near-black words around the luminance cut-off, a marked white,
    // and 0xfe808080, which has every high bit set except the mark.
    for (std::uint32_t v : {0u, 1u, 0x010101u, 0x0e0e0eu, 0xffffffu, 0x01ffffffu, 0xfe808080u})
        words.push_back(v);
    words.push_back(0x123456);  // a tail shorter than a block
    const ToneRamp ramps[] = {
        ToneRamp{},
        ramp_with([](ToneRamp& r) { r.smooth = true; }),
        ramp_with([](ToneRamp& r) { r.bezier = 1, r.bezier_p1 = 0.1f, r.bezier_p2 = 0.95f; }),
        ramp_with([](ToneRamp& r) { r.soft = 1.0f, r.highlight = 0.0f; }),
        ramp_with([](ToneRamp& r) {
            r.stops = {{0.5f, 0.5f}};
        }),
        ramp_with([](ToneRamp& r) {
            // Two stops share position 0.2, so the interval between them has no width; the block
            // path and the single-word path must still choose alike.
            r.stops = {{0.2f, 0.1f}, {0.2f, 0.9f}, {0.7f, 0.3f}};
        }),
        ramp_with([](ToneRamp& r) { r.stops.clear(); }),
    };
    for (std::size_t k = 0; k < std::size(ramps); ++k) {
        // The pass writes in place, so each ramp starts from a fresh copy and words stays
        // available as input for the single-word function.
        std::vector<std::uint32_t> fb = words;
        // The words form a frame one pixel high, so index i means the same word in both vectors.
        post_tone_ramp({fb, fb.size(), 1}, ramps[k]);
        // The assertion ends the test at the first mismatch, where an expectation could report
        // hundreds of thousands.
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(fb[i], tone_ramp_word(words[i], ramps[k]))
                << "ramp " << k << std::hex << " word " << words[i];
    }
}

TEST(PostProcess, ShortFramebufferChangesNothing) {
    // The fill is marked so that a tone ramp pass would show: it would clear bit 24 even where it
    // keeps the colour.
    GfxState g = canvas(4, 4, 0x01808080);
    g.framebuffer.pop_back();
    const auto before = g.framebuffer;
    gfx_post_process(g);
    EXPECT_EQ(g.framebuffer, before);
}

TEST(PostProcess, WithoutDepthOnlyToneBloomAndSmoothingRun) {
    // Grey 60 is the soft-edge case of the ToneRamp words, so an unmarked pixel must come out as
    // 45 (0x2d) if the tone ramp alone touches it.
    GfxState g = canvas(8, 8, 0x003c3c3c);
    g.framebuffer[0] = 0x01123456;
    // Both depth passes are requested, but no depth is assigned, so the chain has to skip them
    // instead of reading an empty span.
    g.ssao_strength = 1.0f;
    g.toon_outline_width = 2.0f;
    gfx_post_process(g);
    EXPECT_EQ(g.framebuffer[0], 0x00123456u);  // marked: kept and unmarked
    EXPECT_EQ(g.framebuffer[9], 0x002d2d2du);  // toned, nothing else
}

TEST(PostProcess, EdgeSmoothingBlendsInteriorAndKeepsBorders) {
    GfxState g = canvas(3, 3);
    // Without stops the tone ramp leaves unmarked colours alone, so the expected values come from
    // the smoothing alone.
    g.tone_ramp.stops.clear();
    g.fxaa = 1;
    // Index 4 is the centre, the one interior pixel of a 3 x 3 frame; its neighbours are black
    // and, being border pixels, are still black for the later runs on the same state.
    g.framebuffer[4] = 0xffffff;
    gfx_post_process(g);
    // Contrast 255: s = 0.45 * 256 = 115; (255 * 141) >> 8 = 140.
    EXPECT_EQ(g.framebuffer[4], 0x8c8c8cu);
    g.framebuffer[4] = 0x141414;  // luma 20 < 24: unchanged
    gfx_post_process(g);
    EXPECT_EQ(g.framebuffer[4], 0x141414u);
    g.fxaa = 2;  // only exactly 1 switches it on
    g.framebuffer[4] = 0xffffff;
    gfx_post_process(g);
    EXPECT_EQ(g.framebuffer[4], 0xffffffu);
    GfxState edge = canvas(4, 4);
    edge.tone_ramp.stops.clear();
    edge.fxaa = 1;
    // Index 0 is a corner and index 5 the interior pixel (1, 1) diagonal to it. The corner has
    // black pixels beside it, a contrast that is smoothed in the interior.
    edge.framebuffer[0] = edge.framebuffer[5] = 0xffffff;
    gfx_post_process(edge);
    EXPECT_EQ(edge.framebuffer[0], 0xffffffu);  // border pixel: never changed
}

// Depth 1 left of column `edge_x` (inclusive), nothing drawn to its right.
GfxState half_drawn(std::size_t n, std::size_t edge_x) {
    // Edges arise only in column edge_x: its right neighbour is infinitely far, the drawn pixels
    // left of it differ by 0, and undrawn pixels are not finite. Differences between two undrawn
    // pixels are NaN and do not count.
    GfxState g = canvas(n, n);
    g.depth.assign(n * n, kInf);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x <= edge_x; ++x) g.depth[y * n + x] = 1.0f;
    g.toon_outline_color = 0xff0000;
    return g;
}

TEST(PostProcess, OutlinesThinAndWide) {
    // Width 0.5 gives e2 = 0.25, so only offset (0, 0) is in the disc, with coverage sqrt(0.25) /
    // 1 = 0.5, and 255 * 0.5 truncates to 0x7f. Centres keep r = 1 pixel from the border, hence
    // rows 1 to 6. The stamp's mark then saves the colour from the tone ramp.
    GfxState thin = half_drawn(8, 3);
    thin.toon_outline_width = 0.2f;  // held to 0.5: r = 1, only the edge pixel, half covered
    gfx_post_process(thin);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            EXPECT_EQ(thin.framebuffer[y * 8 + x], (x == 3 && y >= 1 && y <= 6) ? 0x7f0000u : 0u)
                << x << "," << y;

    // With r = 6 the centres are column 9, rows 6 to 13, and raster order makes the topmost centre
    // in reach decide a pixel.
    GfxState wide = half_drawn(20, 9);
    wide.toon_outline_width = 10.0f;  // held to 6
    gfx_post_process(wide);
    auto at = [&](std::size_t x, std::size_t y) { return wide.framebuffer[y * 20 + x]; };
    EXPECT_EQ(at(9, 6), 0xff0000u);  // centre of the first disc
    // Centre (9, 6) is 5 columns and 3 rows away: q = 34, coverage sqrt(36 - 34) / 6 = 0.236, red
    // 60. Centre (9, 9) in the same row would have given 0.553, but comes later.
    EXPECT_EQ(at(4, 9), 0x3c0000u);  // rim of the first disc that reached it, not a later one
    // This pixel is an edge itself, yet centre (9, 6) reaches it first: q = 9, coverage sqrt(27) /
    // 6 = 0.866, red 220.
    EXPECT_EQ(at(9, 9), 0xdc0000u);
    // Here q = 36 equals e2, so the cell belongs to the disc and the pixel is stamped and marked,
    // though its colour does not change.
    EXPECT_EQ(at(9, 0), 0u);  // at the disc's edge: coverage 0
    // Seven columns from the nearest centre, beyond the radius.
    EXPECT_EQ(at(2, 9), 0u);
}

// A frame of random words (one in seven marked) and random depths (one in nine +infinity) in
// steps of `step` up to 400 steps.
struct RandomFrame {
    std::vector<std::uint32_t> fb;
    std::vector<float> depth;
};

RandomFrame random_frame(unsigned seed, std::size_t w, std::size_t h, float step) {
    // The fixed seed makes runs repeatable. The tests compare two results computed from the same
    // frame, so none depends on particular values.
    std::mt19937 rng(seed);
    RandomFrame f{std::vector<std::uint32_t>(w * h), std::vector<float>(w * h)};
    for (auto& p : f.fb) p = (rng() % 7 == 0 ? kMarkBit : 0) | (rng() & 0xffffff);
    for (auto& d : f.depth) d = (rng() % 9 == 0) ? kInf : static_cast<float>(rng() % 400) * step;
    return f;
}

// Outlines as the stamping is described: edge pixels in raster order, each stamping its disc
// over pixels not yet marked.
std::vector<std::uint32_t> outline_reference(std::vector<std::uint32_t> fb,
                                             const std::vector<float>& depth, std::size_t w,
                                             std::size_t h, float width, float threshold,
                                             std::uint32_t color) {
    const float e = std::clamp(width, 0.5f, 6.0f);
    const auto r = static_cast<std::int64_t>(std::ceil(e));
    // Centres must keep r pixels from every border; without this check a small frame would have no
    // valid centre range.
    if (w <= 2 * std::size_t(r) || h <= 2 * std::size_t(r)) return fb;
    // These bounds keep each whole disc inside the frame, so the stamping below needs no bounds
    // check, and since r is at least 1 all four neighbours exist too.
    for (std::int64_t y = r; y < std::int64_t(h) - r; ++y)
        for (std::int64_t x = r; x < std::int64_t(w) - r; ++x) {
            const float d = depth[y * w + x];
            if (!std::isfinite(d)) continue;
            float m = 0;
            for (std::int64_t n : {(y - 1) * std::int64_t(w) + x, (y + 1) * std::int64_t(w) + x,
                                   y * std::int64_t(w) + x - 1, y * std::int64_t(w) + x + 1}) {
                const float diff = std::fabs(d - depth[n]);
                // The comparison is false for a NaN difference, so it is ignored, while an
                // infinite one is taken.
                if (diff > m) m = diff;
            }
            // A difference equal to the threshold still makes an edge.
            if (m < threshold) continue;
            for (std::int64_t dy = -r; dy <= r; ++dy)
                for (std::int64_t dx = -r; dx <= r; ++dx) {
                    const float q = float(dx * dx + dy * dy);
                    if (q > e * e) continue;
                    std::uint32_t& p = fb[(y + dy) * w + x + dx];
                    // Stamping sets the mark on the frame being built, so this one check both
                    // protects pixels marked beforehand and lets the first disc win over later
                    // ones.
                    if (p & kMarkBit) continue;
                    // Coverage falls from the centre to 0 at the rim. For e = 1.5 the centre gets
                    // 1, offset (1, 0) gets sqrt(1.25) / 1.5 = 0.745 and (1, 1) gets 0.333.
                    // Dividing by at least 1 keeps lines thinner than a pixel faint.
                    const float a = std::min(1.0f, std::sqrt(e * e - q) / std::max(e, 1.0f));
                    if (a >= 0.999f) {
                        p = color | kMarkBit;
                        continue;
                    }
                    auto mix = [&](std::uint32_t c, std::uint32_t o) {
                        return std::uint32_t(float(c) * (1.0f - a) + a * float(o));
                    };
                    p = mix(red_of(p), red_of(color)) << 16 |
                        mix(green_of(p), green_of(color)) << 8 | mix(blue_of(p), blue_of(color)) |
                        kMarkBit;
                }
        }
    return fb;
}

TEST(PostProcess, OutlinesMatchStampingInRasterOrder) {
    constexpr std::size_t w = 71, h = 53;
    const auto [fb, depth] = random_frame(17, w, h, 0.02f);
    // The widths cover the lower clamp, whole and fractional radii, and the upper limit of 6. With
    // depths in steps of 0.02, threshold 0.05 is passed by three steps, while 2.5 takes about 125.
    for (float width : {0.2f, 1.0f, 1.5f, 2.7f, 6.0f})
        for (float threshold : {0.05f, 2.5f}) {
            std::vector<std::uint32_t> got = fb;
            post_outlines({got, w, h}, depth, width, threshold, 0x20c040);
            // Comparing inside EXPECT_TRUE makes a failure print the two parameters and not the
            // whole frames.
            EXPECT_TRUE(got == outline_reference(fb, depth, w, h, width, threshold, 0x20c040))
                << width << " " << threshold;
        }
}

TEST(PostProcess, MarkedPixelsSurviveOcclusionAndOutlines) {
    GfxState g = half_drawn(20, 9);
    g.toon_outline_width = 3.0f;
    g.ssao_strength = 1.0f;
    // Pixel (9, 9) lies on the edge column, within reach of the outline discs. Its mark must last
    // through both depth passes; the tone ramp then removes it and keeps the colour.
    g.framebuffer[9 * 20 + 9] = 0x01405060;
    gfx_post_process(g);
    EXPECT_EQ(g.framebuffer[9 * 20 + 9], 0x00405060u);
}

TEST(PostProcess, OcclusionDarkensAPitOnly) {
    GfxState g = canvas(32, 32, 0x808080);
    g.tone_ramp.stops.clear();
    g.depth.assign(32 * 32, 5.0f);
    // A square 3 units farther away than its surroundings. A sample occludes only when it is
    // nearer than the centre by more than 0.002 * c + 0.35, here 0.366, so pit cells see the
    // surrounding ground as walls, while ground cells get differences of 0 or -3 and stay at
    // occlusion 1.
    for (std::size_t y = 12; y < 20; ++y)
        for (std::size_t x = 12; x < 20; ++x) g.depth[y * 32 + x] = 8.0f;
    g.ssao_strength = 1.0f;
    g.ssao_radius = 4.0f;
    gfx_post_process(g);
    EXPECT_LT(red_of(g.framebuffer[13 * 32 + 13]), 0x80u);  // deep, walls around
    EXPECT_EQ(g.framebuffer[2 * 32 + 2], 0x808080u);        // flat ground
}

// Ambient occlusion written out plainly, one sample position at a time in floating point.
std::vector<std::uint32_t> occlusion_reference(std::vector<std::uint32_t> fb,
                                               const std::vector<float>& depth, std::size_t w,
                                               std::size_t h, float s, float radius, float range) {
    const float dirs[8][2] = {{1, 0},  {0.707f, 0.707f},   {0, 1},  {-0.707f, 0.707f},
                              {-1, 0}, {-0.707f, -0.707f}, {0, -1}, {0.707f, -0.707f}};
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so a NaN radius stays NaN and is not replaced by 1.
    const float r = std::max(radius, 1.0f), k = std::max(range, 0.001f);
    const std::size_t hw = (w + 1) / 2, hh = (h + 1) / 2;
    std::vector<float> occ(hw * hh, 1.0f), blur(hw * hh);
    for (std::size_t cy = 0; cy < hh; ++cy)
        for (std::size_t cx = 0; cx < hw; ++cx) {
            const std::size_t x = std::min(w - 1, 2 * cx), y = std::min(h - 1, 2 * cy);
            const float c = depth[y * w + x];
            // A cell over an undrawn pixel keeps the 1 it was filled with, which means no
            // darkening.
            if (!std::isfinite(c)) continue;
            float sum = 0;
            for (const auto& d : dirs) {
                // Truncation goes toward zero, so a position of -0.707 lands in column 0 and still
                // counts; int_coord reproduces this with its fractional flag. The saturating
                // conversion also covers radius 1e9 and turns NaN into 0.
                const auto sx = trunc_sat<std::int64_t>(static_cast<float>(x) + d[0] * r);
                const auto sy = trunc_sat<std::int64_t>(static_cast<float>(y) + d[1] * r);
                if (sx < 0 || sy < 0 || sx >= std::int64_t(w) || sy >= std::int64_t(h)) continue;
                const float j = depth[std::size_t(sy) * w + std::size_t(sx)];
                const float diff = c - j;
                // Samples nearer by k or more count as unrelated foreground and add nothing. Below
                // that the weight falls with the difference: with k = 6, a difference of 3 adds
                // 0.5.
                if (std::isfinite(j) && diff > 0.002f * c + 0.35f && diff < k)
                    sum += 1.0f - diff / k;
            }
            // With s = 0.9, a sum of 4 gives 1 - 4 * 0.125 * 0.9 * 1.6 = 0.28; sums above about
            // 5.6 are held at 0.
            occ[cy * hw + cx] = std::clamp(1.0f - sum * 0.125f * s * 1.6f, 0.0f, 1.0f);
        }
    for (std::size_t cy = 0; cy < hh; ++cy)
        for (std::size_t cx = 0; cx < hw; ++cx) {
            float sum = 0;
            int n = 0;
            // The window is cut at the border, so a corner cell averages 4 values and not 9, and n
            // counts them. The row-then-column order matches the pass, because float sums depend
            // on order and the results are compared exactly.
            for (std::size_t y = cy ? cy - 1 : 0; y <= std::min(hh - 1, cy + 1); ++y)
                for (std::size_t x = cx ? cx - 1 : 0; x <= std::min(hw - 1, cx + 1); ++x)
                    sum += occ[y * hw + x], ++n;
            blur[cy * hw + cx] = sum / static_cast<float>(n);
        }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t& p = fb[y * w + x];
            if (p & kMarkBit) continue;
            // Even pixels sit on a cell and odd ones halfway to the next; at the far border both
            // cells coincide.
            const float px = static_cast<float>(x) / 2, py = static_cast<float>(y) / 2;
            const std::size_t x0 = std::min(hw - 1, std::size_t(px)), x1 = std::min(x0 + 1, hw - 1);
            const std::size_t y0 = std::min(hh - 1, std::size_t(py)), y1 = std::min(y0 + 1, hh - 1);
            const float fx = px - float(x0), fy = py - float(y0);
            const float top = blur[y0 * hw + x0] + (blur[y0 * hw + x1] - blur[y0 * hw + x0]) * fx;
            const float bot = blur[y1 * hw + x0] + (blur[y1 * hw + x1] - blur[y1 * hw + x0]) * fx;
            const float v = top + (bot - top) * fy;
            // Written as a negation so that a NaN factor also leaves the pixel alone, like the
            // keep test in occlusion_apply_row.
            if (!(v < 0.995f)) continue;
            auto ch = [&](std::uint32_t c) { return std::uint32_t(float(c) * v); };
            p = ch(red_of(p)) << 16 | ch(green_of(p)) << 8 | ch(blue_of(p));
        }
    return fb;
}

TEST(PostProcess, OcclusionMatchesThePlainComputation) {
    constexpr std::size_t w = 97, h = 61;
    const auto [fb, depth] = random_frame(11, w, h, 0.025f);
    // The first four radii give offsets that int_offsets accepts, so they test occlusion_row,
    // including fractional offsets. The last two are refused there and go through Sampler::cell:
    // 1e9 is capped at 1e7, which sends every sample outside, and NaN puts every sample at (0, 0).
    for (float radius : {1.0f, 6.0f, 2.5f, 7.07f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<std::uint32_t> got = fb;
        post_ambient_occlusion({got, w, h}, depth, 0.9f, radius, 6.0f);
        EXPECT_TRUE(got == occlusion_reference(fb, depth, w, h, 0.9f, radius, 6.0f)) << radius;
    }
}

// Bloom written out plainly: extraction, two rounds of 5-tap boxes, bilinear composite.
std::vector<std::uint32_t> bloom_reference(std::vector<std::uint32_t> fb, std::size_t w,
                                           std::size_t h, float strength, float threshold) {
    // Holding m at 0.99 or less keeps the scale n finite, at most about 100.
    const float m = std::clamp(threshold, 0.0f, 0.99f), n = 1.0f / (1.0f - m);
    const std::size_t pw = (w + 3) / 4, ph = (h + 3) / 4;
    std::vector<float> pl[3];
    for (auto& p : pl) p.assign(pw * ph, 0.0f);
    for (std::size_t cy = 0; cy < ph; ++cy)
        for (std::size_t cx = 0; cx < pw; ++cx) {
            std::uint32_t s[3] = {};
            // Four samples per 4 x 4 block, at offsets 1 and 3. Partial blocks at the border
            // clamp: with h = 45 the last block asks for rows 45 and 47 and reads row 44 twice.
            for (std::size_t y : {std::min(h - 1, 4 * cy + 1), std::min(h - 1, 4 * cy + 3)})
                for (std::size_t x : {std::min(w - 1, 4 * cx + 1), std::min(w - 1, 4 * cx + 3)})
                    for (int c = 0; c < 3; ++c) s[c] += (fb[y * w + x] >> (16 - 8 * c)) & 0xff;
            float v[3];
            for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(s[c]) / 4.0f;
            const float lum = (0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2]) / 255.0f;
            // The part above the threshold is rescaled to 0..1 and squared: with m = 0.2, a
            // luminance of 0.6 gives 0.5, then 0.25.
            float k = std::clamp((lum - m) * n, 0.0f, 1.0f);
            k *= k;
            for (int c = 0; c < 3; ++c) pl[c][cy * pw + cx] = v[c] * k;
        }
    auto at = [](std::ptrdiff_t i, std::size_t len) {
        // Indices beyond an end repeat the border cell, so each box has five taps and the fixed
        // factor 0.2 holds everywhere.
        return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(len) - 1));
    };
    for (auto& p : pl)
        for (int round = 0; round < 2; ++round)
            for (bool rows : {true, false}) {
                // A separate target is needed because each output reads neighbours that must still
                // hold the previous step's values.
                std::vector<float> q(p.size());
                for (std::size_t y = 0; y < ph; ++y)
                    for (std::size_t x = 0; x < pw; ++x) {
                        float sum = 0;
                        for (int d = -2; d <= 2; ++d)
                            sum += rows ? p[y * pw + at(std::ptrdiff_t(x) + d, pw)]
                                        : p[at(std::ptrdiff_t(y) + d, ph) * pw + x];
                        q[y * pw + x] = sum * 0.2f;
                    }
                p = q;
            }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const float px = static_cast<float>(x) / 4, py = static_cast<float>(y) / 4;
            const std::size_t x0 = std::min(pw - 1, std::size_t(px)), x1 = std::min(x0 + 1, pw - 1);
            const std::size_t y0 = std::min(ph - 1, std::size_t(py)), y1 = std::min(y0 + 1, ph - 1);
            const float fx = px - float(x0), fy = py - float(y0);
            std::uint32_t add[3];
            for (int c = 0; c < 3; ++c) {
                const auto& q = pl[c];
                const float t = q[y0 * pw + x0] + (q[y0 * pw + x1] - q[y0 * pw + x0]) * fx;
                const float u = q[y1 * pw + x0] + (q[y1 * pw + x1] - q[y1 * pw + x0]) * fx;
                // Strength 1e12 pushes the product past 32 bits, where a plain cast would be
                // undefined; this one saturates.
                add[c] = trunc_sat<std::uint32_t>((t + (u - t) * fy) * strength);
            }
            // A pixel that receives no glow keeps its whole word, high bits included; the write
            // below stores only the three channels.
            if ((add[0] | add[1] | add[2]) == 0) continue;
            std::uint32_t& p = fb[y * w + x];
            auto sum = [](std::uint32_t c, std::uint32_t a) {
                // Added in 64 bits because a may be 4294967295: in 32 bits, 255 plus that would
                // wrap to 254.
                return std::min<std::uint64_t>(255, std::uint64_t{c} + a);
            };
            p = std::uint32_t(sum(red_of(p), add[0]) << 16 | sum(green_of(p), add[1]) << 8 |
                              sum(blue_of(p), add[2]));
        }
    return fb;
}

TEST(PostProcess, BloomMatchesThePlainComputation) {
    std::mt19937 rng(13);
    constexpr std::size_t w = 103, h = 45;
    std::vector<std::uint32_t> fb(w * h);
    // One word in five has any colour and a mark, which the reference does not consult. The rest
    // keep each channel at 63 or less, a luminance of at most 0.25, so the lower threshold can
    // admit them and the higher one cannot by themselves.
    for (auto& p : fb)
        p = (rng() % 5 == 0) ? (0x01000000 | (rng() & 0xffffff)) : (rng() & 0x3f3f3f);
    for (float strength : {0.45f, 3.0f, 1e12f})
        for (float threshold : {0.2f, 0.74f}) {
            std::vector<std::uint32_t> got = fb;
            post_bloom({got, w, h}, strength, threshold);
            EXPECT_TRUE(got == bloom_reference(fb, w, h, strength, threshold))
                << strength << " " << threshold;
        }
}

TEST(PostProcess, BloomGlowsAroundBrightAreasOnly) {
    GfxState g = canvas(64, 64);
    g.tone_ramp.stops.clear();
    // The square fills exactly the quarter-resolution cells 7 and 8 in both directions. Two rounds
    // of 5-tap boxes spread it by 4 cells, to cells 3 to 12, while pixel 0 reads only cell 0 and
    // so stays exactly black.
    for (std::size_t y = 28; y < 36; ++y)
        for (std::size_t x = 28; x < 36; ++x) g.framebuffer[y * 64 + x] = 0xffffff;
    g.bloom_strength = 1.0f;
    g.bloom_threshold = 0.74f;
    gfx_post_process(g);
    EXPECT_GT(red_of(g.framebuffer[31 * 64 + 25]), 0u);  // beside the square
    EXPECT_EQ(g.framebuffer[0], 0u);                     // far away
    EXPECT_EQ(g.framebuffer[31 * 64 + 31], 0xffffffu);   // saturated, not wrapped
}

TEST(PostProcess, ResultDoesNotDependOnThePoolSize) {
    // All five passes run on a frame with odd sides, so rows shared among workers and partial
    // cells at the borders both occur.
    GfxState g = canvas(203, 151);
    RandomFrame f = random_frame(3, 203, 151, 0.05f);
    g.framebuffer = std::move(f.fb);
    g.depth = std::move(f.depth);
    g.ssao_strength = 0.8f;
    g.toon_outline_width = 1.5f;
    g.toon_outline_threshold = 3.0f;
    g.bloom_strength = 0.6f;
    g.bloom_threshold = 0.5f;
    g.fxaa = 1;
    // The second state must repeat every input and setting of the first; a setting changed only in
    // g would make the frames differ for a reason other than the pool.
    GfxState other = canvas(203, 151);
    other.framebuffer = g.framebuffer;
    other.depth = g.depth;
    other.ssao_strength = g.ssao_strength;
    other.toon_outline_width = g.toon_outline_width;
    other.toon_outline_threshold = g.toon_outline_threshold;
    other.bloom_strength = g.bloom_strength;
    other.bloom_threshold = g.bloom_threshold;
    other.fxaa = g.fxaa;
    set_worker_count(1);
    gfx_post_process(g);
    set_worker_count(4);
    gfx_post_process(other);
    set_worker_count(0);
    EXPECT_TRUE(g.framebuffer == other.framebuffer);
    // The input has marks and the outlines add more, so this confirms that the tone ramp removed
    // them and no later pass set one again.
    for (std::uint32_t px : g.framebuffer) ASSERT_EQ(px & kMarkBit, 0u);
}

}  // namespace
}  // namespace zunt::post
