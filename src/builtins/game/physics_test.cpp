// The rigid-body and soft-body builtins through the dispatcher: their defaults, how an index is
// read, that an index past the last body changes nothing, and that a bad argument fails before any
// change.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {

using namespace family_test;

TEST(PhysicsBuiltins, RigidDefaultsAndIndices) {
    const Case cases[] = {
        {"rb_add()", ok("0")},
        {"rb_add()\nrb_add()", ok("1")},
        {"rb_pos(rb_add(1, 2, 3))", ok("[1, 2, 3]")},
        {"rb_pos()", ok("[0, 0, 0]")},
        {"rb_rot()", ok("[0, 0, 0, 1]")},
        // Without arguments gravity points up; (0, -9.81) is the start value again.
        {"rb_gravity()\nrb_add()\nrb_step(1)\nrb_pos()[1] > 9.8", ok("true")},
        {"rb_gravity()\nrb_gravity(0, -9.81)\nrb_add()\nrb_step(1)\nrb_pos()[1] < -9.8",
         ok("true")},
        // The fraction is dropped and a negative index reads as 0.
        {"rb_gravity(0, 0, 0)\nrb_add()\nrb_impulse(0.9, 2)\nrb_impulse(-3, 2)\nrb_step(0.5)\n"
         "rb_pos()",
         ok("[2, 0, 0]")},
        {"rb_gravity(0, 0, 0)\nrb_add()\nrb_impulse(1, 2)\nrb_spin(7, 1)\nrb_step(1)\n"
         "bind r = [rb_pos(), rb_rot()]\nr",
         ok("[[0, 0, 0], [0, 0, 0, 1]]")},
        {"rb_gravity(0, 0, 0)\nrb_add(0, 0, 0, 0)\nrb_impulse(0, 5)\nrb_step(1)\nrb_pos()",
         ok("[0, 0, 0]")},
        // Only an index: floor 0, but a body moving up is left below it.
        {"rb_gravity(0, 0, 0)\nrb_add(0, -1, 0)\nrb_impulse(0, 0, 1)\nrb_floor(0)\nrb_pos()",
         ok("[0, -1, 0]")},
        {"rb_add(0, 0.2, 0)\nrb_impulse(0, 0, -1)\nrb_floor(0, 0, 0.5)\nrb_pos()",
         ok("[0, 0.5, 0]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(PhysicsBuiltins, BadArgumentFailsBeforeAnyChange) {
    Interp st;
    EXPECT_TRUE(eval_in(st, "rb_add(0, 0, 0, \"heavy\")").error);
    EXPECT_EQ(eval_in(st, "rb_add()"), ok("0"));
    EXPECT_TRUE(eval_in(st, "rb_impulse(0, 1, \"up\")").error);
    EXPECT_TRUE(eval_in(st, "rb_gravity(0, \"down\")").error);
    EXPECT_TRUE(eval_in(st, "rb_step(\"soon\")").error);
    EXPECT_EQ(eval_in(st, "rb_pos()"), ok("[0, 0, 0]"));
    EXPECT_EQ(eval_in(st, "rb_gravity(0, 0, 0)\nrb_step(1)\nrb_pos()"), ok("[0, 0, 0]"));
}

TEST(PhysicsBuiltins, SoftDefaultsAndIndices) {
    const Case cases[] = {
        {"soft_ball()", ok("0")},
        {"soft_ball()\nsoft_ball(1, 2, 3, 0.5)", ok("1")},
        {"soft_ball()\nlen(soft_nodes())", ok("258")},
        {"bind n = soft_nodes(soft_ball(1, 2, 3, 2))\nbind r = [n[0], n[1], n[2], n[4]]\nr",
         ok("[1, 4, 3, 0]")},
        {"soft_centroid(soft_ball(1, 2, 3))", ok("[1, 2, 3]")},
        {"soft_ball()\nsoft_deform() < 0.000001", ok("true")},
        {"soft_ball()\nsoft_angular_speed()", ok("0")},
        // Out of range: the readers' defaults, the changes nothing.
        {"soft_nodes(4)", ok("[]")},
        {"soft_centroid(4)", ok("[0, 0, 0]")},
        {"soft_deform(4)", ok("0")},
        {"soft_angular_speed(4)", ok("0")},
        {"soft_ball()\nbind a = str(soft_nodes())\nsoft_kick(4, 1, 0, 0, 5)\n"
         "soft_step(4)\nstr(soft_nodes()) == a",
         ok("true")},
        // Gravity +15 on y by default; the floor at 0 stops every point above it.
        {"soft_ball()\nsoft_step()\nsoft_centroid()[1] > 0", ok("true")},
        {"soft_ball(0, 3)\nsoft_bounce(0)\nsoft_centroid()[1] <= 0", ok("true")},
        {"soft_ball()\nsoft_contain(0, -5, 3, -5, 5, 1, 5)\nsoft_centroid()[1]", ok("1")},
        {"soft_ball()\nsoft_kick(0, 2, 0, 0, 0.5)\nsoft_step(0, 0.016, 0)\nsoft_centroid()[0] > "
         "0.1",
         ok("true")},
        {"soft_ball()\nsoft_spin(0, 0, 1, 0)\nsoft_step(0, 0.016, 0)\nsoft_angular_speed() > 0.01",
         ok("true")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    EXPECT_TRUE(eval("soft_ball(0, 0, \"round\")").error);
}

}  // namespace
}  // namespace zunt
