// Gamepad builtins reached by name, on fake gamepads: the pad table before and after polls, button
// names, the two signs of the stick's y, the one-poll press, rumbles, the list, and a library that
// cannot start.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gamepad_record.hpp"
#include "platform/gamepad/fake_gamepads.hpp"
#include "zunt/gamepad/gamepad_context.hpp"

namespace zunt {
namespace {

using namespace family_test;
using platform::GamepadAxis;
using platform::GamepadButton;

// Pairs each test with its own fake library and its own script state. The pad table lives in `st`
// and goes away with it, but the gamepad context belongs to the thread and outlives a test, so it
// is reset on the way in and again on the way out.
class GamepadBuiltinsOnFakes : public ::testing::Test {
  protected:
    GamepadBuiltinsOnFakes() {
        gamepad::reset_thread_gamepad_context();
        use_gamepad_library(&fake);
    }
    // This body runs before the members are destroyed, so the context and the library choice let
    // go of `fake` while it still exists.
    ~GamepadBuiltinsOnFakes() override {
        gamepad::reset_thread_gamepad_context();
        use_gamepad_library(nullptr);
    }
    Outcome run(const std::string& body) { return eval_in(st, body); }
    // Declared before `st` and therefore destroyed after it: the pad table inside `st` owns a
    // handle that this library opened.
    platform::FakeGamepads fake;
    Interp st;
};

TEST_F(GamepadBuiltinsOnFakes, NothingBeforeTheFirstPoll) {
    const auto pad = fake.connect("pad");
    // The pad is already connected, but no table exists until `pad_poll` makes one, so the readers
    // take their null path.
    EXPECT_EQ(run("[pad_lx(0), pad_button(0, \"a\"), pad_count(), pad_connected(0)]"),
              ok("[0, false, 0, false]"));
    EXPECT_EQ(run("[pad_poll(), pad_count(), pad_connected(0), pad_button(0, \"a\")]"),
              ok("[1, 1, true, false]"));
    fake.press(pad, GamepadButton::South);
    // The list is evaluated left to right: the same button reads false before the poll in the
    // middle and true after it.
    EXPECT_EQ(run("[pad_button(0, \"a\"), pad_poll(), pad_button(0, \"a\")]"),
              ok("[false, 1, true]"));
}

TEST_F(GamepadBuiltinsOnFakes, ButtonNames) {
    const auto pad = fake.connect("pad");
    run("pad_poll()");
    fake.press(pad, GamepadButton::South);
    fake.press(pad, GamepadButton::Start);
    run("pad_poll()");
    // Case does not matter, and `options` and the two non-English names all find the held Start
    // button. The empty name, `jump` and the unpressed `b` read false.
    EXPECT_EQ(run("[pad_button(0, \"A\"), pad_button(0, \"a\"), pad_button(0, \"\"), "
                  "pad_button(0, \"démarrer\"), pad_button(0, \"options\"), "
                  "pad_button(0, \"начать\"), pad_button(0, \"jump\"), pad_button(0, \"b\")]"),
              ok("[true, true, false, true, true, true, false, false]"));
    // A negative or NaN pad number becomes 0 and so reads the first pad. Number 4 has no pad, and
    // with no arguments the pad is 0 but the name is empty.
    EXPECT_EQ(run("[pad_button(-3, \"a\"), pad_button(0 / 0, \"a\"), pad_button(4, \"a\"), "
                  "pad_button()]"),
              ok("[true, true, false, false]"));
}

TEST_F(GamepadBuiltinsOnFakes, StickUpIsNegativeOnThePadAndPositiveOnTheContext) {
    const auto pad = fake.connect("pad");
    run("[pad_poll(), gamepad_poll()]");  // both open their handles before the stick moves
    fake.move(pad, GamepadAxis::LeftY, 0.5f);
    fake.move(pad, GamepadAxis::RightZ, 0.25f);
    // `gamepad_ly` takes a pad number and answers with the pad table's sign, unlike
    // `gamepad_axis("ly")` below. Pad 9 does not exist and reads 0.
    EXPECT_EQ(run("[pad_poll(), pad_ly(0), gamepad_ly(0), pad_rt(0), pad_ly(9)]"),
              ok("[1, -0.5, -0.5, 0.25, 0]"));
    EXPECT_EQ(run("[gamepad_axis(\"ly\"), gamepad_axis(\"r2\")]"),
              ok("[0, 0]"));  // not polled since the move
    EXPECT_EQ(run("gamepad_poll()\nbind r = [gamepad_axis(\"ly\"), gamepad_axis(\"r2\")]\nr"),
              ok("[0.5, 0.25]"));
}

TEST_F(GamepadBuiltinsOnFakes, PressedForExactlyOnePoll) {
    const auto pad = fake.connect("pad");
    run("pad_poll()");
    fake.press(pad, GamepadButton::RightShoulder);
    // A press is `down && !was_down`, so the second run of this probe, with the button still held,
    // no longer reports it. `rb` and `r1` name the same button.
    const char* probe = "pad_poll()\nbind r = [pad_pressed(0, \"rb\"), pad_button(0, \"r1\")]\nr";
    EXPECT_EQ(run(probe), ok("[true, true]"));
    EXPECT_EQ(run(probe), ok("[false, true]"));
    fake.release(pad, GamepadButton::RightShoulder);
    EXPECT_EQ(run(probe), ok("[false, false]"));
}

TEST_F(GamepadBuiltinsOnFakes, RumblesAndTheirDefaults) {
    fake.connect("pad");
    // No poll comes first, because `gamepad_rumble` starts the library itself. Strengths are
    // limited to 0..1: 2 gives the full 65535 and -1 gives 0.
    EXPECT_EQ(run("[gamepad_rumble(), gamepad_rumble(2, -1, 0), gamepad_rumble(0.5, 1, -5)]"),
              ok("[(), (), ()]"));
    ASSERT_EQ(fake.rumbles().size(), 3u);
    const auto& r = fake.rumbles();
    EXPECT_EQ(r[0].request.ticks, 4u);  // 200 ms
    EXPECT_EQ(r[0].request.weak, 0);
    EXPECT_EQ(r[1].request.weak, 65535);
    EXPECT_EQ(r[1].request.strong, 0);
    EXPECT_EQ(r[1].request.ticks, 0u);
    EXPECT_EQ(r[2].request.strong, 65535);
    EXPECT_EQ(r[2].request.ticks, 0u);  // a negative duration is 0
    EXPECT_EQ(run("gamepad_rumble(1, \"y\")"), err("cannot convert 'y' to number"));
    EXPECT_EQ(run("pad_rumble(0, 1, \"z\")"), err("cannot convert 'z' to number"));
    // A bad number returns its error before the context is reached, and `pad_rumble` plays
    // nothing, so the count stays at 3.
    EXPECT_EQ(fake.rumbles().size(), 3u);
}

TEST_F(GamepadBuiltinsOnFakes, ListNumbersFromOne) {
    fake.connect("First Pad");
    fake.connect("Second", false, false);
    EXPECT_EQ(run("gamepad_list()"),
              ok("1: \"First Pad\" connected=true rumble=true map=true\n"
                 "2: \"Second\" connected=true rumble=false map=false\n"));
}

TEST_F(GamepadBuiltinsOnFakes, ALibraryThatCannotStartAnswersNothing) {
    fake.connect("pad");
    fake.open_error = "no udev";
    // The failed open leaves the table null, so the pad readers answer as they do before a first
    // poll.
    EXPECT_EQ(run("[pad_poll(), pad_count(), pad_button(0, \"a\"), pad_lx(0), gamepad_poll(), "
                  "gamepad_any(), gamepad_button(\"a\"), gamepad_axis(\"lx\"), "
                  "gamepad_rumble(1, 1, 10), key_pressed(\"return\")]"),
              ok("[0, 0, false, 0, (), 0, 0, 0, (), false]"));
    EXPECT_EQ(run("gamepad_list()"), ok("the gamepad library did not start\n"));
    EXPECT_TRUE(fake.rumbles().empty());
    fake.open_error.reset();  // both sides try again
    // `gamepad_any` stays 0 here although a pad is connected and polled.
    EXPECT_EQ(run("[pad_poll(), gamepad_poll(), gamepad_any()]"), ok("[1, (), 0]"));
}

}  // namespace
}  // namespace zunt
