/*
 * Runs the conversions on small hand-made lists and compares whole arrays, so that the position of
 * each kept, skipped or zeroed element is checked too.
 */
#include "builtins/graphics/gfx_args.hpp"

#include <gtest/gtest.h>

namespace zunt {
namespace {

std::vector<Value> mixed() {
    return {Value::number(1), Value::str("2"), Value::boolean(true), Value::number(3)};
}

TEST(GfxArgs, EachConversionTreatsNonNumbersItsOwnWay) {
    const std::vector<Value> v = mixed();
    EXPECT_EQ(values_filter_numbers_f32(v), (std::vector<float>{1, 3}));
    EXPECT_EQ(values_to_f32_or_zero(v), (std::vector<float>{1, 0, 0, 3}));
    // The text "2" parses to 2, while the boolean still fails to convert and gives 0.
    EXPECT_EQ(values_to_f32_parsed(v), (std::vector<float>{1, 2, 0, 3}));
}

TEST(GfxArgs, ListArgumentOnlyFromAList) {
    const Args args = {Value::list(mixed()), Value::number(5)};
    EXPECT_EQ(arg_list_numbers_f32(args, 0), (std::vector<float>{1, 3}));
    // Argument 1 is a number, not a list; index 2 is one past the last argument.
    EXPECT_TRUE(arg_list_numbers_f32(args, 1).empty());
    EXPECT_TRUE(arg_list_numbers_f32(args, 2).empty());
}

TEST(GfxArgs, NumbersNarrowToNearestF32AndWidenExactly) {
    const std::vector<Value> v = {Value::number(0.1)};
    EXPECT_EQ(values_to_f32_or_zero(v)[0], 0.1f);
    const float xs[] = {0.1f, -2.5f};
    const std::vector<Value> back = values_from_f32_slice(xs);
    ASSERT_EQ(back.size(), 2u);
    // Compared with the widened 0.1f, because as doubles 0.1f and 0.1 differ.
    EXPECT_EQ(back[0].as_number(), static_cast<double>(0.1f));
    EXPECT_TRUE(values_from_f32_slice({}).empty());
}

}  // namespace
}  // namespace zunt
