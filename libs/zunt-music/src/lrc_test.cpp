// Lyric files: tags, texts and order.
#include "zunt/music/lrc.hpp"

#include <gtest/gtest.h>

namespace zunt::music {
namespace {

using Lines = std::vector<LrcLine>;

// Each case compares the whole list, so texts, times and order must all match. In "[01:02:03]x"
// the time is 1 * 60 + 2 = 62 and the third piece has no effect.
TEST(LyricFiles, TagsAndTexts) {
    const struct {
        const char* text;
        Lines want;
    } cases[] = {
        {"[00:12.50]Hello", {{"Hello", 12.5f}}},
        {"[00:01.00][00:30.00] Chorus ", {{"Chorus", 1}, {"Chorus", 30}}},
        {"[00:05.00]", {}},
        {"[00:05.00]   ", {}},
        {"no tag", {}},
        {"[ti:Title]", {}},
        {"[ti:Title]Words", {}},
        {"[1:5]x", {{"x", 65}}},
        {"[-0:5]x", {{"x", 5}}},
        {"[01:02:03]x", {{"x", 62}}},
        {"[00:10.00 x", {}},
        {"[00:02]a [b]", {{"a [b]", 2}}},
        {"[00:03][x]y", {{"y", 3}}},  // no time in the second tag, which is still a tag
        {"[00:03][bad y", {{"[bad y", 3}}},
        {" [00:04]late", {}},
        {"[00:01]a\r\n[00:02]b\r\n", {{"a", 1}, {"b", 2}}},
        {"[ 0 : 7 ]\xE3\x80\x80z", {{"z", 7}}},  // U+3000 after the tag
        {"[nan:0]n", {}},
        {"[00:02]b\n[00:01]a\n[00:02]c", {{"a", 1}, {"b", 2}, {"c", 2}}},
        {"[00:03]three\n\n", {{"three", 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_lrc(c.text), c.want) << c.text;
}

// The line at a time is the last one that starts at or before it, and the empty string before the
// first.
TEST(LyricFiles, TheLineAtATime) {
    // Two lines share 2 s. The stable sort keeps them in file order, so "again" is the one found
    // from there until 5 s.
    const Lines lines = parse_lrc("[00:01]one\n[00:02]two\n[00:02]again\n[00:05]five\n");
    const struct {
        float t;
        const char* want;
    } cases[] = {{0.5f, ""}, {1, "one"}, {1.5f, "one"}, {2, "again"},
                 {4.9f, "again"}, {5, "five"}, {1e9f, "five"}};
    for (const auto& c : cases) EXPECT_EQ(lrc_line_at(lines, c.t), c.want) << c.t;
    // An empty list gives an empty text at any time.
    EXPECT_EQ(lrc_line_at({}, 3), "");
}

}  // namespace
}  // namespace zunt::music
