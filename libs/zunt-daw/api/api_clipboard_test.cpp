/*
 * Exercises the clip clipboard and the text clipboard through the builtins' names. The fixture
 * adds a synth track and an audio track, so that pastes can be tried on a matching and a
 * mismatched target. For the desktop side, the state's `open_clipboard` is replaced by openers
 * that fail or return a fake backed by a string of the test.
 */
#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

class ClipboardBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        state = quiet_state();
        call(*state, "daw_track_add", {S("synth")});
        call(*state, "daw_track_add", {S("audio")});
    }
    Project& project() { return engine_of(*state).project; }
    double n(std::string_view name, std::vector<DawValue> args = {}) {
        return num_of(call(*state, name, std::move(args)));
    }
    std::unique_ptr<DawState> state;
};

// The note gives the copy some content that a later edit of the source could wrongly reach.
Clip clip_with_a_note(double start, double length) {
    Clip clip = clip_new("A", start, length);
    std::get<NoteContent>(clip.content).notes.push_back(Note{});
    return clip;
}

Clip empty_audio_clip(double start, double length) {
    Clip clip;
    clip.content = AudioContent{};
    clip.start = start;
    clip.length = length;
    return clip;
}

// The clip clipboard and the desktop's text clipboard.
class FakeClipboard : public platform::TextClipboard {
  public:
    // The string belongs to the test and must still exist whenever `set` or `get` runs.
    explicit FakeClipboard(std::string* store) : store_(store) {}
    bool set(std::string_view text) override {
        *store_ = text;
        return true;
    }
    // Text starting with "latin" is reported as Latin-1, which lets a test pick the decoding by
    // what it stores.
    std::optional<platform::ClipboardText> get() override {
        return platform::ClipboardText{*store_, store_->starts_with("latin")};
    }

  private:
    std::string* store_;
};

TEST_F(ClipboardBuiltins, ClipClipboard) {
    project().tracks[0].clips.push_back(clip_with_a_note(3, 2));
    project().tracks[1].clips.push_back(empty_audio_clip(1, 4));
    // The third argument clears the entries although clip 5 doesn't exist.
    EXPECT_EQ(n("daw_clipboard_copy", {N(0), N(5), N(1)}), 0);  // emptied, nothing copied
    EXPECT_EQ(n("daw_clipboard_copy", {N(0), N(0)}), 1);
    EXPECT_EQ(n("daw_clipboard_copy", {N(1), N(0)}), 2);
    // Source track 1, start 1, length 4, and 1 for audio.
    EXPECT_EQ(list_of(call(*state, "daw_clipboard_info", {N(1)})),
              (std::vector<double>{1, 1, 4, 1}));
    EXPECT_TRUE(list_of(call(*state, "daw_clipboard_info", {N(5)})).empty());
    // A later edit of the source leaves the entry as copied.
    std::get<NoteContent>(project().tracks[0].clips[0].content).notes.clear();
    // The track held one clip, so the pasted one gets index 1; the next paste gets 2, with its
    // start of -4 raised to 0.
    EXPECT_EQ(n("daw_clipboard_paste", {N(0), N(0), N(16)}), 1);
    EXPECT_EQ(n("daw_clipboard_paste", {N(0), N(0), N(-4)}), 2);
    const auto& clips = project().tracks[0].clips;
    EXPECT_EQ(clips[1].start, 16);
    EXPECT_EQ(clips[2].start, 0);
    EXPECT_EQ(std::get<NoteContent>(clips[2].content).notes.size(), 1u);
    // The three refused pastes fail on the kind of track, a missing track and a missing entry, and
    // none may mark the project.
    const auto before = state->revision;
    EXPECT_EQ(n("daw_clipboard_paste", {N(1), N(0), N(0)}), -1);  // audio onto notes
    EXPECT_EQ(n("daw_clipboard_paste", {N(0), N(9), N(0)}), -1);
    EXPECT_EQ(n("daw_clipboard_paste", {N(2), N(0), N(0)}), -1);
    EXPECT_EQ(state->revision, before);
    // Loading another project keeps the entries.
    call(*state, "daw_new");
    EXPECT_EQ(n("daw_clipboard_count"), 2);
}

TEST_F(ClipboardBuiltins, DesktopClipboard) {
    // This opener yields nothing, and nothing is kept, so the working opener set below is still
    // asked.
    state->open_clipboard = [] { return std::unique_ptr<platform::TextClipboard>(); };
    EXPECT_EQ(n("daw_clipboard_set", {S("x")}), 0);
    EXPECT_EQ(str_of(call(*state, "daw_clipboard_get")), "");
    std::string store;
    state->open_clipboard = [&] { return std::make_unique<FakeClipboard>(&store); };
    // A number is accepted as text and arrives as "3".
    EXPECT_EQ(n("daw_clipboard_set", {N(3)}), 1);
    EXPECT_EQ(store, "3");
    // The literal is split because "b" is a hex digit and would otherwise join the \xFF escape.
    store =
        "a\xFF"
        "b";
    // FF is never valid in UTF-8 and becomes the replacement character, EF BF BD.
    EXPECT_EQ(str_of(call(*state, "daw_clipboard_get")),
              "a\xEF\xBF\xBD"
              "b");
    store = "latin \xE9";
    EXPECT_EQ(str_of(call(*state, "daw_clipboard_get")), "latin \xC3\xA9");
}

}  // namespace
}  // namespace zunt::daw
