// Window and frame builtins reached by name, on fake windows.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/graphics/window_test_support.hpp"

namespace zunt {

using namespace raster;

namespace {

using namespace family_test;
using namespace window_test;
using namespace std::chrono_literals;
namespace fake = platform::fake;

// Pins the defaults and how each argument is converted.
TEST(WindowBuiltins, OpenWindowDefaultsAndArguments) {
    FakeWindows wins;
    // A cap of 0 means no cap, and setting it here keeps the surrounding environment from changing
    // the expected pacing.
    EnvVar cap("ZUNT_FPS_CAP", "0");
    Interp st;
    ASSERT_EQ(eval_in(st, "open_window()"), ok("()"));
    ASSERT_TRUE(wins.last);
    EXPECT_EQ(wins.last->request().title, "Zunt");
    EXPECT_EQ(std::pair(wins.last->request().width, wins.last->request().height),
              (std::pair<std::size_t, std::size_t>{800, 600}));
    EXPECT_FALSE(wins.last->request().options.resizable);
    EXPECT_TRUE(wins.last->request().options.title_bar);
    EXPECT_EQ(wins.last->min_frame_time(), 10us);
    EXPECT_EQ(gfx_of(st).framebuffer.size(), 800u * 600u);
    // The projection centre is half the canvas, 400 and 300, and the focal length here equals the
    // height, 600.
    EXPECT_EQ(std::tuple(gfx_of(st).proj_cx, gfx_of(st).proj_cy, gfx_of(st).proj_focal),
              std::tuple(400.0f, 300.0f, 600.0f));

    // The width is truncated to 64, the number 7 becomes the title text, and 0.6 counts as on.
    // After this call `last` points at the second window; the first was destroyed when the state
    // took the new one.
    ASSERT_EQ(eval_in(st, "开窗(64.9, 32, 7, 0.6)"), ok("()"));
    EXPECT_EQ(wins.last->request().title, "7");
    EXPECT_EQ(gfx_of(st).width, 64u);
    EXPECT_TRUE(gfx_of(st).resizable);
    EXPECT_FALSE(gfx_of(st).fullscreen);
}

// The text "wide" falls back to 1920 while the valid 720 beside it is still used, so one bad size
// does not discard the other.
TEST(WindowBuiltins, FullscreenSizesNeverFail) {
    FakeWindows wins;
    Interp st;
    const auto size = [&] {
        return std::pair(wins.last->request().width, wins.last->request().height);
    };
    using Size = std::pair<std::size_t, std::size_t>;
    ASSERT_EQ(eval_in(st, "fullscreen(\"boss\")"), ok("()"));
    EXPECT_EQ(size(), (Size{1920, 1080}));
    EXPECT_TRUE(wins.last->request().options.borderless);
    EXPECT_TRUE(gfx_of(st).fullscreen);
    ASSERT_EQ(eval_in(st, "open_fullscreen(\"boss\", \"wide\", 720)"), ok("()"));
    EXPECT_EQ(size(), (Size{1920, 720}));
}

// Checks three kinds of failure, a bad argument, a failed opening and a size out of range, and
// that the first window and its canvas survive each of them.
TEST(WindowBuiltins, FailuresLeaveTheOldWindow) {
    FakeWindows wins;
    Interp st;
    ASSERT_EQ(eval_in(st, "open_window(4, 4)"), ok("()"));
    platform::FakeWindow* first = wins.last;
    EXPECT_EQ(eval_in(st, "open_window(\"wide\")"), err("cannot convert 'wide' to number"));
    wins.fail = "no display";
    EXPECT_EQ(eval_in(st, "open_window(8, 8)"), err("cannot open window: no display"));
    EXPECT_EQ(eval_in(st, "fullscreen()"), err("cannot open fullscreen: no display"));
    EXPECT_EQ(gfx_of(st).window.get(), first);
    EXPECT_EQ(gfx_of(st).width, 4u);
    // A canvas past the image byte limit (16 GiB here) is refused before it is allocated.
    wins.fail.reset();
    EXPECT_EQ(eval_in(st, "open_window(65536, 65536)"),
              err("cannot open window: window size out of range"));
    // 32767 squared at 4 bytes a pixel is just under 4 GiB, and it is refused as well. The fake's
    // failure was cleared above, so this error comes from the size check.
    EXPECT_EQ(eval_in(st, "fullscreen(\"big\", 32767, 32767)"),
              err("cannot open fullscreen: window size out of range"));
    EXPECT_EQ(gfx_of(st).window.get(), first);
}

TEST(WindowBuiltins, FrameRateSettings) {
    FakeWindows wins;
    // A null value removes the variable, so no cap is in force until one is set further down.
    EnvVar cap("ZUNT_FPS_CAP", nullptr);
    Interp st;
    EXPECT_EQ(eval_in(st, "set_fps(30)"), ok("()"));  // no window: nothing, no error
    // vsync runs before there is a window, which shows that the setting is stored and applied at
    // opening.
    ASSERT_EQ(eval_in(st, "vsync(0)\nopen_window(4, 4)"), ok("()"));
    EXPECT_EQ(wins.last->min_frame_time(), 10us);  // vsync off, no cap: unpaced
    struct Case {
        const char* body;
        std::chrono::nanoseconds want;
    };
    // No argument means 60. Zero, negative and NaN rates become one frame a second, and 120.7 is
    // truncated to 120.
    const Case cases[] = {
        {"set_fps()", frame_time_of_rate(60)},
        {"set_fps(0)", 1s},
        {"set_fps(-5)", 1s},
        {"set_target_fps(0 / 0)", 1s},
        {"target_fps(120.7)", frame_time_of_rate(120)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(eval_in(st, c.body), ok("()")) << c.body;
        EXPECT_EQ(wins.last->min_frame_time(), c.want) << c.body;
    }
    // The last case left the window at 120 frames a second; the vsync call applies the rate anew
    // and picks up the cap of 30 set just before it.
    EnvVar cap30("ZUNT_FPS_CAP", "30");
    ASSERT_EQ(eval_in(st, "set_vsync(0.5)"), ok("()"));  // integer part 0: off, cap still wins
    EXPECT_FALSE(gfx_of(st).vsync);
    EXPECT_EQ(wins.last->min_frame_time(), frame_time_of_rate(30));
}

TEST(WindowBuiltins, IsOpen) {
    FakeWindows wins;
    Interp st;
    EXPECT_EQ(eval_in(st, "is_open()"), ok("false"));  // no window
    ASSERT_EQ(eval_in(st, "open_window(4, 4)\npresent()"), ok("()"));
    EXPECT_EQ(eval_in(st, "is_open()"), ok("true"));
    // Each script call queues the events of one update: the first present sees Escape go down, the
    // second sees it come up.
    wins.last->script({fake::Key{platform::key::kEscape, true}});
    wins.last->script({fake::Key{platform::key::kEscape, false}});
    EXPECT_EQ(eval_in(st, "present()\nwindow_is_open()"), ok("false"));
    EXPECT_EQ(eval_in(st, "present()\ngfx_is_open()"), ok("true"));
    // After quit, is_open is false but present still succeeds. The count of 4 is this present plus
    // the three before it.
    EXPECT_EQ(eval_in(st, "quit()\nbind r = [is_open(), present(), frame_count()]\nr"),
              ok("[false, (), 4]"));
    // A new interpreter is needed because the quit request stays set in the first one. `last` now
    // points at this interpreter's window.
    Interp closed;
    ASSERT_EQ(eval_in(closed, "open_window(4, 4)"), ok("()"));
    wins.last->script({fake::Close{}});
    EXPECT_EQ(eval_in(closed, "present()\nis_open()"), ok("false"));
}

// The first update gets no events, so the loop goes round again; the second brings the close. That
// makes exactly two frames.
TEST(WindowBuiltins, GfxWaitShowsTheCanvasUntilClosed) {
    FakeWindows wins;
    Interp st;
    ASSERT_EQ(eval_in(st, "open_window(2, 1)"), ok("()"));
    // Two pixels match the 2 by 1 canvas. The first has a non-zero top byte, which must reach the
    // window unchanged.
    gfx_of(st).framebuffer = {0x01abcdef, 0x1};
    wins.last->script({});
    wins.last->script({fake::Close{}});
    EXPECT_EQ(eval_in(st, "wait_window()"), ok("()"));
    ASSERT_EQ(wins.last->frames().size(), 2u);
    EXPECT_EQ(wins.last->frames()[1].pixels,
              gfx_of(st).framebuffer);    // as it is: no post-processing
    wins.last->fail_next_update("gone");  // a failing window ends the wait quietly
    EXPECT_EQ(eval_in(st, "present()"), err("present error: gone"));
    EXPECT_EQ(eval_in(st, "gfx_wait()"), ok("()"));  // closed already: returns at once
}

TEST(WindowBuiltins, CaptureHidesTheCursorAndRestartsMotion) {
    FakeWindows wins;
    Interp st;
    ASSERT_EQ(eval_in(st, "open_window(640, 480)"), ok("()"));
    wins.last->script({fake::Pointer{100, 100}});
    wins.last->script({fake::Pointer{110, 100}});
    // The third position, 3, waits for the present that follows the capture. The first two
    // presents move from 100 to 110, hence 10 across and 0 down.
    wins.last->script({fake::Pointer{3, 100}});
    EXPECT_EQ(eval_in(st, "present()\npresent()\nbind r = [mouse_dx(), mouse_dy()]\nr"),
              ok("[10, 0]"));
    ASSERT_EQ(eval_in(st, "捕鼠()"), ok("()"));
    EXPECT_FALSE(wins.last->cursor_visible());
    // Without the reset the motion would be 3 - 110 = -107.
    EXPECT_EQ(eval_in(st, "present()\nmouse_dx()"), ok("0"));  // first present after capture
    // The position itself is still recorded, so the following motion is measured from 3.
    EXPECT_EQ(gfx_of(st).mouse_last_x, 3.0f);
    ASSERT_EQ(eval_in(st, "release_mouse()"), ok("()"));
    EXPECT_TRUE(wins.last->cursor_visible());
    EXPECT_EQ(eval_in(st, "cursor_hide()\ncursor_show()\ncursor_hide()"), ok("()"));
    EXPECT_FALSE(wins.last->cursor_visible());
}

// Follows one pixel through the early renders to show that each stage is applied once.
TEST(WindowBuiltins, EarlyRendersAndFrameCount) {
    FakeWindows wins;
    Interp st;
    ASSERT_EQ(eval_in(st, "open_window(4, 4)"), ok("()"));
    // With corners (-1, -1), (9, -1) and (-1, 9) the triangle reaches past the whole 4 by 4
    // canvas, so pixel 0 is surely covered.
    draw_list_push_depth_triangle(gfx_of(st).draw_list, 0x3c3c3c, 1, -1, -1, 9, -1, -1, 9);
    ASSERT_EQ(eval_in(st, "render_3d()"), ok("()"));
    EXPECT_EQ(gfx_of(st).framebuffer[0], 0x3c3c3cu);  // rendered, not toned
    ASSERT_EQ(eval_in(st, "flush_post()"), ok("()"));
    EXPECT_EQ(gfx_of(st).framebuffer[0], 0x2d2d2du);
    EXPECT_TRUE(gfx_of(st).post_done);
    // Only the present counts as a frame; the two early renders before it do not.
    EXPECT_EQ(eval_in(st, "present()\n帧数()"), ok("1"));
    EXPECT_EQ(wins.last->frames()[0].pixels[0], 0x2d2d2du);  // not toned twice
}

TEST(WindowBuiltins, MonitorQueriesWithoutXrandr) {
    // With no usable search path the xrandr program cannot be found, so the queries give their
    // fallback mode, 1920 by 1080 at 60, whatever monitor the test machine has.
    EnvVar path("PATH", "/nonexistent");
    EXPECT_EQ(eval("[monitor_hz(), screen_width(), screen_height(), screen_info()]"),
              ok("[60, 1920, 1080, [1920, 1080, 60]]"));
}

}  // namespace
}  // namespace zunt
