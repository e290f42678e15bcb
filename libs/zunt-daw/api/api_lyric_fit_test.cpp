/*
 * Runs the "daw_lyrf_" builtins by name through the API test kit, against a small project built
 * afresh for each test. The clip tests compare the returned numbers with the notes, lyric fields
 * and revision left in the state, which is how apply is told apart from info. The text tests
 * compare exact strings, including the lengths of the fixed prompts, so a change of wording there
 * shows up as a failure.
 */
#include "api_lyric_fit.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

Note lyrf_note(double start, double length, float velocity) {
    Note n;
    n.start = start;
    n.length = length;
    n.velocity = velocity;
    return n;
}

// Track 0 holds note clip 0 (seven one-beat notes on beats 0 to 6, the third half a beat) and
// audio clip 1.
class LyricFitBuiltins : public ::testing::Test {
  protected:
    // The track goes into the project before the notes are added, because notes() looks the clip
    // up there.
    void SetUp() override {
        state = quiet_state();
        Track track = track_new("I", TrackKind::Instrument, 0, nullptr);
        track.clips.push_back(note_clip(0, 8, {}));
        Clip audio = clip_new("a", 0, 1);
        audio.content = AudioContent{.audio = audio_of({0, 0}, 48000)};
        track.clips.push_back(std::move(audio));
        engine_of(*state).project.tracks.push_back(std::move(track));
        for (int i = 0; i < 7; ++i) notes().push_back(lyrf_note(i, i == 2 ? 0.5 : 1.0, 0.7f));
    }
    // Looks the clip up on each call, so the tests hold no reference across a builtin that
    // rebuilds the notes.
    Clip& clip() { return engine_of(*state).project.tracks[0].clips[0]; }
    NoteList& notes() { return std::get<NoteContent>(clip().content).notes; }
    std::unique_ptr<DawState> state;
};

// The label and the chord line are not sung. That leaves two lines with 3 + 4 syllables (won der
// ful, hel lo my friend), one for each of the seven notes.
constexpr std::string_view kSheet = "[Verse]\nAm    F\nwon-der-ful\nhello my friend (x2)";

TEST_F(LyricFitBuiltins, ApplyWritesEveryNoteAndTheClipsLyricFields) {
    const auto got =
        list_of(call(*state, "daw_lyrf_apply", {N(0), N(0), S(std::string(kSheet)), S("fit")}));
    // In order: notes with text, syllables, lines, onsets, phrases, chords, sung onsets.
    EXPECT_EQ(got, (std::vector<double>{7, 7, 2, 7, 1, 0, 7}));
    std::vector<std::string> lyrics;
    for (const Note& n : notes()) lyrics.push_back(n.lyric);
    EXPECT_EQ(lyrics, (std::vector<std::string>{"won", "deɾ", "ful", "hel", "lo", "mi", "fɾind"}));
    EXPECT_EQ(clip().lyric_text, kSheet);
    EXPECT_EQ(clip().lyric_lang, "fit");
    EXPECT_EQ(state->revision, 1u);
    EXPECT_TRUE(state->dirty);

    // An empty lyric clears the old syllables, and empty option text is stored as "fit".
    call(*state, "daw_lyrf_apply", {N(0), N(0), S(""), S("")});
    EXPECT_EQ(notes()[0].lyric, "");
    EXPECT_EQ(clip().lyric_lang, "fit");
}

// Five syllables meet two four-beat notes. Info can place 2 of them and leaves both notes alone;
// apply splits the melody into five notes and places all 5.
TEST_F(LyricFitBuiltins, ShapeReshapesOnApplyOnlyAndKeepsTheOptionText) {
    notes().clear();
    notes().push_back(lyrf_note(0, 4, 0.5f));
    notes().push_back(lyrf_note(4, 4, 0.6f));
    const std::string shape = "fit:shape:0:0.3:all:1.0:auto";
    const auto info =
        list_of(call(*state, "daw_lyrf_info", {N(0), N(0), S("a be di do fu"), S(shape)}));
    EXPECT_EQ(info[0], 2);
    EXPECT_EQ(notes().size(), 2u);
    EXPECT_EQ(state->revision, 0u);
    const auto applied =
        list_of(call(*state, "daw_lyrf_apply", {N(0), N(0), S("a be di do fu"), S(shape)}));
    EXPECT_EQ(applied[0], 5);
    std::vector<double> lengths;
    for (const Note& n : notes()) lengths.push_back(n.length);
    EXPECT_EQ(lengths, (std::vector<double>{2, 2, 2, 1, 1.5}));
    // The last new note carries the velocity of the second original note, so reshaping keeps more
    // than timing.
    EXPECT_EQ(notes()[4].velocity, 0.6f);
    EXPECT_EQ(clip().lyric_lang, shape);
}

// Clip 1 is audio and track 3 does not exist. Both give an empty list rather than an error, and
// neither raises the revision; an unknown name is an error.
TEST_F(LyricFitBuiltins, MissingTrackOrAudioClipGiveAnEmptyList) {
    EXPECT_EQ(list_of(call(*state, "daw_lyrf_info", {N(0), N(1), S("la"), S("fit")})),
              std::vector<double>{});
    EXPECT_EQ(list_of(call(*state, "daw_lyrf_apply", {N(3), N(0), S("la"), S("fit")})),
              std::vector<double>{});
    EXPECT_EQ(state->revision, 0u);
    EXPECT_EQ(error_of(call(*state, "daw_lyrf_x")), "unknown builtin daw_lyrf_x");
}

TEST_F(LyricFitBuiltins, SystemPromptAndFewShotPrompt) {
    const std::string system = str_of(call(*state, "daw_lyrf_system"));
    // Pins the exact size, so an edit to the instructions has to be made here as well.
    EXPECT_EQ(system.size(), 411u);
    EXPECT_TRUE(system.ends_with("Answer with the lyrics only."));
    const std::string prompt = str_of(
        call(*state, "daw_lyrf_prompt", {S("[Verse] / Am  F /  hello  \r\n\n  my friend ")}));
    // The label, the chord line and its inner double space survive; outer spaces, the carriage
    // return and the blank line do not.
    const std::string user = "<|user|>\n[Verse]\nAm  F\nhello\nmy friend\n";
    ASSERT_TRUE(prompt.ends_with(user));
    // Cutting the known user turn off the end leaves just the few-shot example to check.
    const std::string shot = prompt.substr(0, prompt.size() - user.size());
    EXPECT_EQ(shot.size(), 177u);
    EXPECT_TRUE(shot.starts_with("<|user|>\n["));
    EXPECT_NE(shot.find("(x2)\n<|assistant|>\n"), std::string::npos);
}

TEST_F(LyricFitBuiltins, PrepareAndAccept) {
    auto prepare = [&](std::string text) {
        return str_of(call(*state, "daw_lyrf_prepare", {S(std::move(text))}));
    };
    auto accept = [&](std::string lyric, std::string answer) {
        return str_of(call(*state, "daw_lyrf_accept", {S(std::move(lyric)), S(std::move(answer))}));
    };
    EXPECT_EQ(prepare("wonderful table, apple!"), "won-der-ful ta-ble ap-ple");
    // A silent e adds no syllable: "fades" and "hides" stay whole, while "provides" and "decades"
    // split once.
    EXPECT_EQ(prepare("fades hides provides decades"), "fades hides pro-vides de-cades");
    // Hyphenated words, a hold mark and words of other scripts come back unchanged, and so does
    // the " / " between lines.
    EXPECT_EQ(prepare("beau-ti-ful ~ きって เรียน / la"), "beau-ti-ful ~ きって เรียน / la");
    struct Case {
        std::string lyric, answer, want;
    };
    // In turn: fences and the answer's own case and split, lines run together, an answer that
    // stops early, a wrong letter, nine pieces, a hyphen at the end and at the start, words of
    // other scripts, and an empty lyric. The nine-piece case asks lyrf_prepare_word for its
    // result, since the point is the fallback and not how that word splits.
    const Case cases[] = {
        {"wonderful table", "```\nWon-derf-ul TA-BLE\n```", "Won-derf-ul TA-BLE"},
        {"hello world / my friend", "hel-lo world my friend", "hel-lo world / my friend"},
        {"hello world / my friend", "hel-lo", "hel-lo world / my friend"},
        {"wonderful", "won-der-fol", "won-der-ful"},
        {"abcdefghi", "a-b-c-d-e-f-g-h-i", lyrf_prepare_word("abcdefghi")},
        {"table", "table-", "ta-ble"},
        {"table", "-ta-ble", "ta-ble"},
        {"한국 きって 你好 เรียน ʃala", "한-국 き-っ-て 你-好 เรี-ยน ʃa-la",
         "한국 きって 你好 เรียน ʃala"},
        {"", "anything", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accept(c.lyric, c.answer), c.want) << c.lyric << " | " << c.answer;
    EXPECT_EQ(letters_key("Don't-Stop"), "dontstop");
}

}  // namespace
}  // namespace zunt::daw
