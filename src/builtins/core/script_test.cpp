/*
 * Runs small scripts against the interpreter and compares the displayed outcome with the expected
 * text. The fixture writes script files to its own folder and loads them into one shared state, so
 * a test can follow how functions appear, change and vanish over several loads. The order of loads
 * within a test therefore matters. The Flow tests at the end need no files and check the pausing,
 * global-lookup, timer and text-buffer builtins.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {
using namespace family_test;
namespace fs = std::filesystem;

// Script files in a fresh temporary folder, loaded into one runtime state.
class ScriptBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zunt-script-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern must be a writable buffer, and it
        // holds the real folder name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes the file and returns its path.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (root_ / name).string();
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a load reads it.
        std::ofstream(path) << text;
        return path;
    }
    // The path is pasted into a script string literal without escaping, so file names here must
    // hold no quotes or backslashes.
    Outcome load(const std::string& path) { return eval_in(st_, "script_load(\"" + path + "\")"); }
    Outcome run(const std::string& body, const std::string& items = "") {
        return eval_in(st_, body, items);
    }

    fs::path root_;
    // Kept across all runs of one test, so what a load registers is there for the next run.
    Interp st_;
};

TEST_F(ScriptBuiltins, ModuleNameComesFromTheFileName) {
    // "Enemy AI" is lower-cased and its space becomes an underscore, which gives the module
    // enemy_ai and the required prefix "enemy_ai_".
    EXPECT_EQ(load(write("Enemy AI.zunt", "fn enemy_ai_hp() { 10 }")), ok("[true, , enemy_ai]"));
    EXPECT_EQ(run("enemy_ai_hp()"), ok("10"));
    EXPECT_EQ(
        load(write("Enemy AI.zunt", "fn hp() { 10 }")),
        ok("[false, function 'hp' must start with 'enemy_ai_' (every function in enemy_ai.zunt "
           "does), enemy_ai]"));
}

TEST_F(ScriptBuiltins, ALoadedFunctionTakesOverACallSiteAndGivesItBack) {
    // One call site reaches the form, then the function a load registers under its name, then
    // the form again once a reload of the rewritten file removed the function.
    const std::string path = write("m.zunt", "fn m_p(a) { a * 10 }");
    const std::string load = "script_load(\"" + path + "\")";
    // Pass 0 builds the form and then loads the file. Pass 1 calls the loaded function, 1 * 10,
    // then rewrites the file with only m_q and reloads, which removes m_p. Passes 2 and 3 build
    // the form again.
    EXPECT_EQ(run("bind out = []\nbind i = 0\nwhile i < 4 {\n"
                  "bind out = list_push(out, m_p(i))\n"
                  "if i == 0 { " + load + " }\n"
                  "if i == 1 { write_file(\"" + path + "\", \"fn m_q() { 1 }\")\n" + load + " }\n"
                  "bind i = i + 1 }\nout",
                  "form m_p { a }"),
              ok("[m_p { a: 0 }, 10, m_p { a: 2 }, m_p { a: 3 }]"));
}

TEST_F(ScriptBuiltins, ALoadInACallsArgumentsDecidesWhatTheCallReaches) {
    // The site reaches the builtin first; the load runs inside its arguments, so the same call
    // already goes to the loaded function of that name.
    const std::string path = write("str.zunt", "fn str_upper(s) { \"user \" + s }");
    const std::string load = "script_load(\"" + path + "\")";
    const std::string arg = "if i == 1 { " + load + "\n\"b\" } else { \"a\" }";
    // Pass 0 upper-cases "a" with the builtin. In pass 1 the argument itself loads the file before
    // it yields "b", and pass 2 stays with the loaded function.
    EXPECT_EQ(run("bind out = []\nbind i = 0\nwhile i < 3 {\n"
                  "bind out = list_push(out, str_upper(" +
                  arg + "))\nbind i = i + 1 }\nout"),
              ok("[A, user b, user a]"));
}

TEST_F(ScriptBuiltins, FailuresChangeNothing) {
    // Registered by the program and not by a load, so the last case below collides with it.
    ASSERT_EQ(run("1", "fn m_main() { 1 }"), ok("1"));  // a function of the program
    std::string missing = (root_ / "m.zunt").string();
    const struct {
        std::string path;
        const char* text;  // written to the path first unless null
        std::string want;
    } cases[] = {
        {"", nullptr, "[false, not a script file, ]"},
        {root_.string() + "/..", nullptr, "[false, not a script file, ]"},
        {missing, nullptr, "[false, " + missing + ": No such file or directory (os error 2), m]"},
        {"m.zunt", "fn m_a( { 1 }", "[false, parse error: expected identifier, got LBrace, m]"},
        {"m.zunt", "fn m_a() { 1 }\nbind m_b = 2",
         "[false, a script may only contain fn definitions, m]"},
        {"m.zunt", "fn m_a() { 1 }\nfn m_main() { 2 }",
         "[false, 'm_main' is already a function of the program, m]"},
    };
    // The order of the cases matters: the one for a missing m.zunt has to run before the later
    // ones write that file.
    for (const auto& c : cases) {
        std::string path = c.text ? write(c.path, c.text) : c.path;
        EXPECT_EQ(load(path), ok(c.want)) << c.want;
    }
    // The last two files put a valid m_a before the item that is refused. It is absent here
    // because all items are checked before the first is registered.
    EXPECT_EQ(run("script_functions()"), ok("[]"));
    EXPECT_EQ(run("m_main()"), ok("1"));
}

TEST_F(ScriptBuiltins, ReloadReplacesTheModulesFunctions) {
    // m_b is defined twice: the later definition replaces the earlier one, so it answers 3 and is
    // listed once.
    std::string path = write("m.zunt", "fn m_a() { 1 }\nfn m_b() { 2 }\nfn m_b() { 3 }");
    ASSERT_EQ(load(path), ok("[true, , m]"));
    EXPECT_EQ(run("[m_a(), m_b(), script_functions()]"), ok("[1, 3, [m_a, m_b]]"));
    ASSERT_EQ(load(write("m.zunt", "fn m_a() { 4 }")), ok("[true, , m]"));
    EXPECT_EQ(run("[m_a(), script_functions()]"), ok("[4, [m_a]]"));
    // The second file has no m_b, and a load first drops what its module had registered.
    EXPECT_EQ(run("m_b()"), err("unknown function 'm_b'"));
}

TEST_F(ScriptBuiltins, ReloadKeepsTheFunctionsOfAModuleWithALongerName) {
    ASSERT_EQ(load(write("a.zunt", "fn a_x() { 1 }")), ok("[true, , a]"));
    ASSERT_EQ(load(write("a_b.zunt", "fn a_b_y() { 2 }")), ok("[true, , a_b]"));
    ASSERT_EQ(load(write("a.zunt", "fn a_z() { 3 }")), ok("[true, , a]"));
    // Reloading a dropped a_x but not a_b_y, which also starts with "a_": ownership goes by the
    // recorded module, not by the prefix.
    EXPECT_EQ(run("script_functions()"), ok("[a_b_y, a_z]"));
    // A name taken over by another module belongs to that module from then on.
    ASSERT_EQ(load(write("a.zunt", "fn a_b_y() { 4 }")), ok("[true, , a]"));
    ASSERT_EQ(load(write("a_b.zunt", "fn a_b_w() { 5 }")), ok("[true, , a_b]"));
    // a_b_y was last loaded by module a, so the reload of a_b leaves it alone and it still answers
    // 4.
    EXPECT_EQ(run("[a_b_y(), script_functions()]"), ok("[4, [a_b_w, a_b_y]]"));
}

TEST_F(ScriptBuiltins, ScriptCall) {
    ASSERT_EQ(
        load(write("s.zunt", "fn s_add(a, b) { a + b }\nfn s_none() { 7 }\nfn s_bad() { nope() }")),
        ok("[true, , s]"));
    // A second argument that is not a list counts as no arguments, so s_none runs despite the 5.
    // p_fn exists but came from the program, so script_call refuses it.
    const Case cases[] = {
        {"script_call(\"s_add\", [1, 2])", ok("[true, 3]")},
        {"script_call(\"s_none\", 5)", ok("[true, 7]")},
        {"script_call(\"s_bad\")", ok("[false, unknown function 'nope']")},
        {"script_call(\"p_fn\")", ok("[false, no script function 'p_fn']")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.body, "fn p_fn() { 1 }"), c.want) << c.body;
        // An answered failure keeps no stack for the run's report.
        EXPECT_FALSE(st_.saved_call_stack) << c.body;
    }
    // Past the script call, a failure keeps its stack as ever.
    EXPECT_EQ(run("script_call(\"s_bad\")\nbroken()", "fn broken() { s_bad() }"),
              err("unknown function 'nope'"));
    // Outermost call first. The failure that script_call answered earlier in the same run has left
    // nothing in this stack.
    EXPECT_EQ(st_.saved_call_stack, (std::vector<std::string>{"broken", "s_bad"}));
}

TEST(FlowBuiltins, Cases) {
    // Flow::parallel binds no parameters, so x is undefined in its body. A name made with bind is
    // not a global, so looking it up gives unit. text_set stores the number 12 as text, and the
    // empty half after "|" shows that the buffer was cleared.
    const Case cases[] = {
        {"bind k = 5\nFlow::parallel(| | k + 1)", ok("6")},
        {"Flow::parallel(|x| x)", err("undefined: 'x'")},
        {"Flow::parallel(3)", ok("()")},
        {"[sleep(\"word\"), sleep(-5), sleep(1)]", ok("[(), (), ()]")},
        {"bind local = 1\n__zunt_global(\"local\")", ok("()")},
        {"[Timer::now(), Timer::hour()]", ok("[1000, 14]")},
        {"text_set(12)\nbind a = text_get()\ntext_clear()\njoin([a, text_get()], \"|\")",
         ok("12|")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(FlowBuiltins, GlobalByName) {
    Interp st;
    // Set directly in the state, because a bind in a script body is not found by __zunt_global.
    st.globals.set(intern("g"), Value::number(3));
    EXPECT_EQ(eval_in(st, "[__zunt_global(\"g\"), __zunt_global(), __zunt_global(1)]"),
              ok("[3, (), ()]"));
}

}  // namespace
}  // namespace zunt
