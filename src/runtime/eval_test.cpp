// Evaluator behaviour through a small in-process harness: parse a script, register its functions
// and forms by hand, evaluate a block and look at the value or the error. Statements need no
// separator, so a line that begins with "(" or "[" continues the previous expression as a call or
// an index: such lines follow a ";".
#include "runtime/eval.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "parser/parser.hpp"
#include "runtime/code.hpp"

namespace zunt {
namespace {

struct Outcome {
    std::string display;  // display text of the value, or the Runtime message
    bool error = false;
};

// Evaluates `body` as the block of `bind t = do { ... }`; `items` are further top-level items.
Outcome run(const std::string& body, const std::string& items = "") {
    family_test::Outcome o = family_test::eval(body, items);
    return {o.text, o.error};
}

// A binding that replaces another runs its own code, though its node may take the old one's
// place in memory.
TEST(Eval, ReplacedBindingRunsItsOwnCode) {
    Interp st;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(family_test::eval_in(st, n + " + 0"), family_test::ok(n));
    }
}

struct Case {
    const char* body;
    const char* want;
    bool error = false;
};

void check(const Case (&cases)[], std::size_t n, const std::string& items = "") {
    for (std::size_t i = 0; i < n; ++i) {
        Outcome o = run(cases[i].body, items);
        EXPECT_EQ(o.display, cases[i].want) << cases[i].body;
        EXPECT_EQ(o.error, cases[i].error) << cases[i].body;
    }
}
#define CHECK_ALL(cases, ...) check(cases, std::size(cases), ##__VA_ARGS__)

// A function value as the evaluator makes it from a closure: compiled, with its captured values.
Value closure_value(std::vector<Sym> params, BlockPtr body, const Scope& captured) {
    std::vector<Sym> names;
    std::vector<Value> env;
    for (const auto& [name, value] : captured.entries()) {
        names.push_back(name);
        env.push_back(value);
    }
    auto code = compile_function(names, params, *body);
    return Value::fn(std::move(params), std::move(body), std::move(code), std::move(env));
}

TEST(ValueText, FnDebugQuotesParamsAndCapturedScope) {
    Scope captured;
    captured.set(intern("k"), Value::number(2));
    Value f = closure_value({intern("a"), intern("b")}, std::make_shared<const Block>(), captured);
    EXPECT_EQ(debug_string(f), R"(Fn(["a", "b"], [], {"k": Number(2.0)}))");

    auto body = std::make_shared<Block>(2);
    for (auto& s : *body) {
        s.kind = StmtKind::Return;
        s.value = std::make_unique<Expr>(ExprKind::Unit);
    }
    std::string stmt;
    append_stmt_debug(stmt, (*body)[0]);
    Value g = closure_value({}, body, Scope());
    EXPECT_EQ(debug_string(g), "Fn([], [" + stmt + ", " + stmt + "], {})");
}

TEST(Eval, ScopeRules) {
    static const Case cases[] = {
        // a for body works on a copy of the scope; while and if work in it
        {"bind total = 0\nfor x in [1, 2, 3] { bind total = total + x }\ntotal", "0"},
        {"bind total = 0\nbind i = 0\nwhile i < 3 { bind i = i + 1\nbind total = total + i "
         "}\ntotal",
         "6"},
        {"bind a = 1\ndo { bind a = 2 }\na", "1"},
        {"bind a = 1\nif true { bind a = 2 }\na", "2"},
        {"do { bind inner = 1 }\ninner", "undefined: 'inner'", true},
        {"bind m = match 3 { x => do { bind y = x\ny } }\nm", "3"},
        {"bind x = 1", "()"},
        {"", "()"},
        {"match 9 { 1 => 2 }", "()"},
    };
    CHECK_ALL(cases);
}

TEST(Eval, CopiedScopesKeepTheirChangesToThemselves) {
    const std::string items =
        "choose Shape { Dot(x, y), Empty }\n"
        "fn later() { for i in 2 { if i == 1 { return y }\n bind y = 5 }\n 0 }";
    static const Case cases[] = {
        // what a do block changes, even through a while loop or in place, is gone after it
        {"bind a = 1\ndo { bind i = 0\nwhile i < 3 { bind a = a + 1\nbind i = i + 1 } }\na", "1"},
        {"bind xs = [1]\ndo { bind xs = list_push(xs, 2) }\nxs", "[1]"},
        {"bind s = \"a\"\ndo { bind s = s + \"b\" }\ns", "a"},
        // a pattern that failed half way bound nothing
        {"bind a = 7\nmatch Dot(1, 2) { Dot(a, 5) => 0, _ => a }", "7"},
        // every iteration starts from the scope before the loop
        {"later()", "undefined: 'y'", true},
        // a do block reads and changes its copy
        {"bind a = 1\ndo { bind a = a + 1\na }", "2"},
        // every iteration of a for body sees what the loop started with, whatever the last
        // iteration bound, read before its bind, bound lower down or taken by a closure
        {"again(1)", "10"},
        {"again(2)", "1"},
        {"again(3)", "9"},
        {"again(4)", "4"},
    };
    CHECK_ALL(cases, items + "\nfn again(k) { bind t = 10\nbind u = 1\nbind w = 9\n"
                            "for i in 3 {\n"
                            "if k == 1 && i == 2 { return t }\nbind t = i\n"
                            "if i == 0 { bind u = 5 }\nif k == 2 && i == 1 { return u }\n"
                            "bind g = |x| w\nbind w = i\nif k == 3 && i == 1 { return { g }(0) }\n"
                            "bind v = i * 2\nif k == 4 && i == 2 { return v } }\n0 }");
}

TEST(Eval, ClosuresCaptureACopy) {
    // A closure value is called through an expression callee, never through its variable's name
    // (parentheses leave no node, so "(f)(1)" is still a call by name; a block is an expression).
    static const Case cases[] = {
        {"bind x = 1\nbind f = |a| a + x\nbind x = 5;\n{ f }(1)", "2"},
        {"bind f = |a, b| b;\n{ f }(1)", "undefined: 'b'", true},
        {"bind b = 4\nbind f = |a, b| b;\n{ f }(1)", "4"},
        {"bind f = |a| a\nf(1)", "unknown function 'f'", true},
        {"(5)(1)", "cannot call Number(5.0)", true},
        {"bind f = | | 7;\n{ f }()", "7"},
        // a closure made in a closure takes along what the outer one took
        {"bind x = 2\nbind f = |a| |b| a + b + x\nbind x = 100;\n{ { f }(1) }(10)", "13"},
        // a parameter without an argument reads what the closure captured under that name
        {"bind x = 3\nbind f = |x| x;\n{ f }()", "3"},
        // a callee read in place from a list, its result stored back into that list
        {"bind fs = [|a| a * 2, |a| a + 1]\nfs[1](fs[0](5))", "11"},
        {"bind fs = [|a| a + 1]\nbind fs = list_set(fs, 0, fs[0](3))\nfs", "[4]"},
        {"bind fs = [1]\nfs[0](2)", "cannot call Number(1.0)", true},
    };
    CHECK_ALL(cases);
}

TEST(Eval, ForOverNumbersTextsLists) {
    // A for body cannot change outer variables, so membership shows through an early return.
    const std::string items = "fn has(it, v) { for e in it { if e == v { return true } }\n false }";
    static const Case cases[] = {
        {"[has(3, 0), has(3, 2), has(3, 3)]", "[true, true, false]"},
        {"[has(2.7, 1), has(2.7, 2)]", "[true, false]"},
        {"[has(-1, 0), has(0, 0)]", "[false, false]"},
        {"[has(\"héllo\", \"é\"), has(\"héllo\", \"h\"), has(\"héllo\", \"e\")]",
         "[true, true, false]"},
        {"[has([4, 5], 5), has([], 1)]", "[true, false]"},
        {"has(true, 1)", "cannot iterate over Bool(true)", true},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, OperatorsAndTheirErrors) {
    static const Case cases[] = {
        {"\"a\" + 1", "a1"},
        {"1 + \"a\"", "1a"},
        {"1 + true", "cannot add Number(1.0) and Bool(true)", true},
        {"[1] + 2", "cannot add List([Number(1.0)]) and Number(2.0)", true},
        {"-7 % 3", "-1"},
        {"7 % 0", "NaN"},
        {"1 / (-6 % 3)", "-inf"},  // the remainder keeps the dividend's sign, even at zero
        {"5.5 % -2", "1.5"},
        {"-9007199254740993 % 10", "-2"},
        {"1 / 0", "inf"},
        {"0.1 + 0.2 == 0.3", "true"},
        {"[1] == [1]", "false"},
        {"[1] != [1]", "true"},
        {"\"1\" == 1", "false"},
        {"\"10\" < 9", "false"},
        {"\"a\" < 1", "cannot convert 'a' to number", true},
        {"true < 1", "expected number, got Bool(true)", true},
        {"!0", "false"},
        {"!false", "true"},
        {"-\"3\"", "-3"},
        {"1 < 2 == true", "true"},
        {"0 || \"\"", "false"},
        {"1 && \"x\"", "true"},
        {"2 + 3 * 4 - 1", "13"},
    };
    CHECK_ALL(cases);
}

TEST(Eval, ComparisonsAsConditions) {
    // Conditions compare numbers in place; anything else takes the operator's general path.
    static const Case cases[] = {
        {"bind a = 1\nbind b = 2\nif a < b { 7 }", "7"},
        {"bind a = 3\nif a >= 3 { 8 }", "8"},
        {"bind a = \"3\"\nif a < 5 { 9 }", "9"},
        {"bind a = \"x\"\nif a < 5 { 1 }", "cannot convert 'x' to number", true},
        {"bind a = true\nwhile a > 0 { 1 }", "expected number, got Bool(true)", true},
        {"if false { bind u = 1 }\nif u < 2 { 5 }", "undefined: 'u'", true},
        // "0" < 3, then "01" < 3, then "011" < 3 is false
        {"bind i = \"0\"\nbind n = 0\nwhile i < 3 { bind i = i + 1\nbind n = n + 1 }\nn", "2"},
    };
    CHECK_ALL(cases);
}

TEST(Eval, IndexingAndRanges) {
    static const Case cases[] = {
        {"[7, 8][1]", "8"},
        {"\"héllo\"[1]", "é"},
        {"\"abc\"[5]", "index 5 out of bounds", true},
        {"[7, 8][-1]", "index -1 out of bounds", true},
        {"[7, 8][\"x\"]", "cannot convert 'x' to number", true},
        {"[7, 8][\"1\"]", "8"},
        {"5[0]", "cannot index Number(5.0)", true},
        {"2..5", "[2, 3, 4]"},
        {"5..2", "[]"},
        {"0..200000000", "range 0..200000000 is too long (more than 100000000 elements)", true},
        {"a::b::c", "a::b::c"},
        {"pi", "3.141592653589793"},
        {"圆周率 * 2 == tau", "true"},
        {"nope", "undefined: 'nope'", true},
        {"5.foo", "no method 'foo' on 5", true},
        {"\"héllo\".len()", "6"},
        {"[1, 2].push(3, 4)", "[1, 2, 3]"},
    };
    CHECK_ALL(cases);
}

TEST(Eval, ReadsInPlace) {
    // Elements and fields read without copying what holds them, and the errors on the way.
    const std::string items = "form P { x, y }\nform D { x, x }";
    static const Case cases[] = {
        {"bind m = [[1, 2], [3, 4]]\nbind i = 1\nm[i][0] + m[0][i]", "5"},
        {"bind m = [[1, 2]]\nm[0][5]", "index 5 out of bounds", true},
        {"bind m = [[1, 2]]\nbind i = -1\nm[0][i]", "index -1 out of bounds", true},
        {"bind m = [\"ab\"]\nm[0][1]", "b"},
        {"bind m = [[7]]\nbind i = \"0\"\nm[i][i]", "7"},
        {"bind m = [[7]]\nm[0][0][0]", "cannot index Number(7.0)", true},
        {"bind ps = [P(1, 2), P(3, 4)]\nps[1].x + ps[0].y", "5"},
        {"bind p = P(1, 2)\np.z", "no field 'z' on P { x: 1, y: 2 }", true},
        {"bind p = P(1, 2)\np.x(1)", "no method 'x' on P { x: 1, y: 2 }", true},
        {"bind p = P([5], 2)\np.x[0]", "5"},
        {"D(1, 2).x", "1"},
        {"bind r = ok(P(1, 2))\nr.x", "P { x: 1, y: 2 }"},
        {"bind n = 5\nn.x", "no method 'x' on 5", true},
        // the list is read before a position that binds it, and before a failing position
        {"bind xs = [1, 2]\nxs[if true { bind xs = [7, 8]\n1 } else { 0 }]", "2"},
        {"bind xs = [1, 2]\nbind i = 0\nxs[i + 1]", "2"},
        {"bind xs = [1, 2]\nxs[nope + 1]", "undefined: 'nope'", true},
        {"if false { bind ys = [1] }\nys[nope + 1]", "undefined: 'ys'", true},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, ConstructorsByName) {
    // Each call site works out once what its name reaches; the answers are the dispatcher's.
    const std::string items =
        "form P { x, y }\nchoose S { Dot(v), Empty }\nform Q { a }\nfn Q(a) { a * 10 }\n"
        "form W { a, b, c, d, e, f, g }";
    static const Case cases[] = {
        {"P(1, 2)", "P { x: 1, y: 2 }"},
        {"P(1)", "P expects 2 field(s), got 1", true},
        {"Dot(3)", "Dot(3)"},
        {"S::Dot(3)", "Dot(3)"},
        {"Dot(1, 2)", "Dot expects 1 value(s), got 2", true},
        {"S::Empty()", "Empty"},
        {"Q(2)", "20"},
        {"W(1, 2, 3, 4, 5, 6, 7).g", "7"},
        {"W(1, 2, 3, 4, 5, 6)", "W expects 7 field(s), got 6", true},
        {"Nope(1)", "unknown function 'Nope'", true},
        {"bind ps = []\nbind i = 0\nwhile i < 3 { bind ps = list_push(ps, P(i, Dot(i)))\n"
         "bind i = i + 1 }\nps",
         "[P { x: 0, y: Dot(0) }, P { x: 1, y: Dot(1) }, P { x: 2, y: Dot(2) }]"},
        // a remembered constructor: fields from the record being replaced, records in records,
        // and an argument that fails once the site has its route
        {"bind p = P(1, 2)\nbind i = 0\nwhile i < 3 { bind p = P(p.y, p.x + p.y)\n"
         "bind i = i + 1 }\np",
         "P { x: 5, y: 8 }"},
        {"bind i = 0\nbind p = 0\nwhile i < 2 { bind p = P(P(i, 2), P(3, i)).x\n"
         "bind i = i + 1 }\np",
         "P { x: 1, y: 2 }"},
        {"bind xs = [1, 2]\nbind i = 0\nwhile i < 3 { bind p = P(i, xs[i])\nbind i = i + 1 }",
         "index 2 out of bounds", true},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, Patterns) {
    const std::string items = "choose Shape { Dot(x, y), Empty }";
    static const Case cases[] = {
        {"match 5 { ok(x) => x }", "5"},
        {"match Empty { Dot(a, b) => 1, Empty => 2 }", "2"},
        {"match \"s\" { 1 => 0, \"s\" => 1 }", "1"},
        {"match true { false => 0, true => 1 }", "1"},
        {"match 3 { _ => 7 }", "7"},
        {"match 1.0000000000001 { 1 => \"near\" }", "near"},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, InPlaceListForm) {
    const std::string items =
        "fn list_push(xs, v) { xs.push(v) }\n"
        "fn list_set(xs, i, v) { xs }";
    // With user functions of those names the in-place form stays out of the way.
    EXPECT_EQ(run("bind xs = [1]\nbind xs = list_push(xs, 2)\nxs", items).display, "[1, 2]");

    // Without them: in place, and another holder of the list never sees the change.
    EXPECT_EQ(
        run("bind xs = [1, 2, 3]\nbind ys = xs\nbind xs = list_push(xs, 4);\n[xs, ys]").display,
        "[[1, 2, 3, 4], [1, 2, 3]]");
    EXPECT_EQ(run("bind xs = [1, 2, 3]\nbind xs = list_set(xs, 1, 9)\nxs").display, "[1, 9, 3]");
    EXPECT_EQ(run("bind xs = [1, 2, 3]\nbind xs = list_set(xs, 10, 9)\nxs").display, "[1, 2, 3]");
    Outcome o = run("bind xs = [1, 2, 3]\nbind xs = list_set(xs, \"a\", 9)\nxs");
    EXPECT_EQ(o.display, "cannot convert 'a' to number");
    o = run("bind xs = [1, 2, 3]\nbind xs = list_set(xs, -1, 9)\nxs");
    EXPECT_EQ(o.display, "index -1 out of bounds");
    // Growing a list in a loop keeps one holder, so every step appends in place.
    EXPECT_EQ(run("bind xs = []\nbind i = 0\nwhile i < 5 { bind xs = list_push(xs, i)\n"
                  "bind i = i + 1 }\nxs")
                  .display,
              "[0, 1, 2, 3, 4]");
}

TEST(Eval, TextAppendInPlaceKeepsCopiesApart) {
    EXPECT_EQ(
        run("bind s = \"a\"\nbind t2 = s\nbind s = s + \"b\"\nbind s = s + 1;\n[s, t2]").display,
        "[ab1, a]");
    EXPECT_EQ(run("bind s = \"x\"\nbind s = s + if true { bind s = \"y\"\n\"z\" }\ns").display,
              "xz");
}

TEST(Eval, UserFunctionsAndReturn) {
    const std::string items =
        "fn fib(n) { if n < 2 { return n }\n fib(n - 1) + fib(n - 2) }\n"
        "fn deep(n) { deep(n + 1) }\n"
        "fn early() { for i in 10 { if i == 3 { return i } }\n 99 }\n"
        "fn unset() { if false { bind y = 1 }\n return y }\n"
        "fn outer() { if false { bind early = 1 }\n return early }\n"
        "form P { x, y }\nform L { len }\n"
        "fn moved(p) { P(p.y, p.x) }";
    static const Case cases[] = {
        {"fib(15)", "610"},
        // a length in a condition and a number expression; a record's field of that name first
        {"bind t = [1, [2, []], \"ab\"]\nif t.len() == 3 { t[1].len() * 10 + t[2].len() }", "22"},
        {"bind r = L(7)\nbind n = 0\nwhile n < r.len() { bind n = n + 2 }\nn + r.len()", "15"},
        {"unset()", "undefined: 'y'", true},
        {"{ outer() }()", "3"},
        // a call site that builds records, run many times
        {"bind p = P(1, 2)\nbind i = 0\nwhile i < 5 { bind p = moved(p)\nbind i = i + 1 }\np",
         "P { x: 2, y: 1 }"},
        {"early()", "3"},
        {"deep(0)", "stack overflow", true},
        {"return 5", "signal", true},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, FramesOfEverySize) {
    // Frames up to eight slots and past them, arguments short of the parameters or beyond them,
    // a name given twice, a parameter that shadows a captured name.
    const std::string items =
        "fn s0() { 7 }\nfn s1(a) { a }\nfn s3(a, b) { bind c = a + b\n c }\n"
        "fn s10(a) { bind b = a + 1\nbind c = b + 1\nbind d = c + 1\nbind e = d + 1\n"
        "bind g = e + 1\nbind h = g + 1\nbind i = h + 1\nbind j = i + 1\nbind k = j + 1;\n"
        "[a, b, c, d, e, g, h, i, j, k] }\n"
        "fn dup(x, x) { x }\nfn few(a, b) { b }\nfn one(a) { a }\n"
        "fn rec(n) { if n == 0 { return [] }\nbind xs = rec(n - 1)\nlist_push(xs, n) }";
    static const Case cases[] = {
        {"[s0(), s1(2), s3(1, 2)]", "[7, 2, 3]"},
        {"s10(1)", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"},
        {"dup(1, 2)", "2"},
        {"bind b = 9\nfew(1)", "undefined: 'b'", true},
        {"one(1, 2)", "1"},
        {"one(1, nope)", "undefined: 'nope'", true},
        {"rec(5)", "[1, 2, 3, 4, 5]"},
        {"bind k = 3\nbind f = |x| x + k;\n{ f }(1)", "4"},
        {"bind k = 3\nbind g = |k| k * 2;\n[{ g }(5), { g }()]", "[10, 6]"},
        {"bind h = |x, x| x;\n{ h }(1, 2)", "2"},
        {"bind k = 3\nbind m = |a, b, c, d, e, f, g, h, i| [a, i, k];\n"
         "{ m }(1, 2, 3, 4, 5, 6, 7, 8, 9)",
         "[1, 9, 3]"},
        {"bind t = \"t\"\nbind p = |x| [x, t];\n{ p }(1, 2)", "[1, t]"},
        {"bind p = |x, y| y;\n{ p }(1)", "undefined: 'y'", true},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, FunctionValueCalleeAgainstItsArguments) {
    // The callee is what it is once the arguments ran: an argument that binds its variable
    // changes it, one whose do block binds it does not; an argument fails before the callee does.
    static const Case cases[] = {
        {"bind f = |x| x + 3\nbind g = |x| x * 2;\n{ f }(if true { bind f = g\n10 } else { 0 })",
         "20"},
        {"bind f = |x| x + 3\nbind g = |x| x * 2;\n{ f }(do { bind f = g\n10 })", "13"},
        {"bind fs = [|x| x + 3, |x| x * 2]\nbind i = 0\n"
         "fs[i](if true { bind i = 1\n10 } else { 0 })",
         "20"},
        {"bind fs = [|x| x + 3, |x| x * 2]\nbind i = 0\n"
         "fs[i](if true { bind fs = [|x| x]\n10 } else { 0 })",
         "10"},
        {"bind q = 5;\n{ q }(nope)", "undefined: 'nope'", true},
        {"bind q = 5;\n{ q }(1)", "cannot call Number(5.0)", true},
        {"bind fs = [|x| x]\nbind i = 0\nfs[i + 1](1)", "index 1 out of bounds", true},
        {"bind f = |x| x.nope;\n{ f }(1)", "no method 'nope' on 1", true},
        {"bind f = |x| x;\n{ f }(1, 2)", "1"},
    };
    CHECK_ALL(cases);
}

TEST(Eval, IfWithoutElseBeforeMoreStatements) {
    // An `if` early in a block, with or without a return, many in a row (past the number joined
    // to the rest of their block), and as the last statement, whose value is the block's.
    std::string many = "fn many(x) {\n";
    for (int i = 1; i <= 20; ++i)
        many += fmt::format("if x == {} {{ return {} }}\n", i, i * 10);
    many += "0 }\n";
    const std::string items =
        many +
        "fn sign(x) { if x < 0 { return -1 }\nif x == 0 { return 0 }\n1 }\n"
        "fn side(x) { bind y = 1\nif x > 0 { bind y = 2 }\ny }\n"
        "fn early(x) { if x < 1 { return 1 }\n2 }\n"
        "fn cap(x) { if x > 5 { return y }\nbind y = 1\nx + y }\n"
        "fn find(xs) { bind i = 0\nwhile i < xs.len() { if xs[i] > 2 { return i }\n"
        "bind i = i + 1 }\n0 - 1 }";
    static const Case cases[] = {
        {"[sign(-4), sign(0), sign(9)]", "[-1, 0, 1]"},
        {"[many(1), many(16), many(17), many(20), many(21)]", "[10, 160, 170, 200, 0]"},
        {"[side(0), side(1)]", "[1, 2]"},
        {"bind r = do { if true { 5 }\n6 }\nr", "6"},
        {"do { if true { 5 } }", "5"},
        {"[early(\"0\"), early(\"5\")]", "[1, 2]"},
        {"early(\"x\")", "cannot convert 'x' to number", true},
        // a returned variable not bound yet reads through to the names outside
        {"cap(2)", "3"},
        {"cap(9)", "undefined: 'y'", true},
        {"[find([1, 5, 3]), find([1]), find([\"7\"])]", "[1, -1, 0]"},
        {"find([[]])", "expected number, got List([])", true},
    };
    CHECK_ALL(cases, items);
}

TEST(Eval, PositionsFromNumberExpressions) {
    // A position computed from variables, in place or through the operators when a variable
    // holds a text, and the errors of positions out of range or not numbers.
    static const Case cases[] = {
        {"bind xs = [10, 20, 30]\nbind i = 0;\n[xs[i + 1], xs[i * 2 + 2]]", "[20, 30]"},
        {"bind xs = [10, 20, 30]\nbind j = \"1\"\nxs[j - 0]", "20"},
        {"bind xs = [10, 20, 30]\nbind j = \"1\"\nxs[j + 0]", "index 10 out of bounds", true},
        {"bind a = 1\n\"héllo\"[a + 1]", "l"},
        {"bind xs = [10]\nbind i = 0\nxs[i - 1]", "index -1 out of bounds", true},
        {"bind xs = [10]\nbind i = 0\nxs[i + 0.5]", "10"},
        {"bind xs = [10, 20]\nbind a = 1\nbind b = 2\nxs[a < b]",
         "expected number, got Bool(true)", true},
        {"bind m = [[1, 2], [3, 4]]\nbind i = 0\nm[i + 1][i + 1]", "4"},
        {"bind fs = [|x| x + 1, |x| x * 2]\nbind i = 3\nfs[i % 2](5)", "10"},
        {"bind xs = [1]\nbind n = 0\nxs[n + nope]", "undefined: 'nope'", true},
    };
    CHECK_ALL(cases);
}

TEST(Eval, BuiltinsOfNumbers) {
    // Builtins that are pure functions of numbers, called with Numbers (computed straight away,
    // in number expressions too) or with anything else (their ordinary body).
    static const Case cases[] = {
        {"[abs(-3), atan2(1, 1) * 4, pi(), max(2, 7)]",
         "[3, 3.141592653589793, 3.141592653589793, 7]"},
        {"[abs(\"-3\"), abs(), abs(-1, 2)]", "[3, 0, 1]"},
        {"abs(true)", "expected number, got Bool(true)", true},
        {"bind x = 1\nbind y = abs(x - 5) + floor(x / 2)\ny", "4"},
        {"bind i = 0\nbind acc = 0\nwhile i < 5 { bind acc = acc + abs(i - 2)\n"
         "bind i = i + 1 }\nacc",
         "6"},
        {"bind i = 0\nbind acc = \"s\"\nwhile i < 5 { bind acc = acc + abs(i - 2)\n"
         "bind i = i + 1 }\nacc",
         "s21012"},
        {"bind t = 0.3\ngait_phase(t, 2) + 0", "0.6000000238418579"},
        {"bind x = \"a\"\nabs(x) + 1", "cannot convert 'a' to number", true},
    };
    CHECK_ALL(cases);
    // A user function of a builtin's name comes first, in number expressions too.
    static const Case taken[] = {
        {"bind x = 1\nabs(x - 5) + 1", "100"},
        {"bind i = 0\nbind acc = 0\nwhile i < 3 { bind acc = acc + abs(i)\nbind i = i + 1 }\nacc",
         "297"},
    };
    CHECK_ALL(taken, "fn abs(x) { 99 }");
}

}  // namespace
}  // namespace zunt
