// The fake gamepads as the layers above see them: handles that share nothing, gamepads announced
// to a handle opened after them, state that follows the events taken, and recorded rumbles.
#include "platform/gamepad/fake_gamepads.hpp"

#include <gtest/gtest.h>

namespace zunt::platform {
namespace {

using Kind = GamepadEvent::Kind;

std::vector<GamepadEvent> drain(GamepadHandle& h) {
    std::vector<GamepadEvent> out;
    while (auto e = h.next_event()) out.push_back(*e);
    return out;
}

TEST(FakeGamepads, HandlesTakeTheirOwnEvents) {
    FakeGamepads fake;
    const std::uint32_t pad = fake.connect("pad one");
    auto first = fake.open();
    ASSERT_TRUE(first);
    fake.press(pad, GamepadButton::Start);
    auto second = fake.open();
    ASSERT_TRUE(second);
    fake.move(pad, GamepadAxis::LeftY, 0.5f);

    // The first handle sees the press; the second was opened after it, and first hears of the pad.
    const auto a = drain(**first);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, Kind::Connected);
    EXPECT_EQ(a[1].kind, Kind::ButtonPressed);
    EXPECT_EQ(a[2].kind, Kind::AxisChanged);
    EXPECT_TRUE((*first)->held(pad, GamepadButton::Start));
    EXPECT_FALSE((*second)->held(pad, GamepadButton::Start));  // nothing taken yet
    EXPECT_TRUE((*second)->connected().empty());
    const auto b = drain(**second);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].kind, Kind::Connected);
    EXPECT_EQ((*second)->axis(pad, GamepadAxis::LeftY), 0.5f);
    EXPECT_FALSE((*second)->held(pad, GamepadButton::Start));
    ASSERT_EQ((*second)->connected().size(), 1u);
    EXPECT_EQ((*second)->connected()[0].name, "pad one");
}

TEST(FakeGamepads, DisconnectsForgetTheStateAndReconnectsKeepTheId) {
    FakeGamepads fake;
    auto h = fake.open();
    ASSERT_TRUE(h);
    EXPECT_EQ(fake.connect("a"), 0u);
    EXPECT_EQ(fake.connect("b"), 1u);
    fake.press(0, GamepadButton::South);
    fake.disconnect(0);
    EXPECT_EQ(fake.connect("c"), 2u);
    fake.reconnect(0);
    drain(**h);
    EXPECT_FALSE((*h)->held(0, GamepadButton::South));
    ASSERT_EQ((*h)->connected().size(), 3u);
    EXPECT_EQ((*h)->connected()[0].name, "a");
    EXPECT_EQ((*h)->connected()[2].name, "c");
}

TEST(FakeGamepads, RumblesAreRecordedUntilDropped) {
    FakeGamepads fake;
    const auto strong = fake.connect("strong", true);
    const auto still = fake.connect("still", false);
    auto h = fake.open();
    ASSERT_TRUE(h);
    EXPECT_FALSE((*h)->rumble(strong, {1, 2, 3}));  // not yet announced to this handle
    drain(**h);
    EXPECT_FALSE((*h)->rumble(still, {1, 2, 3}));
    auto r = (*h)->rumble(strong, {65535, 0, 4});
    ASSERT_TRUE(r);
    ASSERT_EQ(fake.rumbles().size(), 1u);
    EXPECT_EQ(fake.rumbles()[0].request.strong, 65535);
    EXPECT_EQ(fake.rumbles()[0].request.ticks, 4u);
    EXPECT_FALSE(fake.rumbles()[0].stopped);
    r->reset();
    EXPECT_TRUE(fake.rumbles()[0].stopped);
}

TEST(FakeGamepads, OpeningCanFail) {
    FakeGamepads fake;
    fake.open_error = "no library";
    auto h = fake.open();
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), "no library");
}

}  // namespace
}  // namespace zunt::platform
