// The gamepad context against the fake gamepads: the active gamepad, the upward y of its axes, the
// Start edge, rumble magnitudes, ticks and release on a fake clock, the list, and a library that
// cannot start.
#include "zunt/gamepad/gamepad_context.hpp"

#include <gtest/gtest.h>

#include "platform/gamepad/fake_gamepads.hpp"

namespace zunt::gamepad {
namespace {

using platform::FakeGamepads;
using platform::GamepadAxis;
using platform::GamepadButton;

constexpr std::uint64_t kMs = 1'000'000;

// Both gamepads are connected before `init`, so the first is active until an event from the second
// reaches `poll`.
TEST(GamepadContext, FollowsTheGamepadOfTheLatestEvent) {
    FakeGamepads fake;
    const auto first = fake.connect("first");
    const auto second = fake.connect("second");
    GamepadContext c;
    ASSERT_TRUE(c.init(fake));
    EXPECT_EQ(c.active(), first);
    fake.move(second, GamepadAxis::LeftY, 0.75f);  // pushed up: positive, not turned
    fake.press(second, GamepadButton::North);
    c.poll(0);
    EXPECT_EQ(c.active(), second);
    // Exact comparison works because 0.75 has an exact float value and the context passes it on
    // unchanged.
    EXPECT_EQ(c.axis("ly"), 0.75f);
    EXPECT_EQ(c.axis("LY"), 0.0f);
    EXPECT_EQ(c.axis("l2"), 0.0f);
    EXPECT_TRUE(c.button("y"));
    EXPECT_FALSE(c.button("a"));
    EXPECT_FALSE(c.button("north"));  // the context's names only
    EXPECT_TRUE(c.any());
    fake.release(second, GamepadButton::North);
    fake.press(second, GamepadButton::LeftStick);  // not among the buttons `any` reads
    c.poll(0);
    EXPECT_TRUE(c.button("l3"));
    EXPECT_FALSE(c.any());
}

// The edge belongs to a poll, not to a read: reading it twice gives the same answer, and the next
// poll clears it while Start is still held.
TEST(GamepadContext, StartGivesOneEdgePerPress) {
    FakeGamepads fake;
    const auto pad = fake.connect("pad");
    GamepadContext c;
    ASSERT_TRUE(c.init(fake));
    EXPECT_FALSE(c.start_pressed());
    fake.press(pad, GamepadButton::Start);
    c.poll(0);
    EXPECT_TRUE(c.start_pressed());
    EXPECT_TRUE(c.start_pressed());  // it stays until the next poll
    c.poll(0);
    EXPECT_FALSE(c.start_pressed());
    fake.release(pad, GamepadButton::Start);
    // This poll has to see Start up. The edge comes from the held state at each poll, so a release
    // and a new press between two polls would give no second edge.
    c.poll(0);
    fake.press(pad, GamepadButton::Start);
    c.poll(0);
    EXPECT_TRUE(c.start_pressed());
}

TEST(GamepadContext, RumblesClampTickAndReleaseOnTime) {
    FakeGamepads fake;
    fake.connect("pad");
    GamepadContext c;
    ASSERT_TRUE(c.init(fake));
    struct Row {
        float weak, strong;
        std::uint32_t ms;
        std::uint16_t want_weak, want_strong;
        std::uint32_t ticks;
    };
    // Row 1 clamps both ends. Row 2 shows that 0 ms still sends a request, with 0 ticks. Row 3
    // cuts 0.25 * 65535 = 16383.75 to 16383 and rounds 51 ms up to 2 ticks. Row 4 is an exact
    // multiple, so nothing is added.
    constexpr Row kRows[] = {
        {2.0f, -1.0f, 200, 65535, 0, 4},
        {0.5f, 1.0f, 0, 32767, 65535, 0},
        {0.25f, 0.0f, 51, 16383, 0, 2},
        {0.0f, 0.0f, 50, 0, 0, 1},
    };
    for (const Row& r : kRows) {
        const std::size_t before = fake.rumbles().size();
        c.rumble(r.weak, r.strong, r.ms, 0);
        // Stops the test here if no request arrived, as `back` below would then read the wrong
        // entry or an empty list.
        ASSERT_EQ(fake.rumbles().size(), before + 1);
        const auto& got = fake.rumbles().back().request;
        EXPECT_EQ(got.weak, r.want_weak) << r.ms;
        EXPECT_EQ(got.strong, r.want_strong) << r.ms;
        EXPECT_EQ(got.ticks, r.ticks) << r.ms;
    }
    // Released at now + ms + 50 ms: 250 ms for the first, 50 ms for the second.
    c.poll(50 * kMs - 1);
    // The four releases fall at 250, 50, 101 and 100 ms, so one nanosecond before 50 ms all are
    // still pending.
    EXPECT_EQ(c.pending_rumbles(), 4u);
    c.poll(50 * kMs);
    EXPECT_EQ(c.pending_rumbles(), 3u);
    // The fake lists rumbles in the order they were asked for, so index 1 is the 0 ms row, the
    // only one due at 50 ms.
    EXPECT_TRUE(fake.rumbles()[1].stopped);
    EXPECT_FALSE(fake.rumbles()[0].stopped);
    c.poll(250 * kMs);
    EXPECT_EQ(c.pending_rumbles(), 0u);
    EXPECT_TRUE(fake.rumbles()[0].stopped);
}

TEST(GamepadContext, NoRumbleWithoutForceFeedbackOrActiveGamepad) {
    FakeGamepads fake;
    GamepadContext c;
    ASSERT_TRUE(c.init(fake));
    // Nothing is connected yet, so this call stops at the missing active gamepad. The one after
    // the poll has an active gamepad, but it was connected without force feedback.
    c.rumble(1, 1, 100, 0);
    fake.connect("still", false);
    c.poll(0);
    c.rumble(1, 1, 100, 0);
    EXPECT_TRUE(fake.rumbles().empty());
    EXPECT_EQ(c.pending_rumbles(), 0u);
}

TEST(GamepadContext, ListsFromOne) {
    FakeGamepads fake;
    GamepadContext c;
    ASSERT_TRUE(c.init(fake));
    EXPECT_EQ(c.list(), "no gamepads seen (switch the controller to its PC / X-input mode)\n");
    fake.connect("Pad \"One\"", true, true);
    fake.connect("Two", false, false);
    c.poll(0);
    // Quotes inside a name are printed as they are, without escaping.
    EXPECT_EQ(c.list(),
              "1: \"Pad \"One\"\" connected=true rumble=true map=true\n"
              "2: \"Two\" connected=true rumble=false map=false\n");
}

TEST(GamepadContext, ALibraryThatCannotStartAnswersNothing) {
    FakeGamepads fake;
    fake.connect("pad");
    fake.open_error = "no devices";
    GamepadContext c;
    // The failed `init` leaves no handle, so the calls below return early even though a gamepad is
    // connected.
    EXPECT_FALSE(c.init(fake));
    c.poll(0);
    c.rumble(1, 1, 100, 0);
    EXPECT_FALSE(c.started());
    EXPECT_FALSE(c.any());
    EXPECT_EQ(c.axis("lx"), 0.0f);
    EXPECT_EQ(c.list(), "the gamepad library did not start\n");
    EXPECT_TRUE(fake.rumbles().empty());
    fake.open_error.reset();  // the next call tries again
    EXPECT_TRUE(c.init(fake));
    // The gamepad connected before the failure is found by the second try. An empty optional would
    // not equal 0, so this also proves that one is active.
    EXPECT_EQ(c.active(), 0u);
}

}  // namespace
}  // namespace zunt::gamepad
