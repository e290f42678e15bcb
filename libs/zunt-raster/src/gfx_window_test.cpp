/*
 * Checks the pointer state read without a window, from a sized one and from one resized to zero
 * width, where each update of the fake window plays the next scripted step.
 */
#include "zunt/raster/gfx_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/window/fake_window.hpp"

namespace zunt::raster {

using canvas::MouseState;

namespace {

using platform::FakeWindow;
namespace fake = platform::fake;

TEST(WindowMouseState, NoWindowNoSizeAndPointer) {
    const MouseState none = window_mouse_state(nullptr);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_FALSE(none.left_down);

    FakeWindow w({"t", 4, 3, {}});
    // The x of 10 lies beyond the width of 4 and reads back as 3, while 1.5 fits the height and is
    // unchanged.
    w.script({fake::Pointer{10, 1.5f}, fake::Button{MouseButton::Left, true}});
    w.script({fake::Resize{0, 3}});
    const std::vector<std::uint32_t> frame(12, 0);
    ASSERT_TRUE(w.update(frame, 4, 3));
    const MouseState seen = window_mouse_state(&w);
    EXPECT_EQ(seen.x, 3.0f);  // clamped into the window
    EXPECT_EQ(seen.y, 1.5f);
    EXPECT_TRUE(seen.left_down);
    ASSERT_TRUE(w.update(frame, 4, 3));
    const MouseState sizeless = window_mouse_state(&w);
    EXPECT_EQ(sizeless.x, 0.0f);  // no size: no position, the button still held
    EXPECT_TRUE(sizeless.left_down);
}

}  // namespace
}  // namespace zunt::raster
