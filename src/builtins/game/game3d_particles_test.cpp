// The particle builtins as scripts call them: defaults, clamps, the limit and repeatable runs.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/game3d/state.hpp"

namespace zunt {
namespace {

using namespace family_test;
using game3d::game3d_of;

// Runs short scripts through the particle builtins and checks the answers, then looks into the
// interpreter's 3D state for what scripts cannot see. Particles stay in their interpreter between
// evaluations, so the cases here build on each other and must keep their order, while each test
// starts with a new interpreter. Together the tests cover the counts and limits, the argument
// order, repeatable random runs and the number of draw commands.
TEST(Game3dParticles, CountsLimitsAndClears) {
    Interp st;
    // The counts add up from case to case: 100, then 2000 more for 2100, then 0 and the default 16
    // for 2116. After the clear, a limit of 10 acts as 16, and with the limit raised 7 drops make
    // 23. A step of 5 outlasts the lives of 1 and 3, and two steps of 0.5 use up a life of exactly
    // 1.
    const Case cases[] = {
        {"pfx_count()", ok("0")},
        {"pfx_burst(0, 0, 0, 100)\npfx_count()", ok("100")},
        {"pfx_burst(0, 0, 0, 5000)\npfx_count()", ok("2100")},  // a burst is at most 2000
        {"pfx_burst(0, 0, 0, -3)\npfx_burst(0, 0, 0, \"x\")\npfx_count()", ok("2116")},
        {"pfx_clear()\npfx_max(10)\nbind i = 0\nwhile i < 20 {\npfx_emit(i)\nbind i = i + 1\n}\npfx_count()", ok("16")},
        {"pfx_rain(0, 0, 1, 1, 0, 7)\npfx_count()", ok("16")},
        {"pfx_max(1000000000)\npfx_rain(0, 0, 1, 1, 0, 7)\npfx_count()", ok("23")},
        {"pfx_step(5)\npfx_count()", ok("0")},
        {"pfx_emit()\npfx_step(0.5)\npfx_step(0.5)\npfx_count()", ok("0")},
        {"pfx_xyz()", err("unknown game3d builtin 'pfx_xyz'")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    EXPECT_EQ(game3d_of(st).particle_limit, 100000u);
}

TEST(Game3dParticles, EmitReadsItsArgumentsInOrder) {
    Interp st;
    // Nearly every argument has a value of its own, so two swapped positions would show in the
    // checks below. The colours are decimal in the script: 1056816 is 0x102030 and 4214880 is
    // 0x405060.
    ASSERT_EQ(eval_in(st, "pfx_emit(1, 2, 3, 4, 5, 6, 0, 0.5, 0.25, 1056816, 4214880, 2, 7, "
                          "0.5, 0.75)\npfx_emit(0, 0, 0, 0, 0, 0, 2, 1, 0, 11259375)"),
              ok("()"));
    const auto& ps = game3d_of(st).particles;
    ASSERT_EQ(ps.size(), 2u);
    const game3d::Particle& p = ps[0];
    EXPECT_EQ(p.pos, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(p.vel, (std::array<float, 3>{4, 5, 6}));
    // The life of 0 is stored unchanged while max_life is raised to 0.001. The particle is still
    // in the list because no step has run.
    EXPECT_EQ(p.life, 0.0f);
    EXPECT_EQ(p.max_life, 0.001f);
    EXPECT_EQ(p.start_size, 0.5f);
    EXPECT_EQ(p.end_size, 0.25f);
    EXPECT_EQ(p.start_color, 0x102030u);
    EXPECT_EQ(p.end_color, 0x405060u);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.texture, 7u);
    EXPECT_EQ(p.gravity_scale, 0.5f);
    EXPECT_EQ(p.alpha, 0.75f);
    EXPECT_EQ(ps[1].end_color, 0xabcdefu);  // the end colour defaults to the colour
    EXPECT_EQ(ps[1].max_life, 2.0f);
}

TEST(Game3dParticles, TwoRunsGiveTheSameParticles) {
    const char* script =
        "pfx_burst(1, 2, 3, 40, 8, 2, 0.3, 0, 16711680, 65280, 1, 0.5, 0, 4, 0)\n"
        "pfx_rain(-5, -5, 5, 5, 10, 30, 90, 3, 6, 1, 10, 4, 0.5, 16777215, 0, 2)\n"
        "pfx_step(0.1, 9.8, 0.5, 12)";
    // Two separate interpreters show that the random values depend on the interpreter's own state
    // and not on a sequence shared by the process.
    Interp a, b;
    ASSERT_EQ(eval_in(a, script), ok("()"));
    ASSERT_EQ(eval_in(b, script), ok("()"));
    const auto &pa = game3d_of(a).particles, &pb = game3d_of(b).particles;
    // The burst gives 40 and the rain 30; the step of 0.1 is far shorter than their lives of 2 and
    // 3, so none is gone.
    ASSERT_EQ(pa.size(), 70u);
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // Floats are compared exactly on purpose: the same script must repeat the same values, not
        // merely close ones.
        EXPECT_EQ(pa[i].pos, pb[i].pos);
        EXPECT_EQ(pa[i].vel, pb[i].vel);
        EXPECT_EQ(pa[i].life, pb[i].life);
        EXPECT_EQ(pa[i].texture, pb[i].texture);
    }
    // The rain was pushed after the burst, so its drops are at 40 to 69. With first texture 10 and
    // 4 frames, each must have a texture from 10 to 13.
    for (std::size_t i = 40; i < 70; ++i) {
        EXPECT_GE(pa[i].texture, 10u);
        EXPECT_LE(pa[i].texture, 13u);
    }
}

TEST(Game3dParticles, DrawQueuesBillboards) {
    Interp st;
    // The twelfth argument sets the kind: it is missing in the first call, which gives 0, then 1
    // and 2. No step runs before pfx_draw, so all three particles are still alive when it queues
    // them.
    ASSERT_EQ(eval_in(st, "pfx_emit(0, 0, 5)\npfx_emit(0, 0, 5, 10, 0, 0, 1, 0.2, 0, "
                          "16777215, 16777215, 1)\npfx_emit(0, 0, 5, 0, 0, 0, 1, 0.2, 0, "
                          "16777215, 16777215, 2, 3)\npfx_draw()"),
              ok("()"));
    // A glow (2), a spark's streak and glow (4), a sprite with no texture 3 (0).
    EXPECT_EQ(gfx_of(st).draw_list.cmds.size(), 6u);
}

}  // namespace
}  // namespace zunt
