// Mouse and keyboard builtins reached by name, on fake windows.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gamepad_record.hpp"
#include "builtins/graphics/key_names.hpp"
#include "builtins/graphics/window_test_support.hpp"
#include "platform/gamepad/fake_gamepads.hpp"
#include "zunt/gamepad/gamepad_context.hpp"

namespace zunt {

using namespace raster;

namespace {

using namespace family_test;
using namespace window_test;
namespace fake = platform::fake;
namespace key = platform::key;

// Runs of keys are checked by their distance from the first code, such as "z" at kA + 25. Names
// must match exactly: upper case and a leading space are unknown.
TEST(KeyNames, Table) {
    const std::pair<const char*, int> cases[] = {
        {"a", key::kA},
        {"z", key::kA + 25},
        {"0", key::kDigit0},
        {"f12", key::kF1 + 11},
        {"space", key::kSpace},
        {"enter", key::kEnter},
        {"pagedown", key::kPageDown},
        {"leftshift", key::kLeftShift},
        {"rctrl", key::kRightCtrl},
        {"ralt", key::kRightAlt},
        {"'", key::kApostrophe},
        {"grave", key::kBackquote},
        {"plus", key::kEqual},
        {"equals", key::kEqual},
        {"kp+", key::kKeypadPlus},
        {"numpad+", key::kKeypadPlus},
        {"numpad7", key::kKeypad0 + 7},
        {"kp*", key::kKeypadAsterisk},
        {"A", kUnknownKey},
        {"return", kUnknownKey},
        {"f13", kUnknownKey},
        {" a", kUnknownKey},
        {"\\", kUnknownKey},
        {"", kUnknownKey},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(key_code_from_name(name), code) << name;
}

// A state with an open fake window whose next updates carry `batches`.
struct Scripted {
    explicit Scripted(std::vector<std::vector<fake::Event>> batches) {
        // The window has to be opened first, because `wins.last` is used below to queue the
        // batches on it.
        EXPECT_EQ(eval_in(st, "open_window(100, 80)"), ok("()"));
        for (auto& b : batches) wins.last->script(std::move(b));
    }
    // Runs without a present, so no batch is used up and window input stays as the last frame left
    // it.
    Outcome run(const std::string& body) { return eval_in(st, body); }
    // One present, then the value of `probe`.
    Outcome frame(const std::string& probe) {
        return eval_in(st, "present()\nbind r = " + probe + "\nr");
    }
    // Declared before `st`, so it is built first and destroyed last, and outlives the interpreter
    // that holds the window.
    FakeWindows wins;
    Interp st;
};

TEST(InputBuiltins, KeyPressedForOneFrameDownWhileHeld) {
    // Press, no event, release: the press is reported in the first frame only, the held state
    // until the release.
    Scripted s({{fake::Key{key::kSpace, true}}, {}, {fake::Key{key::kSpace, false}}});
    const char* probe = "[key_pressed(\"space\"), key_down(\"space\"), 键按(\"A\")]";
    EXPECT_EQ(s.frame(probe), ok("[true, true, false]"));
    EXPECT_EQ(s.frame(probe), ok("[false, true, false]"));
    EXPECT_EQ(s.frame(probe), ok("[false, false, false]"));
}

TEST(InputBuiltins, FocusGainHoldsKeysAndButtonsOffForFourFrames) {
    // The second batch returns the focus together with a key and a button press; the four empty
    // ones bring no further events.
    Scripted s(
        {{fake::Focus{false}},
         {fake::Focus{true}, fake::Key{key::kA, true}, fake::Button{MouseButton::Left, true}},
         {},
         {},
         {},
         {}});
    EXPECT_EQ(s.frame("[key_down(\"a\"), mouse_down()]"), ok("[false, false]"));
    // The frame that regains the focus is itself the first of the four held-off frames.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.frame("[key_down(\"a\"), mouse_down(), key_pressed(\"a\")]"),
                  ok("[false, false, false]"))
            << i;
    // Nothing new arrived: the key and button held since the focus came back are now visible.
    EXPECT_EQ(s.frame("[key_down(\"a\"), mouse_down()]"), ok("[true, true]"));
}

TEST(InputBuiltins, UnfocusedWindowReadsNoKeysButPosition) {
    // The pointer is right of the 100 wide canvas, so x reads as the last column, 99. The wheel
    // pair is horizontal, then vertical.
    Scripted s({{fake::Pointer{250, 30}, fake::Wheel{-1, 2}, fake::Focus{false}}});
    EXPECT_EQ(s.frame("[mouse_x(), mouse_y(), 滚轮(), mouse_scroll_x(), mouse_down()]"),
              ok("[99, 30, 2, -1, false]"));
}

TEST(InputBuiltins, MouseButtons) {
    // No focus event is needed: a newly opened window can be read at once, without a hold-off.
    Scripted s({{fake::Button{MouseButton::Right, true}, fake::Button{MouseButton::Middle, true}}});
    EXPECT_EQ(s.frame("[mouse_down(), mouse_down_right(), mouse_down_middle()]"),
              ok("[false, true, true]"));
}

TEST(InputBuiltins, WithoutWindow) {
    // With no pointer position the coordinates fall back to 0, and both Enter names are false as
    // no Start press is recorded.
    EXPECT_EQ(eval("[mouse_x(), mouse_y(), mouse_scroll(), mouse_down(), key_down(\"a\"), "
                   "key_pressed(\"enter\"), key_pressed(\"return\")]"),
              ok("[0, 0, 0, false, false, false, false]"));
    // The ray goes through the view centre: the camera's forward axis.
    EXPECT_EQ(eval("mouse_ray()"), ok("[0, 0, 0, 0, 0, 1]"));
}

TEST(InputBuiltins, MouseRayThroughThePointer) {
    Scripted s({{fake::Pointer{80, 40}}});
    // Canvas 100 x 80: centre (50, 40), focal 80; the pointer is 30 px right: direction
    // (0.375, 0, 1) normalised.
    EXPECT_EQ(s.run("present()\nbind r = mouse_ray()\nbind d = [r[3] > 0.35, r[3] < 0.352, r[4], "
                    "r[5] > 0.93]\nd"),
              ok("[true, true, 0, true]"));
}

// "return" names no key: it reads only the gamepad's Start edge, "enter" reads both, and the
// gamepad still answers while input is held off after a focus gain.
TEST(InputBuiltins, StartButtonCountsAsEnter) {
    platform::FakeGamepads pads;
    // Gamepad state is kept outside the interpreter, so a new `Interp` does not clear it; it is
    // reset before the fake library is put in.
    gamepad::reset_thread_gamepad_context();
    use_gamepad_library(&pads);
    const auto pad = pads.connect("pad");
    // One batch for each `frame` call below, with one to spare; the `run` calls take none.
    Scripted s({{fake::Key{key::kEnter, true}}, {}, {}, {fake::Focus{false}}, {fake::Focus{true}},
                {}});
    const char* probe = "[key_pressed(\"enter\"), key_pressed(\"return\")]";
    EXPECT_EQ(s.frame(probe), ok("[true, false]"));
    // Polled once with Start up, so that the later press is a change between two polls.
    EXPECT_EQ(s.run("gamepad_poll()"), ok("()"));
    pads.press(pad, platform::GamepadButton::Start);
    EXPECT_EQ(s.frame(probe), ok("[false, false]"));  // not polled yet
    EXPECT_EQ(s.run("gamepad_poll()"), ok("()"));
    // The keyboard's own Enter press was two frames ago, so both answers come from the gamepad
    // here.
    EXPECT_EQ(s.frame(probe), ok("[true, true]"));
    EXPECT_EQ(s.run(std::string("gamepad_poll()\nbind r = ") + probe + "\nr"),
              ok("[false, false]"));  // held, no new edge
    // The release has to be polled before a second press can count as a new edge.
    pads.release(pad, platform::GamepadButton::Start);
    EXPECT_EQ(s.run("gamepad_poll()"), ok("()"));
    EXPECT_EQ(s.frame(probe), ok("[false, false]"));  // focus lost
    pads.press(pad, platform::GamepadButton::Start);
    EXPECT_EQ(s.run("gamepad_poll()"), ok("()"));
    EXPECT_EQ(s.frame("[key_pressed(\"return\"), key_pressed(\"enter\"), key_down(\"enter\")]"),
              ok("[true, true, false]"));  // focus regained: keys held off, the gamepad not
    gamepad::reset_thread_gamepad_context();
    // The library in use is the local `pads`, so it has to be taken out before the test returns.
    use_gamepad_library(nullptr);
}

TEST(GamepadBuiltins, NoPads) {
    // Without pads, numeric queries give 0, buttons false and rumble the unit value; pad number 7
    // is no error either.
    EXPECT_EQ(eval("[pad_poll(), pad_count(), pad_connected(0), pad_lx(7), pad_button(0, \"a\"), "
                   "gamepad_any(), gamepad_axis(\"lx\"), gamepad_rumble(), pad_rumble(1, 2)]"),
              ok("[0, 0, false, 0, false, 0, 0, (), ()]"));
    // Arguments are still converted when no pad is connected, so bad text is reported.
    EXPECT_EQ(eval("pad_lx(\"x\")"), err("cannot convert 'x' to number"));
    EXPECT_EQ(eval("gamepad_rumble(1, \"y\")"), err("cannot convert 'y' to number"));
}

}  // namespace
}  // namespace zunt
