/*
 * These tests drive the behaviour-tree language from text to result through tables of cases. They
 * check the token split first, then which descriptions parse, then what ticking a parsed tree
 * reports. A tick is judged by two things, the action name it returns and the status left in the
 * tree, since a failed tick can still name an action. Facts are written into the tree after
 * parsing and before the tick.
 */
#include "zunt/ai/behavior_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zunt::ai {
namespace {

using Tokens = std::vector<std::string>;

// The cases cover braces that touch words, spaces of several bytes, comments that run to the end
// of a line, and carriage returns with or without a newline. Text with nothing but a comment gives
// no tokens.
TEST(BehaviorTree, Tokens) {
    struct Case {
        std::string text;
        Tokens want;
    } cases[] = {
        {"selector{", {"selector", "{"}},
        {"a{}b}{c", {"a", "{", "}", "b", "}", "{", "c"}},
        {"  ?hp\t<\u00A030\u3000", {"?hp", "<", "30"}},
        {"!a # !b }\r\n!c\r", {"!a", "!c"}},
        {"#only a comment", {}},
        {"\u00E9!x\u2003y", {"\u00E9!x", "y"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(bt_tokenize(c.text), c.want) << c.text;
}

TEST(BehaviorTree, ValidAndInvalidDescriptions) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"selector { sequence { ?hp < 30 !flee } !fight }", true},
        {"sequence{}", true},
        {"not not !x", true},
        {"!", true},
        {"? = -1.5e3", true},
        {"?a >= +inf", true},
        {"?a <> NaN", true},
        {"?a != Infinity", true},
        {"?a <= 1e60", true},
        {"", false},
        {"selector", false},
        {"selector !a }", false},
        {"sequence { !a", false},
        {"not", false},
        {"idle", false},
        {"Selector { }", false},
        {"!a !b", false},
        {"}", false},
        {"sequence { !a # }\n}", true},
        {"sequence { !a # }", false},  // the comment hides the closing brace
        {"?hp<30", false},              // a fact named "hp<30" with nothing after it
        {"?hp<30 > 1", true},
        {"?hp =< 1", false},
        {"?hp < 1x", false},
        {"?hp < 0x10", false},
        {"?hp < nan(1)", false},
        {"?hp < --1", false},
        {"?hp <", false},
    };
    // The text is printed on failure because the loop would otherwise not show which case broke.
    for (const Case& c : cases) EXPECT_EQ(bt_parse(c.text).has_value(), c.valid) << c.text;
}

// Tries the deepest nesting allowed, one level more, and a depth far beyond it that must be
// refused without recursing all the way down.
TEST(BehaviorTree, NestingPastTheLimitIsRefused) {
    for (auto [depth, valid] : {std::pair{kBtMaxDepth, true}, std::pair{kBtMaxDepth + 1, false},
                                std::pair{100000, false}}) {
        std::string nots, braces;
        // The action itself is the last level, so depth - 1 wrappers are added. Both ways of
        // nesting are built, as each recurses at its own place in the parser.
        for (int k = 1; k < depth; ++k) nots += "not ", braces += "sequence { ";
        EXPECT_EQ(bt_parse(nots + "!x").has_value(), valid) << depth;
        EXPECT_EQ(bt_parse(braces + "!x" + std::string(depth - 1, '}')).has_value(), valid) << depth;
    }
    std::string nots;
    for (int k = 1; k < kBtMaxDepth; ++k) nots += "not ";
    // The deepest valid tree is also ticked, to show that tick_node can follow the nesting the
    // parser lets through.
    BtTree deep = *bt_parse(nots + "!x");
    EXPECT_EQ(bt_tick(deep), "x");
    EXPECT_EQ(deep.status, 0);  // 999 inversions of a success
}

TEST(BehaviorTree, Ticks) {
    const float nan = std::nanf("");
    // Near 1, the fact 1 + 2^-24 rounds to 1 as a float and so equals it, while 1 + 2^-22 lies
    // outside the tolerance of 2^-23. In the out-of-range cases 2^-149, the smallest positive
    // float, exceeds the threshold only if that was read as exactly zero.
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, float>> facts;
        std::string action;
        int status;
    } cases[] = {
        {"selector { sequence { ?hp < 30 !flee } !fight }", {{"hp", 10}}, "flee", 1},
        {"selector { sequence { ?hp < 30 !flee } !fight }", {{"hp", 80}}, "fight", 1},
        {"parallel { !aim !shoot }", {}, "shoot", 1},
        {"parallel { !aim ?x > 0 !shoot }", {}, "shoot", 0},
        {"sequence { !aim ?ammo > 0 !shoot }", {}, "aim", 0},
        {"not !wait", {}, "wait", 0},
        {"?alert == 0", {}, "", 1},
        {"selector { }", {}, "", 0},
        {"sequence { }", {}, "", 1},
        {"?v = 1", {{"v", 1.0f + 0x1p-24f}}, "", 1},
        {"?v = 1", {{"v", 1.0f + 0x1p-22f}}, "", 0},
        {"?v != 1", {{"v", 1.0f + 0x1p-22f}}, "", 1},
        {"?v >= 2", {{"v", 2}}, "", 1},
        {"?v <= 2", {{"v", 2.5f}}, "", 0},
        {"?v != 1", {{"v", nan}}, "", 0},
        {"?v < nan", {}, "", 0},
        {"?v > -inf", {{"v", -1e38f}}, "", 1},
        {"?a.b < 1", {{"a.b", 0.5f}, {"a", 5}}, "", 1},
        // Thresholds past the range of doubles read as f32 would: infinities or zeros.
        {"?x < 1e400", {{"x", 5}}, "", 1},
        {"?x > -1e400", {{"x", -5}}, "", 1},
        {"?x >= 1234.5e306", {{"x", 3e38f}}, "", 0},
        {"?x > 0.001e-330", {{"x", 0x1p-149f}}, "", 1},
        {"?x <= 10000e-330", {{"x", 0}}, "", 1},
        {"?x > 000.0000e99999999999999999999", {{"x", 0x1p-149f}}, "", 1},
    };
    for (const Case& c : cases) {
        BtTree tree = *bt_parse(c.text);
        // A parsed tree has status 0 before its first tick, the same value a failed tick leaves.
        EXPECT_EQ(tree.status, 0);
        for (auto [name, v] : c.facts) tree.facts[name] = v;
        EXPECT_EQ(bt_tick(tree), c.action) << c.text;
        EXPECT_EQ(tree.status, c.status) << c.text;
    }
}

// Ticks one tree twice. The second tick stops at the condition and reaches no action, so "run"
// would still be reported if bt_tick did not clear the last action first.
TEST(BehaviorTree, EachTickStartsWithoutAnAction) {
    BtTree tree = *bt_parse("sequence { ?go > 0 !run }");
    tree.facts["go"] = 1;
    EXPECT_EQ(bt_tick(tree), "run");
    tree.facts["go"] = 0;
    EXPECT_EQ(bt_tick(tree), "");
    EXPECT_EQ(tree.last_action, "");
    EXPECT_EQ(tree.status, 0);
}

}  // namespace
}  // namespace zunt::ai
