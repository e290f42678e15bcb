/*
 * Pins the cache text byte for byte, checks that outlines survive writing and reading, and fixes
 * which inputs the reader tolerates or rejects. Expected outlines in the reading table are
 * themselves cache text, so that test relies on the writer, which the tests before it check
 * against literal strings. The last test covers the folder names that keep fonts and weights
 * apart.
 */
#include "glyph_cache_file.hpp"

#include <gtest/gtest.h>

namespace zunt::fonts {
namespace {

// The unused points stay zero, as they do in a line segment the parser builds.
OutlineSegment line(float x, float y) {
    return {SegmentKind::Line, {{{x, y}}}};
}

TEST(GlyphCacheFile, WritesTheTextFormat) {
    GlyphOutline g;
    g.advance = 0.5f;
    // One segment of each kind: the writer picks its letter by the numeric value of the kind, so
    // reordering the enum without the letter table shows up here.
    g.contours.push_back(
        {{0.1f, -0.25f},
         {line(1.0f, 0.0f),
          {SegmentKind::Quad, {{{1.0f, 1.0f}, {0.0f, 1.0f}}}},
          {SegmentKind::Cubic, {{{0.5f, 0.5f}, {0.25f, 0.125f}, {0.1f, -0.25f}}}}}});
    EXPECT_EQ(glyph_cache_text("Sans", U'A', g),
              "# zunt glyph \xE2\x80\x94 font=Sans cp=65 char=A adv=0.5000\n"
              "M 0.1000 -0.2500\n"
              "L 1.0000 0.0000\n"
              "Q 1.0000 1.0000 0.0000 1.0000\n"
              "C 0.5000 0.5000 0.2500 0.1250 0.1000 -0.2500\n"
              "Z\n");
    EXPECT_EQ(glyph_cache_parse(glyph_cache_text("Sans", U'A', g)), g);
}

TEST(GlyphCacheFile, NumbersThatFourDecimalsWouldRoundKeepEveryDigit) {
    GlyphOutline g;
    // Four decimals would give 0.6841, a different float, so the shortest exact text is written
    // instead. The choice is made per number: 0.1 and 0.037 below keep four decimals.
    g.advance = 1401.0f / 2048.0f;
    g.contours.push_back({{1.0f / 2048.0f, -0.000001f}, {line(0.1f, 37.0f / 1000.0f)}});
    const std::string text = glyph_cache_text("Sans", U'A', g);
    EXPECT_EQ(text.substr(text.find("adv=")),
              "adv=0.68408203\n"
              "M 0.00048828125 -1e-06\n"
              "L 0.1000 0.0370\n"
              "Z\n");
    EXPECT_EQ(glyph_cache_parse(text), g);
}

TEST(GlyphCacheFile, ControlCharactersStayOnTheHeaderLine) {
    GlyphOutline g;
    g.advance = 0.3179f;
    // Unescaped, the newlines would push "adv=" off the line that starts with '#'. The reader
    // would skip the pieces as unknown commands and silently keep its default advance of 0.5,
    // which is why the value here differs from 0.5.
    const std::string text = glyph_cache_text("odd\nname", U'\n', g);
    EXPECT_EQ(text,
              "# zunt glyph \xE2\x80\x94 font=odd\\u000Aname cp=10 char=\\u000A adv=0.3179\n");
    EXPECT_EQ(glyph_cache_parse(text)->advance, 0.3179f);
    // Other characters are written as themselves.
    EXPECT_NE(glyph_cache_text("Sans", U'\u00e9', g).find("char=\xC3\xA9 adv="), std::string::npos);
}

struct ParseCase {
    const char* text;
    // Expected outline as its own cache text (font "f", char "x"), or null when rejected.
    const char* want;
};

TEST(GlyphCacheFile, Reading) {
    // A segment with no contour open is skipped before its numbers are counted, so "Q 1 2 3"
    // passes alone but is rejected after an "M". The range limit includes 256 itself and applies
    // only to the numbers a command uses, so a surplus 1e9 is ignored; 1e39 overflows to infinity,
    // which is rejected even as a surplus number.
    const ParseCase cases[] = {
        {"", "adv=0.5000\n"},
        {"# only a header adv=0.25", "adv=0.2500\n"},
        {"# adv=0.25 adv=0.75", "adv=0.2500\n"},
        {"# adv=x", "adv=0.5000\n"},
        {"# nothing here", "adv=0.5000\n"},
        {"M 0 0\nL 1 2\n", "adv=0.5000\nM 0.0000 0.0000\nL 1.0000 2.0000\nZ\n"},
        {"M 0 0\nL 1 x 2", "adv=0.5000\nM 0.0000 0.0000\nL 1.0000 2.0000\nZ\n"},
        {"M 0 0\nL 1 2 3 4", "adv=0.5000\nM 0.0000 0.0000\nL 1.0000 2.0000\nZ\n"},
        {"M 0 0\nl 1 2\nZ", "adv=0.5000\nM 0.0000 0.0000\nZ\n"},
        {"M 0 0\nZ", "adv=0.5000\nM 0.0000 0.0000\nZ\n"},
        {"L 1 2\nZ\nQ 1 2 3 4", "adv=0.5000\n"},  // no contour open: ignored
        {"  M +1 .5  \r\n\r\n\tL 5. -1e1\r\nZ\n",
         "adv=0.5000\nM 1.0000 0.5000\nL 5.0000 -10.0000\nZ\n"},
        {"M 0 0\nM 1 1\nL 2 2",
         "adv=0.5000\nM 0.0000 0.0000\nZ\nM 1.0000 1.0000\nL 2.0000 2.0000\nZ\n"},
        {"M 0 0\nL 0x10 1 2", "adv=0.5000\nM 0.0000 0.0000\nL 1.0000 2.0000\nZ\n"},  // no hex
        {"Q 1 2 3", "adv=0.5000\n"},
        {"M 0 0\nQ 1 2 3", nullptr},
        {"M 0 0\nC 1 2 3 4 5", nullptr},
        {"M 0", nullptr},
        {"M 0 0\nL 1 inf", nullptr},
        {"M 0 0\nL NaN 1", nullptr},
        {"M 0 0\nL 1e39 1", nullptr},  // beyond f32
        {"# adv=inf", nullptr},
        {"M 0 0\nL 1 \xff", nullptr},  // not UTF-8
        // Coordinates a glyph never has (a damaged or planted file): the glyph is built again.
        {"M 256 -256\nL 0 0 1e9", "adv=0.5000\nM 256.0000 -256.0000\nL 0.0000 0.0000\nZ\n"},
        {"M 0 0\nL 1e9 0", nullptr},
        {"M 0 0\nC 0 0 0 -300 1 1", nullptr},
        {"M 256.1 0", nullptr},
    };
    for (const ParseCase& c : cases) {
        auto got = glyph_cache_parse(c.text);
        if (!c.want) {
            EXPECT_FALSE(got.has_value()) << c.text;
            continue;
        }
        // Stops the whole test, not just this case, because the next lines dereference the result.
        ASSERT_TRUE(got.has_value()) << c.text;
        std::string text = glyph_cache_text("f", U'x', *got);
        text = text.substr(text.find("adv="));
        EXPECT_EQ(text, c.want) << c.text;
    }
}

TEST(GlyphCacheFile, FolderNamesTheBytesAndTheExactWeight) {
    const std::string a = "font bytes one", b = "font bytes two";
    EXPECT_EQ(font_cache_dir("Sans", std::nullopt, a).rfind("cache/fonts/Sans-", 0), 0u);
    EXPECT_EQ(font_cache_dir("Sans", 700.6f, a).rfind("cache/fonts/Sans@700.6-", 0), 0u);
    // Same name, other bytes: a shared folder would serve one font's outlines for the other.
    EXPECT_NE(font_cache_dir("Sans", std::nullopt, a), font_cache_dir("Sans", std::nullopt, b));
    EXPECT_NE(font_cache_dir("Sans", 700.6f, a), font_cache_dir("Sans", 700.0f, a));
    EXPECT_EQ(font_cache_dir("Sans", std::nullopt, a), font_cache_dir("Sans", std::nullopt, a));
    // The hash is padded with zeros to 16 digits, so the name's length does not depend on the
    // bytes.
    EXPECT_EQ(font_cache_dir("Sans", std::nullopt, "").size(),
              std::string("cache/fonts/Sans-").size() + 16);
}

}  // namespace
}  // namespace zunt::fonts
