// Number programs against the ordinary nodes: every expression is evaluated as written, where
// number programs take it, and with each variable read through a block, `{ a }`, which no
// program takes, so the general operators give the expected outcome, values and errors alike.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "builtins/family_test.hpp"
#include "runtime/operators.hpp"

namespace zunt {
namespace {

using family_test::eval;

// The text with every variable read through a block (the names that binds bind stay, and field
// names after a dot).
std::string through_blocks(const std::string& text) {
    static const std::regex var(R"((^|[^.\w])(a|b|c|d|e|i|j|n|s|t|x|y|xs|m|p)\b)");
    static const std::regex bind(R"(^(bind \w+ = )(.*)$)");
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::smatch m;
        if (std::regex_match(line, m, bind))
            out += m[1].str() + std::regex_replace(m[2].str(), var, "$1{ $2 }");
        else
            out += std::regex_replace(line, var, "$1{ $2 }");
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

TEST(NumProgram, GivesWhatTheGeneralOperatorsGive) {
    const std::string items = "form P { x, y }";
    // Values of a and b: numbers of every sort, and values a program must leave to the nodes.
    static const char* const kValues[] = {"2",     "1",     "-3",      "0",    "0 * -1",
                                          "2.5",   "0 / 0", "1 / 0",   "\"4\"", "true",
                                          "[1]",   "9007199254740993"};
    const char* exprs[] = {
        "a + b * c",         "(a - b) / c",          "a % b + c",        "a % b % c",
        "0 - a * b",         "a * b - c * a",        "a < b && b < c",   "a < b || c",
        "a == b * 1",        "a != b * c",           "(a < b) == (b < c)", "(a < b) != true",
        "!(a < b)",          "a && b || c",          "a * 2 == b + b",   "a + b + c < 3",
        "xs[a] + b",         "m[c - 6][a] * c",      "p.x + a * b",      "xs[a] < b + 0",
        "(a < b) + 1",       "a <= b + 0",           "a >= b - 0",       "1 / (a % b)",
        "a * a > b - c",       "xs[a] < b",            "xs[a] >= 2",        "m[a][b] > c",
        "xs[b] <= a",          "a < b",                "a >= b",            "a > 2",
        "a <= 2",              "xs[a] > 20",           "xs[a] <= 30",       "m[a][b] < 4",
        "m[a][b] >= a",        "a.len() + b",          "xs.len() * c < a",  "p.len() + 1",
    };
    int values = 0;  // outcomes that are values, not errors
    for (const char* a : kValues) {
        for (const char* b : kValues) {
            const std::string binds = std::string("bind a = ") + a + "\nbind b = " + b +
                                      "\nbind c = 7\nbind xs = [10, 20, 30]\n"
                                      "bind m = [[1, 2], [3, 4]]\nbind p = P(5, 6)\n";
            for (const char* e : exprs) {
                auto got = eval(binds + e, items);
                auto want = eval(binds + through_blocks(e), items);
                EXPECT_EQ(got, want) << "a = " << a << ", b = " << b << ": " << e;
                values += want.error ? 0 : 1;
                // the same as the condition of an `if` and of a `while`
                const std::string cond = std::string("if ") + e + " { 1 }";
                EXPECT_EQ(eval(binds + cond, items), eval(binds + through_blocks(cond), items))
                    << "a = " << a << ", b = " << b << ": " << cond;
                auto loop = [&](const std::string& cond) {
                    return items + "\nfn w(a, b, c, xs, m, p) { bind n = 0\nwhile " + cond +
                           " { if n > 2 { return n }\nbind n = n + 1 }\nn }";
                };
                const std::string call = binds + "w(a, b, c, xs, m, p)";
                EXPECT_EQ(eval(call, loop(e)), eval(call, loop(through_blocks(e))))
                    << "a = " << a << ", b = " << b << ": while " << e;
            }
        }
    }
    EXPECT_GT(values, 2500);
}

TEST(NumProgram, BindsStopAtTheFirstThatIsNoNumberAndTheRestRunAsWritten) {
    const char* cases[] = {
        // the third bind meets a text: the first two stay done, the others run as nodes
        "bind a = \"q\"\nbind b = 2 * 3\nbind d = b + 1\nbind c = a + b\nbind e = c + d;\n[b, c, d, e]",
        "bind a = \"q\"\nbind b = 2 * 3\nbind c = a - b\nbind d = 1 + 1\nd",
        // a loop of number binds: throughout, from a text on, stopping in its condition or in
        // the middle of its body, and failing there
        "bind i = 0\nbind s = 0\nwhile i < 5 {\nbind s = s + i\nbind i = i + 1\n};\n[i, s]",
        "bind i = 0\nbind s = \"w\"\nwhile i < 5 {\nbind s = s + i\nbind i = i + 1\n};\n[i, s]",
        "bind i = 0\nbind n = \"3\"\nwhile i < n {\nbind i = i + 1\nbind t = i * 2\n};\n[i, t]",
        "bind i = 0\nbind s = 0\nbind t = \"q\"\nwhile i < 3 {\nbind i = i + 1\nbind s = s + t\n};\n"
        "[i, s]",
        "bind x = 0\nwhile x < 10 {\nbind y = x < 5\nbind x = y + 1\n}\nx",
        "bind i = 0\nbind j = 10\nwhile i < j && i * 2 < 15 {\nbind i = i + 1\nbind j = j - 1\n};\n"
        "[i, j]",
        // binds and the if after them: either branch, no branch, stopping in a bind or in the
        // condition
        "bind a = 1\nbind b = a + 1\nif b > 1 {\nb * 10\n} else {\n0\n}",
        "bind a = 1\nbind b = a + 1\nif b > 5 {\nb * 10\n} else {\na - 1\n}",
        "bind a = 1\nbind b = a + 1\nif b > 5 {\n1\n}",
        "bind t = \"r\"\nbind a = 1\nbind b = a + 1\nbind c = t + b\nif b > c {\n1\n} else {\n2\n}",
        "bind t = \"1\"\nbind a = 1\nbind b = a * 2\nif t < b {\nb\n} else {\n2\n}",
        "bind a = 2\nbind b = a + 1\nif a < b && b < 4 {\nbind a = 9\n};\n[a, b]",
        "bind t = \"r\"\nbind a = 1\nbind u = [a]\nbind a = a + 1\nbind c = t + a\nif a > 1 {\n"
        "[a, c]\n} else {\n0\n}",
        // what was stored is not done again
        "bind k = 2\nbind a = \"q\"\nbind k = k * k\nbind i = k + 1\nbind c = a + i;\n[k, c]",
        "bind a = 1\nbind b = a < 2\nbind c = b && a > 0\nbind d = c == true;\n[b, c, d]",
        "bind a = 3\nbind a = a * a\nbind a = a - 1\nbind b = a % 5;\n[a, b]",
        "bind xs = [1, 2]\nbind i = 1\nbind s = xs[i] * 2\nbind i = i + 1\nbind t = xs[i] + 1\nt",
    };
    for (const char* body : cases) {
        auto want = eval(through_blocks(body));
        EXPECT_EQ(eval(body), want) << body;
        EXPECT_EQ(want.text.find("parse"), std::string::npos) << want.text;
    }
}

// A chain of additions gives what adding one operand at a time gives: the same values, the same
// first error, and nothing evaluated after it.
TEST(AddChain, AddsOneOperandAtATime) {
    static const char* const kValues[] = {"1", "2.5", "\"t\"", "[1]", "true", "()", "ok(2)"};
    const struct {
        const char* chain;
        const char* one_at_a_time;
    } shapes[] = {
        {"a + b + c", "{ a + b } + c"},
        {"a + b + c + a", "{ { a + b } + c } + a"},
        {"1 + a + b", "{ 1 + a } + b"},
        {"a + \"s\" + b", "{ a + \"s\" } + b"},
        {"a + b + nope", "{ a + b } + nope"},
    };
    for (const char* a : kValues) {
        for (const char* b : kValues) {
            const std::string binds =
                std::string("bind a = ") + a + "\nbind b = " + b + "\nbind c = \"z\"\n";
            for (const auto& shape : shapes) {
                EXPECT_EQ(eval(binds + shape.chain), eval(binds + shape.one_at_a_time))
                    << "a = " << a << ", b = " << b << ": " << shape.chain;
            }
        }
    }
}

// Random expressions of every operator over numbers, truth values, in-place reads and values a
// program must leave to the nodes, as values, conditions and binds, against the same text read
// through blocks.
TEST(NumProgram, RandomExpressionsGiveWhatTheNodesGive) {
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // arithmetic weighted up, so that most trees stay numbers to their top
    static const char* const kOps[] = {"+", "-", "*", "/", "%", "+", "-", "*", "/", "%",
                                       "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
    static const char* const kLeaves[] = {"a", "b", "c", "x", "2", "0.5", "0", "-1", "true",
                                          "xs[a]", "xs[1]", "m[1][b]", "m[a][1]", "p.x", "p.y"};
    auto expr = [&](auto&& self, int depth) -> std::string {
        if (depth == 0 || pick(4) == 0) return kLeaves[pick(std::size(kLeaves))];
        if (pick(10) == 0) return "!(" + self(self, depth - 1) + ")";
        return "(" + self(self, depth - 1) + " " + kOps[pick(std::size(kOps))] + " " +
               self(self, depth - 1) + ")";
    };
    static const char* const kValues[] = {"1", "2", "0", "-0.0", "2.5", "0 / 0", "1 / 0",
                                          "1", "2", "\"1\"", "true", "[1]"};
    const std::string items = "form P { x, y }";
    int values = 0;  // outcomes that are values, not errors
    for (int round = 0; round < 3000; ++round) {
        const std::string binds = std::string("bind a = ") + kValues[pick(std::size(kValues))] +
                                  "\nbind b = " + kValues[pick(std::size(kValues))] +
                                  "\nbind c = " + kValues[pick(std::size(kValues))] +
                                  "\nbind x = 3\nbind xs = [10, 20.5, \"t\"]\n"
                                  "bind m = [[1, 2], [3, true]]\nbind p = P(5, 0 / 0)\n";
        const std::string e = expr(expr, 4);
        const std::string f = expr(expr, 3);
        const std::string texts[] = {
            e,
            "if " + e + " { 1 } else { 2 }",
            "bind y = " + e + "\nbind z = " + f + "\n[y, z]",
        };
        for (const std::string& text : texts) {
            auto want = eval(binds + through_blocks(text), items);
            EXPECT_EQ(eval(binds + text, items), want) << binds << text;
            values += want.error ? 0 : 1;
        }
    }
    EXPECT_GT(values, 1200) << values;
}

// The fast remainder of whole numbers is C's fmod, bit for bit.
TEST(NumProgram, RemainderOfWholeNumbersIsFmod) {
    const double xs[] = {7,    -7,   6,      -6,     0,          -0.0,      5.5,
                         -5.5, 1e15, -1e15,  4e18,   9007199254740991.0,    -9007199254740992.0,
                         NAN,  INFINITY, -INFINITY};
    const double ys[] = {3, -3, 2, 1, -1, 0, -0.0, 0.5, 1e16, 9007199254740991.0, NAN, INFINITY};
    for (double x : xs) {
        for (double y : ys) {
            const double want = std::fmod(x, y);
            const double got = remainder_of(x, y);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << x << " % " << y;
            } else {
                EXPECT_EQ(got, want) << x << " % " << y;
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << x << " % " << y;
            }
        }
    }
}

}  // namespace
}  // namespace zunt
