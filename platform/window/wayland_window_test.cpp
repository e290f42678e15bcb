// The Wayland window. Input translation is checked without a compositor (the keymaps come from
// the system's xkb data); the window tests run when a compositor is there: the same binary runs
// again under a headless weston (see platform/CMakeLists.txt).
#include "platform/window/wayland_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/window/scoped_env.hpp"
#include "platform/window/wayland_input.hpp"

namespace zunt::platform {
namespace {

using namespace std::chrono_literals;
using wayland::button_of;
using wayland::Keymap;
using wayland::KeyRepeat;
using wayland::wheel_of;

TEST(WaylandInput, ButtonsOfLinuxButtonCodes) {
    EXPECT_EQ(button_of(0x110), MouseButton::Left);
    EXPECT_EQ(button_of(0x111), MouseButton::Right);
    EXPECT_EQ(button_of(0x112), MouseButton::Middle);
    EXPECT_EQ(button_of(0x113), std::nullopt);  // side button
    EXPECT_EQ(button_of(0), std::nullopt);
}

TEST(WaylandInput, WheelInNotchesUpAndRightPositive) {
    struct Case {
        std::uint32_t axis;
        double value;
        std::optional<int> discrete;
        std::pair<float, float> wheel;
    };
    const Case cases[] = {
        {0, 10.0, std::nullopt, {0.0f, -1.0f}},  // one notch down
        {0, -10.0, std::nullopt, {0.0f, 1.0f}},  // one notch up
        {0, -25.0, std::nullopt, {0.0f, 2.5f}},  // smooth scrolling: fractions of a notch
        {1, 10.0, std::nullopt, {1.0f, 0.0f}},   // right
        {1, -20.0, std::nullopt, {-2.0f, 0.0f}},
        {0, 15.0, 1, {0.0f, -1.0f}},  // a notch count, when sent, wins over the distance
        {1, -7.0, -2, {-2.0f, 0.0f}},
        {2, 10.0, std::nullopt, {0.0f, 0.0f}},  // an axis the window does not know
    };
    for (const Case& c : cases)
        EXPECT_EQ(wheel_of(c.axis, c.value, c.discrete), c.wheel) << c.axis << " " << c.value;
}

const wayland::XkbApi* xkb_or_skip() {
    return wayland::load_xkb_api(nullptr);
}

// Linux evdev key numbers (linux/input-event-codes.h).
enum : std::uint32_t {
    kEsc = 1,
    k1 = 2,
    k0 = 11,
    kQ = 16,
    kY = 21,
    kEnterKey = 28,
    kA = 30,
    kZ = 44,
    kLeftShiftKey = 42,
    kF1Key = 59,
    kKp1 = 79,
    kKpEnter = 96,
    kRightAltKey = 100,
    kUpKey = 103,
    kLeftMeta = 125,
};

TEST(WaylandInput, KeymapNamesKeysByTheirFirstLevel) {
    const wayland::XkbApi* xkb = xkb_or_skip();
    if (!xkb) GTEST_SKIP() << "no libxkbcommon";
    auto us = Keymap::from_layout(*xkb, "us");
    if (!us) GTEST_SKIP() << "no xkb data for the us layout";
    const std::pair<std::uint32_t, int> cases[] = {
        {kA, key::kA},
        {kZ, key::kA + 25},
        {kQ, key::kA + 16},
        {k1, key::kDigit0 + 1},
        {k0, key::kDigit0},
        {kEsc, key::kEscape},
        {kEnterKey, key::kEnter},
        {kLeftShiftKey, key::kLeftShift},
        {kF1Key, key::kF1},
        {kKp1, key::kKeypad0 + 1},  // KP_End on its first level, as under X11
        {kKpEnter, key::kKeypadEnter},
        {kRightAltKey, key::kRightAlt},
        {kUpKey, key::kUp},
        {kLeftMeta, key::kLeftSuper},
        {0x2ff, -1},  // no such key
    };
    for (const auto& [evdev, code] : cases) EXPECT_EQ(us->code_of(evdev), code) << evdev;
    // Shift and Caps Lock change the keysym, not the key.
    us->update_modifiers(1u << 0, 0, 1u << 1, 0);
    EXPECT_EQ(us->code_of(kA), key::kA);
    EXPECT_EQ(us->code_of(k1), key::kDigit0 + 1);
    EXPECT_TRUE(us->repeats(kA));
    EXPECT_FALSE(us->repeats(kLeftShiftKey));
    // The layout decides: the German keyboard has Z where the American one has Y.
    if (auto de = Keymap::from_layout(*xkb, "de")) {
        EXPECT_EQ(de->code_of(kY), key::kA + 25);
    }
}

TEST(WaylandInput, KeymapTextThatDoesNotCompileGivesNone) {
    const wayland::XkbApi* xkb = xkb_or_skip();
    if (!xkb) GTEST_SKIP() << "no libxkbcommon";
    EXPECT_EQ(Keymap::from_text(*xkb, "xkb_keymap { nonsense"), nullptr);
}

TEST(WaylandInput, HeldKeyRepeatsAfterTheDelayAtTheRate) {
    const auto t0 = KeyRepeat::Clock::now();
    KeyRepeat r;
    r.set_rate(25, 600);  // a repeat every 40 ms after 600 ms
    r.press(key::kA, t0);
    EXPECT_EQ(r.take_due(t0 + 599ms), 0);
    EXPECT_EQ(r.take_due(t0 + 600ms), 1);
    EXPECT_EQ(r.take_due(t0 + 639ms), 0);
    EXPECT_EQ(r.take_due(t0 + 760ms), 4);  // 640, 680, 720, 760
    EXPECT_EQ(r.code(), key::kA);
    r.release(key::kA + 1);  // another key: the held one goes on
    EXPECT_EQ(r.take_due(t0 + 800ms), 1);
    r.press(key::kA + 1, t0 + 800ms);  // the last key pressed repeats, after a fresh delay
    EXPECT_EQ(r.take_due(t0 + 1399ms), 0);
    EXPECT_EQ(r.take_due(t0 + 1400ms), 1);
    EXPECT_EQ(r.code(), key::kA + 1);
    r.release(key::kA + 1);
    EXPECT_EQ(r.take_due(t0 + 10s), 0);
    // A long stall owes a bounded number of repeats.
    r.press(key::kA + 2, t0);
    EXPECT_EQ(r.take_due(t0 + 1h), 100);
    // Rate 0: the compositor turned repeat off.
    r.set_rate(0, 600);
    EXPECT_EQ(r.code(), -1);
    r.press(key::kA, t0);
    EXPECT_EQ(r.take_due(t0 + 10s), 0);
}

TEST(WaylandWindow, NoDisplaySaysWhy) {
    ScopedEnv wl("WAYLAND_DISPLAY", nullptr), x("DISPLAY", nullptr);
    auto w = open_window({"zunt-wl-test", 64, 48, {}});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "no display: neither WAYLAND_DISPLAY nor DISPLAY is set");
}

TEST(WaylandWindow, UnreachableCompositorSaysWhich) {
    ScopedEnv wl("WAYLAND_DISPLAY", "zunt-no-such-compositor"), x("DISPLAY", nullptr);
    auto w = open_window({"zunt-wl-test", 64, 48, {}});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "cannot connect to Wayland display zunt-no-such-compositor");
    // With an X display named too, X11 is tried next and both reasons are given.
    ScopedEnv x2("DISPLAY", ":9931");
    auto both = open_window({"zunt-wl-test", 64, 48, {}});
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(),
              "cannot connect to Wayland display zunt-no-such-compositor; cannot connect to X "
              "display :9931");
}

// Only the tests' own headless compositor (tests/with_weston.sh names its sockets so): its output
// size is known, and no session's desktop gets test windows.
bool have_compositor() {
    const char* d = std::getenv("WAYLAND_DISPLAY");
    return d && std::string_view(d).starts_with("zunt-weston-");
}

const WindowRequest kSmallWayland{"zunt-wayland-test", 64, 48, {}};

TEST(WaylandWindow, ShowsFramesThroughSharedMemory) {
    if (!have_compositor()) GTEST_SKIP() << "no headless weston";
    auto w = open_wayland_window(kSmallWayland);
    ASSERT_TRUE(w) << w.error();
    std::vector<std::uint32_t> px(64 * 48, 0x00ff8000);
    // More frames than buffers: the compositor releases them as it takes the next.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE((*w)->update(px, 64, 48));
    EXPECT_EQ((*w)->size(), (std::pair<std::size_t, std::size_t>{64, 48}));
    // A canvas larger than the window is cut, a smaller one drawn at the top left.
    std::vector<std::uint32_t> big(100 * 100, 0xffffffff);
    EXPECT_TRUE((*w)->update(big, 100, 100));
    EXPECT_TRUE((*w)->update(px, 10, 10));
    EXPECT_FALSE((*w)->update(px, 100, 100));  // fewer words than the size says
    EXPECT_FALSE((*w)->closed_by_user());
    (*w)->set_cursor_visible(false);
    EXPECT_TRUE((*w)->update(px, 64, 48));
}

TEST(WaylandWindow, PacesUpdatesToTheMinimumFrameTime) {
    if (!have_compositor()) GTEST_SKIP() << "no headless weston";
    auto w = open_wayland_window(kSmallWayland);
    ASSERT_TRUE(w) << w.error();
    std::vector<std::uint32_t> px(64 * 48);
    (*w)->set_min_frame_time(20ms);
    ASSERT_TRUE((*w)->update(px, 64, 48));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE((*w)->update(px, 64, 48));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(WaylandWindow, FullscreenFormTakesTheOutputSize) {
    if (!have_compositor()) GTEST_SKIP() << "no headless weston";
    WindowRequest req = kSmallWayland;
    req.options = {.borderless = true, .title_bar = false, .resizable = false};
    auto w = open_wayland_window(req);
    ASSERT_TRUE(w) << w.error();
    const auto [width, height] = (*w)->size();
    // The headless compositor of the tests has a 1024x768 output.
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
    std::vector<std::uint32_t> px(64 * 48, 0x00336699);
    EXPECT_TRUE((*w)->update(px, 64, 48));
}

}  // namespace
}  // namespace zunt::platform
