// The evdev layer reading a virtual gamepad made through the kernel's uinput device: the pad is
// announced, its stick is scaled from the device's range with y turned upward and a flat centre,
// the trigger runs 0..1, the hat is the d-pad's buttons, and removing the device disconnects it.
// Skipped where /dev/uinput cannot be written.
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/gamepad/gamepad.hpp"

namespace zunt::platform {
namespace {

constexpr const char* kName = "zunt virtual pad";

struct VirtualPad {
    libevdev* dev = nullptr;
    libevdev_uinput* uinput = nullptr;
    VirtualPad() {
        dev = libevdev_new();
        libevdev_set_name(dev, kName);
        for (unsigned code : {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_START, BTN_SELECT})
            libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
        input_absinfo stick{.value = 128, .minimum = 0, .maximum = 255, .fuzz = 0, .flat = 15,
                            .resolution = 0};
        input_absinfo trigger{.value = 0, .minimum = 0, .maximum = 255, .fuzz = 0, .flat = 0,
                              .resolution = 0};
        input_absinfo hat{.value = 0, .minimum = -1, .maximum = 1, .fuzz = 0, .flat = 0,
                          .resolution = 0};
        libevdev_enable_event_code(dev, EV_ABS, ABS_X, &stick);
        libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &stick);
        libevdev_enable_event_code(dev, EV_ABS, ABS_Z, &trigger);
        libevdev_enable_event_code(dev, EV_ABS, ABS_HAT0X, &hat);
        if (libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput) < 0)
            uinput = nullptr;
    }
    ~VirtualPad() {
        if (uinput) libevdev_uinput_destroy(uinput);
        libevdev_free(dev);
    }
    void write(unsigned type, unsigned code, int value) {
        libevdev_uinput_write_event(uinput, type, code, value);
    }
    void sync() { write(EV_SYN, SYN_REPORT, 0); }
};

// Takes events for up to two seconds until `done` says so.
template <class Done>
bool drain_until(GamepadHandle& h, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        while (auto e = h.next_event())
            if (done(*e)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(EvdevGamepads, ReadsAVirtualGamepad) {
    if (::access("/dev/uinput", W_OK) != 0) GTEST_SKIP() << "/dev/uinput cannot be written";
    VirtualPad pad;
    ASSERT_NE(pad.uinput, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the device node appears
    auto h = evdev_gamepads().open();
    ASSERT_TRUE(h) << h.error();
    std::optional<GamepadInfo> info;
    ASSERT_TRUE(drain_until(**h, [&](const GamepadEvent& e) {
        if (e.kind != GamepadEvent::Kind::Connected) return false;
        for (const GamepadInfo& g : (*h)->connected())
            if (g.id == e.gamepad && g.name == kName) info = g;
        return info.has_value();
    }));
    EXPECT_TRUE(info->mapped);
    const std::uint32_t id = info->id;

    pad.write(EV_ABS, ABS_X, 255);
    pad.write(EV_ABS, ABS_Y, 0);  // stick pushed up
    pad.write(EV_ABS, ABS_Z, 255);
    pad.write(EV_ABS, ABS_HAT0X, -1);
    pad.write(EV_KEY, BTN_SOUTH, 1);
    pad.sync();
    ASSERT_TRUE(drain_until(**h, [&](const GamepadEvent& e) {
        return e.kind == GamepadEvent::Kind::ButtonPressed && e.button == GamepadButton::South;
    }));
    EXPECT_EQ((*h)->axis(id, GamepadAxis::LeftX), 1.0f);
    EXPECT_EQ((*h)->axis(id, GamepadAxis::LeftY), 1.0f);
    EXPECT_EQ((*h)->axis(id, GamepadAxis::LeftZ), 1.0f);
    EXPECT_TRUE((*h)->held(id, GamepadButton::DpadLeft));
    EXPECT_TRUE((*h)->held(id, GamepadButton::South));

    pad.write(EV_ABS, ABS_X, 135);  // inside the flat range around 127.5
    pad.write(EV_ABS, ABS_HAT0X, 0);
    pad.write(EV_KEY, BTN_SOUTH, 0);
    pad.sync();
    ASSERT_TRUE(drain_until(**h, [&](const GamepadEvent& e) {
        return e.kind == GamepadEvent::Kind::ButtonReleased && e.button == GamepadButton::South;
    }));
    EXPECT_EQ((*h)->axis(id, GamepadAxis::LeftX), 0.0f);
    EXPECT_FALSE((*h)->held(id, GamepadButton::DpadLeft));

    libevdev_uinput_destroy(pad.uinput);
    pad.uinput = nullptr;
    EXPECT_TRUE(drain_until(**h, [&](const GamepadEvent& e) {
        return e.kind == GamepadEvent::Kind::Disconnected && e.gamepad == id;
    }));
}

// Opening works on any machine, with or without gamepads: the layer starts and answers.
TEST(EvdevGamepads, OpensWithoutDevices) {
    auto h = evdev_gamepads().open();
    ASSERT_TRUE(h) << h.error();
    for (int i = 0; i < 1000 && (*h)->next_event(); ++i) {
    }
    EXPECT_FALSE((*h)->rumble(9999, {1, 1, 1}));
}

}  // namespace
}  // namespace zunt::platform
