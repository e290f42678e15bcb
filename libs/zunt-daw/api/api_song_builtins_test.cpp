/*
 * Drives the song builtins by name through the test kit's `call`, as a script would, and checks
 * the texts that come back. Most answers are lists, which `texts_of` flattens to strings so that
 * they can be compared whole. The model tests need no real model: one passes a hand-written
 * answer, the other has `fake_song_answer` reply to the real prompt, and both feed the reply back
 * into `daw_song_plan`. The last test writes its own files to a temporary directory, and its order
 * matters, because a measured reference must still answer after its file is removed.
 */
#include "api_song_builtins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/fake_model.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// Items that are not text become "", so places and the list's size are kept; a reference's tempo
// shows up as "". A result that is no list gives an empty vector, which looks the same as an empty
// list.
std::vector<std::string> texts_of(const DawResult& r) {
    std::vector<std::string> out;
    if (const DawList* list = r.value.as_list())
        for (const DawValue& v : *list) out.push_back(v.as_str() ? *v.as_str() : "");
    return out;
}

// Pins the size of the genre list and both its ends, so adding a genre means updating these
// numbers.
TEST(SongBuiltins, GenresAndUnknownNames) {
    auto state = quiet_state();
    const std::vector<std::string> genres = texts_of(call(*state, "daw_song_genres"));
    ASSERT_EQ(genres.size(), 26u);
    EXPECT_EQ(genres.front(), "trance");
    EXPECT_EQ(genres.back(), "folk");
    // Near misses: the bare prefix and known names with a letter added must be refused, which
    // shows that names are compared whole and not by their beginning.
    for (const char* name : {"daw_song_", "daw_song_plans", "daw_song_genresx", "daw_song_buildx"})
        EXPECT_EQ(error_of(call(*state, name)), std::string("unknown builtin ") + name);
}

TEST(SongBuiltins, PlanReadsItsArguments) {
    auto state = quiet_state();
    // Takes the arguments as a vector so that a case can stop after any of them and test what
    // missing ones do.
    const auto plan = [&](std::vector<DawValue> args) {
        return texts_of(call(*state, "daw_song_plan", std::move(args)));
    };
    // The last two numbers are the length factor 1 and the seed 7; the seed returns at the end of
    // the plan text.
    const std::vector<std::string> lofi =
        plan({S("a dreamy lofi track at 85bpm with piano and a female vocal"),
              S("[Verse]\nwalking home\n[Chorus]\nla la la"), S(""), S(""), N(1), N(7)});
    ASSERT_EQ(lofi.size(), 2u);
    EXPECT_TRUE(lofi[0].starts_with("genre=lofi; bpm=85; ")) << lofi[0];
    EXPECT_TRUE(lofi[0].ends_with("voice=aria; human=0.75; seed=7")) << lofi[0];
    EXPECT_NE(lofi[1].find("genre lofi (from the prompt); "), std::string::npos);
    EXPECT_NE(lofi[1].find("Zunt Voice 'aria' sings the lyrics"), std::string::npos);
    // Seeds: at least 1, truncated.
    for (const auto& [seed, want] :
         std::vector<std::pair<DawValue, std::string>>{{N(0), "seed=1"},
                                                       {N(-5), "seed=1"},
                                                       {S("x"), "seed=1"},
                                                       {N(7.9), "seed=7"},
                                                       {N(1e30), "seed=18446744073709551615"}}) {
        // The seed closes the plan text, so testing the ending compares the whole number:
        // "seed=11" would not pass for "seed=1". Text in place of a number counts as too small,
        // and 1e30 is cut to the largest 64-bit value.
        EXPECT_TRUE(plan({S(""), S(""), S(""), S(""), N(1), seed})[0].ends_with(want)) << want;
    }
    // No arguments: an empty request at a quarter of the length; an unknown reference is none.
    const std::vector<std::string> none = plan({});
    EXPECT_TRUE(none[0].ends_with("seed=1"));
    // Comparing both texts also shows that a path never measured adds no note about it.
    EXPECT_EQ(plan({S(""), S(""), S(""), S("/no/such/reference.wav")}), none);
    // Only the length factor matters here, since the seed is 1 both times: 3 must give another
    // plan than the default 0.25.
    EXPECT_NE(plan({S(""), S(""), S(""), S(""), N(3)})[0], none[0]);
    // The model's answer steers an empty request.
    const std::vector<std::string> model = plan(
        {S(""), S(""),
         S("Sure! {\"genre\": \"techno\", \"bpm\": 128, \"key\": \"D minor\", \"progression\": "
           "\"i VI III VII\", \"structure\": \"intro 8, drop 16, outro 8\"}"),
         S(""), N(1), N(3)});
    // The answer opens with "Sure!" before its JSON, so this also shows that chatter around the
    // object does no harm.
    EXPECT_TRUE(model[0].starts_with("genre=techno; bpm=128; key=D minor; prog=i VI III VII; "))
        << model[0];
    EXPECT_NE(model[1].find("chords i VI III VII from the model, checked: they fit the key"),
              std::string::npos);
}

TEST(SongBuiltins, TextsForAModel) {
    auto state = quiet_state();
    const std::string system = str_of(call(*state, "daw_song_model_system"));
    EXPECT_TRUE(system.starts_with(
        "You plan songs for a music program. Reply with one JSON object only, no other text.\n"));
    const std::size_t roles =
        system.find("Roles: drums = a drum kit; sub bass = deep sine/triangle low end; ");
    ASSERT_NE(roles, std::string::npos);
    // The size runs from "Roles: " to the closing full stop and so guards all the descriptions
    // without repeating them; rewording one in the table usually changes this number.
    EXPECT_EQ(system.size() - roles, 987u);
    EXPECT_TRUE(system.ends_with("hyper lead = very bright pop lead."));
    EXPECT_EQ(system, str_of(call(*state, "daw_song_model_system")));
    // Splits at newlines and keeps empty lines, including a last one: "a\n" gives "a" and "".
    // Dropping them would shift the places checked below.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
            out.push_back(text.substr(from, nl - from));
        out.push_back(text.substr(from));
        return out;
    };
    // The description is given as a number to show that it is read as text, and the lyrics are
    // left out altogether.
    const std::vector<std::string> bare =
        lines(str_of(call(*state, "daw_song_model_prompt", {N(7)})));
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_EQ(bare[0], "Description: 7");
    // Without lyrics the second line stays, but empty, so the instruction is still the third line
    // and the template the fourth.
    EXPECT_EQ(bare[1], "");
    EXPECT_NE(bare[2].find("genre: one of [trance, house, deep house, "), std::string::npos);
    EXPECT_NE(bare[2].find("chiptune, folk]. bpm: a number."), std::string::npos);
    EXPECT_NE(bare[2].find("instruments: 3 to 6 of [drums, sub bass, "), std::string::npos);
    EXPECT_TRUE(bare[2].ends_with("woodwind, hyper lead]."));
    EXPECT_EQ(bare[3],
              "{\"genre\": \"\", \"bpm\": 0, \"key\": \"\", \"progression\": \"\", "
              "\"chorus_progression\": \"\", \"structure\": \"\", \"instruments\": \"\"}");
    // Both texts hold two newlines and so count as three lines, although the second ends in an
    // empty one.
    for (const char* lyrics : {"a\nb\nc", "a\nb\n"})
        EXPECT_EQ(lines(str_of(call(*state, "daw_song_model_prompt", {S("x"), S(lyrics)})))[1],
                  "The song has lyrics (3 lines).");
    EXPECT_EQ(lines(str_of(call(*state, "daw_song_model_prompt", {S("x"), S("  \n \n")})))[1], "");
}

TEST(SongBuiltins, AModelsAnswerToOurTextsSteersThePlan) {
    auto state = quiet_state();
    // The prompt is the builtin's own output, so this test covers the way from our wording to a
    // finished plan, not just the reading of a fixed answer.
    const std::string user =
        str_of(call(*state, "daw_song_model_prompt", {S("a dark club track")}));
    // The values are raw JSON, hence the inner quotes around texts and none around the tempo.
    const std::string answer =
        fake_song_answer(user, {{"genre", "\"techno\""},
                                {"bpm", "131"},
                                {"key", "\"F# minor\""},
                                {"progression", "\"i VI III VII\""},
                                {"structure", "\"intro 8, drop 16, outro 8\""}});
    const std::vector<std::string> plan =
        texts_of(call(*state, "daw_song_plan", {S(""), S(""), S(answer), S(""), N(1), N(1)}));
    ASSERT_EQ(plan.size(), 2u);
    // No chorus progression is among the values above, and the plan then says "chorus=same".
    EXPECT_TRUE(
        plan[0].starts_with("genre=techno; bpm=131; key=F# minor; prog=i VI III VII; "
                            "chorus=same; structure=intro 8, drop 16, outro 8; "))
        << plan[0];
    EXPECT_NE(plan[1].find("genre techno (from the model); "), std::string::npos) << plan[1];
    EXPECT_NE(plan[1].find("chords i VI III VII from the model, checked: they fit the key"),
              std::string::npos);
}

// Writes a stereo file of 32-bit floats with a 220 Hz tone at amplitude 0.3. Each sample is pushed
// twice, once per channel, so 3 seconds make 66150 frames and 132300 values.
void write_sine_wav(const std::filesystem::path& path, double seconds) {
    std::vector<std::uint64_t> raw;
    const int rate = 22050;
    for (int j = 0; j < static_cast<int>(seconds * rate); ++j) {
        const auto x = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * j / rate));
        raw.push_back(music::testing::raw_f32(x));
        raw.push_back(music::testing::raw_f32(x));
    }
    const auto bytes = music::testing::wav_file(music::testing::WavFormat::Float, 32, 2, rate, raw);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a builtin opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(SongBuiltins, ReferencesAreMeasuredOnceAndGuidesNeedNotes) {
    auto state = quiet_state();
    const TempDir temp("zunt-song-reference");
    const std::filesystem::path& dir = temp.path();
    const std::string wav = (dir / "short.wav").string();
    write_sine_wav(wav, 3);
    const std::vector<std::string> first = texts_of(call(*state, "daw_song_reference", {S(wav)}));
    ASSERT_EQ(first.size(), 5u);
    // Too short is still a measurement: the answer has all five items, unlike the empty list of a
    // failure, and it is kept for the next call.
    EXPECT_EQ(first[0], "the reference is too short to read");
    // A second call answers from what was measured, though the file is gone.
    std::filesystem::remove(wav);
    EXPECT_EQ(texts_of(call(*state, "daw_song_reference", {S(wav)})), first);
    // A file that is no audio: an empty list and the decoder's message.
    const std::string junk = (dir / "junk.wav").string();
    std::ofstream(junk) << "not audio at all";
    EXPECT_TRUE(texts_of(call(*state, "daw_song_reference", {S(junk)})).empty());
    EXPECT_TRUE(state->status.starts_with("Reference: ")) << state->status;
    // A directory is refused like a file that cannot be decoded.
    EXPECT_TRUE(texts_of(call(*state, "daw_song_reference", {S(dir.string())})).empty());
    EXPECT_TRUE(texts_of(call(*state, "daw_song_guide", {S(junk)})).empty());
    // The earlier failures left a "Reference: " text in the status, so this also shows that the
    // guide's message replaces it.
    EXPECT_EQ(state->status, "Guide: that file has no notes I can read");
}

}  // namespace
}  // namespace zunt::daw
