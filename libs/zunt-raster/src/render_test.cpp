// The draw-list render: coverage estimate, band count, depth preparation, sorting, and banded
// results identical to one band.
#include "zunt/raster/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>

#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/raster.hpp"

namespace zunt::raster {

using canvas::set_worker_count;

namespace {

constexpr float kRenderInf = std::numeric_limits<float>::infinity();
// Serves two purposes: a coordinate that the coverage estimate must ignore, and the camera
// distance in tests whose triangles have one constant depth, where no expected value may depend on
// a distance.
constexpr float kRenderNaN = std::numeric_limits<float>::quiet_NaN();

DrawCmd flat(float x0, float y0, float x1, float y1, float x2, float y2, float z = 1.0f,
             std::uint32_t color = 0xffffff) {
    // The command is built in a throwaway list by the real push function, so it carries the fields
    // a queued triangle has. Note that the push takes z before the corners, while this helper
    // takes it after them.
    DrawList l;
    draw_list_push_depth_triangle(l, color, z, x0, y0, x1, y1, x2, y2);
    return l.cmds[0];
}

// Restores the pool's default size when a test ends.
struct PoolSize {
    // The worker count is global, so the guard must live in a scope that ends after the render it
    // is meant for.
    explicit PoolSize(std::size_t n) { set_worker_count(n); }
    ~PoolSize() { set_worker_count(0); }
};

TEST(Render, CoverageIsHalfTheBoundingBoxes) {
    // The first box is 100 by 50, so half of it is 2500. The second is 10 by 20 and counts 100,
    // although its three points lie on one line: the estimate looks at boxes, not at the true
    // area.
    EXPECT_EQ(draw_list_coverage({{flat(0, 0, 100, 0, 0, 50), flat(10, 10, 20, 30, 15, 20)}}),
              2500u + 100u);
    DrawList l;
    draw_list_push_line(l, 0xffffff, 1, 0, 0, 500, 500);
    EXPECT_EQ(draw_list_coverage(l), 0u);  // lines add nothing
    // A NaN coordinate yields to the other two vertices, whichever vertex it is.
    EXPECT_EQ(draw_list_coverage({{flat(0, 0, kRenderNaN, 0, 10, 10)}}), 50u);
    // The first vertex has no x and the second no y, so x spans 0 to 10 from the other two and y
    // does the same. A running minimum seeded with the first vertex would keep the NaN.
    EXPECT_EQ(draw_list_coverage({{flat(kRenderNaN, 0, 0, kRenderNaN, 10, 10)}}), 50u);
    EXPECT_EQ(draw_list_coverage({}), 0u);
}

TEST(Render, BandCount) {
    struct Case {
        std::uint64_t coverage;
        std::size_t w, h, threads, want;
    };
    // 2'073'600 is one 1920 by 1080 screen, so three of them ask for 3 + 1 = 4 bands, which 1080 /
    // 96 = 11 and eight threads both allow, while two threads cut it to 2. The zero width leaves
    // no screen to divide by and must give one band.
    const Case cases[] = {
        {1'000'000'000, 1000, 255, 8, 1},   // under 256 rows never banded
        {255'999, 1000, 256, 8, 1},         // under one screen
        {256'000, 1000, 256, 8, 2},         // one screen: q + 1 = 2, 256 / 96 = 2
        {256'000, 1000, 256, 1, 1},         // one thread
        {10'000'000, 1000, 256, 8, 2},      // 96 rows per band at most
        {2'073'600 * 3, 1920, 1080, 8, 4},  // three screens: four bands
        {2'073'600 * 3, 1920, 1080, 2, 2}, {1'000'000, 0, 1080, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_band_count(c.coverage, c.w, c.h, c.threads), c.want)
            << c.coverage << " " << c.w << "x" << c.h << " threads " << c.threads;
}

TEST(Render, DepthIsRebuiltAtANewSizeAndKeptWithoutClear) {
    std::vector<std::uint32_t> fb(4 * 4);
    std::vector<float> depth(3, 0.5f);  // left from another canvas size
    // The triangle's long edge is x + y = 8, and the farthest pixel centre (3.5, 3.5) sums to 7,
    // so all 16 pixels are covered. Had the old 0.5 values survived the resize, depth 2 would have
    // lost against them.
    gfx_render_draw_list({{flat(-1, -1, 9, -1, -1, 9, 2.0f)}}, fb, &depth, false, 4, 4, false,
                         kRenderNaN);
    ASSERT_EQ(depth.size(), 16u);
    EXPECT_EQ(depth[0], 2.0f);
    // Without clear_depth a farther triangle loses against the kept depth.
    gfx_render_draw_list({{flat(-1, -1, 9, -1, -1, 9, 3.0f, 0x00ff00)}}, fb, &depth, false, 4, 4,
                         false, kRenderNaN);
    EXPECT_EQ(fb[0], 0xffffffu);
    // With it the buffer starts over at +infinity.
    gfx_render_draw_list({{flat(-1, -1, 9, -1, -1, 9, 3.0f, 0x00ff00)}}, fb, &depth, true, 4, 4,
                         false, kRenderNaN);
    EXPECT_EQ(fb[0], 0x00ff00u);
    // An empty list still prepares the depth: a 0 by 0 canvas leaves it empty, and a 4 by 4 one
    // fills it with infinity even without the clear flag, because the size differs.
    std::vector<float> empty_depth;
    gfx_render_draw_list({}, fb, &empty_depth, false, 0, 0, false, kRenderNaN);
    EXPECT_TRUE(empty_depth.empty());
    gfx_render_draw_list({}, fb, &empty_depth, false, 4, 4, false, kRenderNaN);
    EXPECT_EQ(empty_depth, std::vector<float>(16, kRenderInf));
    // A framebuffer shorter than its size is drawn where it exists; all the depth is cleared.
    std::vector<std::uint32_t> short_fb(4 * 2);
    std::vector<float> full(16, 0.5f);
    gfx_render_draw_list({{flat(-1, -1, 9, -1, -1, 9, 2.0f)}}, short_fb, &full, true, 4, 4, false,
                         kRenderNaN);
    // Eight pixels are two rows, so index 7 is the last one that can be drawn. Index 8 starts the
    // third row, which the triangle covers too, so infinity there shows that the row was cleared
    // but not drawn.
    EXPECT_EQ(short_fb[7], 0xffffffu);
    EXPECT_EQ(full[7], 2.0f);
    EXPECT_EQ(full[8], kRenderInf);
}

TEST(Render, EqualDepthsDrawInAppendOrderFarthestFirst) {
    // Colours count up from 1, so the last of the equal triangles has colour n. Without a depth
    // buffer the last one drawn wins, so reading n proves both that ties keep append order and
    // that the farthest one went first.
    for (std::size_t n : {2u, 30u}) {  // insertion sort and merge sort
        DrawList cmds;
        for (std::size_t i = 0; i < n; ++i)
            cmds.cmds.push_back(
                flat(-1, -1, 9, -1, -1, 9, 1.0f, static_cast<std::uint32_t>(i + 1)));
        cmds.cmds.push_back(flat(-1, -1, 9, -1, -1, 9, 5.0f, 0xabcdef));  // farthest: drawn first
        std::vector<std::uint32_t> fb(16);
        gfx_render_draw_list(cmds, fb, nullptr, true, 4, 4, false, kRenderNaN);
        EXPECT_EQ(fb[0], n) << n;
    }
}

// A heavy frame mixing every kind, alpha and blend, with and without anti-aliasing and depth.
DrawList heavy_frame(std::size_t w, std::size_t h) {
    // The fixed seed repeats the frame within one build, but the distributions may differ between
    // standard libraries. Tests should therefore compare renders of the same list and not expect
    // particular pixels.
    std::mt19937 rng(7);
    // Corners fall up to 50 pixels outside the canvas, so triangles and lines get clipped at each
    // border.
    std::uniform_real_distribution<float> x(-50.0f, static_cast<float>(w) + 50.0f);
    std::uniform_real_distribution<float> y(-50.0f, static_cast<float>(h) + 50.0f);
    std::uniform_real_distribution<float> z(0.5f, 20.0f);
    std::uniform_int_distribution<std::uint32_t> col(0, 0xffffff);
    auto tex = std::make_shared<GameTexture>();
    tex->width = tex->height = 4;
    for (int k = 0; k < 16; ++k) tex->texels.push_back(0xff000000u | col(rng));
    DrawList l;
    for (int i = 0; i < 300; ++i) {
        // Kinds repeat every 5 commands and blend values every 6, so 30 commands in a row pair
        // each kind with each blend value. Half alpha meets only blend 0 and 3, since i % 3 == 0
        // leaves i % 6 at one of these.
        l.alpha = (i % 3 == 0) ? 0.5f : 1.0f;
        l.blend = static_cast<std::uint8_t>(i % 6);
        switch (i % 5) {
            case 0:
                draw_list_push_triangle(l, col(rng), x(rng), y(rng), z(rng), x(rng), y(rng), z(rng),
                                        x(rng), y(rng), z(rng));
                break;
            case 1: {
                DrawCmd c;
                ShadedTriangle s;
                for (auto& v : s.v) v = {x(rng), y(rng), z(rng), col(rng)};
                s.cel_bands = static_cast<std::uint32_t>(i % 5);
                c.shape = s;
                c.sort_depth = z(rng);
                c.mark = static_cast<std::uint8_t>(i % 2);
                draw_list_push(l, c);
                break;
            }
            case 2: draw_list_push_line(l, col(rng), z(rng), x(rng), y(rng), x(rng), y(rng)); break;
            case 3: {
                TexturedTriangle t;
                t.texture = tex;
                t.depth_write = 1;
                for (auto& v : t.v) {
                    // The 5 must match the distance the banded test renders with, because the
                    // shader recovers depth as 1 / q - distance: zz = 3 gives q = 0.125 and 8 - 5
                    // = 3 again. The texture coordinates are multiplied by q for the same
                    // perspective division.
                    const float zz = z(rng), q = 1.0f / (zz + 5.0f);
                    v = TexVertex{x(rng), y(rng), zz, q, x(rng) * 0.01f * q, y(rng) * 0.01f * q,
                                  0,      0,      0};
                }
                draw_list_push_textured(l, t, z(rng), 0, 0);
                break;
            }
            default:
                draw_list_push_depth_triangle(l, col(rng), z(rng), x(rng), y(rng), x(rng), y(rng),
                                              x(rng), y(rng));
        }
    }
    return l;
}

// The frame drawn command by command in one band over the whole canvas.
std::vector<std::uint32_t> one_band(DrawList list, std::vector<std::uint32_t> fb,
                                    std::vector<float>* depth, std::size_t w, std::size_t h,
                                    bool aa, float distance) {
    // The list is taken by value because sorting reorders it; the caller's copy stays in append
    // order for the renders under test.
    draw_list_sort(list.cmds);
    std::span<float> d;
    // Filling with infinity reproduces what the clear flag does in the real call. Without a depth
    // vector the span stays empty, which means no depth test.
    if (depth) depth->assign(w * h, kRenderInf), d = *depth;
    for (const DrawCmd& c : list.cmds)
        raster_draw_cmd(c, list.textured, fb, d, w, 0.0f, h, aa, distance, h);
    return fb;
}

TEST(Render, BandedFrameEqualsOneBandBitForBit) {
    constexpr std::size_t w = 640, h = 512;
    const DrawList cmds = heavy_frame(w, h);
    // Guards the test itself: if the frame were too light to be split, the four-worker render
    // would use one band and the comparison would prove nothing.
    ASSERT_GT(render_band_count(draw_list_coverage(cmds), w, h, 4), 1u);
    for (bool aa : {false, true}) {
        for (bool use_depth : {false, true}) {
            // A background other than black gives the blended commands something to mix with.
            const std::vector<std::uint32_t> start(w * h, 0x102030);
            std::vector<float> d_ref, d1, d4;
            const auto ref = one_band(cmds, start, use_depth ? &d_ref : nullptr, w, h, aa, 5.0f);
            std::vector<std::uint32_t> one = start, many = start;
            {
                PoolSize pool(1);
                gfx_render_draw_list(cmds, one, use_depth ? &d1 : nullptr, true, w, h, aa, 5.0f);
            }
            {
                PoolSize pool(4);
                gfx_render_draw_list(cmds, many, use_depth ? &d4 : nullptr, true, w, h, aa, 5.0f);
            }
            // Comparing inside EXPECT_TRUE makes a failure print the case instead of 327'680
            // pixels.
            EXPECT_TRUE(one == ref) << "aa " << aa << " depth " << use_depth;
            EXPECT_TRUE(many == ref) << "aa " << aa << " depth " << use_depth;
            // In the passes without depth all three vectors stay empty, so these two checks carry
            // weight only when use_depth is set.
            EXPECT_TRUE(d1 == d_ref);
            EXPECT_TRUE(d4 == d_ref);
        }
    }
}

TEST(Render, FlushDrawsAndClearsTheListPrimesTheNextAndDropsTheDepthClear) {
    GfxState g;
    g.width = g.height = 4;
    g.framebuffer.assign(16, 0);
    g.alpha = 2.0f;  // clamped when primed
    g.blend_mode = 3;
    gfx_flush_draw_list(g);
    EXPECT_TRUE(g.clear_depth);  // nothing queued: the clear stays pending
    g.z_distance = 7.5f;
    draw_list_push_depth_triangle(g.draw_list, 0x123456, 1, -1, -1, 9, -1, -1, 9);
    // Gives the textured side of the list something to empty, so that the check on it below is not
    // met from the start.
    draw_list_push_textured(g.draw_list, TexturedTriangle{}, 0.0f, 0, 0);
    // Taken after the last push, since a push may move the storage. The pointer is only compared
    // later, never read through.
    const DrawCmd* storage = g.draw_list.cmds.data();
    gfx_flush_draw_list(g);
    EXPECT_EQ(g.framebuffer[0], 0x123456u);
    EXPECT_TRUE(g.draw_list.cmds.empty());
    EXPECT_TRUE(g.draw_list.textured.empty());
    EXPECT_EQ(g.draw_list.cmds.data(), storage);  // the next frame queues into the same memory
    EXPECT_EQ(g.draw_list.alpha, 1.0f);
    EXPECT_EQ(g.draw_list.blend, 3);
    EXPECT_FALSE(g.clear_depth);
}

TEST(Render, FlushTakesTheCameraDistanceForPerspectiveDepth) {
    // Depths 0, 10, 0: pixel (7, 0) gets a perspective-correct depth that depends on the
    // distance, so the flush must render with the state's z distance.
    DrawCmd tri;
    // Pixel (7, 0) has its centre at x = 7.5, a weight of 7.5 / 16 for the far corner.
    // Interpolating 1 / (z + distance) there gives a depth near 2.74 for distance 7.5 and near
    // 2.27 for 5.
    tri.shape = FlatTriangle{{DrawVertex{0, 0, 0}, {16, 0, 10}, {0, 16, 0}}};
    tri.color = 0xffffff;
    auto depth_with = [&](float distance) {
        std::vector<std::uint32_t> fb(16 * 16);
        std::vector<float> depth(16 * 16, kRenderInf);
        raster_draw_cmd(tri, {}, fb, depth, 16, 0.0f, 16, false, distance);
        return depth;
    };
    GfxState g;
    g.width = g.height = 16;
    g.framebuffer.assign(16 * 16, 0);
    g.depth_test = true;
    g.z_distance = 7.5f;
    draw_list_push(g.draw_list, tri);
    gfx_flush_draw_list(g);
    EXPECT_EQ(g.depth, depth_with(7.5f));
    // Without this check the equality above could hold for a flush that used some other distance.
    EXPECT_NE(depth_with(7.5f)[7], depth_with(5.0f)[7]);
}

}  // namespace
}  // namespace zunt::raster
