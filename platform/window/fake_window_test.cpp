// The fake window and the input bookkeeping it shares with the real windows.
#include "platform/window/fake_window.hpp"

#include <gtest/gtest.h>

namespace zunt::platform {
namespace {

using namespace fake;

FakeWindow make_window() {
    return FakeWindow({"t", 4, 3, {}});
}

// Shows a blank frame of 4 by 3, hence 12 pixels, for tests that care only about the input an
// update brings.
std::expected<void, std::string> show(FakeWindow& w) {
    static const std::uint32_t px[12] = {};
    return w.update(px, 4, 3);
}

TEST(FakeWindow, RecordsEveryShownFrame) {
    FakeWindow w = make_window();
    const std::uint32_t px[2] = {0x112233, 0x445566};
    ASSERT_TRUE(w.update(px, 2, 1));
    // The same two pixels are passed with a size of 1 by 1: the fake stores the size as given and
    // does not compare it with the pixel count.
    ASSERT_TRUE(w.update(px, 1, 1));
    ASSERT_EQ(w.frames().size(), 2u);
    EXPECT_EQ(w.frames()[0].pixels, (std::vector<std::uint32_t>{0x112233, 0x445566}));
    EXPECT_EQ(w.frames()[1].width, 1u);
}

TEST(FakeWindow, FreshPressLastsOneUpdateHeldKeyStays) {
    FakeWindow w = make_window();
    w.script({Key{key::kSpace, true}});
    // The key is already down from the first batch, so these two events add to the typed keys but
    // must not count as a new press.
    w.script({Key{key::kSpace, true, true}, Key{key::kSpace, true, true}});
    w.script({Key{key::kSpace, false}});
    ASSERT_TRUE(show(w));
    EXPECT_TRUE(w.key_pressed(key::kSpace));
    EXPECT_TRUE(w.key_down(key::kSpace));
    ASSERT_TRUE(show(w));
    EXPECT_FALSE(w.key_pressed(key::kSpace));
    EXPECT_TRUE(w.key_down(key::kSpace));
    EXPECT_EQ(w.typed_keys().size(), 2u);  // repeats type, they do not press
    ASSERT_TRUE(show(w));
    EXPECT_FALSE(w.key_down(key::kSpace));
    EXPECT_TRUE(w.typed_keys().empty());
}

TEST(FakeWindow, PressAndReleaseWithinOneUpdateStillCountsAsPressed) {
    FakeWindow w = make_window();
    // The release clears the held state but not the press, so a tap shorter than one update is not
    // lost. The second key shows that typed keys keep their order of arrival.
    w.script({Key{key::kA, true}, Key{key::kA, false}, Key{key::kA + 1, true}});
    ASSERT_TRUE(show(w));
    EXPECT_TRUE(w.key_pressed(key::kA));
    EXPECT_FALSE(w.key_down(key::kA));
    EXPECT_EQ(std::vector<TypedKey>(w.typed_keys().begin(), w.typed_keys().end()),
              (std::vector<TypedKey>{{key::kA}, {key::kA + 1}}));
}

TEST(FakeWindow, PointerIsClampedAndFollowsResize) {
    FakeWindow w = make_window();
    EXPECT_FALSE(w.mouse_pos());  // never seen
    w.script({Pointer{10, -5}});
    w.script({Resize{20, 30}});
    w.script({Resize{0, 30}});
    ASSERT_TRUE(show(w));
    // The window is 4 by 3, so x = 10 is limited to 3 and y = -5 to 0.
    EXPECT_EQ(w.mouse_pos(), (std::pair{3.0f, 0.0f}));
    ASSERT_TRUE(show(w));
    // No pointer event came with the resize. The position is stored unclamped, so in a window 20
    // wide the original x = 10 appears again.
    EXPECT_EQ(w.mouse_pos(), (std::pair{10.0f, 0.0f}));
    ASSERT_TRUE(show(w));
    EXPECT_FALSE(w.mouse_pos());  // no size, no position
}

TEST(FakeWindow, WheelIsPerUpdateButtonsPersist) {
    FakeWindow w = make_window();
    w.script({Wheel{0, 1}, Wheel{0, 1}, Button{MouseButton::Right, true}});
    ASSERT_TRUE(show(w));
    EXPECT_EQ(w.wheel(), (std::pair{0.0f, 2.0f}));
    EXPECT_TRUE(w.mouse_down(MouseButton::Right));
    // No batch is left for this update, yet the wheel still returns to zero, while the button
    // stays down because no release arrived.
    ASSERT_TRUE(show(w));
    EXPECT_EQ(w.wheel(), (std::pair{0.0f, 0.0f}));
    EXPECT_TRUE(w.mouse_down(MouseButton::Right));
}

TEST(FakeWindow, LosingFocusReleasesHeldInput) {
    FakeWindow w = make_window();
    w.script({Key{key::kUp, true}, Button{MouseButton::Left, true}});
    // No release events are scripted: losing the focus alone has to let go of the key and the
    // button.
    w.script({Focus{false}});
    ASSERT_TRUE(show(w));
    ASSERT_TRUE(w.key_down(key::kUp));
    ASSERT_TRUE(show(w));
    EXPECT_FALSE(w.has_focus());
    EXPECT_FALSE(w.key_down(key::kUp));
    EXPECT_FALSE(w.mouse_down(MouseButton::Left));
}

TEST(FakeWindow, CloseAndFailure) {
    FakeWindow w = make_window();
    w.script({Close{}});
    // The failure is used up by the first update although the close was scripted earlier. The
    // close stays queued and arrives with the second one.
    w.fail_next_update("gone");
    auto r = show(w);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "gone");
    EXPECT_FALSE(w.closed_by_user());  // a failed update collects nothing
    ASSERT_TRUE(show(w));
    EXPECT_TRUE(w.closed_by_user());
}

TEST(FakeWindow, OutOfRangeKeyCodesAreIgnored) {
    FakeWindow w = make_window();
    // These are the nearest codes outside the valid range, which runs from 0 to `kCount` - 1.
    // Neither may reach the state arrays, whether by event or by query.
    w.script({Key{-1, true}, Key{key::kCount, true}});
    ASSERT_TRUE(show(w));
    EXPECT_FALSE(w.key_down(-1));
    EXPECT_FALSE(w.key_down(key::kCount));
    EXPECT_TRUE(w.typed_keys().empty());
}

}  // namespace
}  // namespace zunt::platform
