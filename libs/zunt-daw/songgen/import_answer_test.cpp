/*
 * Runs the answer readers over tables of literal replies and checks the question texts against
 * fixed wording. The role table covers the JSON route, the fallback to the text scan and the
 * removal of reasoning blocks; the genre table covers the choice between several matches. The
 * prompt tests build small songs and compare the start or end of the text, which leaves most of
 * the song description free to change.
 */
#include "songgen/import_answer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace zunt::daw {
namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::string>>;
// Expected index for the JSON number 2^64, which is one above this and gets clamped.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// One reply and what it must give. Pairs are compared in order, duplicates included, and the first
// field is printed on failure to tell the cases apart.
struct AnswerCase {
    const char* what;
    std::string_view answer;
    std::string style;
    Pairs roles;
    Pairs samples;
};

TEST(ImportAnswer, ReadsRolesStyleAndSamples) {
    // Two cases need tracing. For "part": "one" the JSON reader gets no index and so no role; the
    // scan then takes 4, the first digits after the key. In the joined case, removing the inner
    // block turns "<thi" and "nk>" into a new opening tag, so the part with role x goes too. The
    // next closing tag then stands before the last opening one, which ends the removal and leaves
    // y to be read.
    const AnswerCase cases[] = {
        {"a reasoning block with its own JSON is removed",
         "<think>maybe {\"style\": \"techno\", \"parts\": [{\"part\": 0, \"role\": \"arp\"}]}"
         "</think>So: {\"style\": \"house\", \"parts\": [{\"part\": 0, \"role\": \"drums\"}]} ok",
         "house",
         {{0, "drums"}},
         {}},
        {"an open reasoning block stays in the cut",
         "<think>I pick {\"style\": \"pop\", \"parts\": [{\"part\": 1, \"role\": \"keys\"}]}",
         "pop",
         {{1, "keys"}},
         {}},
        {"a part number as text, the role under instrument",
         R"({"parts": [{"part": " 2 ", "instrument": "Fat Pad"}, {"part": "+3", "role": "arp"}]})",
         "",
         {{2, "Fat Pad"}, {3, "arp"}},
         {}},
        {"fractions, negatives and numbers too large for an index",
         R"({"parts": [{"part": 1.9, "role": "a"}, {"part": -3, "role": "b"},
                       {"part": 18446744073709551616, "role": "c"}, {"part": -0.5, "role": "d"}]})",
         "",
         {{1, "a"}, {0, "b"}, {kMax, "c"}, {0, "d"}},
         {}},
        {"texts that are no index add nothing; a role that is no text is ignored",
         R"({"parts": [{"part": "-", "role": "x"}, {"part": "+", "role": "x"}, {"part": "", "role": "x"},
                       {"part": "99999999999999999999", "role": "x"}, {"part": true, "role": "x"},
                       {"part": 4, "role": 5, "instrument": "y"}, {"part": 6, "role": "bell"}]})",
         "",
         {{6, "bell"}},
         {}},
        {"samples, and a style that is not text",
         R"({"style": 7, "parts": [{"part": 0, "role": "drums", "sample": "Crash Cymbal"}]})",
         "",
         {{0, "drums"}},
         {{0, "Crash Cymbal"}}},
        {"JSON without roles falls back to the text scan",
         R"({"style": "rock", "parts": [{"part": "one", "role": "bell", "n": 4}]})",
         "rock",
         {{4, "bell"}},
         {}},
        {"a bare array is read by the text scan",
         R"([{"part": 0, "role": "drums", "sample": "kick"}, {"part": 1, "role": "acid bass"}])",
         "",
         {{0, "drums"}, {1, "acid bass"}},
         {{0, "kick"}}},
        {"parts that are not an array, loose text",
         R"(style is "x" {"style": "lofi", "parts": 3} "part" 2 "role": "piano" "sample": "s")",
         "lofi",
         {{2, "piano"}},
         {{2, "s"}}},
        {"a sample is read only with a role, and a role needs its closing quote",
         R"("part": 1, "sample": "kick" "part": 2, "role": "open)",
         "",
         {},
         {}},
        {"a block that the removal of another joins is removed too",
         "<thi<think></think>nk>{\"parts\": [{\"part\": 0, \"role\": \"x\"}]}</think>"
         "</think><think>{\"parts\": [{\"part\": 1, \"role\": \"y\"}]}",
         "",
         {{1, "y"}},
         {}},
        {"prose", "I would use a piano.", "", {}, {}},
    };
    for (const AnswerCase& c : cases) {
        const AiImportAnswer got = ai_import_answer(c.answer);
        EXPECT_EQ(got.style, c.style) << c.what;
        EXPECT_EQ(got.roles, c.roles) << c.what;
        EXPECT_EQ(got.samples, c.samples) << c.what;
    }
}

TEST(ImportAnswer, GenreAnswers) {
    // "tech house" gives "house", as no longer entry fits. "techno" and "trance" are equally long,
    // so the table's order decides, not the order in the text.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"It is Drum And Bass.", "drum and bass"},
        {R"({"genre": "Deep House"})", "deep house"},
        {R"({"genre": "tech house"})", "house"},
        {R"(rock, I think. {"genre": "jazz"})", "jazz"},
        {R"({"genre": "jazz", "genre": "rock"})", "jazz"},
        {"genre: house", "house"},
        {"mentions techno and trance", "trance"},
        {R"({"genre": "polka"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [answer, want] : cases) EXPECT_EQ(ai_parse_genre(answer), want) << answer;
}

// The percussive flag keeps its default, so the melodic flag and the channel are what a test
// varies to make a drum track.
ImportedTrack prompt_track(std::string name, bool melodic, std::uint8_t channel) {
    ImportedTrack t;
    t.name = std::move(name);
    t.melodic = melodic;
    t.channel = channel;
    t.notes.emplace_back();
    return t;
}

TEST(ImportAnswer, RolePromptEndsWithTheDrumSentenceOnlyForDrumSongs) {
    ImportedSong song;
    song.tempo = 120;
    song.length_beats = 16;
    song.tracks.push_back(prompt_track("Piano", true, 0));
    const std::string plain = ai_role_prompt("a.mid", song);
    // Spells out the whole role list, so adding, removing or reordering a role means updating this
    // text.
    EXPECT_TRUE(plain.ends_with("\nRoles to choose from: drums, sub bass, rolling bass, wobble "
                                "bass, growl bass, acid bass, pluck bass, supersaw lead, synth "
                                "lead, laser lead, vocal lead, pluck, arp, warm pad, dark pad, "
                                "ambient pad, strings, brass, stab chord, keys, piano, organ, bell, "
                                "choir, voice, riser, texture, guitar, woodwind, hyper lead.\nGive "
                                "the role of every part. Use a variety of roles that fit together "
                                "as one song."))
        << plain;
    // Non-melodic on channel 9 is what imported_is_drum looks for. The same song is extended, so
    // this track alone causes the new ending.
    song.tracks.push_back(prompt_track("Drums", false, 9));
    const std::string drums = ai_role_prompt("a.mid", song);
    EXPECT_TRUE(drums.ends_with(std::string("as one song.") + std::string(kAiDrumSentence)));
    EXPECT_TRUE(kAiDrumSentence.starts_with("\nFor a drum or percussion part also give"));
}

TEST(ImportAnswer, ExampleQuestionAndAnswer) {
    const auto [prompt, answer] = ai_example_texts();
    EXPECT_TRUE(prompt.starts_with("File: example.mid\n")) << prompt;
    // The example's kit has no program but does not count as a drum, so no drum sentence follows.
    EXPECT_TRUE(prompt.ends_with("fit together as one song.")) << prompt;
    // Pins the exact length, so a character added to or lost from the worked answer fails here.
    EXPECT_EQ(answer.size(), 195u);
    const auto json = nlohmann::json::parse(answer);
    ASSERT_EQ(json["parts"].size(), 5u);
    EXPECT_EQ(json["parts"][4]["part"], 4);
    EXPECT_EQ(ai_import_answer(answer).roles.size(), 5u);

    const ImportedSong song = ai_example_song();
    // Stops the test on a mismatch, as the indexing below would run past the end with fewer
    // tracks.
    ASSERT_EQ(song.tracks.size(), 5u);
    // In track order: 64 * 4, 64, 8 * 4, 32 and 128 notes.
    const std::size_t counts[] = {256, 64, 32, 32, 128};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(song.tracks[i].notes.size(), counts[i]);
    EXPECT_FALSE(song.tracks[0].melodic);
    EXPECT_EQ(song.tracks[3].program, 80);
    // Key of the note with i = 2: 60 + 4 * (2 % 4) = 68.
    EXPECT_EQ(song.tracks[4].notes[2].key, 68);
}

TEST(ImportAnswer, GenreQuestionListsTheTwentyGenres) {
    // A song without tracks is enough, since only the text after its description is compared.
    ImportedSong song;
    const std::string q = ai_genre_prompt("b.mid", song);
    EXPECT_TRUE(q.ends_with("\nGenres to choose from: trance, house, deep house, techno, disco, "
                            "hyperpop, witch house, lofi, ambient, pop, rock, jazz, cinematic, "
                            "synthwave, drum and bass, dubstep, hardstyle, chiptune, orchestral, "
                            "folk.\nWhat genre is this song? Answer with the genre only, as JSON "
                            "like {\"genre\": \"house\"}."))
        << q;
}

}  // namespace
}  // namespace zunt::daw
