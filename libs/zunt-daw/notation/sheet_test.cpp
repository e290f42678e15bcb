/*
 * Checks the number text, option parsing, note collection, staff layout and colours of the sheet
 * pages against expected values worked out beforehand. The number tests compare printed strings,
 * because one differing last digit changes a page, and they also run the fast decimal writer
 * against the general conversion over many thousands of values. The note and staff tests build
 * clips or bare key lists with small helpers, pass them to the code under test and compare the
 * returned plain data. No test shares state with another, so they can run in any order or alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "notation/sheet_colours.hpp"
#include "notation/sheet_notes.hpp"
#include "notation/sheet_text.hpp"
#include "notation/sheet_types.hpp"

namespace zunt::daw {
namespace {

// Starts from an empty string because append_fixed adds to whatever its target already holds.
std::string fixed1(double x) {
    std::string s;
    append_fixed(s, x, 1);
    return s;
}

TEST(SheetNumberText, OneDecimalTiesToEvenAndShortestForms) {
    struct Case {
        double x;
        const char* text;
    };
    // Ties are judged on the stored binary value times ten. 14.25 gives 142.5, and 142 is even, so
    // it stays 14.2; 4.75 gives 47.5, and 47 is odd, so it goes up to 4.8. Negative zero keeps its
    // minus because the writer looks at the sign bit, not at x < 0.
    const Case one[] = {{14.25, "14.2"},
                        {4.75, "4.8"},
                        {40, "40.0"},
                        {2.1374999999999997, "2.1"},
                        {6.6499999999999995, "6.6"},
                        {-0.0, "-0.0"},
                        {0.7 * kStaffSpace, "6.6"},
                        {-0.1 * kStaffSpace, "-1.0"}};
    for (const auto& c : one) EXPECT_EQ(fixed1(c.x), c.text) << c.x;

    std::string s;
    // The float operands keep the whole expression in single precision and so choose the float
    // overload. In double the same quotient would need many more sixes before its last digit.
    append_shortest(s, 64.0f * 720.0f / 1080.0f);
    EXPECT_EQ(s, "42.666668");
    s.clear();
    append_shortest(s, 1400.0);
    EXPECT_EQ(s, "1400");
    s.clear();
    // Large values must be written out digit by digit, since the shortest form here never uses an
    // exponent.
    append_shortest(s, 1e21);
    EXPECT_EQ(s, "1" + std::string(21, '0'));
    s.clear();
    append_shortest(s, 2.6);
    EXPECT_EQ(s, "2.6");
}

TEST(SheetNumberText, FastDecimalsMatchTheGeneralConversion) {
    // Besides ordinary ties, the list sits on the borders between the writer's branches: from 1e15
    // upward it hands over to the general conversion, and below 2^49 one decimal is computed in
    // doubles alone. 562949953421311.75 is 2^49 - 0.25. Values such as 0.05 and 0.0005 also
    // exercise the leading zeros put in when there are no more digits than decimals.
    std::vector<double> values{0.0,
                               -0.0,
                               0.05,
                               0.15,
                               0.25,
                               0.35,
                               2.5,
                               3.5,
                               1e15 - 0.5,
                               999999999999999.9,
                               1e15,
                               -1e15,
                               1e-300,
                               0.0005,
                               0.0015,
                               0x1p49,
                               std::nextafter(0x1p49, 0.0),
                               562949953421311.75,
                               0.049999999999999996,
                               0.95,
                               0.9500000000000001};
    // Exact ties at every decimal place (quarters, eighths, sixteenths), with neighbours.
    for (int k = -4000; k <= 4000; ++k)
        for (double den : {4.0, 8.0, 16.0, 2000.0, 20.0, 200.0}) {
            // Each divisor aims at some decimal place: 1/4 is a tie at one decimal, 1/8 = 0.125 at
            // two and 1/16 = 0.0625 at three. The divisors 20, 200 and 2000 give the doubles
            // closest to decimal ties such as 0.05, which binary cannot hold exactly.
            const double t = k / den;
            values.insert(values.end(), {t, std::nextafter(t, 1e300), std::nextafter(t, -1e300)});
        }
    // A fixed seed gives the same values on every run, so a failure can be reproduced. The
    // multiplication below wraps modulo 2^64, which is well defined for unsigned integers.
    std::uint64_t seed = 99;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The shift leaves 53 bits, as many as a double holds, and dividing by 2^53 gives an exact
        // value from 0 up to but not including 1.
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        // The exponent runs from 0 to 16, so sizes reach 5e15 and fall on both sides of the 1e15
        // limit, with either sign.
        values.push_back((unit - 0.5) * std::pow(10.0, static_cast<double>(i % 17)));
        // Near ties of one decimal at every size: k + 0.05 and its neighbours.
        const double tie = std::floor(unit * std::pow(10.0, static_cast<double>(i % 15))) + 0.05;
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)});
    }
    // Zero to three decimals are the ones append_fixed has its own path for; any other count would
    // compare the general conversion with itself.
    for (double x : values)
        for (int d = 0; d <= 3; ++d) {
            std::string fast, exact;
            append_fixed(fast, x, d);
            append_fixed_exact(exact, x, d);
            ASSERT_EQ(fast, exact) << x << " " << d;
        }
}

TEST(SheetNumberText, TemplatesNumberedRepeatedAndLiteralBraces) {
    std::string out;
    // A numbered placeholder also moves the position for the next bare one. After {1:.1} the next
    // index is 2, and after {3} it is 4, so the last {} takes 7 and argument 2 is never printed.
    sheet_fmt(out, "<a x=\"{:.1}\" y=\"{:.1}\" z=\"{1:.1}\" s=\"{3}\" t=\"{}\"/>",
              {1.25, 2.0, "skip", "#fff", 7});
    EXPECT_EQ(out, "<a x=\"1.2\" y=\"2.0\" z=\"2.0\" s=\"#fff\" t=\"7\"/>");
    out.clear();
    // {x} is copied as text and uses up no argument, so the {} after it still takes the third one.
    // That count goes through its own integer kind, as a double could not hold all its digits.
    sheet_fmt(out, "{}:{:02} {x} {} {:.2} {}",
              {4.0, 5.0, std::uint64_t{18446744073709551615u}, 1.08, 64.0f * 720.0f / 1080.0f});
    EXPECT_EQ(out, "4:05 {x} 18446744073709551615 1.08 42.666668");
    out.clear();
    // With no closing brace anywhere, the scan stops and the rest of the template is copied
    // unchanged.
    sheet_fmt(out, "{ {", {});
    EXPECT_EQ(out, "{ {");
}

TEST(SheetOptions, KeysValuesAndDefaults) {
    const SheetOptions d = parse_sheet_options("");
    EXPECT_TRUE(d.tracks.empty());
    EXPECT_EQ(d.bars, 4U);
    EXPECT_EQ(d.from, 1U);
    EXPECT_EQ(d.to, 0U);
    EXPECT_TRUE(d.landscape && d.lyrics && d.names && d.octaves && d.notation);
    EXPECT_FALSE(d.dark || d.square);
    EXPECT_EQ(d.font, 1);
    EXPECT_EQ(d.scheme, 0);

    // The expected rule: a readable number is brought into 1 to 16, while an unreadable one leaves
    // the default of 4. When a key is repeated, the last one counts.
    struct Bars {
        const char* text;
        std::uint64_t bars;
    };
    // 18446744073709551616 is 2^64 and does not fit the 64-bit count, so it is unreadable and
    // gives 4; one less still fits and is cut to 16. The ideographic space before the 5 is a
    // separate literal because a hex escape swallows every hex digit that follows, and \x805 would
    // be a single escape.
    const Bars bars[] = {{"bars=0", 1},
                         {"bars=99", 16},
                         {"bars=x", 4},
                         {"bars=-3", 4},
                         {"bars= 8", 8},
                         {"bars=+16", 16},
                         {"bars=1 6", 4},
                         {"bars=8.0", 4},
                         {"bars=+", 4},
                         {"bars=", 4},
                         {"bars=6;bars=2", 2},
                         {" bars\t=\xe3\x80\x80"
                          "5",
                          5},
                         {"Bars=5", 4},
                         {"bars=18446744073709551616", 4},
                         {"bars=18446744073709551615", 16}};
    for (const auto& c : bars) EXPECT_EQ(parse_sheet_options(c.text).bars, c.bars) << c.text;

    // An unreadable entry is dropped alone, and the others keep their written order. Zero is a
    // valid track number here, and duplicates stay.
    EXPECT_EQ(parse_sheet_options("tracks=2, x ,0,+1").tracks,
              (std::vector<std::uint64_t>{2, 0, 1}));
    EXPECT_EQ(parse_sheet_options("tracks=3,3").tracks, (std::vector<std::uint64_t>{3, 3}));
    // A later empty list replaces the earlier one instead of being ignored.
    EXPECT_TRUE(parse_sheet_options("tracks=2,1;tracks=").tracks.empty());
    EXPECT_EQ(parse_sheet_options("from=0").from, 1U);
    EXPECT_EQ(parse_sheet_options("from=3").from, 3U);
    EXPECT_EQ(parse_sheet_options("to=abc").to, 0U);
    EXPECT_EQ(parse_sheet_options("to=-1").to, 0U);
    EXPECT_EQ(parse_sheet_options("to=7").to, 7U);
    EXPECT_EQ(parse_sheet_options("title=  My Song  ").title, "My Song");

    // Values are matched exactly: words like no and yes, or a capital letter, leave the default in
    // place.
    const SheetOptions a = parse_sheet_options("landscape=no;dark=yes;style=Grid;font=English");
    EXPECT_TRUE(a.landscape);
    EXPECT_FALSE(a.dark);
    EXPECT_TRUE(a.notation);
    EXPECT_EQ(a.font, 1);
    // The trailing lyrics has no equals sign and must not undo lyrics=0 before it.
    const SheetOptions b = parse_sheet_options(
        "landscape=0;lyrics=0;names=0;octaves=0;dark=1;square=1;style=grid;font=english;"
        "scheme=ink;lyrics");
    EXPECT_FALSE(b.landscape || b.lyrics || b.names || b.octaves || b.notation);
    EXPECT_TRUE(b.dark && b.square);
    EXPECT_EQ(b.font, 0);
    EXPECT_EQ(b.scheme, 2);
    EXPECT_EQ(parse_sheet_options("font=voroduzi").font, 2);
    EXPECT_EQ(parse_sheet_options("scheme=pastel").scheme, 1);
    EXPECT_EQ(parse_sheet_options("scheme=track").scheme, 3);
    EXPECT_EQ(parse_sheet_options("scheme=Ink").scheme, 0);

    const SheetCanvas portrait = sheet_canvas(b);
    EXPECT_EQ(portrait.width, 990);
    EXPECT_EQ(portrait.height, 1400);
    EXPECT_EQ(portrait.family, "'Segoe UI',Arial,sans-serif");
    EXPECT_EQ(portrait.palette.paper, 0x0E1118U);
    EXPECT_EQ(sheet_canvas(d).family, "'KWBDurovu','Segoe UI',sans-serif");
    EXPECT_EQ(sheet_font_families(2), "'KWBVoroduzi','Segoe UI',sans-serif");
}

// The std::get call throws std::bad_variant_access unless clip_new returns a clip holding notes. A
// loop of 0 stands for no loop.
Clip looped_note_clip(double start, double length, double loop, std::vector<Note> notes) {
    Clip c = clip_new("c", start, length);
    c.loop_length = loop;
    std::get<NoteContent>(c.content).notes = NoteList(std::move(notes));
    return c;
}

Note sheet_note_at(double start, double length, std::uint8_t key) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    n.velocity = 0.5f;
    return n;
}

TEST(SheetNotes, LoopsCutsShortNotesAndOrder) {
    // Length 10, loop 4: passes at 0, 4 and 8, the third showing only its first 2 beats.
    const std::vector<Clip> looped{looped_note_clip(
        100, 10, 4, {sheet_note_at(0, 1, 60), sheet_note_at(1.5, 2, 62), sheet_note_at(2, 1, 64)})};
    const auto notes = collect_sheet_notes(looped);
    struct Want {
        double start, end;
        std::uint8_t key;
    };
    // Loop positions are added to the clip's start at 100. In the third pass, from 108, key 62
    // would run from 109.5 to 111.5 and is cut at the clip's end, 110; key 64 would start exactly
    // at 110 and is left out.
    const Want want[] = {{100, 101, 60},     {101.5, 103.5, 62}, {102, 103, 64}, {104, 105, 60},
                         {105.5, 107.5, 62}, {106, 107, 64},     {108, 109, 60}, {109.5, 110, 62}};
    // This must stop the test on a mismatch, since the loop below indexes want by the number of
    // notes returned.
    ASSERT_EQ(notes.size(), std::size(want));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].start, want[i].start) << i;
        EXPECT_EQ(notes[i].end, want[i].end) << i;
        EXPECT_EQ(notes[i].key, want[i].key) << i;
        EXPECT_EQ(notes[i].velocity, 0.5f);
    }

    // No loop (period too short, or not shorter than the clip); a zero length lasts 0.05; a note
    // at the clip's end is left out, one past it cut; audio clips add nothing.
    Clip audio;
    audio.content = AudioContent{};
    const std::vector<Clip> plain{
        looped_note_clip(
            0, 4, 0.2, {sheet_note_at(4, 1, 60), sheet_note_at(3, 5, 61), sheet_note_at(1, 0, 67)}),
        audio, looped_note_clip(2, 4, 4, {sheet_note_at(0, 1, 50), sheet_note_at(-1, 1.5, 40)})};
    const auto p = collect_sheet_notes(plain);
    // Notes of all clips are merged by start, then key. Key 40 lies one beat before its clip's
    // start at 2, so it begins at 1 and is neither dropped nor trimmed there.
    const Want want_plain[] = {{1, 2.5, 40}, {1, 1.05, 67}, {2, 3, 50}, {3, 4, 61}};
    ASSERT_EQ(p.size(), std::size(want_plain));
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].start, want_plain[i].start) << i;
        // Adding 0.05 to a start may differ from the literal 1.05 in the last bit, so the ends are
        // compared with a small tolerance.
        EXPECT_DOUBLE_EQ(p[i].end, want_plain[i].end) << i;
        EXPECT_EQ(p[i].key, want_plain[i].key) << i;
    }
}

TEST(SheetNotes, AtMost512PassesAndEqualStartsByKey) {
    // A billion beats at 0.25 each would be four billion passes; the cap keeps the work bounded,
    // and the last pass kept starts at 511 × 0.25 = 127.75.
    const std::vector<Clip> many{looped_note_clip(0, 1e9, 0.25, {sheet_note_at(0, 0.1, 60)})};
    const auto notes = collect_sheet_notes(many);
    ASSERT_EQ(notes.size(), 512U);
    EXPECT_EQ(notes.back().start, 511 * 0.25);
    const std::vector<Clip> chord{looped_note_clip(
        0, 4, 0, {sheet_note_at(0, 1, 67), sheet_note_at(0, 1, 60), sheet_note_at(0, 1, 64)})};
    const auto c = collect_sheet_notes(chord);
    ASSERT_EQ(c.size(), 3U);
    EXPECT_EQ(c[0].key, 60);
    EXPECT_EQ(c[1].key, 64);
    EXPECT_EQ(c[2].key, 67);
}

// All notes get the same span, so the staff cases differ in their keys alone.
std::vector<SheetNote> keys(std::initializer_list<std::uint8_t> list) {
    std::vector<SheetNote> v;
    for (auto k : list) v.push_back({0, 1, 1, k});
    return v;
}

TEST(StaffPlan, ClefsAndRoom) {
    struct Clef {
        std::vector<SheetNote> part;
        bool drums;
        std::uint8_t clef;
        bool grand;
    };
    // Neighbouring cases differ by a single key around a border: 62 over 55 fits one treble staff,
    // while 62 over 54 needs the grand staff. A part without notes gets the bass clef.
    const Clef clefs[] = {{keys({61, 40}), false, kClefBass, false},
                          {keys({62, 55}), false, kClefTreble, false},
                          {keys({62, 54}), false, kClefTreble, true},
                          {{}, false, kClefBass, false},
                          {keys({90}), true, kClefPercussion, false}};
    for (const auto& c : clefs) {
        // With no system notes the room stays at its minimum, whatever keys the part itself holds.
        const StaffPlan p = plan_staff(c.part, {}, c.drums);
        EXPECT_EQ(p.clef, c.clef);
        EXPECT_EQ(p.grand, c.grand);
        EXPECT_EQ(p.split, c.grand ? 60 : 0);
        EXPECT_EQ(p.above, 24.7);
        EXPECT_EQ(p.below, 28.5);
        EXPECT_EQ(p.gap, c.grand ? 47.5 : 0);
    }

    // The part settles the clef, while the system's notes claim the room. The first two rows share
    // a part, yet key 64 widens the space below and key 77 the space above.
    struct Room {
        std::vector<SheetNote> part, system;
        bool drums;
        const char *above, *below, *gap;
    };
    const Room rooms[] = {
        {keys({64, 77}), keys({64}), false, "24.7", "40.9", "0.0"},  // 40.85
        {keys({64, 77}), keys({77}), false, "44.6", "28.5", "0.0"},  // 44.65
        {keys({72, 48}), keys({72, 48}), false, "30.4", "28.5", "47.5"},
        {keys({38}), keys({38}), true, "30.4", "28.5", "0.0"},
        {keys({38}), keys({90}), true, "39.9", "28.5", "0.0"},  // placed at 7
    };
    for (const auto& r : rooms) {
        const StaffPlan p = plan_staff(r.part, r.system, r.drums);
        // The printed text is stricter than the tolerance used further down. An exact 40.85 would
        // be the tie 408.5 and print 40.8, so 40.9 needs a stored value slightly above it;
        // reordering the arithmetic in plan_staff can change this digit.
        EXPECT_EQ(fixed1(p.above), r.above);
        EXPECT_EQ(fixed1(p.below), r.below);
        EXPECT_EQ(fixed1(p.gap), r.gap);
    }
    const StaffPlan t = plan_staff(keys({64, 77}), keys({64}), false);
    EXPECT_DOUBLE_EQ(t.below, 40.85);
    EXPECT_DOUBLE_EQ(plan_staff(keys({64, 77}), keys({77}), false).above, 44.65);
    // Steps count note letters up from the bottom line, key 64 (E) in treble and 43 (G) in bass.
    // From that G up to the B at 59 is nine letters. Key 61 shares the place of C, two below E.
    EXPECT_EQ(staff_step(64, kClefTreble), 0);
    EXPECT_EQ(staff_step(43, kClefBass), 0);
    EXPECT_EQ(staff_step(59, kClefBass), 9);
    EXPECT_EQ(staff_step(61, kClefTreble), -2);
    EXPECT_EQ(percussion_step(42), 9);
    EXPECT_EQ(percussion_step(60), 7);
}

TEST(SheetColours, WheelMixAndSchemes) {
    // Colours follow the circle of fifths: seven semitones up turn the hue by 30 degrees. Pitch
    // class 1 is seven such steps from red, 210 degrees, which is 46A0FA.
    const std::uint32_t wheel[12] = {0xFA4646, 0x46A0FA, 0xFAFA46, 0xA046FA, 0x46FA46, 0xFA46A0,
                                     0x46FAFA, 0xFAA046, 0x4646FA, 0xA0FA46, 0xFA46FA, 0x46FAA0};
    for (std::uint32_t pc = 0; pc < 12; ++pc) EXPECT_EQ(pitch_class_colour(pc), wheel[pc]) << pc;

    // Halfway between 0 and 255 is 127.5, and 80 in hex is 128, so channels are rounded and not
    // truncated.
    EXPECT_EQ(colour_hex(colour_mix(0x000000, 0xFFFFFF, 0.5f)), "#808080");
    EXPECT_EQ(colour_mix(0x123456, 0xABCDEF, 0.0f), 0x123456U);
    EXPECT_EQ(colour_mix(0x123456, 0xABCDEF, 1.0f), 0xABCDEFU);
    EXPECT_EQ(colour_hex(0x0000FF), "#0000ff");
    EXPECT_EQ(colour_hex(0x1A1F2B), "#1a1f2b");

    const SheetPalette light = sheet_palette(false), dark = sheet_palette(true);
    // The weight is the share of the second colour, so a larger one fades the ink towards the
    // paper: lighter on the light page, darker on the dark one.
    EXPECT_EQ(colour_hex(colour_mix(light.ink, light.paper, 0.45f)), "#7f8286");
    EXPECT_EQ(colour_hex(colour_mix(light.ink, light.paper, 0.35f)), "#696c72");
    EXPECT_EQ(colour_hex(colour_mix(light.ink, light.paper, 0.2f)), "#474b54");
    EXPECT_EQ(colour_hex(colour_mix(light.ink, light.paper, 0.5f)), "#8b8d91");
    EXPECT_EQ(colour_hex(colour_mix(dark.ink, dark.paper, 0.45f)), "#868a92");
    EXPECT_EQ(colour_hex(colour_mix(dark.ink, dark.paper, 0.35f)), "#9ca0a8");
    EXPECT_EQ(colour_hex(colour_mix(dark.ink, dark.paper, 0.2f)), "#bcc1c9");
    EXPECT_EQ(colour_hex(colour_mix(dark.ink, dark.paper, 0.5f)), "#7b7f87");

    struct Case {
        bool dark;
        std::uint8_t scheme, key;
        const char *fill, *outline;
    };
    // Scheme 2 returns the given paper and ink unchanged. Scheme 3 shifts the track colour with
    // rising key, towards white on light pages and black on dark ones. Its red channel is 74: at
    // key 108, 74 + 0.6 × 181 = 182.6 gives b7, and at 127 in dark, 74 × 0.4 = 29.6 gives 1e.
    const Case cases[] = {
        {false, 0, 60, "#fa4646", "#8a2727"}, {true, 0, 60, "#fa4646", "#fc9999"},
        {false, 1, 61, "#99cbfc", "#3578bc"}, {true, 1, 61, "#99cbfc", "#3578bc"},
        {false, 2, 61, "#fbfaf6", "#1a1f2b"}, {false, 3, 0, "#4a64d8", "#2c3c82"},
        {true, 3, 35, "#4a64d8", "#2c3c82"},  {false, 3, 60, "#798ce2", "#2c3c82"},
        {true, 3, 60, "#374aa0", "#2c3c82"},  {false, 3, 108, "#b7c1ef", "#2c3c82"},
        {true, 3, 127, "#1e2856", "#2c3c82"},
    };
    for (const auto& c : cases) {
        const auto [fill, outline] =
            note_colours(c.dark, c.scheme, 0xFBFAF6, 0x1A1F2B, c.key, 0x4A64D8);
        // The casts are needed because a std::uint8_t would be streamed as a character, not a
        // number.
        EXPECT_EQ(colour_hex(fill), c.fill) << int(c.scheme) << " " << int(c.key);
        EXPECT_EQ(colour_hex(outline), c.outline) << int(c.scheme) << " " << int(c.key);
    }

    const auto rows = sheet_drum_rows();
    ASSERT_EQ(rows.size(), 8U);
    std::string letters;
    for (const auto& r : rows) letters += r.letter;
    EXPECT_EQ(letters, "CROHPSTK");
    // The result is an index into the rows, so each number matches a letter above: 36 gives row 7,
    // K, and 38 gives row 5, S.
    EXPECT_EQ(sheet_drum_row(36), 7U);
    EXPECT_EQ(sheet_drum_row(38), 5U);
    EXPECT_EQ(sheet_drum_row(46), 2U);
    EXPECT_EQ(sheet_drum_row(57), 0U);
    EXPECT_EQ(sheet_drum_row(58), 4U);  // listed by no row
    EXPECT_EQ(rows[5].colour, 0xE8584AU);
}

}  // namespace
}  // namespace zunt::daw
