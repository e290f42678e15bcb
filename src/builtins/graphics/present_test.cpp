// Present and the frame-rate rule, driven through fake windows.
#include "builtins/graphics/present.hpp"
#include "builtins/graphics/gfx_record.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "builtins/graphics/window_test_support.hpp"
#include "runtime/interp.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt {

using namespace raster;

namespace {

using namespace window_test;
using namespace std::chrono_literals;
namespace fake = platform::fake;

// Expected times go through the same conversion as the tested rule, so they share its float
// rounding. The count check at the end of the rule test pins the actual value.
std::chrono::nanoseconds per_second(int fps) {
    return frame_time_of_rate(static_cast<float>(fps));
}

TEST(FrameRate, Rule) {
    int asked = 0;
    // Builds a monitor query that returns hz and counts its calls, so the test can tell whether
    // the rate was asked for at all.
    auto refresh = [&](int hz) {
        return [&asked, hz] {
            ++asked;
            return hz;
        };
    };
    struct Case {
        const char* cap;
        bool vsync;
        int hz;
        std::chrono::nanoseconds want;
    };
    const Case cases[] = {
        {"0", true, 60, 10us},              // uncapped even with vsync
        {"30", true, 144, per_second(30)},  // the cap wins over the monitor
        {"+30", false, 60, per_second(30)},
        {"abc", true, 75, per_second(75)},  // not a number: the vsync rule
        {"", true, 75, per_second(75)},
        {"-1", true, 75, per_second(75)},
        {"4294967296", true, 75, per_second(75)},  // overflow
        {" 30", true, 75, per_second(75)},
        {nullptr, true, 24, per_second(30)},  // never below 30
        {nullptr, true, 144, per_second(144)},
        {nullptr, false, 144, 10us},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_time_rule(c.cap, c.vsync, refresh(c.hz)), c.want)
            << (c.cap ? c.cap : "(unset)") << " vsync " << c.vsync;
    // The table above has already raised the counter, so it starts again from zero for the two
    // cases that must not ask.
    asked = 0;
    frame_time_rule("60", true, refresh(60));
    frame_time_rule(nullptr, false, refresh(60));
    EXPECT_EQ(asked, 0);                          // the monitor is asked only when its rate decides
    EXPECT_EQ(per_second(30).count(), 33333335);  // 1 / 30 in f32
}

// A fake xrandr first on PATH reporting the given current mode line.
class FakeXrandr {
  public:
    // Puts the folder in front of the existing PATH, so this xrandr is found first and the other
    // programs are still reachable.
    explicit FakeXrandr(const std::string& mode_line)
        : path_("PATH", (dir_.path().string() + ":" + std::getenv("PATH")).c_str()) {
        const auto exe = dir_.path() / "xrandr";
        // The script fails unless its first argument is --current, so a query made in another way
        // would not get the mode line.
        std::ofstream(exe) << "#!/bin/sh\n[ \"$1\" = --current ] || exit 1\n"
                           << "echo 'Screen 0: minimum 8 x 8, current 1920 x 1080'\n"
                           << "echo 'DP-1 connected primary 1920x1080+0+0'\n"
                           << "echo '   1920x1080     " << mode_line << "'\n";
        // A newly written file is not executable, and the PATH lookup needs it to be.
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    }

  private:
    // Must stay declared before path_: members are initialised in declaration order and path_
    // reads this folder. On destruction path_ goes first, while the folder still exists.
    ScratchDir dir_;
    EnvVar path_;
};

TEST(FrameRate, PacesToTheMonitorThroughXrandr) {
    // Unsets the cap for this test, since a value in the caller's environment would win over the
    // monitor's rate.
    EnvVar cap("ZUNT_FPS_CAP", nullptr);
    struct Case {
        const char* mode;
        int fps;
    };
    // The star marks the current mode. In the last line the plus stands at 60 and the star at 50,
    // so 50 must win although it is neither first nor marked with a plus. The 24 Hz mode is raised
    // to 30.
    for (const Case& c :
         {Case{"24.00*+", 30}, Case{"144.00*+  60.00", 144}, Case{"60.00 + 50.00*", 50}}) {
        FakeXrandr xrandr(c.mode);
        platform::FakeWindow w({"t", 1, 1, {}});
        apply_frame_rate(w, true);
        EXPECT_EQ(w.min_frame_time(), per_second(c.fps)) << c.mode;
        // Without vsync the same window goes back to 10 microseconds, so the earlier rate does not
        // stick.
        apply_frame_rate(w, false);
        EXPECT_EQ(w.min_frame_time(), 10us);
    }
}

TEST(Pointer, MotionAndCapture) {
    GfxState g;
    g.width = 640, g.height = 480;
    track_pointer(g, std::pair{10.0f, 20.0f});  // first sight: no motion
    EXPECT_EQ(g.mouse_dx, 0.0f);
    track_pointer(g, std::pair{15.0f, 18.0f});
    EXPECT_EQ(std::pair(g.mouse_dx, g.mouse_dy), std::pair(5.0f, -2.0f));
    track_pointer(g, std::nullopt);  // no position: no motion, the remembered one stays
    EXPECT_EQ(g.mouse_dx, 0.0f);
    EXPECT_EQ(g.mouse_last_x, 15.0f);

    g.mouse_captured = true;
    // NaN makes the tracker forget its position, so the next call is a first sight again and gives
    // no motion, also while captured.
    g.mouse_last_x = std::numeric_limits<float>::quiet_NaN();
    track_pointer(g, std::pair{100.0f, 100.0f});
    EXPECT_EQ(g.mouse_dx, 0.0f);
    // The motion is measured from (100, 100), giving 3 - 100 = -97 and 477 - 100 = 377. Both
    // coordinates lie within 6 pixels of an edge of the 640 by 480 canvas.
    track_pointer(g, std::pair{3.0f, 477.0f});
    EXPECT_EQ(std::pair(g.mouse_dx, g.mouse_dy), std::pair(-97.0f, 377.0f));
    // Near an edge the pointer is remembered 8 pixels inside the opposite edge.
    EXPECT_EQ(std::pair(g.mouse_last_x, g.mouse_last_y), std::pair(632.0f, 8.0f));
}

TEST(Focus, RegainingFocusHoldsInputOffForFourPresents) {
    GfxState g;
    // Losing focus starts no hold-off; only the change back to focused does.
    track_focus(g, false);
    EXPECT_EQ(g.input_holdoff, 0);
    // The first focused call sets 5 and takes one off at once, so 4 is the first value seen. The
    // count then stops at 0 and does not go negative.
    const int want[] = {4, 3, 2, 1, 0, 0};
    for (int w : want) {
        track_focus(g, true);
        EXPECT_EQ(g.input_holdoff, w);
    }
}

// A state with a fake window of the given size, opened the way the builtins open it.
struct Windowed {
    explicit Windowed(std::size_t w, std::size_t h, bool resizable = false) {
        auto win = std::make_unique<platform::FakeWindow>(
            platform::WindowRequest{"t", w, h, {false, true, resizable}});
        // Taken before the move, which leaves win empty.
        fake = win.get();
        gfx_of(st).window = std::move(win);
        gfx_of(st).resizable = resizable;
        reset_canvas(gfx_of(st), w, h);
    }
    Interp st;
    // Not owned: the window belongs to the graphics state in st, so this pointer is valid as long
    // as that window stays there.
    platform::FakeWindow* fake;
};

// The pixel values depend on the order of the steps: the triangle is drawn, then toned, then
// combined with the faded history. Swapping two of them would change pixel 15.
TEST(Present, RendersTonesBlursAndShowsInOrder) {
    Windowed s(4, 4);
    GfxState& g = gfx_of(s.st);
    g.framebuffer[0] = 0x003c3c3c;  // toned to 0x2d2d2d
    g.framebuffer[1] = 0x01112233;  // marked: kept, unmarked
    draw_list_push_depth_triangle(g.draw_list, 0xc86432, 1, 1.5f, 1.5f, 9, 1.5f, 1.5f, 9);
    g.frame_blur = 0.5f;
    // Sixteen white pixels match the 4 by 4 canvas. With strength 0.5 a channel fades from 255 to
    // 127, which is 0x7f.
    g.blur_history.assign(16, 0x00ffffff);
    ASSERT_EQ(present_frame(s.st).signal, SignalKind::None);
    ASSERT_EQ(s.fake->frames().size(), 1u);
    const auto& shown = s.fake->frames()[0].pixels;
    // The canvas is changed in place, so after the present it equals the frame the window
    // received.
    EXPECT_EQ(shown, g.framebuffer);
    EXPECT_EQ(shown[0], 0x007f7f7fu);  // blur: history 0xff decays to 0x7f, brighter than 0x2d
    // All three channels of the marked pixel, 0x11, 0x22 and 0x33, are below 0x7f, so the faded
    // history wins here as well.
    EXPECT_EQ(shown[1], 0x007f7f7fu);
    EXPECT_EQ(shown[15], 0x00cd7f7fu);  // the triangle, toned to (205, 102, 51), then max with 0x7f
    EXPECT_TRUE(g.draw_list.cmds.empty());
    EXPECT_EQ(record_of<GfxRecord>(s.st).frames_presented, 1u);
}

TEST(Present, PostNowSkipsOnePostProcessing) {
    Windowed s(2, 2);
    GfxState& g = gfx_of(s.st);
    g.framebuffer.assign(4, 0x003c3c3c);
    g.post_done = true;  // as post_now leaves it
    present_frame(s.st);
    EXPECT_EQ(s.fake->frames()[0].pixels[0], 0x003c3c3cu);
    EXPECT_FALSE(g.post_done);
    // The flag is used up, so this second present tones the same canvas and 0x3c becomes 0x2d.
    present_frame(s.st);
    EXPECT_EQ(s.fake->frames()[1].pixels[0], 0x002d2d2du);
}

TEST(Present, FailedShowStopsBeforeTheCounters) {
    Windowed s(2, 2);
    // With a pointer position waiting, the NaN check at the end shows that the failed present left
    // before pointer tracking.
    s.fake->script({fake::Pointer{1, 1}});
    s.fake->fail_next_update("display gone");
    EvalResult r = present_frame(s.st);
    ASSERT_EQ(r.signal, SignalKind::Runtime);
    EXPECT_EQ(r.message(), "present error: display gone");
    EXPECT_EQ(record_of<GfxRecord>(s.st).frames_presented, 0u);
    // Still NaN, so no position has been remembered.
    EXPECT_TRUE(std::isnan(gfx_of(s.st).mouse_last_x));
}

TEST(Present, ResizableCanvasFollowsTheWindow) {
    for (bool resizable : {true, false}) {
        Windowed s(4, 4, resizable);
        // The old history and the odd z distance below are there to be reset: a followed resize
        // has to clear the first and return the second to 5.
        gfx_of(s.st).blur_history.assign(16, 1);
        gfx_of(s.st).z_distance = 9.0f;
        // The window becomes 6 by 2 in both runs. Only the resizable state follows it; the other
        // keeps its 4 by 4 canvas.
        s.fake->script({fake::Resize{6, 2}});
        present_frame(s.st);
        const GfxState& g = gfx_of(s.st);
        if (resizable) {
            EXPECT_EQ(std::pair(g.width, g.height), (std::pair<std::size_t, std::size_t>{6, 2}));
            EXPECT_EQ(g.framebuffer, std::vector<std::uint32_t>(12, 0));
            EXPECT_TRUE(g.blur_history.empty());
            // The centre is half of 6 by 2, the focal length is the new height 2, and the z
            // distance is back at its default.
            EXPECT_EQ(std::tuple(g.proj_cx, g.proj_cy, g.proj_focal, g.z_distance),
                      std::tuple(3.0f, 1.0f, 2.0f, 5.0f));
        } else {
            EXPECT_EQ(std::pair(g.width, g.height), (std::pair<std::size_t, std::size_t>{4, 4}));
        }
    }
}

TEST(Present, TracksButtonPointerAndFocus) {
    Windowed s(10, 10);
    // Each script call holds the events of one present: focus lost, then focus back with a press
    // and a first pointer position, then a pointer move.
    s.fake->script({fake::Focus{false}});
    s.fake->script({fake::Focus{true}, fake::Button{MouseButton::Left, true}, fake::Pointer{2, 3}});
    s.fake->script({fake::Pointer{5, 3}});
    present_frame(s.st);
    EXPECT_FALSE(gfx_of(s.st).window_focused);
    present_frame(s.st);
    EXPECT_FALSE(
        record_of<GfxRecord>(s.st).button_held_at_present);  // sampled before this present's events
    // The second present sets the hold-off to 5 and takes one off; the third leaves 3.
    EXPECT_EQ(gfx_of(s.st).input_holdoff, 4);
    present_frame(s.st);
    // The press arrived during the second present, so the sample taken at the start of the third
    // is the first to see it.
    EXPECT_TRUE(record_of<GfxRecord>(s.st).button_held_at_present);
    // The second present gave the first position, x = 2, so the move to x = 5 gives a motion of 3.
    EXPECT_EQ(gfx_of(s.st).mouse_dx, 3.0f);
    EXPECT_EQ(gfx_of(s.st).input_holdoff, 3);
    EXPECT_EQ(record_of<GfxRecord>(s.st).frames_presented, 3u);
}

TEST(Present, WithoutWindowStillRendersAndCounts) {
    Interp st;
    draw_list_push_depth_triangle(gfx_of(st).draw_list, 0xffffff, 1, 0, 0, 5, 0, 0, 5);
    // Starts without focus so that the check below proves the present itself sets it: with no
    // window, focus counts as held.
    gfx_of(st).window_focused = false;
    ASSERT_EQ(present_frame(st).signal, SignalKind::None);
    // An empty queue shows that the draw list is flushed even when there is nothing to show it on.
    EXPECT_TRUE(gfx_of(st).draw_list.cmds.empty());
    EXPECT_TRUE(gfx_of(st).window_focused);
    EXPECT_EQ(record_of<GfxRecord>(st).frames_presented, 1u);
}

}  // namespace
}  // namespace zunt
