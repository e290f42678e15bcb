/*
 * Pins the text formats and the timing rules of subtitles, with expected values written out by
 * hand. The tests go from the small helpers (time stamps, cue text, letter normalising, line
 * splitting) up to the two ways to make cues: stt_align puts given lines on the times of
 * recognised words, and stt_srt groups the words themselves. Most tests run a table of cases in a
 * loop and print the case with a failure. They share no state and start no jobs, so they can run
 * in whatever order.
 */
#include "builtins/speech/stt_align.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zunt::stt {
namespace {

// Rounding comes before the split into fields: 59.9996 s is 59,999.6 ms, which rounds to 60,000
// and so carries into the minute instead of showing 60 seconds. Hours have at least two digits but
// grow as needed, as 360000 s = 100 h shows. Negative times and NaN become zero.
TEST(SrtTime, RoundsClampsAndNeverWraps) {
    struct Case {
        double t;
        const char* want;
    };
    const Case cases[] = {
        {-2, "00:00:00,000"},
        {0.0005, "00:00:00,001"},
        {0.0004, "00:00:00,000"},
        {3723.5, "01:02:03,500"},
        {360000, "100:00:00,000"},
        {59.9996, "00:01:00,000"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00,000"},
        {1e300, "5124095576030:25:51,615"},  // milliseconds saturate at 2^64 - 1
    };
    for (const Case& c : cases) EXPECT_EQ(srt_time(c.t), c.want) << c.t;
}

TEST(SrtText, NumberedBlocks) {
    const std::vector<SttCue> cues = {{0, 1.5, "One"}, {2, 3, "Two"}};
    EXPECT_EQ(srt_text(cues),
              "1\n00:00:00,000 --> 00:00:01,500\nOne\n\n2\n00:00:02,000 --> 00:00:03,000\nTwo\n\n");
    // No cues give no text at all, not even a blank line.
    EXPECT_EQ(srt_text({}), "");
}

TEST(SttNormalise, LettersAndDigitsLowercased) {
    // ½ is dropped although it looks numeric, while the Roman numeral Ⅻ stays and is lowercased
    // like a letter.
    EXPECT_EQ(stt_normalise("Ça VA, 3½ — Ⅻ!"), U"çava3½ⅻ");
    // The dotted capital İ must become a plain i without a combining dot, or it would count as two
    // characters when letters are matched.
    EXPECT_EQ(stt_normalise("İSTANBUL ΣΟΦΊΑ"), U"istanbulσοφία");
    EXPECT_EQ(stt_normalise("日本語です。"), U"日本語です");
    EXPECT_EQ(stt_normalise("...  -- !?"), U"");
}

TEST(SttCueLines, TrimmedAndEmptyLinesDropped) {
    // The ideographic space U+3000 is trimmed like ASCII white space, and the last line needs no
    // line end.
    EXPECT_EQ(stt_cue_lines(" first \r\n\r\n\u3000second\u3000\n \t\nthird"),
              (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(stt_cue_lines("\n \n").empty());
}

struct AlignCase {
    const char* name;
    std::vector<SttWord> words;
    std::vector<SttSegment> segments;
    const char* text;
    std::vector<SttCue> want;
};

// Two lengths recur in the table. Lines without a match share the free time evenly: after "ab"
// ends at 1, the 3 s up to 4 give "xy" and "zq" 1.5 s each. A line whose times run backwards gets
// 0.3 s: "cd" from 5 to 3 becomes 5 to 5.3.
TEST(SttAlign, LinesTakeTheTimesOfTheirLetters) {
    const AlignCase cases[] = {
        {"an unmatched middle line fills the gap",
         {{"Hello", 0, 1}, {"world", 3, 4}},
         {},
         "Hello!\nxyzzy\nworld",
         {{0, 1, "Hello!"}, {1, 3, "xyzzy"}, {3, 4, "world"}}},
        {"trailing lines share the time to the end",
         {{"ab", 0, 1}, {"cd", 1, 4}},
         {},
         "ab\nxy\nzq",
         {{0, 1, "ab"}, {1, 2.5, "xy"}, {2.5, 4, "zq"}}},
        {"a line is cut where the next starts",
         {{"one", 0, 2}, {"two", 1, 3}},
         {},
         "one\ntwo",
         {{0, 1, "one"}, {1, 3, "two"}}},
        {"without words the segments time the letters, even backwards",
         {},
         {{1, 2, "ab"}, {0.8, 0.2, "cd"}},
         "ab\ncd",
         {{1, 2, "ab"}, {2, 2.3, "cd"}}},
        {"a backward word gives letters of no length at its start",
         {{"ab", 1, 2}, {"cd", 5, 3}},
         {},
         "ab\ncd",
         {{1, 2, "ab"}, {5, 5.3, "cd"}}},
        {"an unknown job gives slots of 0.3 s from 0",
         {},
         {},
         "a\nb\nc",
         {{0, 0.3, "a"}, {0.3, 0.6, "b"}, {0.6, 0.9, "c"}}},
        {"a text without letters is spread over the transcript",
         {{"hello", 0, 2}},
         {},
         "--\n!!",
         {{0, 1, "--"}, {1, 2, "!!"}}},
        {"no lines, no cues", {{"hello", 0, 2}}, {}, " \n\n", {}},
    };
    for (const AlignCase& c : cases) {
        const auto got = stt_align(c.words, c.segments, c.text);
        // Fatal on purpose: the loop below indexes both lists by the size of one.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Sums such as 2 + 0.3 are not exact in binary, hence the tiny tolerance.
            EXPECT_NEAR(got[i].start, c.want[i].start, 1e-12) << c.name << " cue " << i;
            EXPECT_NEAR(got[i].end, c.want[i].end, 1e-12) << c.name << " cue " << i;
            EXPECT_EQ(got[i].text, c.want[i].text) << c.name << " cue " << i;
        }
    }
}

TEST(SttAlign, PastTheCellLimitLinesAreSpreadEvenly) {
    // 7,746 x 7,746 cells is just over the limit: both lines match letter for letter, yet
    // nothing is aligned.
    const std::string half(3873, 'a'), less(3872, 'a');
    // Aligned, the lines would end at 1 and start at 9. Spread evenly over 0 to 10 they meet at 5
    // instead, so the two outcomes can't be confused.
    const std::vector<SttWord> words = {{half, 0, 1}, {half, 9, 10}};
    const auto over = stt_align(words, {}, half + "\n" + half);
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0].start, 0.0);
    EXPECT_EQ(over[0].end, 5.0);
    EXPECT_EQ(over[1].start, 5.0);
    EXPECT_EQ(over[1].end, 10.0);
    // 7,745 x 7,745 fits, and each line finds its own word.
    const std::vector<SttWord> fits_words = {{less, 0, 1}, {half, 9, 10}};
    const auto fits = stt_align(fits_words, {}, less + "\n" + half);
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_NEAR(fits[0].end, 1.0, 1e-9);
    EXPECT_NEAR(fits[1].start, 9.0, 1e-9);
}

TEST(SttSrt, WordsGroupedIntoCues) {
    const std::vector<SttWord> words = {
        {"Hello", 0, 0.5}, {"world.", 0.6, 1.0}, {"Next", 1.5, 2.0}};
    const std::vector<SttSegment> segments = {{0, 1.0, "Hello world."}, {1.5, 1.55, "Next"}};
    struct Case {
        std::uint64_t max;
        const char* want;
    };
    // With 42, "Next" would fit (12 + 1 + 4 = 17 characters), but the full stop closes the cue.
    // With 5, "world." has 6 characters and still stands whole, since words are not split. With 0
    // the words are ignored and the segments become the cues; there "Next" lasts only 0.05 s and
    // is stretched to 0.2 s.
    const Case cases[] = {
        {42,
         "1\n00:00:00,000 --> 00:00:01,000\nHello world.\n\n"
         "2\n00:00:01,500 --> 00:00:02,000\nNext\n\n"},
        {5,
         "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n"
         "2\n00:00:00,600 --> 00:00:01,000\nworld.\n\n"
         "3\n00:00:01,500 --> 00:00:02,000\nNext\n\n"},
        {0,
         "1\n00:00:00,000 --> 00:00:01,000\nHello world.\n\n"
         "2\n00:00:01,500 --> 00:00:01,700\nNext\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(stt_srt(words, segments, c.max), c.want) << c.max;
    // Without words the segments stand; nothing at all gives the empty text.
    EXPECT_EQ(stt_srt({}, segments, 42), cases[2].want);
    EXPECT_EQ(stt_srt({}, {}, 42), "");
}

TEST(SttSrt, PausesSentenceEndsAndCharacterCounts) {
    // Characters, not bytes, count: "日本語 です。" is 7 characters (19 bytes) and fits in 9;
    // "。" closes it; a pause of a whole second closes "次", one of 0.99 s does not close "a".
    const std::vector<SttWord> words = {{"日本語", 0, 1}, {"です。", 1.2, 2}, {"次", 2.1, 2.5},
                                        {"a", 3.5, 3.6},  {"b", 4.59, 4.7},   {"c", 5.75, 5.8}};
    // The pause before "c" is 5.75 - 4.7 = 1.05 s, so it opens a new cue, and its 0.05 s are
    // stretched to 0.2 s.
    EXPECT_EQ(stt_srt(words, {}, 9),
              "1\n00:00:00,000 --> 00:00:02,000\n日本語 です。\n\n"
              "2\n00:00:02,100 --> 00:00:02,500\n次\n\n"
              "3\n00:00:03,500 --> 00:00:04,700\na b\n\n"
              "4\n00:00:05,750 --> 00:00:05,950\nc\n\n");
}

}  // namespace
}  // namespace zunt::stt
