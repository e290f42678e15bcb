/*
 * Checks the description end to end: small builders lay out tracks bar by bar in 4/4,
 * describe_style reads them, and the tests compare the story or pick single values out of the
 * fields text. The cases move from pieces without notes through genre words and key correction to
 * the wording of each role, and end with a full arrangement. Many inputs sit close to a threshold,
 * so changing a note's length or position can change the expected word. The end of the last note
 * matters too, because it sets the number of bars that densities are divided by.
 */
#include "theory/style_description.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zunt::daw::style_description_test {

using Notes = std::vector<NoteEvent>;

NoteEvent note(double start, double length, int key) {
    return {start, length, 0.8f, static_cast<std::uint8_t>(key)};
}

// The name stays empty because the description does not read it.
StyleTrack track(Notes notes, bool drums = false) {
    return {"", std::move(notes), drums};
}

// Kicks (key 36) on `beats` of every bar, and open hats (key 46) on every off-beat when asked.
StyleTrack drums(int bars, std::vector<double> beats = {0, 1, 2, 3}, bool open_hats = false) {
    // The last kick of four full bars ends at 15.25, so drums alone span about 3.81 bars rather
    // than 4.
    Notes out;
    for (int b = 0; b < bars; ++b) {
        for (double beat : beats) out.push_back(note(4 * b + beat, 0.25, 36));
        for (int beat = 0; open_hats && beat < 4; ++beat)
            out.push_back(note(4 * b + beat + 0.5, 0.25, 46));
    }
    return track(std::move(out), true);
}

// One key a bar, played at `offsets` of every beat for `length` beats.
StyleTrack bass(std::vector<int> keys, std::vector<double> offsets, double length) {
    // The offsets repeat on all four beats: one offset gives 4 notes a bar, three give 12.
    Notes out;
    for (std::size_t b = 0; b < keys.size(); ++b)
        for (int beat = 0; beat < 4; ++beat)
            for (double o : offsets)
                out.push_back(note(4.0 * static_cast<double>(b) + beat + o, length, keys[b]));
    return track(std::move(out));
}

// One chord a bar, held `length` beats.
StyleTrack pad(std::vector<std::vector<int>> chords, double length = 4) {
    Notes out;
    for (std::size_t b = 0; b < chords.size(); ++b)
        for (int key : chords[b]) out.push_back(note(4.0 * static_cast<double>(b), length, key));
    return track(std::move(out));
}

// A line of notes `step` beats apart, each `length` long.
StyleTrack line(std::vector<int> keys, double step, double length, double start = 0) {
    Notes out;
    for (int key : keys) {
        out.push_back(note(start, length, key));
        start += step;
    }
    return track(std::move(out));
}

template <class T>
std::vector<T> repeat(const std::vector<T>& items, int times) {
    std::vector<T> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), items.begin(), items.end());
    return out;
}

// Every value of the field `name`, in order.
std::vector<std::string> field(std::string_view fields, std::string_view name) {
    std::vector<std::string> out;
    while (!fields.empty()) {
        // The last pair has no ";" after it; taking the smaller of npos and the size makes it run
        // to the end of the text.
        const std::size_t end = std::min(fields.find(';'), fields.size());
        const std::string_view pair = fields.substr(0, end);
        const std::size_t eq = pair.find('=');
        // An empty value such as "style=" is kept as an empty string, so a test can tell it from a
        // field that is absent.
        if (pair.substr(0, eq) == name) out.emplace_back(pair.substr(eq + 1));
        // The step skips the ";" as well, capped so that the last pair empties the view instead of
        // running past its end.
        fields.remove_prefix(std::min(end + 1, fields.size()));
    }
    return out;
}

// Comparing against a list of one also fails when the field occurs twice.
std::vector<std::string> one(std::string_view value) {
    return {std::string(value)};
}

// The third chord has G at the bottom (55, 60, 64), so its root C is not its lowest note. In A
// minor the four read i VI III VII.
const std::vector<std::vector<int>> kMinorTriads = {
    {57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};  // Am F C G

TEST(StyleDescription, EmptyAndDrumsAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three ways of having no notes: no tracks, tracks without notes, and notes that are dropped
    // because the start or the length is not a number.
    for (const std::vector<StyleTrack>& tracks :
         {std::vector<StyleTrack>{}, std::vector<StyleTrack>{track({}), track({}, true)},
          std::vector<StyleTrack>{track({note(nan, 1, 60), note(0, nan, 60)})}}) {
        const StyleDescription d = describe_style(tracks, 120);
        EXPECT_EQ(d.story, "An empty project: nothing to describe yet.");
        EXPECT_EQ(d.fields, "");
    }
    const std::vector<StyleTrack> beat{drums(4)};
    // Without pitched notes the defaults show: C minor, an empty progression, cpb 1 and relaxed.
    StyleDescription d = describe_style(beat, 120);
    EXPECT_EQ(d.story,
              "A relaxed piece in C minor at 120 BPM. Drums keep a four-on-the-floor pulse.");
    EXPECT_EQ(d.fields, "key=C minor;bpm=120;style=;prog=;cpb=1;energy=relaxed;drums=four");
    // The tempo alone gives dnb here, as 170 is above the limit of 160.
    d = describe_style(beat, 170);
    EXPECT_TRUE(d.story.starts_with("A relaxed dnb piece in C minor at 170 BPM.")) << d.story;
}

// Every chord carries one of the suffixes 7, m7 or maj7, so the share of sevenths is 1, well over
// the 0.4 the genre words ask for.
const std::vector<std::vector<int>> kSevenths = {
    {57, 60, 64, 67}, {53, 57, 60, 64}, {48, 52, 55, 58}, {55, 59, 62, 65}};  // Am7 Fmaj7 C7 G7

TEST(StyleDescription, GenreWords) {
    const auto offbeat = bass(repeat(std::vector<int>{45, 41, 48, 43}, 2), {0.5}, 0.25);
    // Three notes a beat that miss the beat itself: none is on the beat, a third are on the half
    // beat, and 12 notes a bar exceed the 8 that rolling needs.
    const auto rolling = bass(repeat(std::vector<int>{45, 41, 48, 43}, 2), {0.25, 0.5, 0.75}, 0.25);
    const auto triads = pad(repeat(kMinorTriads, 2)), sevenths = pad(repeat(kSevenths, 2));
    struct Case {
        std::vector<StyleTrack> tracks;
        double tempo;
        std::string_view style;
        std::string_view bpm;
    };
    // The pairs differ in one thing at a time. Sevenths turn house into deep house, and 140 BPM is
    // too fast for house while an off-beat bass rules out trance. The negative tempo shows that
    // -0.5 rounds away from zero, and without sevenths it is not lofi.
    const Case cases[] = {
        {{drums(8), offbeat, triads}, 124, "house", "124"},
        {{drums(8), offbeat, sevenths}, 124, "deep house", "124"},
        {{drums(8), rolling, triads}, 140, "trance", "140"},
        {{sevenths}, 99.6, "lofi", "100"},
        {{drums(8), offbeat, triads}, 140, "", "140"},
        {{drums(8), offbeat, triads}, -0.5, "", "-1"},
    };
    for (const Case& c : cases) {
        const StyleDescription d = describe_style(c.tracks, c.tempo);
        EXPECT_EQ(field(d.fields, "style"), one(c.style)) << c.tempo << " " << c.style;
        EXPECT_EQ(field(d.fields, "bpm"), one(c.bpm));
    }
    const StyleDescription house = describe_style(cases[0].tracks, 124);
    EXPECT_EQ(house.story,
              "A steady house piece in A minor at 124 BPM, over the progression i VI III VII. "
              "Drums keep a four-on-the-floor pulse. Bass plays off-beat pulses in the low "
              "register. Sustained chords in the low-middle register, changing every bar.");
    // The bass density is 32 notes over 8 bars, 4 a bar, divided by 12. Role fields follow the
    // order of the tracks: drums, bass, chords.
    EXPECT_EQ(house.fields,
              "key=A minor;bpm=124;style=house;prog=i VI III VII;cpb=1;energy=steady;drums=four;"
              "bass.pattern=offbeat;bass.density=0.33;chords.pattern=sustain");
    EXPECT_TRUE(describe_style(cases[3].tracks, 99.6)
                    .story.starts_with("A relaxed lofi piece in A minor at 100 BPM"));
}

TEST(StyleDescription, KeyCorrectionAndProgressions) {
    // A minor by its regions, opening on C: read in C major, the loop "i iv V" as "vi ii III".
    const std::vector<std::vector<int>> c_am_dm_e = {{48, 52, 55}, {45, 48, 52}, {50, 53, 57},
                                                     {52, 56, 59}, {45, 48, 52}, {50, 53, 57},
                                                     {52, 56, 59}, {45, 48, 52}};
    // The first chord on C moves the main key to the relative major, and the A minor regions are
    // re-read with it. The loop starts at the second chord, so the opening C is not part of the
    // text.
    StyleDescription d = describe_style(std::vector<StyleTrack>{pad(c_am_dm_e)}, 120);
    EXPECT_EQ(field(d.fields, "key"), one("C major"));
    EXPECT_EQ(field(d.fields, "prog"), one("vi ii III"));

    // No loop: the first four numerals, repeats skipped (I I V V vi IV I, two beats a bar).
    const std::vector<std::vector<int>> c_c_g_g_am_f_c = {{48, 52, 55}, {48, 52, 55}, {55, 59, 62},
                                                          {55, 59, 62}, {57, 60, 64}, {53, 57, 60},
                                                          {48, 52, 55}};
    d = describe_style(std::vector<StyleTrack>{pad(c_c_g_g_am_f_c, 2)}, 120);
    EXPECT_EQ(field(d.fields, "prog"), one("I V vi IV"));
    // The chords start a bar apart but sound for two beats; cpb is 4 divided by that mean length
    // of 2, not a count of changes.
    EXPECT_EQ(field(d.fields, "cpb"), one("2"));

    // A chords track of 4 notes is not the chord source: the lead's G major enters the chords.
    const StyleTrack lead = line({67, 71, 74, 71, 67, 71, 74, 71}, 1, 1, 8);
    Notes dyads;
    // Three dyads make six notes, just enough for the chords track to be the chord source by
    // itself.
    for (double beat : {0.0, 1.0, 2.0})
        dyads.insert(dyads.end(), {note(beat, 1, 60), note(beat, 1, 64)});
    d = describe_style(std::vector<StyleTrack>{lead, track(dyads)}, 120);
    EXPECT_EQ(field(d.fields, "prog"), one("VI"));
    // Two dyads leave four notes, below the minimum of six, so the same lead now takes part in the
    // chord reading.
    dyads.resize(4);
    d = describe_style(std::vector<StyleTrack>{lead, track(dyads)}, 120);
    EXPECT_EQ(field(d.fields, "prog"), one("III v"));
}

TEST(StyleDescription, RoleSentencesAndFields) {
    const std::vector<int> scale = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
    Notes arp;
    // The keys cycle through 64, 68 and 69, and the last note ends at beat 7.25.
    for (int i = 0; i < 15; ++i) arp.push_back(note(0.5 * i, 0.25, i % 3 == 0 ? 64 : 67 + i % 3));
    StyleTrack three_a_bar = drums(4, {0, 1, 2});  // with a closed hat that ends the fourth bar
    // Without this hat the piece would end at 14.25, or 3.56 bars, and 12 kicks would give 3.37 a
    // bar, over the 3.2 for a four-on-the-floor pulse. Ending at 16 makes it exactly 3 a bar, so
    // the beat is broken.
    three_a_bar.notes.push_back(note(15.75, 0.25, 42));
    struct Case {
        std::vector<StyleTrack> tracks;
        std::vector<std::string> sentences;  // each must appear in the story, in order
        std::vector<std::pair<std::string_view, std::vector<std::string>>> fields;
    };
    // Several values come from edges. Five notes are too few for a contour and read as an arch,
    // and their range 60 to 64 is widened to 68. Bass notes on 0 and 0.5 make exactly 8 a bar,
    // which is not over 8, so the groove is syncopated. The kick at 7.75 fills two bars, so 15
    // arpeggio notes make 7.5 a bar, told as 8 and written as 0.62 (7.5 / 12 = 0.625).
    const Case cases[] = {
        {{line({60, 61, 62, 63, 64}, 1, 1)},
         {"paints an arch contour."},
         {{"lead.contour", one("arch")}, {"lead.range", one("60-68")}}},
        {{line(scale, 1, 1)},
         {"stepwise lead in the middle register paints a rising contour"},
         {{"lead.contour", one("rise")}}},
        {{line(scale, 1, 1), line({50, 70, 52, 72, 54, 74, 56, 76}, 1, 1)},
         {"lead in the"},
         {{"lead.range", one("62-77")}, {"lead.density", one("0.33")}}},
        {{pad(kMinorTriads), pad(repeat(std::vector<std::vector<int>>{{57, 60, 64}}, 16), 0.5)},
         {"Sustained chords in the low-middle register, changing every bar.",
          "Syncopated chords in the low-middle register"},
         {{"chords.pattern", {"sustain", "synco"}}}},
        {{bass({40, 40}, {0}, 4)},
         {"Bass plays long sub notes in the low register."},
         {{"bass.pattern", one("sub")}}},
        {{bass({40, 40}, {0, 0.25, 0.5, 0.75}, 0.25)},
         {"Bass plays rolling eighth notes"},
         {{"bass.pattern", one("rolling")}, {"bass.density", one("1.00")}}},
        {{bass({40, 40}, {0, 0.5}, 0.5)},
         {"Bass plays a syncopated groove"},
         {{"bass.pattern", one("synco")}}},
        {{drums(4, {0, 1, 2, 3}, true)},
         {"Drums keep a four-on-the-floor pulse with open hats on the off-beats."},
         {{"drums", one("four")}}},
        {{three_a_bar}, {"Drums keep a broken beat."}, {{"drums", one("broken")}}},
        {{track(arp), track({note(7.75, 0.25, 36)}, true)},
         {"An arpeggio runs 8 notes a bar in the middle register."},
         {{"arp.density", one("0.62")}}},
    };
    for (const Case& c : cases) {
        const StyleDescription d = describe_style(c.tracks, 120);
        std::size_t at = 0;
        for (const std::string& sentence : c.sentences) {
            const std::size_t found = d.story.find(sentence, at);
            EXPECT_NE(found, std::string::npos) << sentence << "\n" << d.story;
            // The search goes on behind the last hit, which enforces the order. After a miss it
            // stays put so that later sentences are still checked.
            at = found == std::string::npos ? at : found + sentence.size();
            // A role is described once: the same sentence does not come again.
            EXPECT_EQ(d.story.find(sentence, at), std::string::npos) << d.story;
        }
        for (const auto& [name, values] : c.fields)
            EXPECT_EQ(field(d.fields, name), values) << name << "\n" << d.fields;
    }
}

// Twelve bars of a trance track at 138 BPM: kicks on every beat, a rolling bass under A F C G,
// pads one chord a bar, and an A minor lead of eighth notes.
TEST(StyleDescription, TranceFixture) {
    const std::vector<int> roots = {45, 41, 48, 43};
    const std::vector<std::vector<int>> lead_bars = {{69, 72, 76, 72, 71, 72, 69, 64},
                                                     {65, 69, 72, 69, 67, 69, 65, 60},
                                                     {64, 67, 72, 67, 71, 72, 67, 64},
                                                     {62, 67, 71, 67, 74, 71, 67, 62}};
    // Eight notes a bar of lead, twelve of bass and three of pad make 23 pitched notes a bar, or
    // 5.75 a beat, above the 4 that driving needs.
    Notes lead;
    for (int bar = 0; bar < 12; ++bar)
        for (int i = 0; i < 8; ++i)
            lead.push_back(note(4 * bar + 0.5 * i, 0.5, lead_bars[bar % 4][i]));
    const std::vector<StyleTrack> tracks{drums(12), bass(repeat(roots, 3), {0.25, 0.5, 0.75}, 0.25),
                                         pad(repeat(kMinorTriads, 3)), track(lead)};
    const StyleDescription d = describe_style(tracks, 138);
    // Only the opening of each text is compared, so the role sentences and fields after it may
    // change without breaking this test.
    EXPECT_TRUE(d.story.starts_with(
        "A driving trance piece in A minor at 138 BPM, over the progression i VI III VII."))
        << d.story;
    EXPECT_TRUE(d.fields.starts_with(
        "key=A minor;bpm=138;style=trance;prog=i VI III VII;cpb=1;energy=driving"))
        << d.fields;
}

}  // namespace zunt::daw::style_description_test
