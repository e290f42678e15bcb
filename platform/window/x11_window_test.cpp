// The X11 window. Without a display only the failure texts are checked; the same binary runs a
// second time under xvfb-run, where it opens real windows and types through xdotool.
#include "platform/window/x11_window.hpp"

#include "platform/window/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace zunt::platform {
namespace {

using EnvVar = ScopedEnv;

const WindowRequest kSmall{"zunt-x11-test", 64, 48, {}};

TEST(X11Window, WithoutDisplaySaysWhy) {
    EnvVar display("DISPLAY", nullptr);
    auto w = open_x11_window(kSmall);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "no display: DISPLAY is not set");
}

TEST(X11Window, UnreachableDisplaySaysWhich) {
    EnvVar display("DISPLAY", ":9931");
    auto w = open_x11_window(kSmall);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "cannot connect to X display :9931");
}

bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

TEST(X11Window, ShowsFramesThroughSharedMemory) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    auto w = open_x11_window(kSmall);
    ASSERT_TRUE(w) << w.error();
    std::vector<std::uint32_t> px(64 * 48, 0x00ff8000);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*w)->update(px, 64, 48));
    EXPECT_TRUE(x11_last_window_uses_shm());
    EXPECT_EQ((*w)->size(), (std::pair<std::size_t, std::size_t>{64, 48}));
    // A canvas larger than the window is cut, a smaller one drawn at the top left.
    std::vector<std::uint32_t> big(100 * 100, 0xffffffff);
    EXPECT_TRUE((*w)->update(big, 100, 100));
    EXPECT_TRUE((*w)->update(px, 10, 10));
    EXPECT_FALSE((*w)->update(px, 100, 100));  // fewer words than the size says
}

TEST(X11Window, PacesUpdatesToTheMinimumFrameTime) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    auto w = open_x11_window(kSmall);
    ASSERT_TRUE(w) << w.error();
    std::vector<std::uint32_t> px(64 * 48);
    (*w)->set_min_frame_time(std::chrono::milliseconds(20));
    ASSERT_TRUE((*w)->update(px, 64, 48));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE((*w)->update(px, 64, 48));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(X11Window, FocusedWindowReceivesKeysAndPointer) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    WindowRequest req = kSmall;
    req.title = "zunt-x11-keys";
    auto w = open_x11_window(req);
    ASSERT_TRUE(w) << w.error();
    std::vector<std::uint32_t> px(64 * 48);
    ASSERT_TRUE((*w)->update(px, 64, 48));
    // Xvfb has no window manager: the window gets the focus only when someone sets it.
    std::thread typist([] {
        std::system(
            "xdotool search --sync --name zunt-x11-keys windowfocus --sync "
            "mousemove --window %1 10 20 keydown shift+b sleep 0.2 keyup shift+b");
    });
    bool focused = false, pressed_b = false, shift_seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !(pressed_b && shift_seen)) {
        ASSERT_TRUE((*w)->update(px, 64, 48));
        focused = focused || (*w)->has_focus();
        pressed_b = pressed_b || (*w)->key_pressed(key::kA + 1);
        shift_seen = shift_seen || (*w)->key_down(key::kLeftShift);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    typist.join();
    EXPECT_TRUE(focused);
    EXPECT_TRUE(pressed_b);
    EXPECT_TRUE(shift_seen);
    EXPECT_EQ((*w)->mouse_pos(), (std::pair{10.0f, 20.0f}));
}

}  // namespace
}  // namespace zunt::platform
