/*
 * Tests the lyric builtins by name on a track with one note clip and one audio clip. The notes are
 * stored out of time order and two share a start, so words handed out by time can be told from
 * words handed out by position. Results are read back through the builtins themselves, and the
 * revision shows which calls count as a change.
 */
#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "lyrics/lyrics.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// The default syllable "old" makes a note that was cleared look different from one that was not
// touched.
Note sung_note(double start, std::uint8_t key, std::string lyric = "old") {
    Note n;
    n.start = start;
    n.length = 0.5;
    n.key = key;
    n.lyric = std::move(lyric);
    return n;
}

// A result that is no list, or an item that is no string, turns into a marker text, so the
// comparison fails with something readable.
std::vector<std::string> lyric_texts_of(const DawResult& r) {
    std::vector<std::string> out;
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(no list)"};
    for (const DawValue& v : *r.value.as_list()) out.push_back(v.as_str() ? *v.as_str() : "?");
    return out;
}

// Track 0 holds note clip 0 (five notes stored out of time order, two sharing a start) and
// audio clip 1 with a lyric of its own.
class LyricBuiltins : public ::testing::Test {
  protected:
    // The audio clip gets a lyric text of its own, so the tests can see that a refused apply
    // leaves it as it was.
    void SetUp() override {
        state = quiet_state();
        Track track = track_new("Voice", TrackKind::Instrument, 0, nullptr);
        track.clips.push_back(note_clip(0, 8,
                                        {sung_note(3, 64), sung_note(1, 60), sung_note(2, 62),
                                         sung_note(1, 67), sung_note(0, 59)}));
        Clip audio = clip_new("a", 0, 1);
        audio.lyric_text = "kept";
        audio.lyric_lang = "latin";
        audio.content = AudioContent{.audio = audio_of({0, 0}, 48000)};
        track.clips.push_back(std::move(audio));
        engine_of(*state).project.tracks.push_back(std::move(track));
    }
    std::vector<std::string> lyrics(double clip = 0) {
        return lyric_texts_of(call(*state, "daw_note_lyrics", {N(0), N(clip)}));
    }
    std::unique_ptr<DawState> state;
};

TEST_F(LyricBuiltins, ApplyGivesWordsInTimeOrderAndClearsTheRest) {
    const std::uint64_t revision = state->revision;
    // By time the stored positions run 4, 1, 3, 2, 0. So "do" goes to 4, "re-mi" to 1 and "fa" to
    // 3, while 2 and 0 are cleared. The hyphenated word counts as one and stays on one note.
    EXPECT_EQ(num_of(call(*state, "daw_lyric_apply", {N(0), N(0), S("do re-mi fa"), S("ipa")})), 3);
    // Stored order: starts 3, 1, 2, 1, 0; in time order 0, 1 (stored first), 1, 2, 3.
    EXPECT_EQ(lyrics(), (std::vector<std::string>{"", "re-mi", "", "fa", "do"}));
    EXPECT_EQ(lyric_texts_of(call(*state, "daw_lyric_text", {N(0), N(0)})),
              (std::vector<std::string>{"do re-mi fa", "ipa"}));
    EXPECT_TRUE(state->dirty);
    EXPECT_EQ(state->revision, revision + 1);

    // The language is stored as given; "latin" converts the words.
    EXPECT_EQ(num_of(call(*state, "daw_lyric_apply", {N(0), N(0), S("hello"), S(" Latin ")})), 1);
    // Stored position 4 is the note at beat 0, the first in time.
    EXPECT_EQ(lyrics()[4], latin_to_ipa("hello"));
    EXPECT_EQ(lyric_texts_of(call(*state, "daw_lyric_text", {N(0), N(0)}))[1], " Latin ");

    // No words clear every syllable.
    EXPECT_EQ(num_of(call(*state, "daw_lyric_apply", {N(0), N(0), S(""), S("ipa")})), 0);
    EXPECT_EQ(lyrics(), std::vector<std::string>(5, ""));
}

TEST_F(LyricBuiltins, AudioAndMissingClipsAreLeftAlone) {
    const std::uint64_t revision = state->revision;
    // Clip 1 is audio and clip 2 does not exist yet.
    for (double clip : {1.0, 2.0})
        EXPECT_EQ(num_of(call(*state, "daw_lyric_apply", {N(0), N(clip), S("a b"), S("ipa")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_lyric_apply", {N(3), N(0), S("a b"), S("ipa")})), 0);
    EXPECT_EQ(state->revision, revision);
    EXPECT_EQ(lyric_texts_of(call(*state, "daw_lyric_text", {N(0), N(1)})),
              (std::vector<std::string>{"kept", "latin"}));
    EXPECT_TRUE(lyrics(1).empty());
    EXPECT_TRUE(lyrics(2).empty());
    EXPECT_TRUE(lyric_texts_of(call(*state, "daw_lyric_text", {N(0), N(2)})).empty());

    // Becomes clip 2, the position that was missing above, so the same call now returns two empty
    // strings instead of an empty list.
    Clip fresh = clip_new("fresh", 8, 4);
    engine_of(*state).project.tracks[0].clips.push_back(std::move(fresh));
    EXPECT_EQ(lyric_texts_of(call(*state, "daw_lyric_text", {N(0), N(2)})),
              (std::vector<std::string>{"", ""}));
}

TEST_F(LyricBuiltins, SingleSyllablesAndTheTwoReaders) {
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(call(*state, "daw_note_lyric_set", {N(0), N(0), N(2), S("la")}).kind,
              DawResult::Kind::Value);
    EXPECT_EQ(lyrics(), (std::vector<std::string>{"old", "old", "la", "old", "old"}));
    call(*state, "daw_note_lyric_set", {N(0), N(0), N(9), S("x")});  // no such note: marks still
    call(*state, "daw_note_lyric_set", {N(0), N(1), N(0), S("x")});  // an audio clip
    // All three calls count, although the last two changed no syllable.
    EXPECT_EQ(state->revision, revision + 3);

    EXPECT_EQ(str_of(call(*state, "daw_lyric_ipa", {S(""), S("ipa")})), "");
    // A hyphen standing alone becomes "~" on the word after it, and the brackets go while the
    // words inside them stay.
    EXPECT_EQ(str_of(call(*state, "daw_lyric_ipa", {S("a - b [c d]"), S("ipa")})), "a ~b c d");
    EXPECT_EQ(str_of(call(*state, "daw_lyric_script", {S("ni3")})), "chinese");
    // Text with no letters to judge by is reported as "latin".
    EXPECT_EQ(str_of(call(*state, "daw_lyric_script", {S("")})), "latin");
    EXPECT_EQ(str_of(call(*state, "daw_lyric_script", {S("\ud55c")})), "korean");
}

}  // namespace
}  // namespace zunt::daw
