/*
 * Checks the style reader by parsing short texts and comparing the resulting fields. The cases go
 * from the defaults through number ranges and switches to the colour parser, which is also called
 * directly. Many texts hold two pieces for one key, to show whether the second replaces the first
 * or is refused and leaves it in place. The tables print the text of a failing row, and the tests
 * share no state.
 */
#include "karaoke/karaoke_style.hpp"

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

TEST(KaraokeStyle, TheEmptyTextGivesTheDefaults) {
    // The expected values repeat the member initialisers of KaraokeStyle, so a changed default has
    // to be changed here as well.
    const KaraokeStyle s = karaoke_style_parse("");
    EXPECT_EQ(s.font, "");
    EXPECT_EQ(s.lead, 2.0);
    EXPECT_EQ(s.size, 64.0f);
    EXPECT_EQ(s.w, 1920u);
    EXPECT_EQ(s.h, 1080u);
    EXPECT_EQ(s.unsung, 0xFFFFFFu);
    EXPECT_EQ(s.sung, 0xFFC83Cu);
    EXPECT_EQ(s.outline, 0u);
    EXPECT_EQ(s.outw, 4.0f);
    EXPECT_EQ(s.outa, 1.0f);
    EXPECT_EQ(s.texta, 1.0f);
    EXPECT_EQ(s.shadow, 2.0f);
    EXPECT_EQ(s.bg1, 0x10182Au);
    EXPECT_EQ(s.bg2, 0x2A1640u);
    EXPECT_EQ(s.lines, 2u);
    EXPECT_EQ(s.cursorc, 0xFFFFFFu);
    // The five switches are compared as one list, so their order must match the expected list
    // below.
    EXPECT_EQ(std::vector<bool>({s.pitchcolor, s.ribbon, s.countdown, s.bold, s.upper}),
              std::vector<bool>({false, true, true, true, false}));
    EXPECT_EQ(s.cursor, CursorMode::Sweep);
}

TEST(KaraokeStyle, ValuesAreReadTrimmedAndHeldToTheirRanges) {
    struct Case {
        const char* text;
        double size, lead;
        std::uint32_t w, h, lines;
    } cases[] = {
        {"size=8", 16, 2, 1920, 1080, 2},
        {"size=abc", 64, 2, 1920, 1080, 2},
        {" size = 100 ", 100, 2, 1920, 1080, 2},
        {"size=+1e2;size=nan", 100, 2, 1920, 1080, 2},
        {"w=100;h=100", 64, 2, 320, 240, 2},
        {"w=8000;h=4320", 64, 2, 7680, 4320, 2},
        {"w=-5;h=+720;w=4294967296", 64, 2, 1920, 720, 2},
        {"lines=0", 64, 2, 1920, 1080, 1},
        {"lines=9", 64, 2, 1920, 1080, 4},
        {"lead=0.1", 64, 0.3, 1920, 1080, 2},
        {"lead=10", 64, 8, 1920, 1080, 2},
        {"lead=0.5;nonsense;size", 64, 0.5, 1920, 1080, 2},
    };
    // Every row states all five numbers, so a piece that disturbs another field fails too. In
    // "size=+1e2;size=nan" the NaN is refused and 100 stays; 4294967296 is one past the 32-bit
    // range, so w keeps its default.
    for (const Case& c : cases) {
        const KaraokeStyle s = karaoke_style_parse(c.text);
        EXPECT_EQ(s.size, static_cast<float>(c.size)) << c.text;
        EXPECT_EQ(s.lead, c.lead) << c.text;
        EXPECT_EQ(s.w, c.w) << c.text;
        EXPECT_EQ(s.h, c.h) << c.text;
        EXPECT_EQ(s.lines, c.lines) << c.text;
    }
    // Kept out of the table because lead passes through a float, and 0.7f widened is not the
    // double 0.7. The table's 0.5 is exact in both types.
    EXPECT_EQ(karaoke_style_parse("lead=0.7").lead, static_cast<double>(0.7f));
}

TEST(KaraokeStyle, SwitchesCursorsAndColours) {
    // bold starts as true, so a false result shows that the word was applied as "off" and not
    // passed over.
    EXPECT_FALSE(karaoke_style_parse("bold=true").bold);
    EXPECT_FALSE(karaoke_style_parse("bold=yes").bold);
    EXPECT_TRUE(karaoke_style_parse("bold=0;bold=1").bold);
    EXPECT_EQ(karaoke_style_parse("cursor=Ball").cursor, CursorMode::Sweep);
    EXPECT_EQ(karaoke_style_parse("cursor=ball").cursor, CursorMode::Ball);
    EXPECT_EQ(karaoke_style_parse("cursor=none").cursor, CursorMode::None);
    // "zz" is not hexadecimal, so the colour from the first piece stays.
    EXPECT_EQ(karaoke_style_parse("sung=#00ff00;sung=zz").sung, 0x00FF00u);
    EXPECT_EQ(karaoke_style_parse("outline=#").outline, 0u);
    EXPECT_EQ(karaoke_style_parse("outline=#12").outline, 0x12u);
    // Trimming takes white space from the ends only; the space inside the name stays.
    EXPECT_EQ(karaoke_style_parse("font= My Font ;fontfile=").font, "My Font");
    // The two keys other readers take are not style keys.
    const KaraokeStyle s = karaoke_style_parse(" tracks=1; fontsdir=/f ");
    EXPECT_EQ(s.font, "");
}

TEST(KaraokeStyle, ColourReader) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> want;
    } cases[] = {
        {"#FFC83C", 0xFFC83C},
        {"ffc83c", 0xFFC83C},
        {"##ffc83c", 0xFFC83C},
        {"80ffc83c", 0xFFC83C},
        {" +12 ", 0x12},
        {"#", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-12", std::nullopt},
        {"12g", std::nullopt},
        {"1ffffffff", std::nullopt},
        {"0x12", std::nullopt},
    };
    // The optional lets one table hold colours and refusals. "80ffc83c" loses its top byte, while
    // the nine digits of "1ffffffff" overflow 32 bits and give none.
    for (const Case& c : cases) EXPECT_EQ(karaoke_colour_parse(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace zunt::daw
