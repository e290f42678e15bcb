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

TEST(AiBuiltins, DialogCases) {
    const Case cases[] = {
        // Sizes below 1 and NaN make 1; a first layer past the limit, or sizes past 2^64, give -1.
        {"[dialog_new() >= 0, dialog_new(0, -5, 0 / 0) >= 0, dialog_new(4096, 4096, 2), dialog_new(1000000000000000000000000000000, 1000, 1000)]",
         ok("[true, true, -1, -1]")},
        {"dialog_new(\"x\")", err("cannot convert 'x' to number")},
        {"[dialog_learn(-1, \"a\"), dialog_load(-1, \"x\"), dialog_train(99999), dialog_say(-1, \"hi\"), dialog_save(-1, \"x.llm\")]",
         ok("[(), -1, 0, , false]")},
        // A folder, an endless device and a missing file are no dialogue files and no model files.
        {"bind m = dialog_new()\nbind r = [dialog_load(m, \"/\"), dialog_load(m, \"/dev/zero\"), dialog_load(m, \"/nonexistent/a.txt\")]\nr",
         ok("[-1, -1, -1]")},
        {"[dialog_load_model(\"/\"), dialog_load_model(\"/dev/zero\"), nn_load(\"/dev/zero\"), dialog_load_model(\"/nonexistent\")]",
         ok("[-1, -1, -1, -1]")},
        // Untrained: no reply; training without examples gives 0; NaN epochs and rate still train.
        {"bind m = dialog_new(2, 4, 4)\nbind r = [dialog_say(m, \"hi\", 1000000000000000000000000000000, 0 / 0), dialog_train(m), dialog_save(m, \"/nonexistent/m.llm\"), dialog_save(m, \"/\")]\nr",
         ok("[, 0, false, false]")},
        {"bind m = dialog_new(2, 4, 4)\ndialog_learn(m, \"a b\")\nbind r = [dialog_train(m, 0 / 0, 0 / 0) > 0, len(dialog_say(m, \"a\", 3)) >= 0]\nr", ok("[true, true]")},
        {"bind m = dialog_new(1, 1, 4194304)\ndialog_learn(m, \"word\")\ndialog_train(m)",
         err("dialog_train: layer too large (20971520 weights)")},
        {"bind m = dialog_new()\ndialog_train(m, 4294967296)", err("dialog_train: too many epochs (4294967296)")},
        {"dialog_say(0, \"hi\", \"many\")", err("cannot convert 'many' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
