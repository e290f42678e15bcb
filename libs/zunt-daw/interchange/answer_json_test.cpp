/*
 * Pins down what the answer reader accepts by feeding short literal texts and generated bracket
 * runs to its depth scan and both of its parsing functions. The tests cover whole-text parsing,
 * member order, nesting, overflowing numbers and trimming. Each builds its own input, so they
 * share no state and can run in any order.
 */
#include "answer_json.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zunt::daw {
namespace {

TEST(AnswerJson, WholeTextMustBeOneValue) {
    struct Case {
        std::string_view text;
        bool parses;
    };
    const Case cases[] = {
        {R"([{"p":1}])", true},
        {"  {\"a\": 2}\n", true},
        {"42", true},
        {R"(here: [{"p":1}])", false},  // prose around it
        {R"([1] [2])", false},          // two values
        {"", false},
        {"[1,]", false},
        {"\"\xff\"", false},  // not UTF-8
    };
    // The text is streamed into the failure message because the loop gives every case the same
    // source line.
    for (const auto& c : cases) {
        EXPECT_EQ(answer_json_parse(c.text).has_value(), c.parses) << c.text;
    }
}

TEST(AnswerJson, MembersInByteOrderAndTheLastRepeatedKeyWins) {
    const auto value = answer_json_parse(R"({"b": 1, "B": 2, "a": [3], "b": 4})");
    // An assertion rather than an expectation: the lines below dereference the optional, which
    // must not happen when it is empty.
    ASSERT_TRUE(value);
    std::string keys;
    for (const auto& [key, member] : value->items()) keys += key;
    EXPECT_EQ(keys, "Bab");
    EXPECT_EQ((*value)["b"], 4);
}

TEST(AnswerJson, DepthBeyondTheLimitIsRefusedBeforeParsing) {
    // 128 is the last depth accepted; at 129 the scan returns limit + 1, which is above the limit.
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_TRUE(answer_json_parse(ok));
    EXPECT_FALSE(answer_json_parse(deep));
    // Brackets inside strings are text, not nesting.
    const std::string quoted = "[\"" + std::string(1000, '[') + "\\\"\"]";
    // The escaped quote does not end the string, so only the outer array counts.
    EXPECT_EQ(answer_json_depth(quoted), 1U);
    EXPECT_TRUE(answer_json_parse(quoted));
    // A million openings cost one scan that stops past the limit.
    EXPECT_EQ(answer_json_depth(std::string(1'000'000, '{')), kAnswerJsonMaxDepth + 1);
    EXPECT_FALSE(answer_json_parse(std::string(1'000'000, '{')));
}

TEST(AnswerJson, NumbersPastTheDoubleRangeReadAsTheLargestOfTheirSign) {
    constexpr double kMax = 1.7976931348623157e308;
    // 400 digits without an exponent reach the clamp through its length test, not its exponent
    // test.
    const std::string digits(400, '9');
    const auto value = answer_json_parse(R"({"a": 1e400, "b": [-2.5E+999, 1e-400, 3e2],)"
                                         R"( "c": "1e400", "d": )" +
                                         digits + "}");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["a"].get<double>(), kMax);
    EXPECT_EQ((*value)["b"][0].get<double>(), -kMax);
    // Underflow is not infinite, so the clamp leaves this number as written.
    EXPECT_EQ((*value)["b"][1].get<double>(), 0.0);
    EXPECT_EQ((*value)["b"][2].get<double>(), 300.0);
    EXPECT_EQ((*value)["c"], "1e400");  // a text is left as written
    EXPECT_EQ((*value)["d"].get<double>(), kMax);
    // What is not JSON stays refused.
    EXPECT_FALSE(answer_json_parse("[1e400,]"));
    EXPECT_FALSE(answer_json_parse("[--1e400]"));
}

TEST(AnswerJson, TrimmedReaderDropsBlanksAroundTheValue) {
    EXPECT_TRUE(answer_json_parse_trimmed(" \n\t[1]\r\n "));
    EXPECT_FALSE(answer_json_parse_trimmed("   "));
    // Numbers past 64 bits read as doubles rather than failing.
    const auto big = answer_json_parse_trimmed("18446744073709551616");
    // The text is 2^64, one more than the largest unsigned 64-bit integer.
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->is_number_float());
}

}  // namespace
}  // namespace zunt::daw
