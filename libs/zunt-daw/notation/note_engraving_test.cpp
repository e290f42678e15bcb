// One part across one system: a small fixture per behaviour, checked through the recorded
// geometry, the drawn elements that show it, and the stored page.

#include "notation/note_engraving.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/sheet_golden_test.hpp"
#include "notation/sheet_text.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

class NoteEngraving : public TempDirTest {
  protected:
    // Engraves `notes` as track 0 (named "Lead", instrument word `kind`) across bars 0 .. n - 1,
    // 250 wide, from y 100.
    void engrave(std::vector<SheetNote> notes, const std::string& options = "", std::uint64_t n = 2,
                 bool drums = false, std::vector<SheetLyric> lyrics = {}) {
        options_ = parse_sheet_options(options);
        canvas_ = sheet_canvas(options_);
        tracks_.clear();
        tracks_.emplace_back();
        tracks_[0].name = "Lead";
        tracks_[0].color = 0x4A64D8;
        svg_.clear();
        height_ = engrave_notes_svg(svg_, canvas_, tracks_, 0, notes, drums, lyrics, 0, 250, n, 100,
                                    true, true);
    }
    void golden(const std::string& name) { check_sheet_golden(dir_.string(), name, svg_); }
    double bottom(std::size_t staff = 0) const {
        return canvas_.staff_geo.at(0).staves.at(staff).bottom_y;
    }

    SheetOptions options_;
    SheetCanvas canvas_;
    std::vector<Track> tracks_;
    std::string svg_;
    double height_ = 0;
};

SheetNote engraved_note(double start, double end, std::uint8_t key, float velocity = 1) {
    return {start, end, velocity, key};
}

std::string fixed(double x) {
    std::string s;
    append_fixed(s, x, 1);
    return s;
}

TEST(DurationClass, NearestWrittenLengthTiesKeepTheLonger) {
    struct Case {
        double beats;
        int value;
        bool dotted;
    };
    const Case cases[] = {{4, 0, false},      {100, 0, false},   {3.5, 0, false},  {3, 1, true},
                          {2.5, 1, true},     {2, 1, false},     {1.5, 2, true},   {1, 2, false},
                          {0.75, 3, true},    {0.5, 3, false},   {0.375, 4, true}, {0.25, 4, false},
                          {0.1875, 4, false}, {0.125, 5, false}, {0, 5, false}};
    for (const auto& c : cases) {
        const DurationClass d = duration_class(c.beats);
        EXPECT_EQ(d.value, c.value) << c.beats;
        EXPECT_EQ(d.dotted, c.dotted) << c.beats;
    }
}

TEST_F(NoteEngraving, NoteOverABarLineIsTwoTiedSegments) {
    engrave({engraved_note(2, 7, 67)});
    ASSERT_EQ(canvas_.note_geo.size(), 2U);
    EXPECT_EQ(canvas_.note_geo[0].start, 2);
    EXPECT_EQ(canvas_.note_geo[1].start, 4);
    // The tie to 3 before the bar line at x 466, and from 3 after it.
    EXPECT_NE(svg_.find(" 463.0 "), std::string::npos);
    EXPECT_NE(svg_.find("M469.0 "), std::string::npos);
    EXPECT_EQ(occurrences(svg_, "stroke-width=\"1.2\"/>"), 2U);
    // 4..7 is a dotted half: a light centre and a dot (the 2..4 half has a light centre too).
    EXPECT_EQ(occurrences(svg_, "fill-opacity=\"0.55\""), 2U);
    EXPECT_EQ(occurrences(svg_, "r=\"1.5\""), 1U);
    EXPECT_EQ(canvas_.staff_geo.size(), 1U);
    EXPECT_EQ(canvas_.staff_geo[0].s1, 8);
    golden("engrave_tied");
}

TEST_F(NoteEngraving, LedgerLinesAndTheGrandStaffSplit) {
    engrave({engraved_note(0, 1, 60), engraved_note(1, 2, 67)});
    EXPECT_EQ(canvas_.note_geo[0].y, bottom() + 9.5);  // position -2
    EXPECT_EQ(occurrences(svg_, "x1=\"218.9\""), 1U);  // one ledger line, 1.5 rx each side
    golden("engrave_ledger");

    engrave({engraved_note(0, 1, 60), engraved_note(0, 1, 59), engraved_note(1, 2, 72),
             engraved_note(1, 2, 40)});
    ASSERT_EQ(canvas_.staff_geo[0].staves.size(), 2U);
    const auto& g = canvas_.note_geo;
    ASSERT_EQ(g.size(), 4U);
    // The treble staff's heads are drawn first; C4 (60, not below the split) stands on it.
    EXPECT_EQ(g[0].key, 60);
    EXPECT_EQ(g[0].y, bottom(0) + 9.5);
    EXPECT_EQ(g[1].key, 72);
    EXPECT_EQ(g[2].key, 59);
    EXPECT_EQ(g[2].y, bottom(1) + 9 * -9.5 * 0.5);     // B3 at bass position 9
    EXPECT_EQ(occurrences(svg_, "x1=\"218.9\""), 1U);  // C4's ledger line (E2 has its own)
    golden("engrave_grand");
}

TEST_F(NoteEngraving, ChordStemsAndSeconds) {
    engrave({engraved_note(0, 1, 60), engraved_note(0, 1, 64), engraved_note(0, 1, 67)});
    const double top = bottom() - 9.5;  // G4 at position 2
    std::string stem = "<line x1=\"236.8\" y1=\"" + fixed(bottom() + 9.5) +
                       "\" x2=\"236.8\" y2=\"" + fixed(std::min(top - 33.25, bottom() - 19)) + "\"";
    EXPECT_NE(svg_.find(stem), std::string::npos) << svg_;
    golden("engrave_triad");

    engrave({engraved_note(0, 1, 72), engraved_note(0, 1, 74)});
    ASSERT_EQ(canvas_.note_geo.size(), 2U);
    EXPECT_EQ(canvas_.note_geo[0].x, 230);
    EXPECT_DOUBLE_EQ(canvas_.note_geo[1].x, 230 - 13.338);  // D5 shifted left, stem down
    EXPECT_NE(svg_.find("<line x1=\"223.2\""), std::string::npos);
    golden("engrave_second");
}

TEST_F(NoteEngraving, AccidentalsPerBarAndTies) {
    engrave({engraved_note(0, 1, 66), engraved_note(1, 2, 65), engraved_note(4, 5, 66),
             engraved_note(7, 9, 66)},
            "", 3);
    EXPECT_EQ(occurrences(svg_, "stroke-width=\"1.71\""), 2U);  // beats 0 and 4
    EXPECT_EQ(occurrences(svg_, "v16.1m0 -7.6l6.6 -2.4m0 4.8v-9.5m-0.0 5.7l-7.6 -2.4"), 1U);
    // The sharp's strokes: 2.1374999999999997 either side of x - 13.41.
    EXPECT_NE(svg_.find("<path d=\"M214.5 "), std::string::npos);
    golden("engrave_accidentals");
}

TEST_F(NoteEngraving, ASharpAfterATieIntoTheBarIsDrawn) {
    // C#4 tied from bar 0 into bar 1, then C#4 again on beat 3 of bar 1.
    engrave({engraved_note(2, 5, 61), engraved_note(6, 7, 61)});
    EXPECT_EQ(occurrences(svg_, "stroke-width=\"1.71\""), 2U);
}

TEST_F(NoteEngraving, BeamsFlagsAndStubs) {
    const auto beams = [&] { return occurrences(svg_, "height=\"3\""); };
    const auto flags = [&] { return occurrences(svg_, " c1.0 "); };
    engrave({engraved_note(0, 0.5, 67), engraved_note(0.5, 1, 67), engraved_note(1, 1.5, 67),
             engraved_note(1.5, 2, 67)});
    EXPECT_EQ(beams(), 2U);
    EXPECT_EQ(flags(), 0U);
    golden("engrave_beams");

    engrave({engraved_note(0, 0.5, 67), engraved_note(0.5, 0.75, 67)});
    EXPECT_EQ(beams(), 2U);
    EXPECT_EQ(occurrences(svg_, "width=\"7.6\" height=\"3\""), 1U);  // the sixteenth's stub
    golden("engrave_stub");

    engrave({engraved_note(0, 1, 67), engraved_note(0.5, 1, 69)});
    EXPECT_EQ(beams(), 0U);
    EXPECT_EQ(flags(), 1U);

    engrave({engraved_note(0, 1, 71)});  // B4: average position 4, stem down
    EXPECT_NE(svg_.find("<line x1=\"223.2\""), std::string::npos);

    // One stem up (E4) and one down (C5): the group's beam goes up.
    engrave({engraved_note(0, 0.5, 72), engraved_note(0.5, 1, 64)});
    EXPECT_EQ(occurrences(svg_, "<line x1=\"236.8\""), 1U);
    EXPECT_EQ(occurrences(svg_, "<line x1=\"268.1\""), 1U);
}

TEST_F(NoteEngraving, FarOutOnTheTimelineTheCuttingEnds) {
    // At 2^53 beats the next bar line still lies past a position; at 2^55 it is the position
    // itself, and the cutting must still end.
    for (const double s0 : {0x1p53, 0x1p55}) {
        options_ = parse_sheet_options("");
        canvas_ = sheet_canvas(options_);
        tracks_.clear();
        tracks_.emplace_back();
        svg_.clear();
        const std::vector<SheetNote> notes{engraved_note(s0, s0 + 64, 67)};
        engrave_notes_svg(svg_, canvas_, tracks_, 0, notes, false, {}, s0, 250, 6, 100, true, true);
        EXPECT_GE(canvas_.note_geo.size(), 1U) << s0;
        EXPECT_LE(canvas_.note_geo.size(), 6U) << s0;
    }
}

TEST_F(NoteEngraving, InkSchemeDrumsAndLyricRoom) {
    engrave({engraved_note(0, 1, 60), engraved_note(1, 3, 61)}, "scheme=ink");
    EXPECT_EQ(occurrences(svg_, "fill=\"#1a1f2b\" fill-opacity=\"1.00\""), 2U);
    golden("engrave_ink");

    engrave({engraved_note(0, 1, 42, 0.5f), engraved_note(1, 2, 46), engraved_note(2, 3, 39),
             engraved_note(3, 4, 36, 0)},
            "", 1, true);
    const auto& g = canvas_.note_geo;
    ASSERT_EQ(g.size(), 4U);
    EXPECT_EQ(g[0].y, bottom() + 9 * -9.5 * 0.5);
    EXPECT_EQ(g[2].y, bottom() + 7 * -9.5 * 0.5);
    EXPECT_EQ(g[3].y, bottom() + 1 * -9.5 * 0.5);
    EXPECT_EQ(occurrences(svg_, "stroke-width=\"1.8\" opacity="), 2U);          // two crosses
    EXPECT_EQ(occurrences(svg_, "r=\"2.2\""), 1U);                              // key 46's circle
    EXPECT_EQ(occurrences(svg_, "z\" fill=\"#c878e8\" opacity=\"1.00\""), 1U);  // 39's diamond
    EXPECT_NE(svg_.find("fill=\"#f08a2a\" opacity=\"0.60\""), std::string::npos);
    EXPECT_NE(svg_.find("stroke=\"#3aa0d8\" stroke-width=\"1.8\" opacity=\"0.80\""),
              std::string::npos);
    EXPECT_EQ(occurrences(svg_, "x1=\"218.9\""), 0U);
    golden("engrave_drums");

    engrave({engraved_note(0, 1, 64)});
    const double plain = height_;
    EXPECT_DOUBLE_EQ(plain, 24.7 + 38 + 40.85);
    engrave({engraved_note(0, 1, 64)}, "", 2, false, {{"la", 100, 101, true}});
    EXPECT_EQ(height_, plain + 20);
}

}  // namespace
}  // namespace zunt::daw
