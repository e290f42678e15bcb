// Outside bytes read as UTF-8: each maximal invalid subsequence becomes one U+FFFD between the
// well-formed runs around it, and the size reckoned beforehand is the size made.
#include "zunt/common/lossy_utf8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zunt {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(LossyUtf8, InvalidSubsequencesBecomeOneReplacementEach) {
    const struct {
        std::string bytes, want;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\xFF"
         "b",
         "a" + kFffd + "b"},
        {"\xFF\xFE", kFffd + kFffd},
        {"\xE2\x82", kFffd},  // a cut sequence
        {"\xE2\x82\xAC\xFF\xE2\x82\xAC", "\xE2\x82\xAC" + kFffd + "\xE2\x82\xAC"},
        {"x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.want) << c.bytes;
        EXPECT_EQ(lossy_utf8_size(c.bytes).size, c.want.size()) << c.bytes;
        EXPECT_EQ(lossy_utf8_size(c.bytes).valid, c.want == c.bytes) << c.bytes;
    }
}

TEST(LossyUtf8, TheSizeReckonedIsTheSizeMade) {
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? random() : 'a' + random() % 26);
        const std::string text = lossy_utf8(bytes);
        EXPECT_EQ(lossy_utf8_size(bytes).size, text.size());
        EXPECT_EQ(lossy_utf8_size(bytes).valid, text == bytes);
        EXPECT_EQ(lossy_utf8(text), text);  // the result is well-formed
    }
}

}  // namespace
}  // namespace zunt
