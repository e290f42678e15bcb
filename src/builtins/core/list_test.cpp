/*
 * Checks the list builtins mostly through one-line scripts whose displayed result or error is
 * compared with the expected text. Further tests cover what a single result cannot show: that
 * lists held by other variables stay unchanged, that an array is shared and not copied, and that
 * folder listings come sorted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "builtins/family_test.hpp"
#include "runtime/builtins.hpp"

namespace zunt {
namespace {
using namespace family_test;

TEST(ListBuiltins, Cases) {
    // The position is read before the list, so list_get(7, -1) is an error although 7 is no list.
    // A filter keeps an element only for a real boolean true, so a function returning 1 keeps
    // nothing. NaN stays when it comes first, as no comparison with it holds.
    const Case cases[] = {
        {"list_get([1, 2], 1)", ok("2")},
        {"list_get([1, 2], 2)", ok("")},
        {"list_get(5, 0)", ok("")},
        {"list_get()", ok("")},
        {"list_get([1, 2], 0.9)", ok("1")},
        // A negative or non-numeric position is an error, as an index is, never element 0.
        {"list_get([1, 2], -1)", err("index -1 out of bounds")},
        {"list_get([1, 2], -1.5)", err("index -1.5 out of bounds")},
        {"list_get([1, 2], \"x\")", err("cannot convert 'x' to number")},
        {"list_get(7, -1)", err("index -1 out of bounds")},
        {"list_set([1, 2], 2, 9)", ok("[1, 2]")},
        {"list_set([1, 2], 0)", ok("[(), 2]")},
        {"list_set(3, 0, 1)", ok("[]")},
        {"list_set([1, 2], -1, 9)", err("index -1 out of bounds")},
        {"list_push(3, 1)", ok("[1]")},
        {"list_push([1])", ok("[1, ()]")},
        {"list_push()", ok("[()]")},
        {"Vec::from(1, 2)", ok("[1, 2]")},
        {"Vec::from()", ok("[]")},
        {"list_filter([1, 2], |x| 1)", ok("[]")},
        {"list_find([1, 2, 3], |x| x > 1)", ok("2")},
        {"list_find([1], |x| false)", ok("()")},
        {"list_map([], 1)", ok("[]")},
        {"list_map([1], 1)", err("cannot call Number(1.0)")},
        {"list_map(4, |x| x)", ok("[]")},
        {"list_map([1, 2], |x| missing(x))", err("unknown function 'missing'")},
        {"list_max([\"a\"], 7)", ok("7")},
        {"list_max([], 5)", ok("5")},
        {"list_max([1, \"9\", 3, 2])", ok("3")},
        {"list_min([4, 1, 3])", ok("1")},
        {"list_max(0 / 0, 5)", ok("5")},
        {"list_max([0 / 0, 9])", ok("NaN")},
        {"list_min([3, 0 / 0])", ok("3")},
        {"list_max([1], \"w\")", err("cannot convert 'w' to number")},
        {"join([1, 2, 3], \"-\")", ok("1-2-3")},
        {"join([1, \"a\", [2]])", ok("1a[2]")},
        {"join(5, \"-\")", ok("")},
        {"join([1, 2], 0)", ok("102")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(ListBuiltins, ResultsNeverChangeTheArgumentsList) {
    // `xs` and `ys` name the same list, yet the push shows only in `zs` and the set only in `ws`.
    EXPECT_EQ(eval("bind xs = [1]\nbind ys = xs\nbind zs = list_push(ys, 2)\n"
                   "bind ws = list_set(xs, 0, 5)\njoin([xs, ys, zs, ws], \" \")"),
              ok("[1] [1] [1, 2] [5]"));
}

TEST(ListBuiltins, VecFromSharesItsList) {
    Interp st;
    Args args{Value::list({Value::number(1)})};
    // The address is taken before the call, because vec_from moves the value out of `args`.
    const auto* items = &args[0].as_list();
    EvalResult r = body_of(BuiltinId::Vec__from)(st, args);
    EXPECT_EQ(&r.value.as_list(), items);
}

TEST(ListBuiltins, ListDirSortsPathsUnderTheFolderAsGiven) {
    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "zunt-listdir-XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    for (const char* name : {"b.txt", "a.txt", "C"}) std::ofstream(fs::path(root) / name) << "x";
    fs::create_directory(fs::path(root) / "sub");
    // The order is by byte value, so "C" comes before "a.txt". The subfolder is listed like a
    // file.
    EXPECT_EQ(eval("list_dir(\"" + root + "\")"),
              ok("[" + root + "/C, " + root + "/a.txt, " + root + "/b.txt, " + root + "/sub]"));
    EXPECT_EQ(eval("list_dir(\"" + root + "/missing\")"), ok("[]"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace zunt
