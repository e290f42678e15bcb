/*
 * Exercises the vocal editor's model through its pure functions, from clip tags and stored texts
 * to list repair, MIDI notes and the time map. Each test builds its input by hand, so no audio is
 * analysed or rendered here. Notes begin with equal source and result spans, and a test then moves
 * one side to stand for an edit.
 */
#include "vocal/vocal_edit.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt::daw {
namespace {

VocalEditNote ved_note(double start, double end, double pitch = 60) {
    VocalEditNote n;
    n.orig_start = n.start = start;
    n.orig_end = n.end = end;
    n.pitch = pitch;
    return n;
}

TEST(VocalEditModel, TagsBindEmptyOrShortDecimalIds) {
    const struct {
        std::string_view tag;
        std::optional<std::string> id;
    } cases[] = {
        {"ved:", ""},
        {"ved:12345678", "12345678"},
        {"ved:123456789", std::nullopt},
        {"ved:1/2", std::nullopt},
        {"ved", std::nullopt},
        {"vox:12", std::nullopt},
        {"ved:..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vocal_edit_tag_parse(c.tag), c.id) << c.tag;
}

TEST(VocalEditModel, SelectionCases) {
    using Sel = std::vector<std::size_t>;
    // With four notes, 4 is the first index out of range. 18446744073709551616 is 2 to the 64th,
    // which a wrapping reader would take for note 0. Text that isn't blank but holds no index
    // selects nothing, unlike blank text.
    const struct {
        std::string_view text;
        Sel sel;
    } cases[] = {
        {"", {0, 1, 2, 3}},
        {" \t ", {0, 1, 2, 3}},
        {"abc", {}},
        {" 2 , 0 ,2", {2, 0, 2}},
        {"-1", {}},
        {"4", {}},
        {"+1,,x,3", {1, 3}},
        {"+", {}},
        {"18446744073709551616", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(vocal_edit_selection(c.text, 4), c.sel) << c.text;
    EXPECT_EQ(vocal_edit_selection("", 0), Sel{});
}

TEST(VocalEditModel, NormaliseRepairsCrowdedNotes) {
    // The second note was moved to 10 ms after the first one's start.
    std::vector<VocalEditNote> notes = {ved_note(1.0, 1.5), ved_note(1.01, 1.31)};
    // The second note moves to 1.0 + 0.03 = 1.03 and keeps its 0.3 s, while the first loses its
    // tail from 1.03 to 1.5.
    vocal_edit_normalise(notes);
    EXPECT_DOUBLE_EQ(notes[0].start, 1.0);
    EXPECT_NEAR(notes[0].end, 1.03, 1e-12);
    EXPECT_NEAR(notes[1].start, 1.03, 1e-12);
    EXPECT_NEAR(notes[1].end - notes[1].start, 0.3, 1e-12);

    // Sorted, clamped at 0, overlaps cut, 30 ms at least.
    notes = {ved_note(2.0, 2.01), ved_note(-1, 0.5), ved_note(0.4, 1.0)};
    vocal_edit_normalise(notes);
    EXPECT_EQ(notes[0].start, 0);
    EXPECT_EQ(notes[0].end, 0.4);
    EXPECT_EQ(notes[1].end, 1.0);
    EXPECT_NEAR(notes[2].end, 2.03, 1e-12);
}

TEST(VocalEditModel, MetaTextsRoundTripAndReadLeniently) {
    VocalEditState s;
    s.src = "take.wav";
    s.notes = {ved_note(0.1, 0.4, 60.123456), ved_note(0.5, 1, 62)};
    s.notes[1].shift = -2.5;
    s.notes[1].gain = 1.25;
    s.notes[1].level = 0.5;
    MetaList meta = {{"other", "x"}};
    vocal_edit_state_write(meta, "42", s);
    ASSERT_EQ(meta.size(), 5u);
    EXPECT_EQ(meta[1],
              (std::pair<std::string, std::string>{
                  "ved.42", "vdepth=0;vrate=5.5;retune=12;temp=0;troot=0;bypass=0;rev=0"}));
    EXPECT_EQ(meta[3].first, "ved.42.out");
    EXPECT_EQ(meta[4].second,
              "0.10000,0.40000,0.10000,0.40000,60.1235,0.0000,0.000,1.0000,1.000|"
              "0.50000,1.00000,0.50000,1.00000,62.0000,-2.5000,0.000,1.2500,0.500");
    s.rev = 9;
    s.troot = -3;
    s.bypass = true;
    vocal_edit_state_write(meta, "42", s);
    EXPECT_EQ(meta.size(), 5u);
    const auto back = vocal_edit_settings_parse(meta, "42");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->src, "take.wav");
    EXPECT_EQ(back->rev, 9u);
    EXPECT_EQ(back->troot, -3);
    EXPECT_TRUE(back->bypass);
    ASSERT_EQ(back->notes.size(), 2u);
    EXPECT_EQ(back->notes[1].shift, -2.5);
    // Id 4 is a prefix of 42, so the lookup has to compare the whole key.
    EXPECT_FALSE(vocal_edit_settings_parse(meta, "4"));

    // Eight numbers drop the piece, ten keep the first nine; unreadable fields are skipped.
    const auto notes =
        vocal_edit_notes_parse("1,2,3,4,5,6,7,8|1,2,3,4,5,6,7,8,9,10|a,1,2,3,4,5,6,7,8,nan,9");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].level, 9);
    EXPECT_EQ(notes[1].orig_start, 1);
    EXPECT_EQ(notes[1].level, 9);

    // The first readable value wins, so abc is passed over for 7, while 6 beats the later 8. Keys
    // match exactly: a blank before the equals sign or another case gives the fallback 5.5.
    const struct {
        std::string_view text;
        double vrate;
    } settings[] = {
        {"vrate=abc;vrate=7", 7}, {"vrate = 7", 5.5}, {"x;vrate=6;vrate=8", 6},
        {"VRATE=3", 5.5},         {"vrate=inf", 5.5},
    };
    for (const auto& c : settings)
        EXPECT_EQ(vocal_edit_setting_number(c.text, "vrate", 5.5), c.vrate) << c.text;

    // Converting a double outside an integer type's range is undefined in C++, so the reader has
    // to saturate: -3 becomes 0 and 1e30 the largest 64-bit value.
    MetaList odd = {{"ved.7", "temp=-3;rev=1e30;troot=1e12;bypass=0.4"}};
    const auto read = vocal_edit_settings_parse(odd, "7");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->temp, 0u);
    EXPECT_EQ(read->rev, UINT64_MAX);
    EXPECT_EQ(read->troot, INT32_MAX);
    EXPECT_FALSE(read->bypass);
    EXPECT_TRUE(read->notes.empty());
}

TEST(VocalEditModel, MedianPitchNeedsThreeVoicedFrames) {
    PitchTrack track;
    track.frame_period = 0.005;
    track.frames = {440, 0, 0, 440, 0, 880, 466.16f, 493.88f, 0, 0};
    EXPECT_EQ(median_pitch_between(track, 0, 0.025, 50), 50);  // two voiced frames
    // The window opens inside frame 5, which still counts: 880, 466.16 and 493.88 Hz are MIDI 81,
    // 70 and 71, with median 71.
    EXPECT_NEAR(median_pitch_between(track, 0.026, 0.05, 50), 71, 1e-3);
    EXPECT_NEAR(median_pitch_between(track, 0, 1, 50), 70, 1e-3);  // 69 69 81 70 71
}

TEST(VocalEditModel, MidiNotesSitInTheClip) {
    VocalEditContext c;
    // An offset of 1 s and four beats of 0.5 s leave the span from 1.0 to 3.0 s. The first note is
    // cut to 1.0..1.5, one beat from beat 0; the third starts at beat 3 and is cut at beat 4.
    c.offset = 1.0;
    c.spb = 0.5;
    c.clip_len = 4;
    std::vector<VocalEditNote> notes = {ved_note(0.5, 1.5, 61.5), ved_note(2.0, 2.01, 60.4),
                                        ved_note(2.5, 4.0, 200), ved_note(3.2, 3.5, 60)};
    notes[0].gain = 2;
    notes[0].level = 0.3;
    const std::vector<Note> out = vocal_edit_midi_notes(notes, c);
    ASSERT_EQ(out.size(), 3u);  // the last lies after the clip's 4 beats
    EXPECT_EQ(out[0].start, 0);
    EXPECT_EQ(out[0].length, 1);
    EXPECT_EQ(out[0].key, 62);
    // Gain times level, 2 * 0.3 = 0.6, drives the velocity, here 0.74.
    EXPECT_NEAR(out[0].velocity, 0.35 + 0.65 * 0.6, 1e-6);
    EXPECT_EQ(out[1].length, 0.05);
    EXPECT_EQ(out[2].key, 127);
    EXPECT_EQ(out[2].length, 1);
}

TEST(VocalEditModel, TimeMapSkipsPointsThatGoBack) {
    std::vector<VocalEditNote> notes = {ved_note(0.5, 1.0), ved_note(1.2, 1.6), ved_note(1.6, 2.0)};
    notes[1].start = 1.5;
    notes[1].end = 1.9;
    notes[2].orig_start = 1.0;  // would make the source time go back
    const TimeMap map = vocal_edit_time_map(notes);
    // The third note's start, (1.6, 1.0), lies behind the point (1.9, 1.6) and is skipped; its end
    // (2.0, 2.0) stays, so six points become five.
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(map[2], (std::pair{1.5, 1.2}));
    EXPECT_EQ(map[4], (std::pair{2.0, 2.0}));
    EXPECT_DOUBLE_EQ(time_map_to_source(map, 0.2), 0.2);
    // 1.25 is halfway between the points (1.0, 1.0) and (1.5, 1.2), so the source time is halfway
    // too, at 1.1.
    EXPECT_DOUBLE_EQ(time_map_to_source(map, 1.25), 1.1);
    EXPECT_DOUBLE_EQ(time_map_to_source(map, 3), 3);
    EXPECT_DOUBLE_EQ(time_map_to_output(map, 1.1), 1.25);
    EXPECT_EQ(time_map_to_output({}, 7), 7);
}

}  // namespace
}  // namespace zunt::daw
