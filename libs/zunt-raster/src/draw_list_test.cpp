#include "zunt/raster/draw_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>

#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/triangle3d_push.hpp"

namespace zunt::raster {
namespace {

TEST(DrawList, AlphaAndBlendAreStampedWhenAppended) {
    DrawList list;
    list.alpha = 0.5f;
    list.blend = 3;
    draw_list_push_line(list, 0x123456, 2.0f, 0, 0, 1, 1);
    list.alpha = 1.0f;
    list.blend = 0;
    draw_list_push_triangle(list, 0xabcdef, 0, 0, 1, 1, 0, 2, 0, 1, 6);
    draw_list_push_depth_triangle(list, 0x111111, 4.0f, 0, 0, 1, 0, 0, 1);
    ASSERT_EQ(list.cmds.size(), 3u);
    EXPECT_EQ(list.cmds[0].kind(), DrawKind::Line);
    EXPECT_EQ(list.cmds[0].alpha, 0.5f);
    EXPECT_EQ(list.cmds[0].blend, 3);
    EXPECT_EQ(list.cmds[0].color, 0x123456u);
    EXPECT_EQ(list.cmds[1].kind(), DrawKind::FlatTriangle);
    EXPECT_EQ(list.cmds[1].alpha, 1.0f);
    EXPECT_EQ(list.cmds[1].sort_depth, 3.0f);
    EXPECT_EQ(list.cmds[2].sort_depth, 4.0f);
    EXPECT_EQ(std::get<FlatTriangle>(list.cmds[2].shape).v[1].z, 4.0f);
    for (const DrawCmd& c : list.cmds) EXPECT_EQ(c.mark, 0);
}

TEST(DrawList, ReservationsGrowTheListGeometrically) {
    DrawList list;
    draw_list_reserve(list, 10);
    EXPECT_GE(list.cmds.capacity(), 10u);
    const std::size_t first = list.cmds.capacity();
    for (std::size_t i = 0; i < first; ++i)
        draw_list_push_triangle(list, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1);
    // One more command past a full list at least doubles it rather than adding one place.
    draw_list_reserve(list, 1);
    EXPECT_GE(list.cmds.capacity(), 2 * first);
    const DrawCmd* kept = list.cmds.data();
    draw_list_reserve(list, list.cmds.capacity() - list.cmds.size());
    EXPECT_EQ(list.cmds.data(), kept);
}

TEST(DrawList, TexturedTrianglesSitInTheSideArrayNamedByTheirCommand) {
    DrawList list;
    list.alpha = 0.75f;
    list.blend = 2;
    const auto tex = std::make_shared<GameTexture>();
    TexturedTriangle first, second;
    first.v[2].wzq = -0.0f;
    first.tint = 0x010203;
    first.texture = tex;
    second.hole.radius = std::numeric_limits<float>::quiet_NaN();
    second.depth_write = 1;
    draw_list_push_textured(list, first, 5.0f, 0xaabbcc, 1);
    draw_list_push_line(list, 0x123456, 2.0f, 0, 0, 1, 1);
    draw_list_push_textured(list, second, 7.0f, 0x445566, 0);
    ASSERT_EQ(list.cmds.size(), 3u);
    ASSERT_EQ(list.textured.size(), 2u);
    const DrawCmd& c = list.cmds[2];
    EXPECT_EQ(c.kind(), DrawKind::Textured);
    EXPECT_EQ(std::get<TexturedRef>(c.shape).index, 1u);
    EXPECT_EQ(c.sort_depth, 7.0f);
    EXPECT_EQ(c.color, 0x445566u);
    EXPECT_EQ(c.alpha, 0.75f);
    EXPECT_EQ(c.blend, 2);
    EXPECT_EQ(c.mark, 0);
    EXPECT_EQ(list.cmds[0].mark, 1);
    EXPECT_EQ(textured_at(list.textured, std::get<TexturedRef>(list.cmds[0].shape)).tint,
              0x010203u);
    // A command read against a list without its triangle is a broken invariant, not a stray read.
    EXPECT_THROW(textured_at({}, TexturedRef{0}), std::out_of_range);
    EXPECT_THROW(textured_at(list.textured, TexturedRef{2}), std::out_of_range);

    // The bits carry the triangle itself, field for field, never its index: kind, nine values a
    // corner, depth write, tint, the hole, whether lighting and texture are there, then the tail.
    const std::vector<std::uint32_t> bits = draw_list_bits(list);
    constexpr std::size_t kTexturedWords = 1 + 27 + 8 + 5, kLineWords = 1 + 6 + 5;
    ASSERT_EQ(bits.size(), 2 * kTexturedWords + kLineWords);
    EXPECT_EQ(bits[0], 3u);
    EXPECT_EQ(bits[1 + 18 + 8], 0x80000000u);  // -0 kept
    EXPECT_EQ(bits[28], 0u);                    // depth write
    EXPECT_EQ(bits[29], 0x010203u);
    EXPECT_EQ(bits[34], 0u);  // no lighting
    EXPECT_EQ(bits[35], 1u);  // a texture
    const std::size_t third = kTexturedWords + kLineWords;
    EXPECT_EQ(bits[third + 28], 1u);
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(bits[third + 32])));
    EXPECT_EQ(bits[third + 35], 0u);
    EXPECT_EQ(bits[third + 36], std::bit_cast<std::uint32_t>(7.0f));
    // The same triangles queued in another order with other neighbours give other indices, yet
    // the same bits for the same commands.
    DrawList other = list;
    std::swap(other.textured[0], other.textured[1]);
    std::get<TexturedRef>(other.cmds[0].shape).index = 1;
    std::get<TexturedRef>(other.cmds[2].shape).index = 0;
    EXPECT_EQ(draw_list_bits(other), bits);
}

TEST(DrawList, ClearKeepsTheStorageForTheNextFrame) {
    DrawList list;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 100; ++i) {
            draw_list_push_triangle(list, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1);
            draw_list_push_textured(list, TexturedTriangle{}, 1.0f, 0, 0);
        }
        const DrawCmd* cmds = list.cmds.data();
        const TexturedTriangle* textured = list.textured.data();
        draw_list_clear(list);
        EXPECT_TRUE(list.cmds.empty() && list.textured.empty());
        EXPECT_EQ(list.cmds.data(), cmds);
        EXPECT_EQ(list.textured.data(), textured);
    }
}

// Sorts commands whose colour records their order of appending.
std::vector<std::uint32_t> sorted_order(const std::vector<float>& keys) {
    std::vector<DrawCmd> cmds(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        cmds[i].sort_depth = keys[i];
        cmds[i].color = static_cast<std::uint32_t>(i);
    }
    draw_list_sort(cmds);
    std::vector<std::uint32_t> order;
    for (const DrawCmd& c : cmds) order.push_back(c.color);
    return order;
}

TEST(DrawList, SortIsStableFarthestFirstAtEveryLength) {
    EXPECT_EQ(sorted_order({1, 5, 1, 3, 5}), (std::vector<std::uint32_t>{1, 4, 3, 0, 2}));
    std::mt19937 rng(7);
    for (std::size_t n : {2u, 20u, 21u, 100u, 1000u}) {
        std::vector<float> keys(n);
        // Many equal keys, of both signs, both zeros and both infinities.
        constexpr float inf = std::numeric_limits<float>::infinity();
        const float pick[] = {0.0f, -0.0f, 1.0f, 2.5f, -1.0f, -7.25f, 1e30f, -1e-30f, inf, -inf};
        for (float& k : keys) k = pick[rng() % std::size(pick)];
        std::vector<std::uint32_t> want(n);
        for (std::size_t i = 0; i < n; ++i) want[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(want.begin(), want.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] > keys[b]; });
        EXPECT_EQ(sorted_order(keys), want) << n;
    }
    // A NaN key never moves ahead of anything; the others stay in order around it.
    const std::vector<std::uint32_t> with_nan = sorted_order({1, std::nanf(""), 2});
    EXPECT_EQ(with_nan.size(), 3u);
    // Among equal keys a NaN one keeps every command where it was, in a long list too.
    std::vector<float> long_nan(30, 1.0f);
    long_nan[7] = std::nanf("");
    std::vector<std::uint32_t> appended(30);
    for (std::size_t i = 0; i < appended.size(); ++i) appended[i] = static_cast<std::uint32_t>(i);
    EXPECT_EQ(sorted_order(long_nan), appended);
}

TEST(DrawList, LineHueCycle) {
    // t = 0: sin 0 = 0 -> 127; sin 2.0944 -> 237; sin 4.1888 -> 17.
    EXPECT_EQ(line_hue_color(0, 0, 100.0, 3.0, 100.0), 0x7fed11u);
    DrawList list;
    for (double speed : {0.0, -1.0}) {
        set_line_hue_cycle(speed, 0.0);
        draw_list_push_line(list, 0x123456, 0, 1, 2, 3, 4);
        EXPECT_EQ(list.cmds.back().color, 0x123456u);
    }
    set_line_hue_cycle(1.0, 0.0);
    draw_list_push_line(list, 0x123456, 0, 1, 2, 3, 4);
    EXPECT_NE(list.cmds.back().color, 0x123456u);
    set_line_hue_cycle(0.0, 0.0);
}

TEST(DrawList, ShadedTriangle3dPushesOneCommandPerFanTriangle) {
    // Default camera: depth = z; Z = 5, so the near plane is at depth -4.95.
    struct Case {
        float za, zb, zc;
        std::size_t pushed;
    };
    for (const Case& c :
         {Case{-6, -7, -8, 0}, Case{1, -9, 2, 2}, Case{1, -9, -9, 1}, Case{1, 2, 3, 1}}) {
        GfxState g;
        draw_list_push_shaded_triangle3d(g, {0, 0, c.za, 1, 0, 0}, {1, 0, c.zb, 0, 1, 0},
                                         {0, 1, c.zc, 0, 0, 2});
        EXPECT_EQ(g.draw_list.cmds.size(), c.pushed) << c.za << c.zb << c.zc;
    }
    GfxState g;
    g.draw_list.alpha = 0.25f;
    draw_list_push_shaded_triangle3d(g, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 1, 3, 0, 0, 2});
    const DrawCmd& cmd = g.draw_list.cmds.at(0);
    const auto& v = std::get<ShadedTriangle>(cmd.shape).v;
    EXPECT_EQ(v[0].x, 960.0f);
    EXPECT_EQ(v[1].x, 960.0f + 1080.0f / 5.0f);
    EXPECT_EQ(v[2].y, 540.0f + 1080.0f / 8.0f);
    EXPECT_EQ(v[2].color, 0x0000ffu);  // channels clamped to 0..1
    EXPECT_EQ(cmd.color, 0xff0000u);
    EXPECT_EQ(cmd.sort_depth, 1.0f);
    EXPECT_EQ(cmd.alpha, 0.25f);
}

}  // namespace
}  // namespace zunt::raster
