/*
 * Checks the name lookup against its table, then the argument reader by direct calls, and last
 * both together by evaluating script text. The table file is expanded here a second time with a
 * different row macro, so a mistake in the lookup's own flattening of rows cannot also shape the
 * expected names. The reader's tests pin its defaults, the narrowing of its numbers and which
 * error comes first. The script cases compare results only and do not look at what was drawn.
 */
#include "builtins/graphics/shape_names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "builtins/family_test.hpp"

namespace zunt {
namespace {

// The table's rows as written, read independently of the lookup's own expansion.
std::vector<std::vector<std::string_view>> table_rows() {
    std::vector<std::vector<std::string_view>> rows;
// Each table row becomes one push_back, so the row's first name, the canonical one, is front().
#define ZS(...) rows.push_back({__VA_ARGS__});
#include "builtins/graphics/shape_names_table.inc"
#undef ZS
    return rows;
}

TEST(ShapeNames, EveryNameSelectsItsRowsKind) {
    const auto rows = table_rows();
    ASSERT_EQ(rows.size(), 24u);
    std::set<std::string_view> seen;
    for (const auto& row : rows) {
        for (std::string_view name : row) {
            // The lookup returns its first match, so a repeated name could never select the later
            // row.
            EXPECT_TRUE(seen.insert(name).second) << name << " is in two rows";
            EXPECT_EQ(shape_kind_canonical_name(name), row.front()) << name;
        }
    }
    EXPECT_EQ(seen.size(), 128u);
}

TEST(ShapeNames, SpotChecks) {
    const struct {
        std::string_view name;
        std::optional<std::string_view> kind;
    } cases[] = {
        {"球", "sphere"},
        {"d20", "icosahedron"},
        {"ring", "torus"},
        {"圆环", "torus"},
        {"star", "star_prism"},
        {"캡슐체인", "capsule_chain"},
        {"ทรงสิบสองหน้า", "dodecahedron"},
        {"Cube", std::nullopt},
        {"cube ", std::nullopt},
        {"cub", std::nullopt},
        {"球体体", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shape_kind_canonical_name(c.name), c.kind) << c.name;
}

TEST(ShapeCallArgs, MissingPositionsTakeTheirDefaults) {
    // Text that parses as a number is accepted, so "2" becomes y = 2.
    Result<ShapeCallArgs> r = read_shape_call_args({Value::number(1), Value::str("2")});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->position, (std::array<float, 3>{1, 2, 0}));
    EXPECT_EQ(r->scale, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(r->rotation, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(r->draw_mode, 0);
    EXPECT_EQ(r->params, (std::array<float, 3>{0, 0, 0}));
}

TEST(ShapeCallArgs, AllThirteenPositionsAndNothingBeyond) {
    Args args;
    // Every slot gets a different value, so a swapped index shows: position 10 holds 0.1 * 11 and
    // must land in params[0].
    for (int i = 0; i < 13; ++i) args.push_back(Value::number(0.1 * (i + 1)));
    args[9] = Value::number(2.5);
    args.push_back(Value::list({}));  // a 14th argument is never read
    Result<ShapeCallArgs> r = read_shape_call_args(args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->position, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(r->scale[0], static_cast<float>(0.4));
    // Narrowed from the same double product as the input, so exact comparison holds whatever
    // rounding the product carries.
    EXPECT_EQ(r->rotation[2], static_cast<float>(0.1 * 9));
    EXPECT_EQ(r->draw_mode, 2);
    EXPECT_EQ(r->params,
              (std::array<float, 3>{static_cast<float>(0.1 * 11), static_cast<float>(0.1 * 12),
                                    static_cast<float>(0.1 * 13)}));
}

// Fractions are cut toward zero, and NaN gives 0. A plain cast of NaN or an out-of-range double
// would be undefined.
TEST(ShapeCallArgs, DrawModeSaturatesToInt32) {
    const struct {
        double mode;
        std::int32_t want;
    } cases[] = {
        {-1.9, -1},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        // Nine zeros fill positions 0-8, so the pushed value lands on the draw mode.
        Args args(9, Value::number(0));
        args.push_back(Value::number(c.mode));
        Result<ShapeCallArgs> r = read_shape_call_args(args);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->draw_mode, c.want) << c.mode;
    }
}

TEST(ShapeCallArgs, FirstBadPositionIsTheError) {
    Result<ShapeCallArgs> r =
        read_shape_call_args({Value::number(1), Value::boolean(true), Value::str("x")});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "expected number, got Bool(true)");
}

// Reached through the dispatcher: only names that nothing before the shapes claims draw.
TEST(ShapeCall, ThroughTheDispatcher) {
    using namespace family_test;
    // A list is ignored as the fourteenth argument of d20 but is an error as the thirteenth of
    // torus.
    const Case cases[] = {
        {"cube()", ok("()")},
        {"球(1, 2, 3)", ok("()")},
        {"d20(0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 3, 2, 1, [])", ok("()")},
        {"cube(\"x\")", err("cannot convert 'x' to number")},
        {"torus(1, 2, 3, 1, 1, 1, 0, 0, 0, 0, 1, 2, [])", err("expected number, got List([])")},
        {"Cube()", err("unknown function 'Cube'")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    // The user function is found before the shape, so the call gives 1 + 1.
    EXPECT_EQ(eval("sphere(1)", "fn sphere(x) { x + 1 }"), ok("2"));
}

}  // namespace
}  // namespace zunt
