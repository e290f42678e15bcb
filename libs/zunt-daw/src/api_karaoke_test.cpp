/*
 * Exercises the karaoke builtins by name, the way a script calls them, on a small project with a
 * known lyric. The fixture builds that project and fits the lyric through another builtin, and the
 * tests then compare returned lists, status texts and written files with exact values. At 120 bpm
 * a beat lasts half a second, which is where the expected times come from.
 */
#include "api_karaoke.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// The Lead project: 120 bpm, track "Lead" with one 8-beat clip of C4 D4 E4 F4, one beat each,
// and "ba-na sing" fitted strictly to it.
class KaraokeBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        Project& p = engine_of(*state).project;
        p.bpm = 120;
        Track lead = track_new("Lead", TrackKind::Instrument, 0, nullptr);
        std::vector<Note> notes;
        for (std::uint8_t k : {60, 62, 64, 65}) {
            Note n;
            // The count of notes so far serves as the start beat, giving 0, 1, 2 and 3.
            n.start = static_cast<double>(notes.size());
            n.length = 1;
            n.key = k;
            notes.push_back(n);
        }
        lead.clips.push_back(note_clip(0, 8, notes));
        p.tracks.push_back(std::move(lead));
        call(*state, "daw_lyrf_apply", {N(0), N(0), S("ba-na sing"), S("fit:strict")});
        // Cleared so that a status seen in a test comes from that test's own call.
        state->status.clear();
    }
    // The single note starts at beat 7, which is 3.5 s, far enough behind the Lead's words to form
    // a line of its own. An empty lyric gives a track with nothing to sing.
    void add_plain_track(std::string name, std::string lyric) {
        Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
        Note n;
        n.lyric = std::move(lyric);
        n.length = 1;
        n.start = 7;
        t.clips.push_back(note_clip(0, 8, {n}));
        engine_of(*state).project.tracks.push_back(std::move(t));
    }
    // Flattens a result for comparison: numbers get a "#" and six decimals, so 3.5 reads
    // "#3.500000" and cannot be mistaken for a string. A result that is not a list becomes one
    // marker entry, which makes the mismatch readable.
    std::vector<std::string> texts(const DawResult& r) {
        std::vector<std::string> out;
        if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
        for (const DawValue& v : *r.value.as_list())
            out.push_back(v.as_str() ? *v.as_str() : "#" + std::to_string(*v.as_num()));
        return out;
    }
    std::unique_ptr<DawState> state;
};

TEST_F(KaraokeBuiltins, ScanAndLinesOfTheLeadProject) {
    // A line takes three entries: its text, its start in seconds and its number of syllables.
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(10), S("")})),
              (std::vector<std::string>{"bana sing", "#0.000000", "#3.000000"}));
    EXPECT_EQ(texts(call(*state, "daw_kar_scan")),
              (std::vector<std::string>{"#3.000000", "#1.000000", "#4.000000", "#1.000000",
                                        "#0.000000", "Lead", "#4.000000"}));
}

TEST_F(KaraokeBuiltins, LinesCountsAndTrackLists) {
    add_plain_track("Two", "two");
    // Lines apart: each sung word more than 1.3 s after the last.
    for (const DawValue& n : {N(0), N(-3), DawValue::nothing(), S("x")})
        EXPECT_EQ(texts(call(*state, "daw_kar_lines", {n, S("")})).size(), 3u);
    // Two lines of three entries. The counts above, zero, negative or not a number, each gave a
    // single line.
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(1000), S("")})).size(), 6u);
    // The "x" is skipped, and the lines come in order of time although track 1 is named first.
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(9), S("1, x, 0")})),
              (std::vector<std::string>{"bana sing", "#0.000000", "#3.000000", "two", "#3.500000",
                                        "#1.000000"}));
    // The list keeps the order given. Blanks around a number and a plus sign are accepted, while
    // empty pieces, "-1" and "3 3" are dropped.
    EXPECT_EQ(karaoke_track_list(" 2, x, +0,,-1, 3 3,1"), (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(9), S("1")})),
              (std::vector<std::string>{"two", "#3.500000", "#1.000000"}));
}

TEST_F(KaraokeBuiltins, WriteListsItsFilesAndReportsThem) {
    const std::string dir = path("out/k");
    // "srt" yields two files, while "html" and "pdf" add none, hence four names from five formats.
    EXPECT_EQ(texts(call(*state, "daw_kar_write",
                         {S(dir), S("song"), S("w=640;h=360"), S("ass, srt,lrc,html,pdf")})),
              (std::vector<std::string>{"song.ass", "song.srt", "song_karaoke.srt", "song.lrc"}));
    EXPECT_EQ(state->status, "Karaoke: 1 lines, 3 syllables -> 4 file(s) in " + dir);
    // The caption stays until 1.9 s, 0.4 s beyond the end of the last syllable at 1.5 s.
    EXPECT_EQ(*read_whole_file(dir + "/song.srt"),
              "1\n00:00:00,000 --> 00:00:01,900\nbana sing\n\n");
    EXPECT_EQ(*read_whole_file(dir + "/song.lrc"),
              "[ti:Untitled]\n[la:song]\n[length:00:04]\n"
              "[00:00.00]<00:00.00>ba<00:00.50>na <00:01.00>sing<00:01.50>\n");
    // Repeated formats are not merged: the same name is listed twice.
    EXPECT_EQ(texts(call(*state, "daw_kar_write", {S(dir), S("b"), S(""), S("ass,ass")})),
              (std::vector<std::string>{"b.ass", "b.ass"}));
    // An unknown format alone is no error; the list is empty and the status still reports 0 files.
    EXPECT_EQ(texts(call(*state, "daw_kar_write", {S(dir), S("c"), S(""), S("pdf")})),
              std::vector<std::string>{});
    EXPECT_EQ(state->status, "Karaoke: 1 lines, 3 syllables -> 0 file(s) in " + dir);
}

TEST_F(KaraokeBuiltins, WriteWithoutLyricsOrFolderFails) {
    // " tracks=1" is not a selection (the piece must begin with it); "tracks=1" selects track 1.
    add_plain_track("Quiet", "");
    EXPECT_EQ(
        texts(call(*state, "daw_kar_write", {S(path("a")), S("s"), S(" tracks=1"), S("lrc")})),
        std::vector<std::string>{"s.lrc"});
    EXPECT_EQ(texts(call(*state, "daw_kar_write", {S(path("b")), S("s"), S("tracks=1"), S("lrc")})),
              std::vector<std::string>{});
    EXPECT_EQ(state->status,
              "Karaoke: no lyrics found - fit lyrics to a clip's notes first (Lyrics > Fit...)");
    // The failed write must leave no empty folder behind.
    EXPECT_FALSE(std::filesystem::exists(path("b")));

    std::ofstream(path("file")) << "x";
    // A regular file stands where a parent folder is needed, so creating the folder fails and the
    // error begins with the folder's path.
    EXPECT_EQ(error_of(call(*state, "daw_kar_write", {S(path("file/k")), S("s"), S(""), S("lrc")})),
              path("file/k") + ": Not a directory (os error 20)");
    std::filesystem::create_directories(path("c/s.srt"));  // a folder where a file goes
    EXPECT_TRUE(error_of(call(*state, "daw_kar_write", {S(path("c")), S("s"), S(""), S("lrc,srt")}))
                    .starts_with("s.srt: "));
    // Formats are written in the order given, and a later failure does not remove what was already
    // written.
    EXPECT_TRUE(std::filesystem::exists(path("c/s.lrc")));
}

TEST_F(KaraokeBuiltins, FontFileNamesTheSubtitleFontAndIsCopied) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed";
    const std::string dir = path("f");
    call(*state, "daw_kar_write", {S(dir), S("s"), S(std::string("fontfile=") + font), S("ass")});
    // The style carries the family name stored in the font, with its space, rather than the file
    // name "DejaVuSans".
    EXPECT_NE(read_whole_file(dir + "/s.ass")->find("Style: Karaoke,DejaVu Sans,64,"),
              std::string::npos);
    EXPECT_EQ(read_whole_file(dir + "/fonts/DejaVuSans.ttf"), read_whole_file(font));
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S(font)})), "DejaVu Sans");
    // A file that is not a font, an empty path and a missing file all answer with an empty string
    // instead of an error.
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S(dir + "/s.ass")})), "");
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S("")})), "");
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S(path("none"))})), "");
}

TEST_F(KaraokeBuiltins, VideoNamesAreNotBuiltYet) {
    // The last two names show that a builtin must match in full: neither the bare prefix nor a
    // longer form of `daw_kar_scan` is accepted.
    for (const char* name : {"daw_kar_video", "daw_kar_video_state", "daw_kar_video_message",
                             "daw_kar_video_ack", "daw_kar_", "daw_kar_scanx"})
        EXPECT_EQ(error_of(call(*state, name)), std::string("unknown builtin ") + name);
}

}  // namespace
}  // namespace zunt::daw
