/*
 * Runs the 3D effect builtins as script text and checks their conversion errors, the pixels they
 * change and the commands they queue. The error cases need just the outcome. The other tests keep
 * their own `Interp`, so they can prepare the canvas before the call and inspect it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/builtins.hpp"

namespace zunt {
namespace {
using namespace family_test;

// Each bad argument sits at a different depth of the list. The last row calls all six without
// arguments, so the defaults alone must be accepted.
TEST(Effect3dBuiltins, ArgumentErrors) {
    const Case cases[] = {
        {"orb_shell(0, 0, 0, 1, \"a\")", err("cannot convert 'a' to number")},
        {"orb_particles(0, 0, 0, 1, 5, \"t\")", err("cannot convert 't' to number")},
        {"light_beam(\"x\")", err("cannot convert 'x' to number")},
        {"light_pool(0, 0, 0, [1])", err("expected number, got List([Number(1.0)])")},
        {"shadow_blob(0, 0, 16, 8, \"s\")", err("cannot convert 's' to number")},
        {"cast_shadow(0, 0, \"h\")", err("cannot convert 'h' to number")},
        {"orb_shell()\norb_particles()\nlight_beam()\nlight_pool()\nshadow_blob()\ncast_shadow()",
         ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

struct Painted {
    const char* body;
    bool painted;
};

TEST(Effect3dBuiltins, ShadowBlobsPaintTheCanvas) {
    const Painted cases[] = {
        {"shadow_blob(32, 32, 16, 8, 0.5)", true},
        {"shadow_blob(32, 32, 16, 8, 0)", false},
        {"cast_shadow(32, 32, 1000)", true},
    };
    for (const Painted& c : cases) {
        // A fresh state for each row keeps one blob's pixels from counting for the next. The
        // canvas starts at 0, so any other word is paint.
        Interp st;
        gfx_of(st).width = gfx_of(st).height = 64;
        gfx_of(st).framebuffer.assign(64 * 64, 0);
        gfx_of(st).color = 0xffffff;
        ASSERT_EQ(eval_in(st, c.body), ok("()")) << c.body;
        const bool painted =
            std::ranges::any_of(gfx_of(st).framebuffer, [](std::uint32_t p) { return p != 0; });
        EXPECT_EQ(painted, c.painted) << c.body;
    }
}

TEST(Effect3dBuiltins, OrbsQueueLines) {
    Interp st;
    // Size alone is enough here: the test looks at queued commands, and the framebuffer is left
    // unset.
    gfx_of(st).width = 1920, gfx_of(st).height = 1080;
    ASSERT_EQ(eval_in(st, "orb_particles(0, 0, 0, 1, 1, 0)\norb_shell(0, 0, 0, 1, 0, 0, 1)"),
              ok("()"));
    // The single particle queues one command and the single shell curve 192, 193 together. The
    // particle runs first, so it owns command 0.
    ASSERT_EQ(gfx_of(st).draw_list.cmds.size(), 1u + 2 * 96);
    // The particle's colour was left at its default of 255 per channel, yet it is queued as grey
    // 126, so the drawing dims it.
    EXPECT_EQ(gfx_of(st).draw_list.cmds[0].color, 126u << 16 | 126u << 8 | 126u);
}

}  // namespace
}  // namespace zunt
