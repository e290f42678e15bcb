// Motion builtins through the dispatcher: curve names folded with full Unicode lower-casing,
// defaults, the 32-bit arithmetic, and the teeth list's odd elements.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {
using namespace family_test;

TEST(MotionBuiltins, Cases) {
    const Case cases[] = {
        {"[tween_ease(10, 20, 0.5, \"smooth\"), tween_ease(10, 20, 0.5, \"Quad_In\"), "
         "tween_ease(10, 20, 0.5, \"QUAD-IN\"), tween_ease(10, 20, 0.5, \"quad in\")]",
         ok("[15, 12.5, 12.5, 12.5]")},
        // Unknown names are linear; a missing name is "linear"; t beyond 1 gives b.
        {"[tween_ease(10, 20, 0.5, \"wobbly\"), tween_ease(10, 20, 0.5, \"\"), "
         "tween_ease(10, 20, 0.5), tween_ease(10, 20, 2, \"elastic\"), tween_ease()]",
         ok("[15, 15, 15, 20, 0]")},
        // Full lower-casing: the capital dotted I lowers to "i" and a combining dot, which the
        // name rule then drops; a fullwidth name stays unknown.
        {"[tween_ease(0, 1, 0.5, \"QUADİN\"), tween_ease(0, 1, 0.5, \"ＱＵＡＤＩＮ\")]",
         ok("[0.25, 0.5]")},
        {"[tween_ease(0, 1, 0.9, \"step\"), tween_ease(0, 1, 1, \"step\")]", ok("[0, 1]")},
        // 32-bit arithmetic: 0.1 is widened from its float.
        {"tween_ease(0, 0.1, 1)", ok("0.10000000149011612")},
        {"tween_ease(\"x\")", err("cannot convert 'x' to number")},
        {"[ik2(0, 1, 0, 2), ik2(0, 0, 0, 0)]", ok("[[1.5707963705062866, 0], [0, 0]]")},
        {"ik2(1, 1, 1, 1)", ok("[1.5707963705062866, -1.5707964897155762]")},
        {"gear_train(10, [20, 10, 40])", ok("[10, -20, 5]")},
        {"[gear_train(10, [20, \"x\", 0, 40]), gear_train(10, 5), gear_train(10, []), "
         "gear_train()]",
         ok("[[10, 0, 0], [], [], []]")},
        {"gear_train(\"fast\", [1])", err("cannot convert 'fast' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
