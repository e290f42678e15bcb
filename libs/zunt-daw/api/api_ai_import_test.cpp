/*
 * Runs the song-import builtins by name on a quiet workstation state and compares the text or list
 * that comes back. The songs are small MIDI files written into the test's own folder, so each case
 * goes through file reading and import as well as the builtin. Fixed word lists and answer readers
 * are tested without a file, then unreadable paths, then the questions and sound choices for real
 * songs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "songgen/import_answer.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/smf_write.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::S;
using testing::str_of;
using testing::values_text;

class AiImport : public TempDirTest {
  protected:
    std::unique_ptr<DawState> state_ = testing::quiet_state();

    // A file of a piano line on channel 1 and, when asked, a kick on the drum channel.
    std::string write_song(bool drums) {
        music::SmfTrackWriter w;
        w.tempo(0, 500000);
        w.channel(0, 0xC0, 0, 0);
        // The first number of each event is the ticks since the event before. A piano note starts
        // at 0 and ends 96 ticks later, one quarter at the 96 ticks per quarter given below; the
        // kick's events add 0, so it starts and ends with the note and shifts nothing.
        for (int i = 0; i < 4; ++i) {
            w.channel(0, 0x90, static_cast<std::uint8_t>(60 + i), 100);
            if (drums) w.channel(0, 0x99, 36, 100);
            w.channel(96, 0x80, static_cast<std::uint8_t>(60 + i), 0);
            if (drums) w.channel(0, 0x89, 36, 0);
        }
        w.end_of_track(0);
        const std::vector<std::uint8_t> bytes = music::smf_file_bytes(0, 96, std::span(&w, 1));
        const std::string path = (dir_ / (drums ? "beat.mid" : "calm.mid")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test reads it by its path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(AiImport, FixedTextsAndAnswerReaders) {
    EXPECT_EQ(testing::num_of(call(*state_, "daw_ai_available", {S("x")})), 0);
    const std::string roles = str_of(call(*state_, "daw_ai_roles"));
    EXPECT_TRUE(roles.starts_with("drums, sub bass, ") && roles.ends_with(", hyper lead"));
    // 29 commas separate 30 roles, the number of lines the palette test expects.
    EXPECT_EQ(std::ranges::count(roles, ','), 29);
    const std::string genres = str_of(call(*state_, "daw_ai_genres"));
    EXPECT_TRUE(genres.starts_with("trance, ") && genres.ends_with(", folk"));
    EXPECT_EQ(std::ranges::count(genres, ','), 19);
    // The reader has to find the JSON object behind leading text, as a model may write some before
    // its answer.
    EXPECT_EQ(str_of(call(*state_, "daw_ai_style", {S(R"(x {"style": "lofi", "parts": [{"part": 0, "role": "arp"}]})")})),
              "lofi");
    EXPECT_EQ(str_of(call(*state_, "daw_ai_style", {S("no")})), "");
    EXPECT_EQ(str_of(call(*state_, "daw_ai_parse_genre", {S(R"({"genre": "Witch House"})")})),
              "witch house");
    EXPECT_EQ(str_of(call(*state_, "daw_ai_parse_genre", {S("none")})), "");
    const auto [prompt, answer] = ai_example_texts();
    EXPECT_EQ(values_text(call(*state_, "daw_ai_example")), prompt + "|" + answer + "|");
}

TEST_F(AiImport, FilesThatCannotBeReadGiveEmptyResults) {
    const std::string missing = (dir_ / "missing.mid").string();
    std::ofstream(dir_ / "junk.mid") << "not music";
    // The three paths fail in different ways: no such file, a file that does not import, and a
    // folder in place of a file.
    for (const std::string& path : {missing, (dir_ / "junk.mid").string(), dir_.string()}) {
        for (const char* name : {"daw_ai_prompt", "daw_ai_genre_prompt", "daw_ai_guess_genre"})
            EXPECT_EQ(str_of(call(*state_, name, {S(path)})), "") << name << " " << path;
        EXPECT_EQ(values_text(call(*state_, "daw_ai_choose", {S(path), S(""), S("")})), "");
    }
}

TEST_F(AiImport, QuestionsAndChoicesForAFile) {
    const std::string calm = write_song(false), beat = write_song(true);
    const std::string prompt = str_of(call(*state_, "daw_ai_prompt", {S(calm)}));
    EXPECT_TRUE(prompt.starts_with("File: calm.mid\n")) << prompt;
    EXPECT_TRUE(prompt.ends_with("as one song.")) << prompt;
    const std::string drums = str_of(call(*state_, "daw_ai_prompt", {S(beat)}));
    EXPECT_TRUE(drums.ends_with(kAiDrumSentence)) << drums;
    EXPECT_TRUE(str_of(call(*state_, "daw_ai_genre_prompt", {S(beat)})).starts_with("File: beat.mid\n"));

    // The answer names only part 0, yet the kick, part 1, must get a sound too. Each part gives
    // four values, number, kind, name and description, and "Grand Piano!" has to come back as the
    // role "piano".
    const std::string chosen = values_text(call(
        *state_, "daw_ai_choose",
        {S(beat), S(R"({"parts": [{"part": 0, "role": "Grand Piano!"}]})"), S("pop")}));
    EXPECT_TRUE(chosen.starts_with("0|")) << chosen;
    EXPECT_TRUE(chosen.ends_with("|piano|1|drums|Kit House 909|drums|")) << chosen;
}

}  // namespace
}  // namespace zunt::daw
