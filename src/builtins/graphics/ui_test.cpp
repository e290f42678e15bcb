// UI builtins reached by name: the theme, hover, and the button's click rule on fake windows.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/graphics/window_test_support.hpp"

namespace zunt {

using namespace raster;

namespace {

using namespace family_test;
using namespace window_test;
namespace fake = platform::fake;

// Checks theme, controls, meters and line art by evaluating script calls, with a fake window where
// a pointer or a framebuffer is needed. The window fixture queues batches of events, and each
// frame presents once to deliver a batch before it evaluates the probe, so the number of frames
// decides which events have been seen. The default theme text here has no opening bracket, and the
// case that uses it adds one.
constexpr const char* kInitialTheme =
    "0, 210, 255, 40, 255, 180, 44, 62, 100, 255, 90, 90, 190, 235, 255, 10, 16, 24]";

TEST(UiBuiltins, ThemeSetsWholeColoursOnly) {
    const struct {
        const char* call;
        std::string colours;
    } cases[] = {
        {"ui_theme(255, 0, 0)",
         "[255, 0, 0, 40, 255, 180, 44, 62, 100, 255, 90, 90, 190, 235, 255, 10, 16, 24]"},
        {"ui_theme(255, 0)", std::string("[") + kInitialTheme},
        {"ui_theme(\"x\", 0, 0, 1, 2, 3)",
         "[0, 210, 255, 1, 2, 3, 44, 62, 100, 255, 90, 90, 190, 235, 255, 10, 16, 24]"},
        {"ui_theme(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)",
         "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18]"},
    };
    for (const auto& c : cases) {
        // A fresh interpreter per case, because a theme set by one case would otherwise remain for
        // the next.
        Interp st;
        EXPECT_EQ(eval_in(st, std::string(c.call) + "\nui_theme_colors()"), ok(c.colours))
            << c.call;
    }
}

TEST(UiBuiltins, HoverWithoutWindowSeesThePointerAtTheOrigin) {
    Interp st;
    // The pointer counts as being at (0, 0), which lies on the corner of the first box and outside
    // the second, which starts at 1.
    EXPECT_EQ(eval_in(st, "[ui_hot(0, 0, 10, 10), ui_hover(1, 1, 10, 10)]"), ok("[true, false]"));
    // The default button covers the origin, so it is hovered, yet it answers 0 because nothing is
    // pressed.
    EXPECT_EQ(eval_in(st, "ui_button()"), ok("0"));
    EXPECT_TRUE(eval_in(st, "ui_button(\"x\")").error);
}

// A window of 200 x 100 whose presents deliver `batches` in turn.
struct Clicking {
    explicit Clicking(std::vector<std::vector<fake::Event>> batches) {
        EXPECT_EQ(eval_in(st, "open_window(200, 100)"), ok("()"));
        // The window has to be open by now, since wins.last refers to the one opened above.
        for (auto& b : batches) wins.last->script(std::move(b));
    }
    Outcome frame(const std::string& probe) {
        // The present comes first so that the probe sees this frame's events. The final r makes
        // the probe's value the outcome.
        return eval_in(st, "present()\nbind r = " + probe + "\nr");
    }
    // Declared before st, so it is destroyed after it and the interpreter goes away while the
    // fakes still exist.
    FakeWindows wins;
    Interp st;
};

fake::Event press(bool down) {
    return fake::Button{MouseButton::Left, down};
}

TEST(UiBuiltins, HeldButtonClicksOnceAndAgainAfterRelease) {
    std::vector<std::vector<fake::Event>> batches{{fake::Pointer{50, 20}, press(true)}};
    // Nine empty batches follow the press, which keeps the button held through frames 1 to 9. The
    // release arrives in frame 10 and the second press in frame 11, giving a 1, ten zeros and a 1.
    batches.resize(10);
    batches.push_back({press(false)});
    batches.push_back({press(true)});
    Clicking s(std::move(batches));
    std::string seen;
    for (int i = 0; i < 12; ++i) seen += s.frame("ui_button(10, 10, 100, 30)").text;
    EXPECT_EQ(seen, "100000000001");
}

TEST(UiBuiltins, EveryButtonUnderOnePressClicks) {
    Clicking s({{fake::Pointer{110, 40}, press(true)}});
    // The first two boxes end at x = 110 and y = 40, exactly on the pointer, so far edges count as
    // inside. The third starts one pixel further right. A click is not used up by the first button
    // that reports it.
    EXPECT_EQ(s.frame("[ui_button(10, 10, 100, 30), ui_button(10, 10, 100, 30, 255, 0, 0), "
                      "ui_button(111, 10, 50, 50)]"),
              ok("[1, 1, 0]"));
}

TEST(UiBuiltins, ControlsReturnTheirStateByName) {
    Clicking s({{fake::Pointer{15, 15}, press(true)}});
    // The press flips the checkbox from off, since 0.5 is not above the threshold, to 1, and the
    // toggle from on, 0.6, to 0.
    EXPECT_EQ(s.frame("[ui_checkbox(10, 10, 20, 0.5), ui_toggle(0, 0, 52, 24, 0.6), "
                      "ui_tabs(0, 0, 30, 28, 2, 0), ui_slider(0, 15, 30, 0, 0, 3), "
                      "ui_stepper(0, 0, 40, 28, 3, 2), ui_dpad(15, 5, 20)]"),
              ok("[1, 0, 1, 1.5, 3, 3]"));
    EXPECT_TRUE(s.frame("ui_tabs(0, 0, 30, 28, \"many\")").error);
}

// Meters draw into the framebuffer and answer Unit; a bad number fails before anything is drawn.
TEST(UiBuiltins, MetersDrawAndAnswerUnit) {
    Clicking s({});
    EXPECT_EQ(s.frame("[ui_bar(0, 0, 50, 10, 1), ui_progress(), ui_healthbar(), ui_segbar(), "
                      "ui_battery(), ui_vumeter(0, 0, 50, 20, [0.5, \"x\", 1]), "
                      "ui_sparkline(0, 0, 50, 20, [1, 2, 3]), ui_counter(0, 0, 14, 24, -42)]"),
              ok("[(), (), (), (), (), (), (), ()]"));
    // Row 5, column 20 of a canvas 200 wide.
    EXPECT_NE(gfx_of(s.st).framebuffer[5 * 200 + 20], 0u);  // inside the full bar
    EXPECT_TRUE(s.frame("ui_counter(0, 0, 14, 24, \"lots\")").error);
}

TEST(UiBuiltins, DisplayWidgetsAndLineArtAnswerUnit) {
    Clicking s({});
    EXPECT_EQ(s.frame("[ui_ring(), ui_gauge(), ui_gauge3d(), ui_cooldown(), ui_radar(), "
                      "ui_radar_3d(), ui_compass(), ui_reticle(), ui_target(), ui_panel(), "
                      "ui_panel3d(), ui_tooltip(), ui_minimap(), ui_slotgrid(), ui_vignette(), "
                      "ui_scanlines(), ui_text(0, 0, 16, 42), ui_bevel(), ui_frame()]"),
              ok("[(), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), (), ()]"));
    EXPECT_TRUE(s.frame("ui_slotgrid(0, 0, 4, 1, 36, \"none\")").error);
}

TEST(UiBuiltins, LineArtDrawsInTheCurrentColour) {
    Clicking s({});
    EXPECT_EQ(s.frame("color(255, 0, 0)\nui_frame(10, 10, 40, 30)"), ok("()"));
    // Row 10, column 15 lies on the frame's top edge. The mask drops the bits above the three
    // colour channels.
    EXPECT_EQ(gfx_of(s.st).framebuffer[10 * 200 + 15] & 0xFFFFFFu, 0xFF0000u);
}

}  // namespace
}  // namespace zunt
