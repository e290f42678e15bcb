// The sheet pieces' SVG against expected pages in testdata, each also read by xmllint and drawn by
// rsvg-convert.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "notation/sheet_golden_test.hpp"
#include "notation/sheet_header.hpp"
#include "notation/sheet_text.hpp"
#include "notation/staff_frame.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

class SheetSvg : public TempDirTest {
  protected:
    // The default size is the landscape page; tests with landscape=0 must pass 990 by 1400 to
    // match their canvas.
    void golden(const std::string& name, const std::string& body, double w = 1400, double h = 990) {
        check_sheet_golden(dir_.string(), name, body, w, h);
    }
};

// Sets just the name and the tempo; the rest of the project keeps its defaults.
Project project_named(std::string name, double bpm) {
    Project p;
    p.name = std::move(name);
    p.bpm = bpm;
    return p;
}

// Tempo is rounded but time is cut: 119.5 shows as 120 BPM and 4.9 seconds as 0:04. The title
// holds the characters that XML reserves, and its apostrophe is expected to stay as it is.
TEST_F(SheetSvg, FirstPageHeaderWithLegend) {
    const SheetOptions options = parse_sheet_options("");
    const SheetCanvas canvas = sheet_canvas(options);
    const Project p = project_named("Tom & Jerry's <\"Duet\">", 119.5);
    const std::string head = sheet_header_svg(canvas, p, true, 1, 1, 4.9, 2);
    EXPECT_NE(head.find(">120 BPM   4/4   2 bars   0:04   ZidiDuroded</text>"), std::string::npos);
    EXPECT_NE(head.find(">Tom &amp; Jerry's &lt;&quot;Duet&quot;&gt;</text>"), std::string::npos);
    // One rounded box for each of the twelve pitch classes.
    EXPECT_EQ(occurrences(head, "rx=\"6\""), 12U);
    EXPECT_EQ(occurrences(head, "stroke-linecap=\"round\"><path"), 5U);  // the five sharps
    // The first page carries no page number.
    EXPECT_EQ(head.find("page "), std::string::npos);
    golden("header_page1", head);
}

// The title option must win over the project's name, and style, scheme and shape are changed
// together to check how they combine in one header.
TEST_F(SheetSvg, FirstPageHeaderInkSchemeSquareGridLegend) {
    const SheetOptions options =
        parse_sheet_options("scheme=ink;square=1;style=grid;title=Night Song;landscape=0");
    const SheetCanvas canvas = sheet_canvas(options);
    const std::string head =
        sheet_header_svg(canvas, project_named("ignored", 96), true, 1, 2, 125.7, 32);
    EXPECT_NE(head.find(">96 BPM   4/4   32 bars   2:05   ZidiDuroded</text>"), std::string::npos);
    // The ink scheme gives all twelve boxes the same paper fill and ink outline, and square=1
    // turns the corner radius to 0.
    EXPECT_EQ(occurrences(head, "rx=\"0\" fill=\"#fbfaf6\" stroke=\"#1a1f2b\""), 12U);
    EXPECT_EQ(occurrences(head, "font-size=\"20.0\" fill=\"#1a1f2b\""), 12U);
    // The line ends 40 short of the portrait width: 990 - 40 = 950.
    EXPECT_NE(head.find("x2=\"950.0\" y2=\"96\""), std::string::npos);
    golden("header_page1_ink_square", head, 990, 1400);
}

// Covers the limits of the first header: the title's length, the clock, the tempo and an empty
// name.
TEST_F(SheetSvg, TitleSizesTimesAndTempo) {
    const SheetOptions options = parse_sheet_options("");
    const SheetCanvas canvas = sheet_canvas(options);
    // Twenty characters in forty bytes: the title must be measured in characters, since a count of
    // bytes would pass 30 and pick the smaller size.
    std::string two_byte;
    for (int i = 0; i < 20; ++i) two_byte += "\xC3\xA9";
    struct Title {
        std::string name;
        const char* size;
    };
    // Thirty characters still get the large size, and thirty-one drop to the small one.
    const Title titles[] = {
        {std::string(30, 'a'), "38.0"}, {std::string(31, 'a'), "30.0"}, {two_byte, "38.0"}};
    for (const auto& t : titles) {
        const std::string head =
            sheet_header_svg(canvas, project_named(t.name, 120), true, 1, 1, 0, 1);
        // rfind from position 0 finds a match just at the very start, so this checks that the
        // title comes first in the output.
        EXPECT_EQ(head.rfind(std::string("<text x=\"40.0\" y=\"58.0\" font-size=\"") + t.size, 0),
                  0U)
            << t.name;
    }
    struct Time {
        double seconds, bpm;
        const char* info;
    };
    // Seconds are cut, not rounded, so 59.99 stays 0:59. A negative length shows as 0:00, and
    // there are no hours: 3600 seconds read 60:00.
    const Time times[] = {{125.7, 120, "120 BPM   4/4   1 bars   2:05"},
                          {59.99, 120.4, "120 BPM   4/4   1 bars   0:59"},
                          {-3, 119.5, "120 BPM   4/4   1 bars   0:00"},
                          {3600, 0, "0 BPM   4/4   1 bars   60:00"}};
    for (const auto& t : times) {
        const std::string head =
            sheet_header_svg(canvas, project_named("x", t.bpm), true, 1, 1, t.seconds, 1);
        EXPECT_NE(head.find(t.info), std::string::npos) << t.seconds;
    }
    const std::string empty = sheet_header_svg(canvas, project_named("", 120), true, 1, 1, 0, 1);
    // An empty name still writes its text element, with nothing in it.
    EXPECT_NE(empty.find("font-family=\"'KWBDurovu','Segoe UI',sans-serif\" ></text>"),
              std::string::npos);
}

// Compares the whole text, so anything added to a later page's header fails here: it holds the
// title and the page number, with no legend and no tempo line. The number ends at 1360, the same
// 40 from the right edge as the title has from the left.
TEST_F(SheetSvg, LaterPageHeader) {
    const SheetOptions options = parse_sheet_options("title=Night & Day;font=voroduzi;dark=1");
    const SheetCanvas canvas = sheet_canvas(options);
    const std::string head =
        sheet_header_svg(canvas, project_named("Project", 120), false, 2, 3, 10, 4);
    EXPECT_EQ(
        head,
        "<text x=\"40.0\" y=\"40.0\" font-size=\"18.0\" fill=\"#e8edf5\" "
        "text-anchor=\"start\" font-family=\"'KWBVoroduzi','Segoe UI',sans-serif\" >Night "
        "&amp; Day</text>\n"
        "<text x=\"1360.0\" y=\"40.0\" font-size=\"11.0\" fill=\"#868a92\" "
        "text-anchor=\"end\" font-family=\"'Segoe UI',Arial,sans-serif\" >page 2 / 3</text>\n");
    golden("header_page2", head);
}

// Four bars from bar index 8 cover beats 32 up to 48, and the labels count from 1, hence 9 to 12.
// A mark on the first beat belongs to this system and one on the end beat does not.
TEST_F(SheetSvg, BarLabelsAndTempoMarks) {
    Project p = project_named("x", 120);
    p.tempo_map = {{31.5, 90}, {32, 100.5}, {41, 140.4}, {48, 70}};
    std::string out;
    bar_labels_svg(out, 0xFBFAF6, 0x1A1F2B, 216, 250, p, 8, 4, 200);
    EXPECT_EQ(out.rfind("<text x=\"219.0\" y=\"208.0\" font-size=\"10.0\" fill=\"#1a1f2b\"", 0),
              0U);
    for (const char* n : {">9</text>", ">10</text>", ">11</text>", ">12</text>"})
        EXPECT_NE(out.find(n), std::string::npos) << n;
    EXPECT_EQ(occurrences(out, "fill=\"#8b8d91\""), 3U);
    EXPECT_NE(out.find("x=\"230.0\" y=\"198.0\" font-size=\"9.0\" fill=\"#d66a2a\""),
              std::string::npos);
    // Tempo marks are rounded as in the header: 100.5 gives 101 and 140.4 gives 140.
    EXPECT_NE(out.find(">101 BPM</text>"), std::string::npos);
    EXPECT_NE(out.find(">140 BPM</text>"), std::string::npos);
    EXPECT_EQ(occurrences(out, " BPM</text>"), 2U);  // not 31.5 (before) nor 48 (the end beat)
    golden("bar_labels", out);
}

TEST(StaffLabel, NamesWordsAndCuts) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        Lines lines;
    };
    // A bracket goes just when it repeats the name, ignoring case. Lengths are in characters: a
    // word of 18 stays whole, one of 25 becomes 17 and an ellipsis, and words joined to 18 ("one
    // two three four") break before the last. What does not fit on two lines is dropped, and a
    // blank name gives no lines.
    const Case cases[] = {
        {"Piano (piano)", {"Piano"}},
        {"  Lead Vocal (lead vocal) ", {"Lead Vocal"}},
        {"Bass (synth)", {"Bass (synth)"}},
        {"Piano (Piano", {"Piano (Piano"}},
        {"Acoustic Grand Piano", {"Acoustic Grand", "Piano"}},
        {"Abcdefghijklmnopqrstuvwxy", {"Abcdefghijklmnopq\xE2\x80\xA6"}},
        {"Abcdefghijklmnopqr", {"Abcdefghijklmnopqr"}},
        {"one two three four five six seven", {"one two three", "four five six"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 "
          "\xC3\xA9\xC3\xA9\xC3\xA9"
          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}},
        {" \t ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(staff_label_lines(c.name), c.lines) << c.name;
}

Track track_named(std::string name, std::uint32_t colour) {
    Track t;
    t.name = std::move(name);
    t.color = colour;
    return t;
}

TEST_F(SheetSvg, StaffFrames) {
    const std::uint32_t ink = 0x1A1F2B, paper = 0xFBFAF6;
    std::string treble;
    // The colour passed below has a set top byte, 0xFF4A64D8, and the bar must come out as
    // #4a64d8, without it.
    const SheetStaff one[] = {{200, kClefTreble, 30}};
    staff_frame_svg(treble, one, track_named("Piano (piano)", 0xFF4A64D8), ink, paper, 250, 2, true,
                    true);
    EXPECT_NE(treble.find("<rect x=\"40\" y=\"160.0\" width=\"3\" height=\"42.0\" "
                          "fill=\"#4a64d8\"/>"),
              std::string::npos);
    EXPECT_NE(treble.find(">Piano</text>"), std::string::npos);
    // With both flags set one heavy stroke and two 4s are expected; the grand staff below clears
    // both flags and expects neither.
    EXPECT_EQ(occurrences(treble, "stroke-width=\"2.6\""), 1U);
    EXPECT_EQ(occurrences(treble, ">4</text>"), 2U);
    golden("frame_treble", treble);

    std::string grand;
    // Two staves in one call make a grand staff, whose frame carries a single two-line name.
    const SheetStaff two[] = {{300, kClefTreble, 30}, {385.5, kClefBass, 18}};
    staff_frame_svg(grand, two, track_named("Acoustic Grand Piano", 0x5AC878), ink, paper, 300, 3,
                    false, false);
    EXPECT_NE(grand.find(">Acoustic Grand</text>"), std::string::npos);
    EXPECT_NE(grand.find(">Piano</text>"), std::string::npos);
    EXPECT_EQ(occurrences(grand, "opacity=\"0.0\""), 4U);
    EXPECT_EQ(occurrences(grand, "stroke-width=\"2.6\""), 0U);
    EXPECT_EQ(occurrences(grand, ">4</text>"), 0U);
    golden("frame_grand", grand);

    // Both frames go into one string, so the second call must append and not overwrite the first.
    std::string others;
    const SheetStaff bass[] = {{150, kClefBass, 18}};
    const SheetStaff drums[] = {{300, kClefPercussion, 0}};
    staff_frame_svg(others, bass, track_named("Bass (synth)", 0xE8584A), ink, paper, 400, 1, true,
                    false);
    staff_frame_svg(others, drums, track_named("Abcdefghijklmnopqrstuvwxy", 0xF08A2A), ink, paper,
                    400, 1, false, true);
    EXPECT_NE(others.find(">Bass (synth)</text>"), std::string::npos);
    EXPECT_NE(others.find(">Abcdefghijklmnopq\xE2\x80\xA6</text>"), std::string::npos);
    golden("frame_bass_drums", others);
}

// The rests of one staff read back as tokens: "W2" a whole rest centred in bar 2, and "w", "h",
// "q", "e" a whole, half, quarter or eighth rest with the beat it stands at (w = 100, s0 = 0,
// bottom line at 100).
std::string rest_tokens(const std::string& svg) {
    std::string tokens;
    std::istringstream lines(svg);
    std::string line;
    const auto number_after = [&](const std::string& key) {
        const std::size_t at = line.find(key);
        // A missing attribute gives NAN, which equals nothing, so no position is made up for it.
        return at == std::string::npos ? NAN : std::atof(line.c_str() + at + key.size());
    };
    const auto beat = [](double xr) {
        char buf[32];
        // A bar is 100 wide, so a beat is 25, and a rest on beat 0 is centred at 234. A centre of
        // 296.5 gives 62.5 / 25 = 2.5, rounded to hundredths to hide drawing noise.
        std::snprintf(buf, sizeof buf, "%g", std::round((xr - 234) / 25 * 100) / 100);
        return std::string(buf);
    };
    while (std::getline(lines, line)) {
        std::string t;
        if (line.starts_with("<rect")) {
            // Adding 7.6 turns the rectangle's left edge into its centre.
            const double cx = number_after("x=\"") + 7.6;
            // Whole and half rests are the same rectangle, told apart by height on the staff.
            if (number_after("y=\"") == 71.5) {
                const double bar = (cx - 266) / 100;
                // A whole rest that fills a bar is centred in it, at 266 for bar 0. The bar number
                // goes through `beat` in disguise: bar 2 becomes 284, which prints as 2.
                t = std::fabs(bar - std::round(bar)) < 0.01 ? "W" + beat(std::round(bar) * 25 + 234)
                                                            : "w" + beat(cx);
            } else {
                t = "h" + beat(cx);
            }
        } else if (line.starts_with("<path") && line.find("linejoin") != std::string::npos) {
            t = "q" + beat(number_after("d=\"M") + 2.85);
        } else if (line.starts_with("<circle")) {
            t = "e" + beat(number_after("cx=\"") + 3.8);
        }
        // Lines that are no rest, or a further part of one, add no token.
        if (t.empty()) continue;
        if (!tokens.empty()) tokens += ' ';
        tokens += t;
    }
    return tokens;
}

TEST_F(SheetSvg, RestsFillTheSilences) {
    using Segments = std::vector<NoteSegment>;
    const auto seg = [](double a, double e) { return NoteSegment{a, e, 1, 0, 60, false, false}; };
    struct Case {
        Segments segments;
        std::uint64_t bars;
        const char* tokens;
    };
    // Gaps are filled up to each barline. From 0.5 the silence takes quarters and a last eighth,
    // with no half off the beat. A remainder of 0.6 still gets an eighth, while 0.49 gets nothing.
    // Overlapping or unsorted segments must give the same silences as tidy ones, and a note may
    // run over the barline, as 3.5 to 6 does.
    const Case cases[] = {
        {{seg(1, 2)}, 1, "q0 h2"},
        {{seg(0, 1)}, 1, "q1 h2"},
        {{seg(0, 0.5), seg(1, 4)}, 1, "e0.5"},
        {{seg(0, 3.4)}, 1, "e3.4"},
        {{seg(0, 3.51)}, 1, ""},
        {{}, 1, "W0"},
        {{seg(0, 4)}, 2, "W1"},
        {{seg(2, 4)}, 1, "h0"},
        {{seg(0, 0.5)}, 1, "q0.5 q1.5 q2.5 e3.5"},
        {{seg(0, 3), seg(1, 2)}, 1, "q3"},
        {{seg(3, 4), seg(1, 2)}, 1, "q0 q2"},
        {{seg(3.5, 6)}, 2, "h0 q2 e3 h6"},
    };
    for (const auto& c : cases) {
        std::string out;
        bar_rests_svg(out, {100, kClefTreble, 30}, c.segments, 0, 100, c.bars, 0x1A1F2B, 0xFBFAF6);
        EXPECT_EQ(rest_tokens(out), c.tokens) << c.tokens;
    }
    // Far out on the timeline a step no longer moves the position: the loop still ends.
    std::string far;
    // The start is 2 to the power 53, where neighbouring doubles lie 2 apart, so adding a single
    // beat can leave the value unchanged.
    bar_rests_svg(far, {100, kClefTreble, 30},
                  Segments{seg(9007199254740992.0, 9007199254740994.0)}, 9007199254740992.0, 100, 1,
                  0x1A1F2B, 0xFBFAF6);
    EXPECT_LT(far.size(), 1000U);

    std::string all;
    bar_rests_svg(all, {100, kClefTreble, 30}, Segments{seg(1, 2), seg(4.5, 6.2), seg(12, 12.5)}, 0,
                  100, 4, 0x1A1F2B, 0xFBFAF6);
    // The silence from 6.2 to 8 becomes a quarter and an eighth at 7.2; beats 8 to 12 are empty
    // and give bar 2 its whole rest.
    EXPECT_EQ(rest_tokens(all), "q0 h2 e4 q6.2 e7.2 W2 q12.5 q13.5 q14.5 e15.5");
    golden("rests", all);
}

// One bar of four beats, with syllables that share a start, crowd the one before, or lie outside
// the bar at -1 and 4. The earlier syllable keeps its place and the crowding one is left out. A
// syllable whose last field is false gets a leading hyphen, as "-ing" does.
TEST_F(SheetSvg, LyricLineSkipsWhatWouldOverlap) {
    const std::vector<SheetLyric> lyrics{
        {"Hel", 0, 0.5, true}, {"lo", 0, 0.5, false},  {"lo", 0.5, 1, false},
        {"world", 1, 2, true}, {"ly", 1.75, 2, false}, {"ing", 2, 3, false},
        {"late", 4, 5, true},  {"early", -1, 0, true}, {"<&>", 3, 4, true},
    };
    std::string out;
    StaffPlan plan;
    // The text hangs below the staff's room: 100 + 28.5 + 10 gives the 138.5 checked further down.
    plan.below = 28.5;
    lyric_line_svg(out, lyrics, 100, plan, 0, 200, 1, 0x1A1F2B,
                   "'KWBDurovu','Segoe UI',sans-serif");
    std::vector<std::string> texts;
    // The mark `" >` closes an opening tag, so each text starts three characters on and runs to
    // its end tag.
    for (std::size_t at = out.find("\" >"); at != std::string::npos; at = out.find("\" >", at + 1))
        texts.push_back(out.substr(at + 3, out.find("</text>", at) - at - 3));
    EXPECT_EQ(texts, (std::vector<std::string>{"Hel", "world", "-ing", "&lt;&amp;&gt;"}));
    EXPECT_EQ(out.rfind("<text x=\"222.6\" y=\"138.5\" font-size=\"12.0\"", 0), 0U);
    std::string none;
    lyric_line_svg(none, {}, 100, plan, 0, 200, 1, 0x1A1F2B, "x");
    EXPECT_EQ(none, "");
    golden("lyrics", out);
}

}  // namespace
}  // namespace zunt::daw
