// MusicXML export: the note values of a length, whole measures of the edge cases (ties over the
// bar line, chords, one voice per staff, clefs and the grand staff, drums, syllables, bar ranges,
// loops), the parts' instruments, the compressed container byte for byte, and real readers of
// both files (xmllint, python3's zipfile, unzip, MuseScore 3).

#include "notation/musicxml.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dsp/soundfont.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

// The tests build small projects in memory, export them and compare the resulting text, mostly one
// measure at a time. Notes go into a one-clip track, the track into a project, and `xml_of` hands
// that project to the writer together with a fake lyric source. That source works through two
// globals: a test fills `g_lyrics` before exporting and clears it afterwards, while `g_asked`
// restarts with each `xml_of` call. The closing fixture writes the exports to a temporary
// directory and runs outside programs on them, passing over those that are not installed.
Note xml_note(double start, double length, std::uint8_t key) {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    return n;
}

Track xml_track(std::string name, std::vector<Note> notes, double length,
                std::string kind = "synth") {
    Track t;
    t.name = std::move(name);
    t.instrument_kind = std::move(kind);
    Clip c = clip_new("c", 0, length);
    std::get<NoteContent>(c.content).notes = NoteList(std::move(notes));
    t.clips.push_back(std::move(c));
    return t;
}

// The names "Song" and "Lead" matter to callers: the track name comes back as the part's name, and
// the project's name is the title unless the request has its own.
Project xml_song(std::vector<Note> notes, double length, std::string kind = "synth") {
    Project p;
    p.name = "Song";
    p.tracks.push_back(xml_track("Lead", std::move(notes), length, std::move(kind)));
    return p;
}

// Each entry holds the text, its start and end in beats, and whether it begins a word. A list left
// filled would reach the next test, since `xml_of` passes the same source every time.
std::vector<SheetLyric> g_lyrics;
// Track indices, from 0, in the order the writer asked for their lyrics.
std::vector<std::uint64_t> g_asked;
// The context pointer is ignored, and each track gets the same list, so a test can check who was
// asked apart from what was written.
std::vector<SheetLyric> test_lyrics(const void*, std::uint64_t track) {
    g_asked.push_back(track);
    return g_lyrics;
}

// Keeps the text alone; tests that need the part or raised counts call `write_musicxml`
// themselves.
std::string xml_of(const Project& p, MusicXmlRequest r = {}) {
    g_asked.clear();
    return write_musicxml(p, r, nullptr, test_lyrics).text;
}

// The inside of measure `number` of part `part` (after its opening line, before "</measure>").
std::string measure(const std::string& doc, int part, int number) {
    // Measure numbers repeat in each part, so the search for the measure starts at the part's own
    // opening line.
    const std::size_t p = doc.find(fmt::format("<part id=\"P{}\">\n", part));
    if (p == std::string::npos) return "no part";
    const std::string open = fmt::format("<measure number=\"{}\">\n", number);
    const std::size_t m = doc.find(open, p);
    // The fallback text is also an expected value: the bar range test compares against "no
    // measure" to prove that a bar was left out.
    if (m == std::string::npos) return "no measure";
    const std::size_t from = m + open.size();
    return doc.substr(from, doc.find("</measure>\n", from) - from);
}

// Drops the attributes and tempo lines, which the first measure carries.
std::string notes_only(std::string m) {
    // Each of these elements sits on one line of its own, so erasing from its start through the
    // newline leaves the first note at position 0, where tests look for it.
    for (const char* head : {"<attributes>", "<direction "}) {
        const std::size_t a = m.find(head);
        if (a != std::string::npos) m.erase(a, m.find('\n', a) + 1 - a);
    }
    return m;
}

// `d` counts divisions, four to a quarter, and must agree with the type and dot: a dotted half is
// 8 + 4 = 12.
std::string rest(int d, const char* type, bool dot = false, int voice = 1, int staff = 1) {
    return fmt::format(
        "<note><rest/><duration>{}</duration><voice>{}</voice><type>{}</type>{}<staff>{}</staff>"
        "</note>\n",
        d, voice, type, dot ? "<dot/>" : "", staff);
}

// The form for a staff with nothing in the bar: 4 beats of 4 divisions make 16, and no note type
// is given.
std::string whole_rest(int voice = 1, int staff = 1) {
    return fmt::format(
        "<note><rest measure=\"yes\"/><duration>16</duration><voice>{}</voice><staff>{}</staff>"
        "</note>\n",
        voice, staff);
}

TEST(MusicXml, SplitSixteenths) {
    struct Case {
        std::int64_t length, position;
        std::vector<std::int64_t> pieces;
    };
    // The position decides the cut as much as the length. Four sixteenths at position 1 become 1
    // (reaching 2) and 3 (reaching 5). Fourteen at position 2 stop at 5, 6, 9, 10, 13, 14 and 16.
    // A length of 32 runs on into a second bar, and 0 gives no pieces.
    const Case cases[] = {
        {5, 0, {4, 1}},    {4, 1, {1, 3}}, {10, 0, {8, 2}}, {14, 2, {3, 1, 3, 1, 3, 1, 2}},
        {16, 0, {16}},     {12, 4, {12}},  {3, 2, {3}},     {0, 0, {}},
        {32, 0, {16, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_sixteenths(c.length, c.position), c.pieces)
            << c.length << "@" << c.position;
}

TEST(MusicXml, WholeDocumentOfOneNote) {
    // The clip ends at 3.5 beats, yet the bar is filled: the quarter takes 4 divisions and the
    // closing rest the other 12.
    Project p = xml_song({xml_note(0, 1, 61)}, 3.5);
    // The ampersand and double quotes must come out escaped, while the apostrophes stay as they
    // are.
    p.name = "A&B \"x\" 'y'";
    p.bpm = 92.5;
    // A null lyric source is allowed, so this export is made without the fake one.
    const MusicXmlDocument d = write_musicxml(p, {}, nullptr, nullptr);
    EXPECT_EQ(d.parts, 1U);
    // Comparing the whole text also pins the order of the elements, which the format prescribes.
    // Key 61 appears as C with alter 1 in octave 4, and the fractional tempo stands both in the
    // metronome mark and in the sound element.
    EXPECT_EQ(
        d.text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
        "<score-partwise version=\"3.1\">\n"
        "<work><work-title>A&amp;B &quot;x&quot; 'y'</work-title></work>\n"
        "<identification><encoding><software>ZidiDuroded</software></encoding></identification>\n"
        "<part-list>\n<score-part id=\"P1\"><part-name>Lead</part-name>"
        "<score-instrument id=\"P1-I1\"><instrument-name>Lead</instrument-name></score-instrument>"
        "<midi-instrument id=\"P1-I1\"><midi-channel>1</midi-channel></midi-instrument>"
        "</score-part>\n</part-list>\n"
        "<part id=\"P1\">\n<measure number=\"1\">\n"
        "<attributes><divisions>4</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
        "<beat-type>4</beat-type></time><clef><sign>F</sign><line>4</line></clef></attributes>\n"
        "<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
        "<per-minute>92.5</per-minute></metronome></direction-type><sound tempo=\"92.5\"/>"
        "</direction>\n"
        "<note><pitch><step>C</step><alter>1</alter><octave>4</octave></pitch><duration>4</"
        "duration>"
        "<voice>1</voice><type>quarter</type><staff>1</staff></note>\n" +
            rest(12, "half", true) + "</measure>\n</part>\n</score-partwise>\n");
}

TEST(MusicXml, TiesOverTheBarLine) {
    // The note lasts from beat 3 to beat 5, so each bar holds 4 of its 8 divisions.
    const std::string doc = xml_of(xml_song({xml_note(3, 2, 60)}, 8));
    const std::string pitch = "<pitch><step>C</step><octave>4</octave></pitch>";
    // Both marks are expected on each piece: `tie` tells a player to hold the sound, `tied` draws
    // the curve.
    EXPECT_EQ(notes_only(measure(doc, 1, 1)),
              rest(12, "half", true) + "<note>" + pitch +
                  "<duration>4</duration><tie type=\"start\"/><voice>1</voice><type>quarter</type>"
                  "<staff>1</staff><notations><tied type=\"start\"/></notations></note>\n");
    // The second bar is compared unstripped, which also shows that attributes and tempo are not
    // repeated there.
    EXPECT_EQ(measure(doc, 1, 2), "<note>" + pitch +
                                      "<duration>4</duration><tie type=\"stop\"/><voice>1</voice>"
                                      "<type>quarter</type><staff>1</staff><notations><tied "
                                      "type=\"stop\"/></notations></note>\n" +
                                      rest(12, "half", true));
}

TEST(MusicXml, PiecesShortNotesChordsAndOneVoice) {
    // 5 sixteenths on a beat: quarter tied to a 16th; 4 at position 1: 16th tied to dotted eighth.
    std::string m = notes_only(measure(xml_of(xml_song({xml_note(0, 1.25, 64)}, 4)), 1, 1));
    EXPECT_NE(m.find("<type>quarter</type><staff>1</staff><notations><tied type=\"start\"/>"),
              std::string::npos);
    EXPECT_NE(m.find("<duration>1</duration><tie type=\"stop\"/><voice>1</voice><type>16th</type>"),
              std::string::npos);
    m = notes_only(measure(xml_of(xml_song({xml_note(0.25, 1, 64)}, 4)), 1, 1));
    // The quarter-beat offset puts the note at position 1, so a 16th rest has to come first.
    EXPECT_EQ(m.find(rest(1, "16th")), 0U);
    EXPECT_NE(m.find("<duration>1</duration><tie type=\"start\"/><voice>1</voice><type>16th"),
              std::string::npos);
    EXPECT_NE(m.find("<duration>3</duration><tie type=\"stop\"/><voice>1</voice><type>eighth</type>"
                     "<dot/>"),
              std::string::npos);
    // 0.01 beats: one 16th.
    m = notes_only(measure(xml_of(xml_song({xml_note(0, 0.01, 64)}, 4)), 1, 1));
    // A length of 0.01 beats is 0.04 of a sixteenth and would round to nothing; one sixteenth is
    // the least a note gets.
    EXPECT_NE(m.find("<duration>1</duration><voice>1</voice><type>16th</type>"), std::string::npos);
    // A chord of 4 and 8 sixteenths is one chord of 4; the second key carries the chord mark.
    m = notes_only(measure(xml_of(xml_song({xml_note(0, 1, 64), xml_note(0, 2, 67)}, 4)), 1, 1));
    // The G loses its second half to match the E, and the rest of 12 shows that the cut part is
    // not written later in the bar.
    EXPECT_EQ(m,
              "<note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration><voice>1"
              "</voice><type>quarter</type><staff>1</staff></note>\n"
              "<note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration>"
              "<voice>1</voice><type>quarter</type><staff>1</staff></note>\n" +
                  rest(12, "half", true));
    // A note still sounding when the next starts 2 sixteenths later is cut to 2.
    m = notes_only(
        measure(xml_of(xml_song({xml_note(0, 2, 64), xml_note(0.5, 0.5, 65)}, 4)), 1, 1));
    // The E would last 8 sixteenths, but a staff has one voice, so it has to end where the F
    // starts at beat 0.5.
    EXPECT_EQ(m.find("<note><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration>"
                     "<voice>1</voice><type>eighth</type>"),
              0U);
}

TEST(MusicXml, ClefsAndGrandStaff) {
    struct Case {
        std::uint8_t lo, hi;
        const char* clef;
    };
    // The cases sit on the edges of the choice: with 55 as the lowest key, moving the highest from
    // 61 to 62 turns the bass clef into a treble clef, and then lowering the lowest to 54 calls
    // for both staves.
    const Case cases[] = {
        {55, 61, "<clef><sign>F</sign><line>4</line></clef>"},
        {55, 62, "<clef><sign>G</sign><line>2</line></clef>"},
        {54, 62,
         "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
         "<clef number=\"2\"><sign>F</sign><line>4</line></clef>"},
    };
    for (const Case& c : cases) {
        const std::string doc = xml_of(xml_song({xml_note(0, 1, c.lo), xml_note(1, 1, c.hi)}, 4));
        // Matching right up to the end of the attributes proves that no further clef follows.
        EXPECT_NE(doc.find(std::string(c.clef) + "</attributes>"), std::string::npos) << c.clef;
    }
    // Keys 48 and 72, and 60 and 59 between them: 60 above, 59 below in voice 5, every measure.
    const std::string doc = xml_of(xml_song(
        {xml_note(0, 1, 48), xml_note(1, 1, 60), xml_note(2, 1, 59), xml_note(3, 1, 72)}, 8));
    const std::string m1 = notes_only(measure(doc, 1, 1));
    // The backup returns to the start of the bar after the upper staff's 16 divisions, so the
    // lower staff sounds at the same time. It also divides the measure's text into the two staves.
    const std::size_t backup = m1.find("<backup><duration>16</duration></backup>\n");
    // Stops the test here, because `substr` throws when given `npos` as its start.
    ASSERT_NE(backup, std::string::npos);
    const std::string upper = m1.substr(0, backup), lower = m1.substr(backup);
    EXPECT_NE(upper.find("<step>C</step><octave>4</octave>"), std::string::npos);
    // Octave 3 would mean that key 48 or 59 had landed on the upper staff.
    EXPECT_EQ(upper.find("<octave>3</octave>"), std::string::npos);
    EXPECT_NE(lower.find("<step>B</step><octave>3</octave></pitch><duration>4</duration><voice>5"
                         "</voice><type>quarter</type><staff>2</staff>"),
              std::string::npos);
    // Both staves are written even in a bar without notes, each with its own rest, so the backup
    // still has 16 divisions to return over.
    EXPECT_EQ(measure(doc, 1, 2),
              whole_rest() + "<backup><duration>16</duration></backup>\n" + whole_rest(5, 2));
}

TEST(MusicXml, KeysBelowC0AreWrittenAnOctaveUpAndCounted) {
    const MusicXmlDocument doc = write_musicxml(
        xml_song({xml_note(0, 1, 0), xml_note(1, 1, 5), xml_note(2, 1, 11), xml_note(3, 1, 12)}, 4),
        {}, nullptr, nullptr);
    // Keys 0, 5 and 11 move up by 12 to C0, F0 and B0. Key 12 already is C0, so it stays put and
    // is not counted.
    EXPECT_EQ(doc.raised, 3U);
    for (const char* pitch :
         {"<step>C</step><octave>0</octave>", "<step>F</step><octave>0</octave>",
          "<step>B</step><octave>0</octave>"})
        EXPECT_NE(doc.text.find(pitch), std::string::npos) << pitch;
    EXPECT_EQ(doc.text.find("<octave>-1</octave>"), std::string::npos);
    Project drums = xml_song({xml_note(0, 1, 5)}, 4, "drums");
    // A drum key selects a place on the staff instead of a pitch, so key 5 needs no raising here.
    EXPECT_EQ(write_musicxml(drums, {}, nullptr, nullptr).raised, 0U);
}

TEST(MusicXml, DrumsAreUnpitchedWithoutTiesOrGrandStaff) {
    // A syllable is offered on purpose, to prove further down that a drum part does not print it.
    g_lyrics = {{"da", 0, 1, true}};
    const std::string doc =
        xml_of(xml_song({xml_note(0, 1, 36), xml_note(1, 1, 38), xml_note(2, 1.25, 42),
                         xml_note(3.5, 0.5, 30), xml_note(3.75, 0.25, 81)},
                        4, "drums"));
    g_lyrics.clear();
    // The source is asked for the drum track too, once, although its answer goes unused.
    EXPECT_EQ(g_asked, std::vector<std::uint64_t>{0});
    EXPECT_NE(doc.find("<clef><sign>percussion</sign></clef></attributes>"), std::string::npos);
    const std::string m = notes_only(measure(doc, 1, 1));
    EXPECT_EQ(m.find("<note><unpitched><display-step>F</display-step><display-octave>4"
                     "</display-octave></unpitched><duration>4</duration><voice>1</voice><type>"
                     "quarter</type><notehead>normal</notehead><staff>1</staff></note>\n"),
              0U);
    EXPECT_NE(m.find("<display-step>C</display-step><display-octave>5</display-octave></unpitched>"
                     "<duration>4</duration><voice>1</voice><type>quarter</type><notehead>normal"),
              std::string::npos);
    EXPECT_NE(m.find("<display-step>G</display-step><display-octave>5</display-octave></unpitched>"
                     "<duration>4</duration><voice>1</voice><type>quarter</type><notehead>x"),
              std::string::npos);
    // Key 30 is half a beat long but is followed by key 81 a quarter beat later, so it is cut from
    // 2 sixteenths to 1.
    EXPECT_NE(m.find("<display-step>E</display-step><display-octave>5</display-octave></unpitched>"
                     "<duration>1</duration><voice>1</voice><type>16th</type><notehead>triangle"),
              std::string::npos);
    // The search text covers both `tie` and `tied`. The hit on key 42 lasts 5 sixteenths, which on
    // a pitched staff would be a quarter tied to a 16th.
    EXPECT_EQ(m.find("tie"), std::string::npos);
    EXPECT_EQ(m.find("<lyric"), std::string::npos);
    // Keys 30 to 81 would need two staves if they were pitches.
    EXPECT_EQ(doc.find("<staves>"), std::string::npos);
}

TEST(MusicXml, EverySyllableOnTheChordSoundingAtIt) {
    // Three notes face five syllables: two words start together at beat 2, and "lost" at 2.5 falls
    // inside the note that runs from 2 to 3. The angle brackets check escaping within lyrics.
    g_lyrics = {{"Hel", 0, 1, true},
                {"lo", 1, 2, false},
                {"<w>", 2, 3, true},
                {"again", 2, 3, true},
                {"lost", 2.5, 3, true}};
    const std::string doc =
        xml_of(xml_song({xml_note(0, 1, 64), xml_note(1, 1, 65), xml_note(2, 1, 67)}, 4));
    g_lyrics.clear();
    const std::string m = measure(doc, 1, 1);
    // "Hel" begins a word and the next syllable does not, so it is written as a beginning and "lo"
    // as the end.
    EXPECT_NE(m.find("<lyric number=\"1\"><syllabic>begin</syllabic><text>Hel</text></lyric>"),
              std::string::npos);
    EXPECT_NE(m.find("<syllabic>end</syllabic><text>lo</text>"), std::string::npos);
    // Words sharing a start, or sung after it within the note, join it by elisions.
    EXPECT_NE(m.find("<lyric number=\"1\"><syllabic>single</syllabic><text>&lt;w&gt;</text>"
                     "<elision>\u203f</elision><syllabic>single</syllabic><text>again</text>"
                     "<elision>\u203f</elision><syllabic>single</syllabic><text>lost</text>"
                     "</lyric>"),
              std::string::npos);
    // Two syllables of one word on one note are one text: no "end" without its "begin".
    g_lyrics = {{"for", 0, 0.5, true}, {"sing", 0.5, 1, false}, {"x", 5, 6, true}};
    // The first note starts at beat 1, after both "for" and "sing", so the two wait for it and are
    // joined there.
    const std::string one = xml_of(xml_song({xml_note(1, 1, 64), xml_note(2, 1, 65)}, 4));
    g_lyrics.clear();
    EXPECT_NE(measure(one, 1, 1).find("<lyric number=\"1\"><syllabic>single</syllabic><text>"
                                      "forsing</text></lyric>"),
              std::string::npos);
    // "x" starts at beat 5, past the last note and even past the clip, and is still kept in bar 1
    // instead of being dropped.
    EXPECT_NE(measure(one, 1, 1).find("<text>x</text>"), std::string::npos);
}

TEST(MusicXml, MiddleSyllableAndLyricOnlyOnTheFirstPieceAndKey) {
    // "b" continues a word that "c" continues further, which makes it a middle syllable.
    g_lyrics = {{"a", 0, 1, true}, {"b", 1, 2, false}, {"c", 2, 3, false}};
    const std::string doc = xml_of(xml_song(
        {xml_note(0, 1, 64), xml_note(0, 1, 67), xml_note(1, 1, 65), xml_note(2, 2.5, 67)}, 8));
    g_lyrics.clear();
    EXPECT_NE(doc.find("<syllabic>middle</syllabic><text>b</text>"), std::string::npos);
    // The G shares its start with the E, and the lyric belongs to the chord's first key.
    EXPECT_EQ(doc.find("<chord/><pitch><step>G</step><octave>4</octave></pitch><duration>4"
                       "</duration><voice>1</voice><type>quarter</type><staff>1</staff><lyric"),
              std::string::npos);
    std::size_t count = 0;
    for (std::size_t at = doc.find("<lyric"); at != std::string::npos;
         at = doc.find("<lyric", at + 1))
        ++count;
    // Three syllables give exactly three lyric elements. The last note runs from beat 2 to 4.5, so
    // its tied piece in bar 2 must not repeat "c".
    EXPECT_EQ(count, 3U);
}

TEST(MusicXml, BarRangeAndTempoOnlyInTheFirstPart) {
    // A clip of 20 beats makes five bars, which leaves bars on both sides of the requested 3 to 4.
    // The note at beat 9 lies in bar 3.
    Project p = xml_song({xml_note(0, 1, 64), xml_note(9, 1, 64)}, 20);
    p.tracks.push_back(xml_track("Bass", {xml_note(0, 16, 40)}, 20));
    MusicXmlRequest r;
    r.from = 3;
    r.to = 4;
    const std::string doc = xml_of(p, r);
    EXPECT_EQ(g_asked, (std::vector<std::uint64_t>{0, 1}));
    for (const int part : {1, 2}) {
        // Measures keep their numbers from the song, so the first one written here is 3.
        EXPECT_EQ(measure(doc, part, 1), "no measure");
        // The attributes go with the first bar written, not with bar 1; otherwise an excerpt would
        // have no clef or time signature.
        EXPECT_NE(measure(doc, part, 3).find("<attributes>"), std::string::npos);
        EXPECT_EQ(measure(doc, part, 4).find("<attributes>"), std::string::npos);
        EXPECT_EQ(measure(doc, part, 5), "no measure");
    }
    // The tempo applies to the whole score, so the first part alone carries it.
    EXPECT_NE(measure(doc, 1, 3).find("<direction "), std::string::npos);
    EXPECT_EQ(measure(doc, 2, 3).find("<direction "), std::string::npos);
    EXPECT_EQ(measure(doc, 1, 4), whole_rest());
    // The bass from beat 0 to 16 is tied in from before bar 3.
    EXPECT_NE(measure(doc, 2, 3).find("<duration>16</duration><tie type=\"stop\"/><tie "
                                      "type=\"start\"/><voice>1</voice><type>whole</type>"),
              std::string::npos);
    // Past the song, to before from, and a project without notes: nothing.
    for (const auto& [from, to] : {std::pair{9, 0}, std::pair{4, 2}}) {
        r.from = from;
        r.to = to;
        EXPECT_EQ(write_musicxml(xml_song({xml_note(0, 1, 64)}, 16), r, nullptr, nullptr).parts,
                  0U);
    }
    EXPECT_EQ(write_musicxml(Project{}, {}, nullptr, nullptr).text, "");
}

TEST(MusicXml, LoopsTracksAndAudioSkipped) {
    Project p = xml_song({xml_note(0, 0.5, 60), xml_note(1.5, 1, 62)}, 5);
    p.tracks[0].clips[0].loop_length = 2;  // repeats at 0, 2, 4 (the last window 1 beat long)
    Track audio = xml_track("Audio", {xml_note(0, 1, 60)}, 4);
    audio.kind = TrackKind::Audio;
    p.tracks.push_back(std::move(audio));
    MusicXmlRequest r;
    // Index 5 does not exist and index 1 is the audio track, so both are passed over. Track 0 is
    // listed twice and is written twice.
    r.tracks = {5, 1, 0, 0};
    const MusicXmlDocument d = write_musicxml(p, r, nullptr, nullptr);
    EXPECT_EQ(d.parts, 2U);
    const std::string m1 = notes_only(measure(d.text, 1, 1));
    // C4 eighth at 0, rest, D4 from 1.5 cut at the loop's 2, C4 at 2, D4 at 3.5 tied on.
    EXPECT_EQ(
        m1.find("<note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration>"), 0U);
    const std::string m2 = measure(d.text, 1, 2);
    EXPECT_NE(m2.find("<step>C</step><octave>4</octave></pitch><duration>2</duration><voice>1"),
              std::string::npos);
    // The D at 3.5 is cut at beat 4, where its window ends, so nothing of it reaches this bar; its
    // next repeat would start at 5.5.
    EXPECT_EQ(m2.find("<step>D</step>"), std::string::npos);  // the last window ends at 5
    // The repeated track must match the first part once the tempo line, which just that one has,
    // is stripped.
    EXPECT_EQ(notes_only(measure(d.text, 2, 1)), m1);
}

// A SoundFont track playing the preset (bank, program) of a bank of two presets.
Track sf2_track(std::uint16_t bank, std::uint16_t program) {
    auto sf2 = std::make_shared<dsp::Sf2Bank>();
    sf2->presets = {{"Other", 0, 0, {}}, {"Chosen", bank, program, {}}};
    Track t = xml_track("Font", {xml_note(0, 1, 60)}, 4, "sf2");
    t.instrument = std::make_unique<dsp::SoundFontInstrument>(sf2, "font.sf2", 48000.0f);
    // The argument is an index into `presets`, not a MIDI program number, so 1 picks "Chosen".
    t.instrument->set_program(1);
    return t;
}

TEST(MusicXml, InstrumentsWithTheirProgramsAndChannels) {
    struct Case {
        Track track;
        const char* instrument;  // name, channel, program from 1 (0: none)
    };
    const auto synth = [](const char* patch) {
        Track t = xml_track("Synth", {xml_note(0, 1, 60)}, 4);
        t.patch = patch;
        return t;
    };
    // The order matters, because channels are dealt out as the tracks come. A patch counts as
    // General MIDI when it lies in the GM folder and starts with three digits up to 128; otherwise
    // the track's own name is used and no program is written. Both the kit and the bank 128 preset
    // take channel 10 without using up a number, so the melodic parts run 1 to 9 and then 11.
    // Preset program 48 is written as 49, counted from 1.
    Case cases[] = {
        {synth(""), "Synth 1 0"},
        {synth("/home/u/instruments/GM/041 Violin.zunt"), "Violin 2 41"},
        {synth("instruments/GM/128 Gunshot.zunt"), "Gunshot 3 128"},
        {synth("instruments/GM/129 Extra.zunt"), "Synth 4 0"},
        {synth("instruments/Mine/041 Violin.zunt"), "Synth 5 0"},
        {synth("instruments/GM/41 Violin.zunt"), "Synth 6 0"},
        {xml_track("Kit", {xml_note(0, 1, 36)}, 4, "drums"), "Kit 10 0"},
        {sf2_track(0, 48), "String Ensemble 1 7 49"},
        {sf2_track(128, 0), "Font 10 0"},
        {sf2_track(5, 200), "Font 8 0"},
        {synth(""), "Synth 9 0"},
        {synth(""), "Synth 11 0"},  // channel 10 is the drums'
        {synth(""), "Synth 12 0"},
    };
    Project p;
    // The tracks are moved out, so the array cannot be const; the expected strings stay behind for
    // the loop below.
    for (Case& c : cases) p.tracks.push_back(std::move(c.track));
    const std::string doc = xml_of(p);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string id = fmt::format("P{}-I1", i + 1);
        const std::size_t from = doc.find(fmt::format("<score-part id=\"P{}\">", i + 1));
        // Cutting out this one part's entry keeps a missing program from being answered by the
        // next part's.
        const std::string part = doc.substr(from, doc.find("</score-part>", from) - from);
        // Returns "0" for an absent element, which the expected strings use for "no program". The
        // 2 added to the tag's length covers its angle brackets.
        const auto inside = [&](const std::string& tag) {
            const std::size_t at = part.find("<" + tag + ">");
            if (at == std::string::npos) return std::string("0");
            const std::size_t start = at + tag.size() + 2;
            return part.substr(start, part.find('<', start) - start);
        };
        EXPECT_EQ(fmt::format("{} {} {}", inside("instrument-name"), inside("midi-channel"),
                              inside("midi-program")),
                  cases[i].instrument)
            << part;
        // The MIDI entry refers to the instrument by this id, so the two must be the same.
        EXPECT_NE(part.find("<score-instrument id=\"" + id + "\">"), std::string::npos) << part;
        EXPECT_NE(part.find("<midi-instrument id=\"" + id + "\">"), std::string::npos) << part;
    }
}

TEST(MusicXml, ContainerBytes) {
    const std::string text = xml_of(xml_song({xml_note(0, 1, 64)}, 4));
    const std::string zip = write_mxl(text);
    // The 407 bytes are two local headers with names (30 + 22 and 30 + 9), the 171-byte container
    // file, two directory entries (46 + 22 and 46 + 9) and the 22-byte end record.
    ASSERT_EQ(zip.size(), 407 + text.size());
    EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(zip.substr(30, 22), "META-INF/container.xml");
    EXPECT_EQ(zip.substr(52 + 171 + 30, 9), "score.xml");
    // The text starts at 52 + 171 + 39 = 262 and is stored unchanged, so it can be compared
    // directly.
    EXPECT_EQ(zip.substr(52 + 171 + 39, text.size()), text);
    EXPECT_EQ(zip.substr(262 + text.size(), 4), "PK\x01\x02");
    EXPECT_EQ(zip.substr(zip.size() - 22, 4), "PK\x05\x06");
    // The empty document's score member has checksum 0; the container's is zlib's.
    const std::string empty = write_mxl("");
    EXPECT_EQ(empty.size(), 407U);
    // The checksum sits 14 bytes into a local header. The expected value is built by count, since
    // a string literal would end at its first zero byte.
    EXPECT_EQ(empty.substr(52 + 171 + 14, 4), std::string(4, '\0'));
    // The container file does not depend on the document, so its checksum is the same in both
    // archives.
    EXPECT_EQ(empty.substr(14, 4), zip.substr(14, 4));
}

class MusicXmlReaders : public TempDirTest {
  protected:
    // MuseScore 3's own file of what it read from `in`, and what it said.
    std::pair<std::string, std::string> musescore_read(const std::string& in) {
        const std::string out = in + ".mscx";
        // The offscreen platform lets the program run without a display, the timeout ends a hang,
        // and the error stream is joined in so that callers can search its messages.
        const auto said = run_command_output("QT_QPA_PLATFORM=offscreen timeout 60 mscore3 -o " +
                                             out + " " + in + " 2>&1");
        // If no file was made, the stream yields an empty string, which the callers assert
        // against.
        std::ifstream f(out);
        return {std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()),
                said.first};
    }
};

// The values of every `<name>` element of a document, in order.
std::vector<std::string> element_texts(const std::string& doc, const std::string& name) {
    std::vector<std::string> out;
    // Elements with attributes are not found, because the closing bracket must follow the name
    // directly.
    const std::string open = "<" + name + ">";
    for (std::size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at + 1))
        out.push_back(
            doc.substr(at + open.size(), doc.find('<', at + open.size()) - at - open.size()));
    return out;
}

TEST_F(MusicXmlReaders, XmllintZipfileUnzipAndMuseScore) {
    g_lyrics = {{"Hel", 0, 1, true}, {"lo", 1, 2, false}, {"world", 3, 4, true}};
    // The third note crosses the bar line, and key 48 together with 67 brings in the second staff,
    // so ties and backups get read too.
    Project p = xml_song(
        {xml_note(0, 1, 60), xml_note(1, 1, 64), xml_note(3, 2, 67), xml_note(5, 1, 48)}, 8);
    p.tracks[0].patch = "instruments/GM/041 Violin.zunt";
    p.tracks.push_back(xml_track("Kit", {xml_note(0, 1, 36), xml_note(1, 1, 42)}, 8, "drums"));
    const std::string text = xml_of(p);
    g_lyrics.clear();
    const std::string xml = path("score.musicxml"), mxl = path("score.mxl");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program opens it. Binary mode keeps the bytes exact for the comparison below.
    std::ofstream(xml, std::ios::binary) << text;
    std::ofstream(mxl, std::ios::binary) << write_mxl(text);
    if (have_program("xmllint")) {
        // `--nonet` keeps the parser from fetching the document type from the network; success
        // means no output as well as exit code 0.
        EXPECT_EQ(run_command_output("xmllint --noout --nonet " + xml + " 2>&1"),
                  (std::pair<std::string, int>{"", 0}));
    }
    if (have_program("unzip")) {
        EXPECT_EQ(run_command_output("unzip -tq " + mxl + " >/dev/null").second, 0);
    }
    if (have_program("python3")) {
        // `testzip` returns None when each member's checksum holds, and the stored score must
        // equal the plain file byte for byte.
        EXPECT_EQ(run_command_output("python3 -c \"import zipfile,sys; z=zipfile.ZipFile('" + mxl +
                                     "'); sys.exit(0 if z.read('score.xml')==open('" + xml +
                                     "','rb').read() and z.testzip() is None else 1)\"")
                      .second,
                  0);
    }
    // LilyPond's converter reads the document with its syllables; LilyPond engraves what it made.
    if (have_program("musicxml2ly")) {
        const std::string in = "cd " + dir_.string() + " && ";
        EXPECT_EQ(run_command_output(in + "musicxml2ly -o score.ly score.musicxml >/dev/null 2>&1")
                      .second,
                  0);
        std::ifstream f(path("score.ly"));
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string ly((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The double hyphen is LilyPond's sign between syllables of one word, so it shows that
        // "Hel" and "lo" were read as joined.
        for (const char* word : {"Hel", "--", "lo", "world"})
            EXPECT_NE(ly.find(word), std::string::npos) << word << " in " << ly;
        if (have_program("lilypond")) {
            EXPECT_EQ(
                run_command_output(in + "timeout 120 lilypond -dbackend=svg -o score score.ly "
                                        ">/dev/null 2>&1")
                    .second,
                0);
        }
    }
    // Skipping leaves the test, so this check stands after those for the other programs.
    if (!have_program("mscore3")) GTEST_SKIP() << "mscore3 not installed";
    for (const std::string& in : {xml, mxl}) {
        const auto [mscx, said] = musescore_read(in);
        EXPECT_EQ(said.find("no instrument found"), std::string::npos) << said;
        ASSERT_FALSE(mscx.empty()) << in;
        // Pitches in order, the tie over the bar line and the lyric texts. MuseScore gives the
        // drum notes pitches of its own (there is no drum set in the file): only their count.
        std::vector<std::string> pitches = element_texts(mscx, "pitch");
        // Four melodic notes, one more for the piece tied over the bar line, and two drum hits.
        ASSERT_EQ(pitches.size(), 7U) << in;
        pitches.resize(5);
        // Key 48 comes last although it is not the lowest in time order alone: the lower staff's
        // notes are listed after the upper staff's.
        EXPECT_EQ(pitches, (std::vector<std::string>{"60", "64", "67", "67", "48"})) << in;
        EXPECT_NE(mscx.find("<Tie"), std::string::npos);
        // The patch's program 41 counts from 1, and MuseScore's file counts from 0.
        EXPECT_NE(mscx.find("<program value=\"40\"/>"), std::string::npos) << "the violin's";
        for (const char* word : {"<text>Hel</text>", "<text>lo</text>", "<text>world</text>"})
            EXPECT_NE(mscx.find(word), std::string::npos) << word;
    }
}

TEST_F(MusicXmlReaders, MuseScoreReadsKeyFiveAndEverySyllable) {
    if (!have_program("mscore3")) GTEST_SKIP() << "mscore3 not installed";
    // Key 5 (F below C0) written as F0, on the lower staff; two syllables of one word on one note,
    // then two words.
    g_lyrics = {{"hel", 1, 1.5, true},
                {"lo", 1.5, 2, false},
                {"my", 2, 2.5, true},
                {"friend", 2.5, 3, true}};
    const std::string xml = path("low.musicxml");
    std::ofstream(xml, std::ios::binary)
        << xml_of(xml_song({xml_note(0, 1, 5), xml_note(1, 1, 60), xml_note(2, 1, 62)}, 4));
    g_lyrics.clear();
    const auto [mscx, said] = musescore_read(xml);
    EXPECT_EQ(said.find("invalid"), std::string::npos) << said;
    ASSERT_FALSE(mscx.empty()) << said;
    // Key 5 returns as 17, an octave up, and follows the upper staff's two notes although it
    // sounds first.
    EXPECT_EQ(element_texts(mscx, "pitch"), (std::vector<std::string>{"60", "62", "17"}));
    // Syllables of one word arrive joined without a mark, while separate words on one note keep
    // the elision character between them.
    for (const char* lyric : {"<text>hello</text>", "<text>my\u203ffriend</text>"})
        EXPECT_NE(mscx.find(lyric), std::string::npos) << lyric;
}

}  // namespace
}  // namespace zunt::daw
