// The pad table against the fake gamepads: button names, the stick's sign, the one-poll press,
// slots for a fifth pad, a freed slot and a reconnect, and the dropped events of slotless pads.
#include "zunt/gamepad/pad_table.hpp"

#include <gtest/gtest.h>

#include "platform/gamepad/fake_gamepads.hpp"

namespace zunt::gamepad {
namespace {

using platform::FakeGamepads;
using platform::GamepadAxis;
using platform::GamepadButton;

PadTable table_on(FakeGamepads& fake) {
    auto h = fake.open();
    EXPECT_TRUE(h);
    return PadTable(std::move(*h));
}

TEST(PadButtonNames, FoldOnlyAsciiLetters) {
    struct Row {
        const char* name;
        std::uint8_t code;
    };
    constexpr Row kRows[] = {
        {"a", 0},        {"A", 0},         {"Cross", 0},       {"TRIANGLE", 3},
        {"l2", 6},       {"Left_Trigger", 6}, {"share", 8},    {"start", 9},
        {"options", 9},  {"démarrer", 9},  {"DÉMARRER", kNoButton}, {"начать", 9},
        {"Начать", kNoButton}, {"guide", 10}, {"right_stick", 12}, {"dpad_right", 16},
        {"", kNoButton}, {"c", kNoButton}, {" a", kNoButton}, {"start ", kNoButton},
        {"left_trigger_left_trigger_left_trigger", kNoButton},
    };
    for (const Row& r : kRows) EXPECT_EQ(pad_button_from_name(r.name), r.code) << r.name;
}

TEST(PadTable, StickUpReadsNegativeAndTriggersAsDelivered) {
    FakeGamepads fake;
    PadTable t = table_on(fake);
    const auto pad = fake.connect("pad");
    fake.move(pad, GamepadAxis::LeftY, 0.75f);  // the library's y grows upward
    fake.move(pad, GamepadAxis::RightX, -0.5f);
    fake.move(pad, GamepadAxis::DpadX, 1.0f);   // feeds nothing
    fake.send({platform::GamepadEvent::Kind::ButtonChanged, pad, GamepadButton::RightTrigger,
               GamepadAxis::Unknown, 0.25f});
    EXPECT_EQ(t.poll(), 1u);
    const PadState* p = t.pad(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ly, -0.75f);
    EXPECT_EQ(p->rx, -0.5f);
    EXPECT_EQ(p->rt, 0.25f);
    EXPECT_EQ(p->lx, 0.0f);
    EXPECT_EQ(t.pad(4), nullptr);
}

TEST(PadTable, APressIsNewForExactlyOnePoll) {
    FakeGamepads fake;
    PadTable t = table_on(fake);
    const auto pad = fake.connect("pad");
    fake.press(pad, GamepadButton::South);
    fake.press(pad, GamepadButton::C);  // feeds nothing
    t.poll();
    const PadButtonState& a = t.pad(0)->buttons[0];
    EXPECT_TRUE(a.down && !a.was_down);
    t.poll();
    EXPECT_TRUE(a.down && a.was_down);
    EXPECT_FLOAT_EQ(a.held, 1.0f / 60.0f);
    fake.release(pad, GamepadButton::South);
    fake.press(pad, GamepadButton::South);  // down again within one poll: still held
    t.poll();
    EXPECT_TRUE(a.down && a.was_down);
    fake.release(pad, GamepadButton::South);
    t.poll();
    EXPECT_TRUE(!a.down && a.was_down);
    EXPECT_EQ(a.held, 0.0f);
    for (std::size_t code = 1; code < kPadButtons; ++code)
        EXPECT_FALSE(t.pad(0)->buttons[code].down) << code;
}

TEST(PadTable, SlotsGoToTheSmallestFreeNumber) {
    FakeGamepads fake;
    PadTable t = table_on(fake);
    std::uint32_t ids[5];
    for (auto& id : ids) id = fake.connect("pad");
    EXPECT_EQ(t.poll(), 5u);
    ASSERT_EQ(t.infos().size(), 5u);
    EXPECT_TRUE(t.infos()[4].has_slot);
    EXPECT_EQ(t.infos()[4].slot, 4);
    EXPECT_TRUE(t.connected(4));
    EXPECT_TRUE(t.connected(256 + 3));  // the low 8 bits
    EXPECT_FALSE(t.connected(5));

    // The pad in slot 4 has no record: its events change nothing.
    fake.move(ids[4], GamepadAxis::LeftX, 1.0f);
    fake.disconnect(ids[0]);
    EXPECT_EQ(t.poll(), 4u);
    EXPECT_FALSE(t.connected(0));
    for (std::size_t n = 0; n < kPads; ++n) EXPECT_EQ(t.pad(n)->lx, 0.0f) << n;

    // A new gamepad takes the freed slot 0.
    fake.connect("sixth");
    EXPECT_EQ(t.poll(), 5u);
    EXPECT_EQ(t.infos()[5].name, "sixth");
    EXPECT_EQ(t.infos()[5].id, 5u);
    EXPECT_EQ(t.infos()[5].slot, 0);
}

TEST(PadTable, AReconnectTakesTheSmallestFreeSlotAndSlotlessEventsAreDropped) {
    FakeGamepads fake;
    PadTable t = table_on(fake);
    const auto first = fake.connect("first");
    const auto second = fake.connect("second");
    t.poll();
    fake.disconnect(first);
    t.poll();
    // Events of the gamepad without a slot do not steer player 1 (slot 0).
    fake.send({platform::GamepadEvent::Kind::ButtonPressed, first, GamepadButton::South,
               GamepadAxis::Unknown, 1});
    fake.move(first, GamepadAxis::LeftX, 1.0f);
    EXPECT_EQ(t.poll(), 1u);
    EXPECT_FALSE(t.pad(0)->buttons[0].down);
    EXPECT_EQ(t.pad(0)->lx, 0.0f);

    fake.reconnect(first);
    fake.move(first, GamepadAxis::LeftX, 0.5f);
    EXPECT_EQ(t.poll(), 2u);
    ASSERT_EQ(t.infos().size(), 2u);  // the same record again
    EXPECT_TRUE(t.infos()[0].present);
    EXPECT_EQ(t.infos()[0].slot, 0);
    EXPECT_EQ(t.pad(0)->lx, 0.5f);
    EXPECT_EQ(t.infos()[1].slot, 1);
    (void)second;
}

}  // namespace
}  // namespace zunt::gamepad
