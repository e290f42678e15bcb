/*
 * Drives the dialog model through its public calls and checks its state after each one. The markup
 * cases flatten the parsed pages into a string, while the timing tests walk one box through
 * typing, holding, page change and finish. The order of the steps matters within each test, since
 * every step builds on the revealed count and hold left by the one before. Times are chosen around
 * the default delay of 1.4 seconds.
 */
#include "zunt/fonts/dialog_box.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zunt::fonts {
namespace {

// Pages as text, a page's glyphs as "char" or "char:style" when the style is not 0.
std::string pages_of(const DialogBox& b) {
    // The separator is also a legal character, so "a||b" and "a|b" give the same string; the page
    // counts checked after the table tell them apart.
    std::string out;
    for (std::size_t p = 0; p < b.pages.size(); ++p) {
        if (p) out += "|";
        for (const DialogGlyph& g : b.pages[p]) {
            out += static_cast<char>(g.ch);
            if (g.style) {
                out += ':';
                out += static_cast<char>('0' + g.style);
            }
        }
    }
    return out;
}

TEST(DialogBox, Markup) {
    const std::pair<const char*, const char*> cases[] = {
        {"Hi||Bye", "Hi|Bye"},
        {"{n}Ann{/}:", "A:1n:1n:1:"},
        {"{x}", "{x}"},
        {"a|b", "a|b"},  // a single bar is a character (shown here as the page separator)
        {"{n", "{n"},
        {"{p}a||b{i}c||", "a:2|b:2c:3|"},  // styles carry over pages; a trailing "||" opens one
        {"", ""},
        {"{n}{/}", ""},
        {"x\ny", "x\ny"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(pages_of(dialog_show(text, 32)), want) << text;
    EXPECT_EQ(dialog_show("a|b", 32).pages.size(), 1u);
    EXPECT_EQ(dialog_show("", 32).pages.size(), 1u);
}

TEST(DialogBox, SpeedIsAtLeastOne) {
    // Zero, a negative value and NaN each fail the speed >= 1 test in dialog_show.
    for (float s : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(dialog_show("a", s).speed, 1.0f);
    EXPECT_EQ(dialog_show("a", 2.5f).speed, 2.5f);
}

TEST(DialogBox, StepRevealsThenHoldsThenMovesOn) {
    DialogBox b = dialog_show("Hi {n}you||page 2", 32);
    ASSERT_EQ(b.pages[0].size(), 6u);
    dialog_step(b, 0.1f);  // 3.2 characters
    EXPECT_EQ(dialog_shown(b), 3u);
    EXPECT_TRUE(dialog_typing(b));
    dialog_step(b, 0.1f);
    EXPECT_EQ(dialog_shown(b), 6u);  // 6.4, never more than the page
    EXPECT_FALSE(dialog_typing(b));
    // The overshoot of 0.4 characters is not turned into waiting time.
    EXPECT_EQ(b.hold, 0.0f);
    dialog_step(b, 1.0f);
    EXPECT_EQ(b.page, 0u);
    dialog_step(b, 0.5f);  // the hold reaches 1.5 >= 1.4
    EXPECT_EQ(b.page, 1u);
    EXPECT_EQ(b.revealed, 0.0f);
    EXPECT_EQ(b.hold, 0.0f);
    // 32 characters' worth of time covers the six of "page 2", so the page is whole after one step
    // and hold is still 0.
    dialog_step(b, 1.0f);
    EXPECT_FALSE(dialog_typing(b));
    dialog_step(b, 1.4f);
    EXPECT_TRUE(b.finished);
    EXPECT_FALSE(dialog_typing(b));
    // A copy taken after finishing shows that neither a step nor an advance changes the hold or
    // the page any more.
    const DialogBox finished = b;
    dialog_step(b, 5.0f);
    dialog_advance(b);
    EXPECT_EQ(b.hold, finished.hold);
    EXPECT_EQ(b.page, finished.page);
}

TEST(DialogBox, TwoPagesAtSpeedTwo) {
    DialogBox b = dialog_show("Hi||Bye", 2);
    dialog_step(b, 1);
    EXPECT_EQ(b.revealed, 2.0f);
    EXPECT_FALSE(dialog_typing(b));
    // The half seconds bring hold to 0.5 and 1.0, both short of 1.4; the third reaches 1.5 and
    // turns the page.
    dialog_step(b, 0.5f);
    dialog_step(b, 0.5f);
    EXPECT_EQ(b.page, 0u);
    dialog_step(b, 0.5f);
    EXPECT_EQ(b.page, 1u);
    EXPECT_EQ(b.revealed, 0.0f);
}

TEST(DialogBox, Advance) {
    DialogBox b = dialog_show("Hello||Bye", 32);
    // 0.05 * 32 = 1.6, so one of the five characters is shown when the advance comes.
    dialog_step(b, 0.05f);
    dialog_advance(b);  // shows the page whole
    EXPECT_EQ(b.page, 0u);
    EXPECT_EQ(b.revealed, 5.0f);
    dialog_advance(b);
    EXPECT_EQ(b.page, 1u);
    // "Bye" is still untyped, so this advance only completes it; the next one finishes the box.
    dialog_advance(b);
    EXPECT_EQ(b.page, 1u);
    EXPECT_FALSE(b.finished);
    dialog_advance(b);
    EXPECT_TRUE(b.finished);
}

TEST(DialogBox, EmptyTextFinishesAfterTheHold) {
    // An empty page counts as whole from the start, so the first step already goes into hold.
    DialogBox b = dialog_show("", 32);
    EXPECT_FALSE(dialog_typing(b));
    dialog_step(b, 1.0f);
    EXPECT_FALSE(b.finished);
    dialog_step(b, 0.4f);
    EXPECT_TRUE(b.finished);
}

}  // namespace
}  // namespace zunt::fonts
