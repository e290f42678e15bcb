// Shape calls drawing through the dispatcher: names of every language, the cache, draw modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "zunt/shapes/shape_cache.hpp"

namespace zunt {

using namespace raster;
using namespace shapes;

namespace {
using namespace family_test;

std::size_t count_kind(Interp& st, DrawKind k) {
    const auto& cmds = gfx_of(st).draw_list.cmds;
    return static_cast<std::size_t>(
        std::count_if(cmds.begin(), cmds.end(), [k](const DrawCmd& c) { return c.kind() == k; }));
}

TEST(ShapeCallDraw, RingTorusAndChineseNameShareOneCacheEntry) {
    ShapeCache& cache = thread_shape_cache();
    cache.clear();
    Interp st;
    ASSERT_EQ(eval_in(st, "torus(0, 0, 2)"), ok("()"));
    EXPECT_EQ(cache.size(), 1u);
    const std::size_t torus_cmds = gfx_of(st).draw_list.cmds.size();
    EXPECT_EQ(torus_cmds, 768u);  // every face of the default torus, in front of the camera
    ASSERT_EQ(eval_in(st, "ring(0, 0, 2)"), ok("()"));
    ASSERT_EQ(eval_in(st, "圆环(0, 0, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0)"), ok("()"));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(gfx_of(st).draw_list.cmds.size(), 3 * torus_cmds);
    ASSERT_EQ(eval_in(st, "ring(0, 0, 2, 1, 1, 1, 0, 0, 0, 0, 16)"), ok("()"));
    EXPECT_EQ(cache.size(), 2u);
    cache.clear();
}

TEST(ShapeCallDraw, SphereByNameInTwoLanguages) {
    Interp st;
    ASSERT_EQ(eval_in(st, "sphere()"), ok("()"));
    EXPECT_EQ(count_kind(st, DrawKind::ShadedTriangle), 384u);  // 16 segments, 12 bands
    Interp zh;
    ASSERT_EQ(eval_in(zh, "球()"), ok("()"));
    EXPECT_EQ(gfx_of(zh).draw_list.cmds.size(), 384u);
}

TEST(ShapeCallDraw, AShapeNameGoesBeforeAFormOfThatName) {
    // The call site that remembers what a name reaches asks the shape names first, as the
    // dispatcher does; a form's own name still builds its record.
    Interp st;
    EXPECT_EQ(eval_in(st, "[sphere(), box(1)]", "form sphere { r }\nform box { a }"),
              ok("[(), ()]"));
    EXPECT_EQ(eval_in(st, "Ball(1)", "form Ball { r }"), ok("Ball { r: 1 }"));
    EXPECT_GT(gfx_of(st).draw_list.cmds.size(), 384u);
}

TEST(ShapeCallDraw, DrawModes) {
    const struct {
        const char* body;
        std::size_t faces, lines;
    } cases[] = {
        {"cube(0, 0, 0, 1, 1, 1, 0, 0, 0, 1)", 0, 24},  // each cube edge twice
        {"cube(0, 0, 0, 1, 1, 1, 0, 0, 0, 2.5)", 12, 24},
        {"cube(0, 0, 0, 1, 1, 1, 0, 0, 0, \"2\")", 12, 24},
        {"box(0, 0, 0, 1, 1, 1, 0, 0, 0, 3)", 0, 0},
        {"箱(0, 0, 0, 1, 1, 1, 0, 0, 0, -1)", 0, 0},
        {"d20(0, 0, 0, 1, 1, 1, 0, 0, 0, 1)", 0, 30},
        {"cube(0, 0, -20)", 0, 0},  // wholly behind the near plane
    };
    for (const auto& c : cases) {
        Interp st;
        ASSERT_EQ(eval_in(st, c.body), ok("()")) << c.body;
        EXPECT_EQ(count_kind(st, DrawKind::ShadedTriangle), c.faces) << c.body;
        EXPECT_EQ(count_kind(st, DrawKind::Line), c.lines) << c.body;
    }
}

// A mode that draws nothing still builds and caches the mesh; a failed argument does neither.
TEST(ShapeCallDraw, MeshIsCachedEvenWhenNothingIsDrawn) {
    ShapeCache& cache = thread_shape_cache();
    cache.clear();
    Interp st;
    ASSERT_EQ(eval_in(st, "gear(0, 0, 0, 1, 1, 1, 0, 0, 0, 7)"), ok("()"));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(eval_in(st, "gear(0, 0, 0, 1, 1, 1, 0, 0, 0, 0, [])"),
              err("expected number, got List([])"));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(gfx_of(st).draw_list.cmds.empty());
    // "톱니바퀴" is also a vector pattern's name, and the pattern wins.
    ASSERT_EQ(eval_in(st, "톱니바퀴()"), ok("()"));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(count_kind(st, DrawKind::Line), gfx_of(st).draw_list.cmds.size());
    cache.clear();
}

}  // namespace
}  // namespace zunt
