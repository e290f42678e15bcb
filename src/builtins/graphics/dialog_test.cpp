#include <gtest/gtest.h>

#include <memory>

#include "builtins/family_test.hpp"
#include "builtins/graphics/dialog_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "platform/window/fake_window.hpp"
#include "runtime/builtins.hpp"
#include "zunt/raster/test_canvas.hpp"

namespace zunt {

using namespace raster;

namespace {
using namespace family_test;
namespace key = platform::key;
using platform::fake::Key;

TEST(DialogBuiltins, ShowStepAdvance) {
    Interp st;
    const Case steps[] = {
        {"[dialog_typing(), dialog_active()]", ok("[false, false]")},
        {"dialog_step(1)", ok("()")},  // no box: nothing
        {"dialog_show(\"Hi {n}you||page 2\")", ok("()")},
        {"dialog_step(0.1)", ok("()")},  // 32 characters a second: 3 of 6
        {"[dialog_typing(), dialog_active()]", ok("[true, true]")},
        {"dialog_step(0.1)", ok("()")},
        {"[dialog_typing(), dialog_active()]", ok("[false, true]")},
        {"dialog_step(1.5)", ok("()")},  // held long enough: page 2 starts typing
        {"dialog_typing()", ok("true")},
        {"dialog_advance()", ok("()")},  // shows page 2 whole
        {"dialog_typing()", ok("false")},
        {"dialog_advance()", ok("()")},  // leaves the last page
        {"[dialog_typing(), dialog_active()]", ok("[false, false]")},
        {"dialog_show(\"x\", 0)", ok("()")},  // at least one character a second
        {"dialog_step(0.5)", ok("()")},
        {"dialog_typing()", ok("true")},
        {"dialog_close()", ok("()")},
        {"dialog_active()", ok("false")},
        {"dialog_step(\"soon\")", err("cannot convert 'soon' to number")},
        {"dialog_show(\"x\", \"fast\")", err("cannot convert 'fast' to number")},
    };
    for (const Case& c : steps) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

TEST(DialogBuiltins, Colours) {
    Interp st;
    ASSERT_FALSE(eval_in(st, "dialog_color(9, 300, -4, 255)").error);
    ASSERT_FALSE(eval_in(st, "dialog_color(1)").error);
    ASSERT_FALSE(eval_in(st, "dialog_color(-2, 1, 2, \"1e30\")").error);
    EXPECT_EQ(dialog_of(st).colours,
              (std::array<std::uint32_t, 4>{0x0102FF, 0xFFFFFF, 0x4AD2FF, 44u << 16 | 255}));
    EXPECT_EQ(eval_in(st, "dialog_color(0, \"red\")"), err("cannot convert 'red' to number"));
}

TEST(DialogBuiltins, DrawDefaultsAndFontFallback) {
    Interp st;
    gfx_of(st) = blank_canvas(800, 200);
    ASSERT_EQ(eval_in(st, "dialog_draw()"), ok("()"));  // no box: nothing
    EXPECT_TRUE(std::all_of(gfx_of(st).framebuffer.begin(), gfx_of(st).framebuffer.end(),
                            [](std::uint32_t p) { return p == 0; }));
    ASSERT_FALSE(eval_in(st, "dialog_show(\"Hi\")").error);
    ASSERT_EQ(eval_in(st, "dialog_draw()"), ok("()"));
    auto at = [&](std::size_t x, std::size_t y) {
        return gfx_of(st).framebuffer[y * 800 + x] & 0xFFFFFF;
    };
    EXPECT_EQ(at(400, 75), 0x0A1018u);  // the panel: 720 x 150 at (40, 0)
    EXPECT_EQ(at(400, 155), 0u);
    EXPECT_EQ(at(20, 75), 0u);
    // A font number that names no font draws with the stroke font, not an error.
    ASSERT_EQ(eval_in(st, "dialog_draw(40, 0, 720, 150, 3)"), ok("()"));
    EXPECT_EQ(eval_in(st, "dialog_draw(40, 0, 720, \"tall\")"),
              err("cannot convert 'tall' to number"));
}

class TextPoll : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx_of(st) = blank_canvas(8, 8);
        auto w = std::make_unique<platform::FakeWindow>(platform::WindowRequest{"t", 8, 8, {}});
        window = w.get();
        gfx_of(st).window = std::move(w);
    }
    // One present with these key events arriving at its update.
    void present_with(std::vector<platform::fake::Event> events) {
        window->script(std::move(events));
        ASSERT_EQ(eval_in(st, "present()"), ok("()"));
    }
    Interp st;
    platform::FakeWindow* window = nullptr;
};

TEST_F(TextPoll, EachUpdatesKeysOnce) {
    // Each key types with the modifiers held when it went down.
    present_with({Key{key::kLeftShift, true}, Key{2, true}, Key{2, false}, Key{key::kA + 7, true}});
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("@H"));
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("@H"));  // same update: not again
    present_with({Key{key::kLeftShift, false}, Key{key::kA + 7, false}});
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("@H"));
    present_with({Key{key::kLeftCtrl, true}, Key{key::kA, true}, Key{key::kBackspace, true}});
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("@"));  // Control: letters type nothing
    EXPECT_EQ(eval_in(st, "text_get()"), ok("@"));
    present_with({Key{key::kLeftCtrl, false}, Key{key::kRightShift, true}, Key{key::kSlash, true}});
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("@?"));
    // Shift released again within the update: the key typed while it was held keeps it.
    present_with({Key{key::kRightShift, false}, Key{key::kLeftShift, true}, Key{1, true},
                  Key{1, false}, Key{key::kLeftShift, false}, Key{1, true}});
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("@?!1"));
}

TEST(TextPollWithoutWindow, LeavesTheText) {
    Interp st;
    ASSERT_FALSE(eval_in(st, "text_set(\"abc\")").error);
    EXPECT_EQ(eval_in(st, "text_poll()"), ok("abc"));
}

}  // namespace
}  // namespace zunt
