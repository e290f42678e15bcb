// Tracker sheets: a stored page of two channels and eight rows, the options text, which pattern
// pages and channel groups are printed, row shading, cut names, and prints refused for their size.

#include "notation/tracker_sheet.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "notation/sheet_golden_test.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::note;
using testing::note_clip;

// An empty note list gives a track with no clip at all, which is what the tests for empty projects
// rely on. Otherwise the notes share one clip placed at `at`, with a length of 1e9 so that even
// the note of 1e9 beats further down fits inside it.
Track melodic(std::string name, std::uint32_t colour, std::vector<Note> notes, double at = 0) {
    Track t = track_new(std::move(name), TrackKind::Instrument, colour, nullptr);
    if (!notes.empty()) t.clips.push_back(note_clip(at, 1e9, std::move(notes)));
    return t;
}

// Runs the whole path of a print: the song copy and the view are both taken from `p`, the option
// text is parsed, and the pages are drawn from those three. No lock is involved because each test
// owns its project.
TrackerSheet sheet_of(const Project& p, std::string_view options) {
    return draw_tracker_sheet(tracker_sheet_song(p), tracker_view_of(p),
                              parse_tracker_sheet_options(options));
}

// The texts of the elements whose opening tag begins with `open`, in page order.
std::vector<std::string> texts_of(const std::string& page, const std::string& open) {
    // `open` is only a prefix, so the attributes after it do not matter. Its closing quote does:
    // `x="42"` cannot match a longer number such as 42.5. The text comes back as it stands in the
    // SVG, with no entities decoded.
    std::vector<std::string> out;
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        // The text starts after the '>' that closes the opening tag and ends at the next '<'. That
        // is enough for elements that hold plain text with no child elements.
        const std::size_t from = page.find('>', at) + 1;
        out.push_back(page.substr(from, page.find('<', from) - from));
    }
    return out;
}

// Only the test against the stored page uses the temporary directory; the other tests compare
// strings and counts and need no fixture.
class TrackerSheetPages : public TempDirTest {};

TEST_F(TrackerSheetPages, TwoChannelsOfEightRowsMatchTheStoredPage) {
    Project p;
    // The name holds '&', '<' and '>', which have a meaning of their own in SVG, so the stored
    // page covers them as well.
    p.name = "Tom & <Jerry>";
    p.bpm = 98.6;
    // At 4 rows a beat the first note starts in row 0 and is held through rows 1 to 3. The second
    // starts in row 4, where the first ends, so a new note takes the cell instead of an end mark.
    // It lasts one row, which puts the only "===" in row 5.
    p.tracks.push_back(melodic("Lead", 0x3366CC, {note(60, 0, 1, 0.8f), note(62, 1, 0.25, 0.5f)}));
    Track loop = track_new("Loop", TrackKind::Audio, 0xCC6633, nullptr);
    // Beat 1.5 is row 6. The clip is one row long, yet row 7 stays an empty cell: the audio start
    // prints "Smp" and no end mark follows it.
    loop.clips.push_back(clip_new("l", 1.5, 0.25));
    loop.clips.back().content = AudioContent{};
    p.tracks.push_back(std::move(loop));
    const TrackerSheet sheet = sheet_of(p, "rows=8;landscape=0");
    ASSERT_EQ(sheet.pages.size(), 1U);
    const std::string& page = sheet.pages[0];
    // Per column: header and label, then note, instrument and volume; held rows; the end mark;
    // the audio start.
    EXPECT_EQ(texts_of(page, "<text x=\"86.2\""),
              (std::vector<std::string>{"Lead", "ins 01", "C-5", "D-5", "==="}));
    EXPECT_EQ(texts_of(page, "<text x=\"94.6\""), (std::vector<std::string>{"|", "|", "|"}));
    EXPECT_NE(
        page.find("<text x=\"112.6\" y=\"159.6\" font-size=\"12.0\" fill=\"#9a7400\" "
                  "font-family=\"Consolas,'Cascadia Mono','Courier New',monospace\">01</text>"),
        std::string::npos);
    // The volumes 0.8 and 0.5 print as 64ths, 51.2 cut to 51 and 32, in decimal although `hex` is
    // on by default.
    EXPECT_EQ(texts_of(page, "<text x=\"134.2\""), (std::vector<std::string>{"v51", "v32"}));
    EXPECT_EQ(texts_of(page, "<text x=\"181.0\""),
              (std::vector<std::string>{"Loop", "ins 02", "Smp"}));
    // An empty cell draws three dots. Lead leaves rows 6 and 7 empty, Loop every row but row 6, so
    // 2 + 7 cells.
    EXPECT_EQ(occurrences(page, "width=\"1.6\""), 3U * (2 + 7));
    // The tempo of 98.6 is printed rounded, and eight rows at 4 a beat are two beats, which lie
    // within bar 1.
    EXPECT_EQ(texts_of(page, "<text x=\"42\"")[0],
              "PATTERN 00   rows 00-07   bars 1-1   99 BPM   4 rows / beat");
    check_sheet_golden(dir_.string(), "tracker_page", page, 990, 1400);
}

TEST(TrackerSheetOptions, ReadsTheOptionText) {
    const TrackerSheetOptions d = parse_tracker_sheet_options("");
    EXPECT_EQ(d.rows, 64U);
    EXPECT_EQ(d.rows_per_beat, 4);
    EXPECT_TRUE(d.hex && d.landscape && !d.dark && !d.empty);
    struct Case {
        const char* text;
        std::uint64_t rows, from, to;
        double rpb;
        bool hex, dark;
    };
    // Numbers out of range go to the nearest limit (rows 3 to 8 and 999 to 256, rpb 40 to 16 and
    // 0.5 to 1), while unreadable ones leave the default. Spaces and a leading '+' are accepted,
    // flags ignore "yes" and "no", a repeated key takes its last value, and keys are
    // case-sensitive, so "Rows=9" changes nothing.
    const Case cases[] = {
        {"rows=3", 8, 1, 0, 4, true, false},
        {"rows=;from=0;to=x", 64, 1, 0, 4, true, false},
        {"rows=999; from = +3 ;to=5", 256, 3, 5, 4, true, false},
        {"hex=no;dark=yes", 64, 1, 0, 4, true, false},
        {"hex=0;dark=1;rpb=2.5", 64, 1, 0, 2.5, false, true},
        {"rpb=x", 64, 1, 0, 4, true, false},
        {"rpb=40;rpb=0.5", 64, 1, 0, 1, true, false},
        {"rpb=nan;Rows=9;rows", 64, 1, 0, 4, true, false},
    };
    for (const Case& c : cases) {
        const TrackerSheetOptions o = parse_tracker_sheet_options(c.text);
        EXPECT_EQ(o.rows, c.rows) << c.text;
        EXPECT_EQ(o.from, c.from) << c.text;
        EXPECT_EQ(o.to, c.to) << c.text;
        EXPECT_EQ(o.rows_per_beat, c.rpb) << c.text;
        EXPECT_EQ(o.hex, c.hex) << c.text;
        EXPECT_EQ(o.dark, c.dark) << c.text;
    }
    // The unreadable track "x" is dropped and the order 2, 0 is kept. A title cannot hold a ';':
    // "B" becomes an entry of its own without a '=' and is ignored.
    const TrackerSheetOptions o =
        parse_tracker_sheet_options("tracks=2, x ,0;title= A;B ;font=voroduzi;empty=1;landscape=0");
    EXPECT_EQ(o.tracks, (std::vector<std::uint64_t>{2, 0}));
    EXPECT_EQ(o.title, "A");
    EXPECT_EQ(o.font, 2);
    EXPECT_TRUE(o.empty);
    EXPECT_FALSE(o.landscape);
    EXPECT_EQ(parse_tracker_sheet_options("font=durovu").font, 1);
    // Font names are matched by case, and an unknown one falls back to monospace.
    EXPECT_EQ(parse_tracker_sheet_options("font=Durovu").font, 0);
}

// The octave is the key divided by 12 with no offset, so 60 is octave 5, and 127 = 10 * 12 + 7 is
// the G of octave 10. Naturals take a '-' where sharps take the '#'.
TEST(TrackerSheet, NotesNamesByKey) {
    EXPECT_EQ(tracker_note_name(60), "C-5");
    EXPECT_EQ(tracker_note_name(61), "C#5");
    EXPECT_EQ(tracker_note_name(0), "C-0");
    EXPECT_EQ(tracker_note_name(127), "G-10");
}

TEST(TrackerSheet, EmptyProjectsPrintOnlyWhenAsked) {
    Project none;
    // With no tracks there is no column to draw, so even `empty=1` gives no page.
    EXPECT_TRUE(sheet_of(none, "empty=1").pages.empty());
    Project p;
    p.tracks.push_back(melodic("A", 0, {}));
    p.tracks.push_back(melodic("B", 0, {}));
    EXPECT_TRUE(sheet_of(p, "").pages.empty());
    const TrackerSheet sheet = sheet_of(p, "empty=1");
    ASSERT_EQ(sheet.pages.size(), 1U);
    // 64 rows of two dotted cells, three dots each.
    EXPECT_EQ(occurrences(sheet.pages[0], "width=\"1.6\" height=\"1.6\""), 64U * 2 * 3);
}

// A page on its side holds 16 channels and an upright one 9, so 20 channels split as 16 + 4 and 11
// as 9 + 2.
TEST(TrackerSheet, ChannelGroupsFollowTheOrientation) {
    Project p;
    for (int t = 0; t < 20; ++t) p.tracks.push_back(melodic("T", 0, {note(60, 0, 1)}));
    const TrackerSheet wide = sheet_of(p, "");
    ASSERT_EQ(wide.pages.size(), 2U);
    EXPECT_TRUE(texts_of(wide.pages[1], "<text x=\"42\"")[0].ends_with("   channels 17-20 of 20"));
    EXPECT_EQ(texts_of(wide.pages[1], "<text x=\"40\" y=\"978.0\"")[0],
              "Untitled - tracker - page 2 / 2");
    // The heading counts the chosen tracks, "of 11", not the 20 of the project.
    const TrackerSheet tall = sheet_of(p, "landscape=0;tracks=0,1,2,3,4,5,6,7,8,9,10");
    ASSERT_EQ(tall.pages.size(), 2U);
    EXPECT_TRUE(texts_of(tall.pages[0], "<text x=\"42\"")[0].ends_with("   channels 1-9 of 11"));
    EXPECT_EQ(occurrences(tall.pages[1], ">ins "), 2U);
}

TEST(TrackerSheet, PatternPagesWithoutNotesAreSkipped) {
    Project p;
    // Notes in pattern pages 1 and 4 (16 beats a page at 64 rows and 4 rows a beat).
    p.tracks.push_back(melodic("A", 0, {note(60, 1, 1), note(62, 50, 1)}));
    const TrackerSheet sheet = sheet_of(p, "hex=0");
    ASSERT_EQ(sheet.pages.size(), 2U);
    // The note at beat 50 falls in page index 50 / 16 = 3, which covers beats 48 to 64. The
    // heading counts patterns from 0, while `from` and `to` count from 1, so this is page 4 to the
    // options.
    EXPECT_EQ(texts_of(sheet.pages[1], "<text x=\"42\"")[0],
              "PATTERN 03   rows 00-63   bars 13-16   120 BPM   4 rows / beat");
    EXPECT_EQ(texts_of(sheet.pages[1], "<text x=\"43.0\"")[63], "63");
    // Up to page 3: the note of page 4 is not printed and the footer counts one page.
    const TrackerSheet first = sheet_of(p, "to=3");
    ASSERT_EQ(first.pages.size(), 1U);
    EXPECT_NE(first.pages[0].find("page 1 / 1"), std::string::npos);
    EXPECT_EQ(texts_of(first.pages[0], "<text x=\"43.0\"")[63], "3F");
    EXPECT_EQ(sheet_of(p, "from=2;to=3").pages.size(), 0U);
    // A note held across pages 1 to 3 prints each of them.
    p.tracks.push_back(melodic("B", 0, {note(64, 10, 30)}));
    // `tracks` takes 0-based indexes, so only B is printed. Its note runs from beat 10 to 40 and
    // touches the pages at 0..16, 16..32 and 32..48.
    EXPECT_EQ(sheet_of(p, "tracks=1").pages.size(), 3U);
}

TEST(TrackerSheet, BarRangesHoldThePageFromItsFirstBeatToItsLast) {
    struct Case {
        std::uint64_t rows;
        double rpb;
        std::uint64_t page;  // 0-based
        const char* bars;
    };
    const Case cases[] = {
        {8, 4, 1, "bars 1-1"},     // beats 2..4: starts half way through bar 1
        {8, 4, 2, "bars 2-2"},     // beats 4..6
        {8, 4, 3, "bars 2-2"},     // beats 6..8
        {12, 4, 1, "bars 1-2"},    // beats 3..6
        {12, 4, 2, "bars 2-3"},    // beats 6..9
        {64, 3, 1, "bars 6-11"},   // beats 21.3..42.7
        {64, 4, 3, "bars 13-16"},  // beats 48..64
        {11, 3.3, 11, "bars 10-10"},  // beats 36.7..40: ends on a bar line
    };
    for (const Case& c : cases) {
        const double span = static_cast<double>(c.rows) / c.rpb;
        Project p;
        // A short note in the middle of the wanted page makes it the only page printed, clear of
        // both page edges.
        p.tracks.push_back(
            melodic("A", 0, {note(60, (static_cast<double>(c.page) + 0.5) * span, 0.1)}));
        // fmt writes a double in the shortest form that reads back to the same value, so the
        // parser gets exactly `c.rpb`, 3.3 included.
        const TrackerSheet sheet =
            sheet_of(p, fmt::format("rows={};rpb={};hex=0", c.rows, c.rpb));
        ASSERT_EQ(sheet.pages.size(), 1U) << c.bars;
        const std::string line = texts_of(sheet.pages[0], "<text x=\"42\"").at(0);
        EXPECT_NE(line.find(fmt::format("   {}   ", c.bars)), std::string::npos)
            << c.rows << " rows at " << c.rpb << " rows a beat, page " << c.page << ": " << line;
    }
}

TEST(TrackerSheet, BarAndBeatRowsCountFromEachPageTop) {
    Project p;
    // At 3 rows a beat a page spans 21.3 beats, so the second one, which holds the note at beat
    // 30, starts inside a beat. Its shading still begins at row 0, and both pages must give the
    // same counts.
    p.tracks.push_back(melodic("A", 0, {note(60, 0, 1), note(60, 30, 1)}));
    const TrackerSheet sheet = sheet_of(p, "rpb=3");
    ASSERT_EQ(sheet.pages.size(), 2U);
    for (const std::string& page : sheet.pages) {
        EXPECT_EQ(occurrences(page, "fill-opacity=\"0.13\""), 6U);   // rows 0, 12, ..., 60
        EXPECT_EQ(occurrences(page, "fill-opacity=\"0.07\""), 16U);  // 22 multiples of 3, less 6
    }
}

TEST(TrackerSheet, LongNamesAreCut) {
    Project p;
    p.tracks.push_back(melodic("Twenty characters!!!", 0, {note(60, 0, 1)}));
    const std::string page = sheet_of(p, "").pages.at(0);
    // The 20-character name keeps its first 10 characters and gains an ellipsis.
    EXPECT_NE(page.find("font-weight=\"600\">Twenty cha\u2026</text>"), std::string::npos);
    EXPECT_NE(page.find(">ins 01</text>"), std::string::npos);
}

TEST(TrackerSheet, FarNotesCostNothingAndHugePrintsAreRefused) {
    Project p;
    p.tracks.push_back(melodic("A", 0, {note(60, 0, 1)}));
    // The clip starts at beat 1e12, some 62 billion pages in, yet only the two pages that hold
    // notes are drawn.
    p.tracks.push_back(melodic("C", 0, {note(62, 0, 1)}, 1e12));
    const TrackerSheet far = sheet_of(p, "");
    EXPECT_EQ(far.pages.size(), 2U);
    EXPECT_EQ(far.refused_pages, 0U);
    // A held note fills every page it crosses: 1e9 beats at 16 a page are 62.5 million pages. With
    // 64 rows and three channels on each, that is far beyond the limit of 2^21 cells, so no page
    // is drawn and the count is reported instead.
    p.tracks.push_back(melodic("B", 0, {note(64, 0, 1e9)}));
    const TrackerSheet huge = sheet_of(p, "");
    EXPECT_TRUE(huge.pages.empty());
    EXPECT_GT(huge.refused_pages, 60'000'000U);
}

}  // namespace
}  // namespace zunt::daw
