/*
 * Checks the arrangement table and the lyric cutting on small plans whose energies sit just above
 * or below the rules' thresholds, or well clear of them. Rows of the expected tables are parts in
 * plan order and columns are sections. The sentences are compared word for word, so a change of
 * wording in the arranger fails these tests as surely as a change of the table.
 */
#include "songgen/song_arrange.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "songgen/plan_of.hpp"

namespace zunt::daw {
namespace {

using testing::plan_of;

// Matches a whole sentence exactly, wherever it stands in the list.
bool has_sentence(const SongArrangement& a, std::string_view s) {
    return std::ranges::find(a.sentences, s) != a.sentences.end();
}

TEST(SongArrange, ClubDropKeepsOnlyStringsAmongPadsAndRiserOnlyInBuildsAndIntro) {
    const std::vector<SongSection> form = {{"intro", 0.3, 8}, {"build", 0.6, 8}, {"drop", 1.0, 16}};
    // The assertions below read column 2, the drop: both plain pads are silent there although its
    // energy is 1.0, and only the part named strings stays.
    const SongArrangement a =
        song_plan_arrange(plan_of("house", {"drums", "warm pad", "dark pad", "strings"}, form));
    EXPECT_FALSE(a.plays[1][2]);
    EXPECT_FALSE(a.plays[2][2]);
    EXPECT_TRUE(a.plays[3][2]);
    EXPECT_EQ(song_plan_arrange(plan_of("house", {"strings", "riser"}, form)).plays[1],
              (std::vector<bool>{true, true, false}));
    // In a song form the riser stays out of the intro and the pads play in a drop.
    const SongArrangement b = song_plan_arrange(plan_of("pop", {"warm pad", "riser"}, form));
    EXPECT_EQ(b.plays[1], (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(b.plays[0][2]);
}

TEST(SongArrange, SongFormKeepsAQuietVerseAndDropsAQuietBridge) {
    // The lead plays at 0.55, under its usual 0.62, because the section is a verse. In the bridge
    // the drums miss 0.45 and the lead 0.62, so the piano is left alone and the break has too few
    // parts to silence one.
    const SongPlan plan =
        plan_of("pop", {"synth lead", "drums", "piano"}, {{"verse", 0.55, 8}, {"bridge", 0.4, 8}});
    const SongArrangement a = song_plan_arrange(plan);
    EXPECT_EQ(a.plays[0], (std::vector<bool>{true, false}));
    EXPECT_EQ(a.plays[1], (std::vector<bool>{true, false}));
    // A section where nothing would play gets the first chords or pad part, else the first part.
    const SongArrangement empty =
        song_plan_arrange(plan_of("pop", {"synth lead", "drums", "piano"}, {{"outro", 0.1, 8}}));
    EXPECT_EQ(empty.plays, (std::vector<std::vector<bool>>{{false}, {false}, {true}}));
    // Neither part is a pad or chords part, so the fallback is index 0, the lead.
    const SongArrangement first =
        song_plan_arrange(plan_of("pop", {"synth lead", "drums"}, {{"bridge", 0.1, 8}}));
    EXPECT_EQ(first.plays, (std::vector<std::vector<bool>>{{true}, {false}}));
}

TEST(SongArrange, IntroStartsWithTheTwoFirstByPriority) {
    // At 0.5 all five parts pass their plain rules in the intro, so three have to be silenced.
    const SongPlan plan = plan_of("pop", {"drums", "sub bass", "piano", "warm pad", "keys"},
                                  {{"intro", 0.5, 8}, {"verse", 0.55, 8}});
    const SongArrangement a = song_plan_arrange(plan);
    // Pad first, then the two chords parts in part order: the piano is kept, the keys are not.
    EXPECT_EQ(a.sentences.front(), "the intro starts with the warm pad and the piano");
    std::vector<bool> intro;
    for (const auto& row : a.plays) intro.push_back(row[0]);
    EXPECT_EQ(intro, (std::vector<bool>{false, false, true, true, false}));
    // Two active parts are left alone.
    const SongArrangement b =
        song_plan_arrange(plan_of("pop", {"piano", "warm pad"}, {{"intro", 0.5, 8}}));
    EXPECT_TRUE(b.sentences.empty());
}

TEST(SongArrange, ABreakSilencesADrumOrBassPartChosenByTheSeed) {
    std::set<std::string> said;
    // At 0.8 the three parts play in both sections, and the bridge occurs once, so the silenced
    // part is the only change and gives exactly one sentence. Forty seeds give both outcomes a
    // chance to appear for the set compared at the end.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const SongPlan plan = plan_of("pop", {"drums", "sub bass", "piano"},
                                      {{"verse", 0.8, 8}, {"bridge", 0.8, 8}}, seed);
        const SongArrangement a = song_plan_arrange(plan);
        ASSERT_EQ(a.sentences.size(), 1u);
        said.insert(a.sentences[0]);
        // Arranging the same plan twice must give the same choice.
        EXPECT_EQ(a.sentences, song_plan_arrange(plan).sentences);
        const bool drums_out = a.sentences[0] == "the drums sit out the bridge";
        EXPECT_EQ(a.plays[0][1], !drums_out);
        EXPECT_EQ(a.plays[1][1], drums_out);
        EXPECT_TRUE(a.plays[2][1]);
        // A club form silences nothing in a break.
        SongPlan club = plan;
        club.genre = "techno";
        EXPECT_TRUE(song_plan_arrange(club).sentences.empty());
    }
    EXPECT_EQ(said, (std::set<std::string>{"the drums sit out the bridge",
                                           "the sub bass sits out the bridge"}));
}

TEST(SongArrange, ASecondVerseBringsInOneSilentPart) {
    const std::vector<SongSection> form = {
        {"verse", 0.25, 8}, {"chorus", 0.85, 8}, {"verse", 0.25, 8}};
    // At 0.25 the bass (0.4) and the keys (0.3) are both silent in the verses and both play in the
    // chorus. The keys join although the bass stands earlier, because chords go before bass.
    const SongArrangement keys =
        song_plan_arrange(plan_of("pop", {"synth lead", "sub bass", "keys"}, form));
    EXPECT_TRUE(has_sentence(keys, "the keys join in verse 2"));
    EXPECT_EQ(keys.plays[2], (std::vector<bool>{false, true, true}));
    // With a voice a melody part never joins.
    SongPlan plain = plan_of("pop", {"synth lead", "sub bass"}, form);
    // The voice lifts the lead's threshold to 0.8, which makes it silent in the verses too, yet it
    // is passed over and the bass joins.
    plain.voice = "kai";
    EXPECT_TRUE(has_sentence(song_plan_arrange(plain), "the sub bass joins in verse 2"));
}

TEST(SongArrange, APadWaitsForTheLastChorus) {
    const std::vector<SongSection> form = {
        {"chorus", 0.85, 8}, {"verse", 0.55, 8}, {"chorus", 0.85, 8}};
    // The four parts all sound at 0.85. There is no arp, so the second pad is held back from the
    // first chorus and returns in the last.
    const SongArrangement pads =
        song_plan_arrange(plan_of("pop", {"drums", "sub bass", "warm pad", "dark pad"}, form));
    EXPECT_TRUE(has_sentence(pads, "the dark pad waits for the last chorus"));
    EXPECT_FALSE(pads.plays[3][0]);
    EXPECT_TRUE(pads.plays[3][2]);
    const SongArrangement arp =
        song_plan_arrange(plan_of("pop", {"drums", "sub bass", "arp", "warm pad"}, form));
    EXPECT_TRUE(has_sentence(arp, "the arp waits for the last chorus"));
    // Nobody waits in either plan: the first has four parts but no arp and a single pad, the
    // second has two of its parts missing the count of four by one.
    for (const std::vector<std::string>& parts :
         {std::vector<std::string>{"drums", "sub bass", "piano", "warm pad"},
          std::vector<std::string>{"drums", "sub bass", "warm pad"}})
        EXPECT_TRUE(song_plan_arrange(plan_of("pop", parts, form)).sentences.empty());
}

TEST(SongArrange, EdgesOfTheTable) {
    // Without parts there are no rows, and the filling of silent sections must not index one.
    const SongArrangement none = song_plan_arrange(plan_of("pop", {}, {{"verse", 0.5, 8}}));
    EXPECT_TRUE(none.plays.empty());
    // Without sections each part still has its row, with no entries.
    const SongArrangement empty = song_plan_arrange(plan_of("pop", {"drums"}, {}));
    ASSERT_EQ(empty.plays.size(), 1u);
    EXPECT_TRUE(empty.plays[0].empty());
}

TEST(LyricChunks, Cases) {
    const auto sections = [](std::initializer_list<std::string_view> names) {
        std::vector<SongSection> out;
        // The energy and length are fillers: the cutting reads only the names.
        for (std::string_view n : names) out.push_back({std::string(n), 0.5, 8});
        return out;
    };
    using Texts = std::vector<std::string>;
    // The second verse gets the second verse block, while the second chorus repeats C.
    EXPECT_EQ(lyric_chunks_for_sections(
                  "[Verse]\nA\nB\n[Chorus]\nC\n[Verse]\nD",
                  sections({"intro", "verse", "chorus", "verse", "chorus", "outro"})),
              (Texts{"", "A\nB", "C", "D", "C", ""}));
    // The chorus takes "two" and repeats it. The bridge finds the counter at 3 with three pieces,
    // so it wraps to "one".
    EXPECT_EQ(lyric_chunks_for_sections("one\n\ntwo\r\n\r\nthree",
                                        sections({"verse", "chorus", "verse", "chorus", "bridge"})),
              (Texts{"one", "two", "three", "two", "one"}));
    // Without a blank line the five lines are halved, (5 + 1) / 2 = 3 for the verse and 2 for the
    // chorus.
    EXPECT_EQ(lyric_chunks_for_sections("1\n2\n3\n4\n5", sections({"verse", "chorus"})),
              (Texts{"1\n2\n3", "4\n5"}));
    // Two slashes and one line break make four lines, two for each section.
    EXPECT_EQ(lyric_chunks_for_sections("la / la / la\nla", sections({"verse", "chorus"})),
              (Texts{"la\nla", "la\nla"}));
    // "[Pre-Chorus]" names a build, which sings nothing; a drop sings the chorus block.
    EXPECT_EQ(
        lyric_chunks_for_sections("[Pre-Chorus]\nP\n[Chorus 2]\nC", sections({"build", "drop"})),
        (Texts{"", "C"}));
    // Empty lyrics still give one text per section.
    EXPECT_EQ(lyric_chunks_for_sections("", sections({"verse"})), (Texts{""}));
}

}  // namespace
}  // namespace zunt::daw
