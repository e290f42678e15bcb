/*
 * Checks the mapping from key codes to characters and the editing of a text by a batch of keys.
 * The mapping cases use plain numbers, so a change in the window layer's key codes shows up here
 * as a failure. The editing tests start from a given text, apply the keys in order and compare the
 * whole result, including the behaviour around the length limit.
 */
#include "zunt/fonts/text_input.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window/window.hpp"

namespace zunt::fonts {
namespace {

TEST(TextInput, KeyToChar) {
    // Cases sit at the edges of the ranges: digits are 0 to 9, letters 10 to 35, and punctuation
    // 55 to 65. Codes 36 and 66, just past the letters and the punctuation, must give nothing.
    const struct {
        int key;
        bool shift;
        std::optional<char> want;
    } cases[] = {
        {0, false, '0'},
        {2, true, '@'},
        {9, true, '('},
        {0, true, ')'},
        {10, false, 'a'},
        {35, true, 'Z'},
        {55, false, '\''},
        {55, true, '"'},
        {56, true, '~'},
        {57, false, '\\'},
        {58, true, '<'},
        {59, true, '+'},
        {60, true, '{'},
        {61, true, '_'},
        {62, true, '>'},
        {63, false, ']'},
        {64, true, ':'},
        {65, true, '?'},
        {77, true, ' '},
        {66, false, std::nullopt},
        {69, false, std::nullopt},
        {86, false, std::nullopt},
        {36, false, std::nullopt},
        {-1, false, std::nullopt},
        {106, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(key_to_char(c.key, c.shift), c.want) << c.key;
}

TEST(TextInput, Apply) {
    // Letters count up from 10 for 'a', so 'h' is 10 + 7 = 17 and 'i' is 18.
    const int h = 17, i = 18, bs = platform::key::kBackspace;
    const struct {
        const char* before;
        std::vector<int> keys;
        bool shift, blocked;
        const char* after;
    } cases[] = {
        {"", {h, i, 77, 1}, false, false, "hi 1"},
        {"", {2}, true, false, "@"},
        {"abc", {h, bs, i}, false, true, "ab"},  // Control: letters type nothing, Backspace works
        {"", {bs, bs}, false, false, ""},
        {"x\xC3\xA9", {bs}, false, false, "x"},  // one character, not one byte
        {"", {69, 78, 51}, false, false, ""},    // Enter, Tab, an arrow
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        text_input_apply(text, c.keys, c.shift, c.blocked);
        EXPECT_EQ(text, c.after) << c.before;
    }
}

TEST(TextInput, StopsAtTheLimit) {
    std::string text(kTextInputLimit - 1, 'x');
    // One place is free, so 'a' fills it and 'b' is dropped.
    const std::vector<int> keys = {10, 11};
    text_input_apply(text, keys, false, false);
    EXPECT_EQ(text.size(), kTextInputLimit);
    EXPECT_EQ(text.back(), 'a');
    // A longer text set by the script takes nothing until it is back under the limit.
    text.assign(kTextInputLimit + 1, 'x');
    // The first 'a' is refused at limit + 1, and the second at exactly the limit after one
    // Backspace. Only after the next Backspace is there a free place for the third.
    const std::vector<int> back_and_type = {10, platform::key::kBackspace, 10,
                                            platform::key::kBackspace, 10};
    text_input_apply(text, back_and_type, false, false);
    EXPECT_EQ(text, std::string(kTextInputLimit - 1, 'x') + "a");
}

}  // namespace
}  // namespace zunt::fonts
