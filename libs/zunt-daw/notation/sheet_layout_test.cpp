// Whole sheet renders of small projects: range, parts, bars per system, page breaks, page
// furniture, the grid view, and five fixture projects whose pages are read by xmllint, pugixml and
// rsvg-convert.

#include "notation/sheet_layout.hpp"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "notation/sheet_golden_test.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

// Checks whole sheet renders by searching the SVG text, reading the recorded geometry and parsing
// pages as XML. Small builders turn notes into tracks and tracks into a project, which then goes
// through the options parser and the engraver. Many expected positions are worked out from the
// layout's own constants, so a change to margins, band height or staff room shows up here as
// changed numbers. The fixture class near the end writes each page to a file, runs the page
// readers on it and compares what is drawn with the geometry.
Note sheet_note(double start, double length, std::uint8_t key, float velocity = 0.8f) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    n.velocity = velocity;
    return n;
}

// A note track with one clip from beat 0.
Track note_track(std::string name, std::vector<Note> notes, double length,
                 std::string kind = "synth") {
    Track t;
    t.name = std::move(name);
    t.instrument_kind = std::move(kind);
    t.color = 0x4A64D8;
    Clip c = clip_new("c", 0, length);
    std::get<NoteContent>(c.content).notes = NoteList(std::move(notes));
    t.clips.push_back(std::move(c));
    return t;
}

// Back-to-back notes on one key, with the end excluded: step 0.5 up to 8 gives 16 notes. The step
// must be above zero, or the loop never ends.
std::vector<Note> run_of(double step, double until, std::uint8_t key) {
    std::vector<Note> notes;
    for (double b = 0; b < until; b += step) notes.push_back(sheet_note(b, step, key));
    return notes;
}

Project song(std::vector<Track> tracks) {
    Project p;
    p.name = "Song";
    p.bpm = 120;
    p.tracks = std::move(tracks);
    return p;
}

Project one_track(std::vector<Note> notes, double length) {
    std::vector<Track> t;
    t.push_back(note_track("Lead", std::move(notes), length));
    return song(std::move(t));
}

SheetRender render(const Project& p, const std::string& options) {
    return engrave_sheet_svg(p, parse_sheet_options(options), nullptr, nullptr);
}

// Reads the bar count back from the beats the first staff spans. It needs a notation render with
// at least one staff; at() throws otherwise.
double first_system_bars(const SheetRender& r) {
    const StaffGeo& g = r.geometry.at(0).staves.at(0);
    return (g.s1 - g.s0) / 4;
}

TEST(SheetLayout, DefaultPageFurniture) {
    const SheetRender r = render(one_track(run_of(0.5, 8, 67), 8), "title=Other");
    ASSERT_EQ(r.pages.size(), 1U);
    ASSERT_EQ(r.geometry.size(), 1U);
    EXPECT_EQ(r.bars, 2U);
    EXPECT_EQ(r.parts, 1U);
    const std::string& page = r.pages[0];
    // rfind with position 0 can match only at the very start, so this proves that the background
    // is the first thing on the page.
    EXPECT_EQ(page.rfind("<rect width=\"1400\" height=\"990\" fill=\"#fbfaf6\"/>\n", 0), 0U);
    EXPECT_NE(page.find(">Other</text>"), std::string::npos);
    EXPECT_NE(page.find("<text x=\"219.0\" y=\"214.0\" font-size=\"10.0\""), std::string::npos);
    // The rule stands 28 above the foot of a 990 high page, 990 - 28 = 962, and stops 40 short of
    // the 1400 width.
    EXPECT_NE(
        page.find("<line x1=\"40\" y1=\"962.0\" x2=\"1360.0\" y2=\"962.0\" stroke=\"#d5d8de\" "
                  "stroke-width=\"0.8\"/>"),
        std::string::npos);
    EXPECT_NE(page.find(">Song - page 1 / 1</text>\n"), std::string::npos);
    EXPECT_EQ(r.geometry[0].staves.size(), 1U);
    EXPECT_EQ(r.geometry[0].notes.size(), 16U);
    EXPECT_EQ(first_system_bars(r), 2);
}

// A spacing of 0.5 needs 8 * 19 = 152 a bar and one of 0.25 needs 304. Asking for 16 bars lets the
// page width or the limit of 6 decide, while a request for 2 wins over both.
TEST(SheetLayout, BarsPerSystemFollowTheSpacing) {
    struct Case {
        std::vector<Note> notes;
        const char* options;
        double bars;
    };
    std::vector<Note> chords = run_of(0.5, 64, 67);
    chords.push_back(sheet_note(0.01, 0.5, 72));  // a chord's spread does not count
    // The step from 2 to 2.08 is not measured, but the next one, 2.08 to 2.5, is: 0.42 needs about
    // 181 a bar and six still fit. If 0.08 were measured, it would be raised to 0.25 and leave
    // only 3.
    chords.push_back(sheet_note(2.08, 0.4, 72));  // nor do starts 0.1 or less apart
    const Case cases[] = {
        {run_of(0.5, 64, 67), "", 4},
        {run_of(0.5, 64, 67), "bars=16", 6},
        {run_of(0.5, 64, 67), "bars=2", 2},
        {run_of(0.25, 64, 67), "bars=16", 3},
        {run_of(0.25, 64, 67), "bars=16;landscape=0", 2},
        {chords, "bars=16", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_system_bars(render(one_track(c.notes, 64), c.options)), c.bars)
            << c.options;
}

TEST(SheetLayout, RangePartsAndPlayingTime) {
    // Bar 3 to bar 2 gives first = last = 2, so no system is laid out, yet a page is made and one
    // bar reported.
    const SheetRender none = render(one_track(run_of(1, 16, 67), 16), "from=3;to=2");
    EXPECT_EQ(none.pages.size(), 1U);
    EXPECT_EQ(none.bars, 1U);
    EXPECT_TRUE(none.geometry[0].staves.empty());
    EXPECT_EQ(none.pages[0].find("font-style=\"italic\""), std::string::npos);

    // The clip's length sets the piece's end, not its last note: 3.5 beats rise to the minimum of
    // 4, and 9 beats make ceil(2.25) = 3 bars.
    EXPECT_EQ(render(one_track({sheet_note(0, 1, 60)}, 3.5), "").bars, 1U);
    EXPECT_EQ(render(one_track({sheet_note(0, 1, 60)}, 9), "").bars, 3U);
    // The end is cut to the 3 bars there are, which leaves bars 2 and 3.
    EXPECT_EQ(render(one_track({sheet_note(0, 1, 60)}, 9), "from=2;to=99").bars, 2U);

    std::vector<Track> tracks;
    tracks.push_back(note_track("A", {sheet_note(0, 1, 60)}, 8));
    tracks.push_back(note_track("Audio", {sheet_note(0, 1, 60)}, 8));
    tracks.back().kind = TrackKind::Audio;
    tracks.push_back(note_track("C", {sheet_note(0, 1, 67)}, 8));
    tracks.push_back(note_track("Late", {sheet_note(12, 1, 67)}, 16));
    const Project p = song(std::move(tracks));
    // Indices start at 0: track 2 is taken twice, track 1 is audio and there is no track 9.
    const SheetRender twice = render(p, "tracks=2,2,1,9");
    EXPECT_EQ(twice.parts, 2U);
    ASSERT_EQ(twice.geometry[0].staves.size(), 2U);
    EXPECT_EQ(twice.geometry[0].staves[0].track, 2U);
    EXPECT_EQ(twice.geometry[0].staves[1].track, 2U);
    const SheetRender late = render(p, "from=4");
    EXPECT_EQ(late.parts, 1U);
    EXPECT_EQ(late.geometry[0].staves.at(0).track, 3U);

    // Tempo 120, then 60 from beat 8, on a 16-beat piece: 4 + 8 seconds.
    Project timed = one_track(run_of(1, 16, 67), 16);
    timed.tempo_map = {{8, 60}};
    const SheetRender t = render(timed, "");
    EXPECT_NE(t.pages[0].find(">120 BPM   4/4   4 bars   0:12   ZidiDuroded</text>"),
              std::string::npos);
    EXPECT_NE(t.pages[0].find(">60 BPM</text>"), std::string::npos);
}

TEST(SheetLayout, AClipFarOutDrawsAtMostTheBarBound) {
    // 1e15 beats are 2.5e14 bars; the bound keeps the first 10000. With no parts the spacing stays
    // at 4 beats, so each full system takes the limit of 6 bars.
    Project far = one_track({}, 1e15);
    const SheetRender r = render(far, "bars=16");
    EXPECT_EQ(r.bars, kMaxSheetBars);
    EXPECT_EQ(r.parts, 0U);
    // first is 249999999999999 and last 250000000000000, one bar, so the bound is not reached.
    EXPECT_EQ(render(far, "from=250000000000000").bars, 1U);  // the last bar alone
}

TEST(SheetLayout, SystemsWithoutNotesAndPageBreaksBetweenStaves) {
    // Bar 1 has no notes: its system draws one staff, for the first part.
    std::vector<Track> two;
    two.push_back(note_track("A", {sheet_note(0, 1, 67)}, 8));
    two.push_back(note_track("B", {sheet_note(1, 1, 67)}, 8));
    const SheetRender r = render(song(std::move(two)), "bars=1");
    ASSERT_EQ(r.geometry[0].staves.size(), 3U);
    EXPECT_EQ(r.geometry[0].staves[2].track, 0U);
    EXPECT_EQ(r.geometry[0].staves[2].s0, 4);

    // Seven staves of 103.55 (+ 8 after each) from y 222: the seventh would pass 950, so it
    // goes to page 2 at y 86 under the system's bar labels repeated at y 70.
    std::vector<Track> seven;
    // Each staff takes 24.7 above, 38 for itself and 33.25 + 7.6 = 40.85 below, 103.55 in all. The
    // sixth starts at 222 + 5 * 111.55 = 779.75 and ends at 883.3; the seventh would run from
    // 891.3 to 994.85.
    for (int i = 0; i < 7; ++i) seven.push_back(note_track("P", {sheet_note(0, 1, 64)}, 4));
    const SheetRender b = render(song(std::move(seven)), "");
    ASSERT_EQ(b.pages.size(), 2U);
    EXPECT_EQ(b.geometry[0].staves.size(), 6U);
    ASSERT_EQ(b.geometry[1].staves.size(), 1U);
    // 86 is the new page's 70 plus the band of 16; the staff's top lies below it by the room
    // planned above.
    EXPECT_DOUBLE_EQ(b.geometry[1].staves[0].top, 86 + 24.7);
    EXPECT_EQ(b.geometry[1].notes.size(), 1U);
    EXPECT_NE(b.pages[1].find("<text x=\"219.0\" y=\"78.0\" font-size=\"10.0\""),
              std::string::npos);
    EXPECT_NE(b.pages[1].find(">Song - page 2 / 2</text>"), std::string::npos);
    EXPECT_NE(b.pages[1].find(">page 2 / 2</text>"), std::string::npos);
}

// What follows the legend of page 1: the systems and the page's foot.
std::string systems_of(const std::string& page) {
    // Header text could hold the same strings the tests count, so it is cut off. A page without
    // the legend comes back whole.
    const std::size_t legend = page.find("DRUMS: K kick");
    return legend == std::string::npos ? page : page.substr(legend);
}

// The frame rects of the grid's lanes: their heights in drawing order.
std::vector<std::string> lane_heights(const std::string& page) {
    std::vector<std::string> out;
    for (std::size_t at = page.find("<rect x=\"160.0\""); at != std::string::npos;
         at = page.find("<rect x=\"160.0\"", at + 1)) {
        const std::size_t end = page.find('\n', at);
        const std::string line = page.substr(at, end - at);
        if (line.find("fill=\"none\"") == std::string::npos) continue;
        // 8 is the length of the text searched for, so h stands at the first digit.
        const std::size_t h = line.find("height=\"") + 8;
        out.push_back(line.substr(h, line.find('"', h) - h));
    }
    return out;
}

TEST(SheetGrid, LaneHeightsAndDrumSymbols) {
    std::vector<Track> tracks;
    tracks.push_back(note_track("Melody", {sheet_note(0, 1, 60), sheet_note(1, 1, 72)}, 4));
    tracks.push_back(note_track("One", {sheet_note(0, 1, 60), sheet_note(1, 1, 60)}, 4));
    tracks.push_back(note_track("Wide", {sheet_note(0, 1, 40), sheet_note(1, 1, 80)}, 4));
    tracks.push_back(note_track(
        "Kit", {sheet_note(0, 1, 38), sheet_note(1, 1, 36), sheet_note(2, 1, 58)}, 4, "drums"));
    const SheetRender r = render(song(std::move(tracks)), "style=grid;landscape=0");
    EXPECT_TRUE(r.geometry.empty());
    EXPECT_EQ(r.parts, 4U);
    std::string all;
    for (const auto& p : r.pages) all += p;
    EXPECT_EQ(lane_heights(all), (std::vector<std::string>{"150.0", "33.0", "193.5", "88.0"}));
    // The drum lane's top: 206 + 16, then three lanes and their gaps.
    const double top = 222 + 150 + 7 + 33 + 7 + 193.5 + 7;
    // The symbol's centre lies in the middle of its row: row 5 of a lane at 619.5 gives 619.5 + 55
    // + 5.5 = 680, less the half size of 4.18.
    const double s = 0.38 * 11;
    std::string snare = "<rect x=\"";
    sheet_fmt(snare, "{:.1}\" y=\"{:.1}\" width=\"{:.1}\"",
              {165 - s, top + 5 * 11 + 5.5 - s, 2 * s});
    EXPECT_NE(all.find(snare), std::string::npos) << snare;
    std::string kick = "<circle cx=\"";
    // The kick falls on the second beat, a quarter of the 197.5 wide bar further right: (990 - 40
    // - 160) / 4 = 197.5.
    sheet_fmt(kick, "{:.1}\" cy=\"{:.1}\" r=\"{:.1}\" fill=\"#f08a2a\"",
              {165 + 0.25 * 197.5, top + 7 * 11 + 5.5, 1.2 * s});
    EXPECT_NE(all.find(kick), std::string::npos) << kick;
    EXPECT_NE(all.find("z\" fill=\"#c878e8\" opacity=\"0.90\"/>"), std::string::npos);
}

TEST(SheetGrid, BarsTilesNamesStemsAndLyrics) {
    EXPECT_EQ(occurrences(render(one_track(run_of(1, 64, 67), 64), "style=grid;bars=8").pages[0],
                          "font-size=\"9.0\" fill=\"#74777c\""),
              16U);  // bar numbers of two systems of 8

    // A note over the system edge: an arrow, then a bar at the next system's start; named once.
    const SheetRender edge =
        render(one_track({sheet_note(3, 2, 61), sheet_note(5, 3, 64)}, 8), "style=grid;bars=1");
    // Cutting off the head keeps its legend from adding to the counts of arrows and names below.
    const std::string e = systems_of(edge.pages[0]);
    EXPECT_EQ(occurrences(e, "l4 "), 1U);
    EXPECT_EQ(occurrences(e, "stroke-width=\"2\"/>"), 1U);
    EXPECT_EQ(occurrences(e, "stroke-dasharray=\"0\""), 2U);
    EXPECT_EQ(occurrences(e, ">C</text>"), 1U);
    EXPECT_EQ(occurrences(e, ">E</text>"), 1U);
    EXPECT_NE(e.find("rx=\"3.3\""), std::string::npos);
    EXPECT_NE(render(one_track({sheet_note(0, 1, 61)}, 4), "style=grid;square=1")
                  .pages[0]
                  .find("rx=\"0.0\""),
              std::string::npos);

    // A sixteenth at 16 bars a system is under 11 wide: no name.
    EXPECT_EQ(
        occurrences(systems_of(render(one_track({sheet_note(0, 0.25, 60), sheet_note(4, 4, 60)}, 8),
                                      "style=grid;bars=16")
                                   .pages[0]),
                    ">C</text>"),
        1U);

    // Three notes together get one stem; two a beat apart none.
    const SheetRender chord =
        render(one_track({sheet_note(0, 1, 60), sheet_note(0, 1, 64), sheet_note(0, 1, 67),
                          sheet_note(2, 1, 60), sheet_note(3, 1, 62)},
                         4),
               "style=grid");
    EXPECT_EQ(occurrences(chord.pages[0], "stroke-width=\"2\"/>"), 1U);
}

const std::vector<SheetLyric>& fixture_lyrics() {
    // Static, so its address stays fixed and can serve as the context pointer that the source
    // checks.
    static const std::vector<SheetLyric> lyrics{{"Hel", 0, 1, true},
                                                {"lo", 0.25, 1, false},
                                                {"world", 1, 2, true},
                                                {"and", 4, 5, true},
                                                {"on", 9, 10, true}};
    return lyrics;
}

// Only track 0 has syllables. The check on the pointer shows that the context passes through the
// engraver unchanged.
std::vector<SheetLyric> fixture_lyric_source(const void* context, std::uint64_t track) {
    EXPECT_EQ(context, &fixture_lyrics());
    return track == 0 ? fixture_lyrics() : std::vector<SheetLyric>{};
}

TEST(SheetGrid, LyricsLeaveOutWhatOverlaps) {
    const Project p = one_track(run_of(1, 8, 67), 8);
    const SheetRender r = engrave_sheet_svg(p, parse_sheet_options("style=grid"), &fixture_lyrics(),
                                            fixture_lyric_source);
    const std::string& page = r.pages[0];
    EXPECT_NE(page.find(">Hel</text>"), std::string::npos);
    // The syllable at 0.25 begins so close to the one at 0 that their text would overlap, so it is
    // dropped.
    EXPECT_EQ(page.find(">-lo</text>"), std::string::npos);
    EXPECT_NE(page.find(">world</text>"), std::string::npos);
    EXPECT_NE(page.find(">and</text>"), std::string::npos);
    EXPECT_EQ(page.find(">on</text>"), std::string::npos);  // bar 3 is past the piece
    // 33 is also the height of the one-key lane tested above without lyrics, so syllables do not
    // enlarge the frame.
    EXPECT_EQ(lane_heights(page), (std::vector<std::string>{"33.0"}));
    EXPECT_NE(page.find("height=\"33.0\" fill=\"#4a64d8\""), std::string::npos);
}

// Every third of the 24 beat-spaced notes lasts half a beat and leaves a rest; eight half-beat
// notes follow from beat 24 to 28. That makes 32, and none is held across a beat, let alone a
// system edge.
Project melody_fixture() {
    std::vector<Note> notes;
    const std::uint8_t tune[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 24; ++i) notes.push_back(sheet_note(i, i % 3 == 2 ? 0.5 : 1, tune[i % 8]));
    for (int i = 0; i < 8; ++i) notes.push_back(sheet_note(24 + i * 0.5, 0.5, tune[7 - i]));
    return one_track(std::move(notes), 32);
}

// Keys from 43 to 76 reach both below 55 and above 61, which makes a grand staff. Four of the
// eleven notes cross a bar line, for example the one from 0 to 6, and so need tied heads.
Project grand_fixture() {
    std::vector<Note> notes{
        sheet_note(0, 6, 48),      sheet_note(0, 1, 66),       sheet_note(1, 1, 65),
        sheet_note(2, 3, 73),      sheet_note(4, 1, 66),       sheet_note(5, 0.5, 76),
        sheet_note(5.5, 0.25, 74), sheet_note(5.75, 0.25, 72), sheet_note(6, 4, 43),
        sheet_note(6, 2, 70),      sheet_note(8, 8, 61)};
    std::vector<Track> t;
    t.push_back(note_track("Piano (piano)", std::move(notes), 16));
    return song(std::move(t));
}

Project drum_fixture() {
    std::vector<Note> notes;
    for (int i = 0; i < 32; ++i)
        notes.push_back(sheet_note(i * 0.5, 0.5, i % 4 == 3 ? 46 : 42, 0.3f + 0.02f * i));
    for (int i = 0; i < 8; ++i) notes.push_back(sheet_note(i * 2, 1, i % 2 ? 38 : 36));
    notes.push_back(sheet_note(0, 1, 49));
    notes.push_back(sheet_note(15, 1, 39));
    std::vector<Track> t;
    t.push_back(note_track("Drums", std::move(notes), 16, "drums"));
    return song(std::move(t));
}

// 96 beats are 24 bars, or six systems at the default 4. Two staves of at least 91.2 with gaps,
// band and spacing make at least 228.4 a system, about 1370 in all against the 744 between 206 and
// 950, so a second page is needed.
Project two_part_fixture() {
    std::vector<Track> t;
    t.push_back(note_track("Voice", run_of(1, 96, 69), 96));
    t.push_back(note_track("Bass", run_of(2, 96, 40), 96));
    Project p = song(std::move(t));
    p.tempo_map = {{16, 96}};
    return p;
}

struct PageCounts {
    std::size_t frames = 0;  // staff colour bars (notation)
    std::size_t heads = 0;   // pitched heads, drum heads, or grid tiles
};

PageCounts page_counts(const pugi::xml_document& doc, bool drums, bool grid) {
    PageCounts c;
    c.frames = doc.select_nodes("/svg/rect[@x='40' and @width='3']").size();
    if (grid)
        c.heads = doc.select_nodes("/svg/rect[@fill-opacity]").size();
    else if (drums)
        c.heads = doc.select_nodes("/svg/*[(self::ellipse or self::path) and @opacity]").size();
    else
        c.heads = doc.select_nodes("/svg/ellipse[@fill-opacity='1.00']").size();
    return c;
}

class SheetFixtures : public TempDirTest {
  protected:
    SheetRender check(const std::string& name, const Project& project, const std::string& options,
                      bool drums, std::size_t tiles = 0) {
        const SheetOptions o = parse_sheet_options(options);
        const SheetRender r =
            engrave_sheet_svg(project, o, &fixture_lyrics(), fixture_lyric_source);
        const double w = o.landscape ? 1400 : 990, h = o.landscape ? 990 : 1400;
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < r.pages.size(); ++i) {
            const std::string document = sheet_page_document(r.pages[i], w, h);
            const std::string file = path(name + "_" + std::to_string(i + 1) + ".svg");
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the readers open it.
            std::ofstream(file, std::ios::binary) << document;
            check_page_readers(file);
            pugi::xml_document doc;
            EXPECT_TRUE(doc.load_string(document.c_str())) << file;
            const pugi::xml_node svg = doc.child("svg");
            EXPECT_STREQ(svg.first_child().name(), "rect") << file;
            const std::string label =
                "Song - page " + std::to_string(i + 1) + " / " + std::to_string(r.pages.size());
            // The label must stay the last thing drawn; anything appended after it would fail
            // here.
            EXPECT_EQ(std::string(svg.last_child().child_value()), label) << file;
            const PageCounts c = page_counts(doc, drums, !o.notation);
            drawn += c.heads;
            if (o.notation) {
                // The number of staves and heads recorded for a page must equal the number of
                // shapes drawn on it.
                EXPECT_EQ(c.frames, r.geometry[i].staves.size()) << file;
                EXPECT_EQ(c.heads, r.geometry[i].notes.size()) << file;
            }
        }
        if (!o.notation) {
            EXPECT_EQ(drawn, tiles) << name;
        }
        return r;
    }
};

TEST_F(SheetFixtures, EveryPageReadsDrawsAndMatchesItsGeometry) {
    const SheetRender melody = check("melody", melody_fixture(), "", false);
    EXPECT_EQ(melody.pages.size(), 1U);
    EXPECT_EQ(melody.geometry[0].notes.size(), 32U);

    const SheetRender grand = check("grand", grand_fixture(), "bars=2;scheme=track", false);
    EXPECT_EQ(grand.geometry[0].staves.at(0).staves.size(), 2U);
    EXPECT_GT(grand.geometry[0].notes.size(), 11U);  // tied notes have a head per bar

    check("drums", drum_fixture(), "landscape=0;dark=1", true);

    const SheetRender two = check("two_parts", two_part_fixture(), "", false);
    EXPECT_GE(two.pages.size(), 2U);
    EXPECT_EQ(two.parts, 2U);
    EXPECT_NE(two.pages[0].find(">world</text>"), std::string::npos);

    // Tiles: one per note and system it sounds in; the melody's 32 notes lie within systems.
    check("grid", melody_fixture(), "style=grid;bars=3;scheme=pastel", false, 32);
}

}  // namespace
}  // namespace zunt::daw
