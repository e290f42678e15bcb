// AI builtins through the dispatcher: the conversions of sizes, seeds, names and handles, the
// neutral answers of a handle that names nothing, and the errors. The tables live for the process,
// so every case uses the handles it gets back.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {
using namespace family_test;

TEST(AiBuiltins, Cases) {
    const Case cases[] = {
        // Units below 1 make one output; the name is trimmed and folded; unknown names are linear.
        {"bind n = nn_new(3, 5)\nnn_dense(n, 0)\nnn_dense(n, -3, \"softmax\")\nlen(nn_forward(n, [1]))",
         ok("1")},
        {"bind n = nn_new(2)\nnn_dense(n, 2.9, \" RELU \")\nlen(nn_forward(n, [1, 2]))", ok("2")},
        // Without layers the input is cut or padded; non-numbers in the list are skipped.
        {"bind n = nn_new(3)\nbind r = [nn_forward(n, [1, \"x\", 2, 3, 4]), nn_forward(n, 7)]\nr",
         ok("[[1, 2, 3], [0, 0, 0]]")},
        {"bind n = nn_new(2)\nnn_train(n, [1, 2], [], 0.1)", ok("2.5")},
        {"[nn_forward(-1, [1]), nn_train(1000000000000000000000000000000, [1], [1]), nn_save(-1, \"x.znn\"), nn_dense(-5)]",
         ok("[[], 0, false, ()]")},
        {"[nn_new(16777216) >= 0, nn_new(16777217), nn_new(100000000000000000000)]", ok("[true, -1, -1]")},
        {"bind n = nn_new(16777216)\nnn_dense(n, 2)", err("nn_dense: layer too large (33554432 weights)")},
        {"nn_new(\"x\")", err("cannot convert 'x' to number")},
        {"nn_load(\"/nonexistent/model.znn\")", ok("-1")},
        {"bind t = bt_build(\"?alert == 0\")\nbind r = [bt_status(t), bt_tick(t), bt_status(t)]\nr",
         ok("[0, , 1]")},
        {"bind t = bt_build(\"not !wait\")\nbind r = [bt_tick(t), bt_status(t)]\nr", ok("[wait, 0]")},
        {"[bt_build(\"\"), bt_build(\"idle\"), bt_build(\"?hp<30\"), bt_build()]", ok("[-1, -1, -1, -1]")},
        {"[bt_tick(-1), bt_status(99999), bt_set(-1, \"a\", 1)]", ok("[, 0, ()]")},
        {"bt_set(0, \"hp\", \"lots\")", err("cannot convert 'lots' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
