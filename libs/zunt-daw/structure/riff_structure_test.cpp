#include "structure/riff_structure.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "arrange.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

std::string events_text(const std::vector<NoteEvent>& events) {
    std::string text;
    for (const NoteEvent& e : events)
        text += fmt::format("{}{}:{}:{:.4f}:{}", text.empty() ? "" : " ", e.start, e.length,
                            e.velocity, e.key);
    return text;
}

// Clip-relative events of three bars; bars 1 and 2 are the page.
const std::vector<NoteEvent> kPageClip = {
    {0, 1, 0.8f, 48},        {4, 1, 0.8f, 60},    {5.5, 0.5, 0.7f, 62},
    {7, 1, 0.8f, 64},        {8, 1, 0.6f, 65},    {9.5, 0.5, 0.9f, 67},
    {10.75, 0.25, 0.5f, 69}, {11.5, 2, 0.8f, 72}, {12, 1, 0.8f, 50}};

TEST(PageRepeat, GoldenRepetitionsOfTwoSeeds) {
    // Seed 1: the turn at the 4th time drops the off-beat notes at 5.5 and 6.75 of the page's
    // last bar and lifts its last note an octave; the 8th time also accents the first note and
    // the last note is cut at the end. Times 2 and 6 vary the velocities.
    EXPECT_EQ(events_text(page_repeat_events(kPageClip, 2, 1, 1, 64)),
              "0:1:0.8000:60 1.5:0.5:0.7000:62 3:1:0.8000:64 4:1:0.6000:65 5.5:0.5:0.9000:67 "
              "6.75:0.25:0.5000:69 7.5:2:0.8000:72 8:1:0.8480:60 9.5:0.5:0.6580:62 11:1:0.7520:64 "
              "12:1:0.5820:65 13.5:0.5:0.8730:67 14.75:0.25:0.4850:69 15.5:2:0.8000:72 "
              "16:1:0.8000:60 17.5:0.5:0.7000:62 19:1:0.8000:64 20:1:0.6000:65 21.5:0.5:0.9000:67 "
              "22.75:0.25:0.5000:69 23.5:2:0.8000:72 24:1:0.8000:60 25.5:0.5:0.7000:62 "
              "27:1:0.8000:64 28:1:0.6000:65 31.5:2:0.8000:84 32:1:0.8000:60 33.5:0.5:0.7000:62 "
              "35:1:0.8000:64 36:1:0.6000:65 37.5:0.5:0.9000:67 38.75:0.25:0.5000:69 "
              "39.5:2:0.8000:72 40:1:0.7760:60 41.5:0.5:0.7000:62 43:1:0.8000:64 44:1:0.6180:65 "
              "45.5:0.5:0.9270:67 46.75:0.25:0.5150:69 47.5:2:0.8480:72 48:1:0.8000:60 "
              "49.5:0.5:0.7000:62 51:1:0.8000:64 52:1:0.6000:65 53.5:0.5:0.9000:67 "
              "54.75:0.25:0.5000:69 55.5:2:0.8000:72 56:1:0.9000:60 57.5:0.5:0.7000:62 "
              "59:1:0.8000:64 60:1:0.6000:65 63.5:0.5:0.8000:84");
    // The largest seed: the hash wraps from the second time on.
    EXPECT_EQ(events_text(page_repeat_events(kPageClip, 2, 1, 4294967295u, 64)),
              "0:1:0.8000:60 1.5:0.5:0.7000:62 3:1:0.8000:64 4:1:0.6000:65 5.5:0.5:0.9000:67 "
              "6.75:0.25:0.5000:69 7.5:2:0.8000:72 8:1:0.8000:60 9.5:0.5:0.7210:62 11:1:0.8240:64 "
              "12:1:0.6360:65 13.5:0.5:0.9540:67 14.75:0.25:0.5300:69 15.5:2:0.7520:72 "
              "16:1:0.8000:60 17.5:0.5:0.7000:62 19:1:0.8000:64 20:1:0.6000:65 21.5:0.5:0.9000:67 "
              "22.75:0.25:0.5000:69 23.5:2:0.8000:72 24:1:0.8000:60 25.5:0.5:0.7000:62 "
              "27:1:0.8000:64 28:1:0.6000:65 29.5:0.5:0.9000:67 30.75:0.25:0.5000:69 "
              "31.5:2:0.8000:84 32:1:0.8000:60 33.5:0.5:0.7000:62 35:1:0.8000:64 36:1:0.6000:65 "
              "37.5:0.5:0.9000:67 38.75:0.25:0.5000:69 39.5:2:0.8000:72 40:1:0.8480:60 "
              "41.5:0.5:0.6580:62 43:1:0.7520:64 44:1:0.5820:65 45.5:0.5:0.8730:67 "
              "46.75:0.25:0.4850:69 47.5:2:0.8000:72 48:1:0.8000:60 49.5:0.5:0.7000:62 "
              "51:1:0.8000:64 52:1:0.6000:65 53.5:0.5:0.9000:67 54.75:0.25:0.5000:69 "
              "55.5:2:0.8000:72 56:1:0.9000:60 57.5:0.5:0.7000:62 59:1:0.8000:64 60:1:0.6000:65 "
              "61.5:0.5:0.9000:67 62.75:0.25:0.5000:69 63.5:0.5:0.8000:84");
}

TEST(PageRepeat, TimesTurnsAccentsAndEnds) {
    // One note on the first beat of a 2-bar page: 40 beats lay it down 5 times, the 4th a turn
    // (its last note lifted) and none an accent; 64 beats 8 times, the 8th both.
    const std::vector<NoteEvent> one = {{0, 1, 0.5f, 60}};
    const auto forty = page_repeat_events(one, 2, 0, 9, 40);
    ASSERT_EQ(forty.size(), 5u);
    EXPECT_EQ(forty[3].key, 60);  // the note is not in the page's last bar
    for (const NoteEvent& e : forty) EXPECT_LE(e.velocity, 0.5f * 1.06f + 1e-6f);
    const auto sixty_four = page_repeat_events(one, 2, 0, 9, 64);
    ASSERT_EQ(sixty_four.size(), 8u);
    EXPECT_FLOAT_EQ(sixty_four[7].velocity, 0.6f);
    EXPECT_FLOAT_EQ(sixty_four[3].velocity, 0.5f);

    // In the last bar: lifted at every turn, but not from key 116 up.
    const std::vector<NoteEvent> high = {{0, 1, 0.5f, 60}, {4, 1, 0.5f, 116}};
    EXPECT_EQ(page_repeat_events(high, 2, 0, 0, 32)[7].key, 116);
    const std::vector<NoteEvent> low = {{0, 1, 0.5f, 60}, {4, 1, 0.5f, 115}};
    EXPECT_EQ(page_repeat_events(low, 2, 0, 0, 32)[7].key, 127);

    // Events at or past the length never appear; one cut by the end keeps 0.03 beats.
    const std::vector<NoteEvent> late = {{0, 5, 1, 60}, {3.99, 1, 1, 62}};
    const auto cut = page_repeat_events(late, 1, 0, 0, 8);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_DOUBLE_EQ(cut[2].length, 4);  // the second time's first note, cut at the end
    EXPECT_DOUBLE_EQ(cut[3].length, 0.03);
    EXPECT_TRUE(page_repeat_events(late, 1, 0, 0, 3.99 - 1e-7).size() == 1);

    // No page, no length, or a length that is not finite: nothing.
    EXPECT_TRUE(page_repeat_events(one, 2, 5, 0, 64).empty());
    EXPECT_TRUE(page_repeat_events(one, 0, 0, 0, 64).empty());
    EXPECT_TRUE(page_repeat_events(one, 2, 0, 0, 0).empty());
    EXPECT_TRUE(page_repeat_events(one, 2, 0, 0, std::numeric_limits<double>::infinity()).empty());
}

TEST(ClipWindow, EventsOfTheListedClipsInTheWindow) {
    std::vector<Clip> clips;
    clips.push_back(
        testing::note_clip(8, 4, {testing::note(60, 0, 1), testing::note(61, 3 - 0x1p-20, 1)}));
    Clip looped = testing::note_clip(12, 8, {testing::note(62, 0, 1)});
    looped.loop_length = 2;
    clips.push_back(std::move(looped));
    Clip audio = clip_new("a", 8, 4);
    audio.content = AudioContent{};
    clips.push_back(std::move(audio));
    const std::vector<std::size_t> indices = {1, 0, 2, 9};
    // From 11 - 0.000001 up to 18: the loop's repeats at 12, 14 and 16 (not 18), then the note
    // 2^-20 before 11; starts counted from 8.
    EXPECT_EQ(events_text(clip_window_events(clips, indices, 11, 18, 8)),
              "4:1:1.0000:62 6:1:1.0000:62 8:1:1.0000:62 2.9999990463256836:1:1.0000:61");
}

// A track of one clip per entry of `clips` (start, length), each playing eighth notes of key
// `key` + the eighth's place in the bar (0 .. 7) at velocity 1.
Track line_track(std::string name, const std::vector<std::pair<double, double>>& clips,
                 int key = 60) {
    Track track = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
    track.instrument_kind = "synth";
    for (const auto& [start, length] : clips) {
        std::vector<Note> notes;
        for (double at = 0; at < length - 1e-9; at += 0.5)
            notes.push_back(testing::note(
                static_cast<std::uint8_t>(key + static_cast<int>(at * 2) % 8), at, 0.5));
        Clip clip = testing::note_clip(start, length, std::move(notes));
        clip.name = "Riff";
        track.clips.push_back(std::move(clip));
    }
    return track;
}

// A track of held chords, one a bar, from beat `from` to `to`.
Track pad_track(double from, double to) {
    Track track = track_new("Pad", TrackKind::Instrument, 0, nullptr);
    track.instrument_kind = "synth";
    std::vector<Note> notes;
    for (double at = 0; at < to - from; at += 4)
        for (int k : {48, 52, 55})
            notes.push_back(testing::note(static_cast<std::uint8_t>(k), at, 4, 0.3f));
    track.clips.push_back(testing::note_clip(from, to - from, std::move(notes)));
    return track;
}

TEST(RiffRepeat, PlaceOfTheSecondStatement) {
    struct Case {
        double first;
        std::size_t bars, song;
        std::vector<double> peaks;
        std::optional<double> at;
    };
    const std::vector<Case> cases = {
        {0, 8, 96, {64}, 64},  // a chorus at bar 16
        {0,
         8,
         96,
         {32},
         224},  // before 0 + 32 + 16: late in the song, nearest(384 x 0.62 / 32) x 32
        {0, 8, 96, {32, 48, 96}, 48},
        {0, 8, 96, {368}, 224},  // a peak the statement would run past the song's end + 8
        {0, 8, 63, {64}, {}},    // a song of 63 bars
        {0, 3, 96, {64}, {}},    // a statement of 3 bars
        {200, 8, 64, {}, {}},    // no place: 232 + 32 > 264
        {0, 4, 64, {}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.first, c.bars, c.song));
        EXPECT_EQ(riff_repeat_start(c.first, c.bars, c.song, c.peaks), c.at);
    }
}

TEST(RiffStructure, StatementLengthsAndProposedRepeats) {
    // One group of n bars on a lead track in a 96-bar song without peaks.
    struct Case {
        double beats;
        std::size_t bars;
        bool repeated;
    };
    for (const Case& c : std::vector<Case>{{24, 8, true},
                                           {80, 24, true},
                                           {160, 32, true},
                                           {12, 3, false},
                                           {14, 4, true},
                                           {2, 1, false}}) {
        SCOPED_TRACE(c.beats);
        std::vector<Track> tracks;
        tracks.push_back(pad_track(0, 384));
        tracks.push_back(line_track("Lead", {{0, c.beats}}));
        const auto found = riff_structure_scan(tracks, kRiffStatements);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].track, 1u);
        const auto& riff = std::get<RiffFinding>(found[0].what);
        EXPECT_EQ(riff.track_name, "Lead");
        ASSERT_EQ(riff.statements.size(), c.repeated ? 2u : 1u);
        EXPECT_EQ(riff.statements[0], (RiffStatement{0, false, 0, c.bars}));
        if (c.repeated) {
            EXPECT_EQ(riff.statements[1], (RiffStatement{0, true, 224, c.bars}));
        }
    }
}

TEST(RiffStructure, GroupsAndTheTwoHeaviest) {
    // 3 beats after a group's end joins it, 5 opens a new one; the heaviest two groups (the
    // first holds two clips, the middle one is quieter than the last) are the statements.
    std::vector<Track> tracks;
    tracks.push_back(line_track("Lead", {{40, 8}, {0, 8}, {11, 8}, {24, 8}}));
    for (Note& n : std::get<NoteContent>(tracks[0].clips[0].content).notes) n.velocity = 0.9f;
    for (Note& n : std::get<NoteContent>(tracks[0].clips[3].content).notes) n.velocity = 0.5f;
    const auto found = riff_structure_scan(tracks, kRiffStatements | kRiffPages);
    ASSERT_EQ(found.size(), 1u);
    const auto& riff = std::get<RiffFinding>(found[0].what);
    ASSERT_EQ(riff.groups.size(), 3u);
    EXPECT_EQ(riff.groups[0], (RiffGroup{0, 19, {1, 2}}));
    EXPECT_EQ(riff.groups[1], (RiffGroup{24, 32, {3}}));
    EXPECT_EQ(riff.groups[2], (RiffGroup{40, 48, {0}}));
    ASSERT_EQ(riff.statements.size(), 2u);
    EXPECT_EQ(riff.statements[0], (RiffStatement{0, false, 0, 8}));  // 19 beats: 5 bars, so 8
    EXPECT_EQ(riff.statements[1], (RiffStatement{2, false, 40, 2}));
    // A lead track is never read for pages.
    EXPECT_TRUE(riff_structure_scan(tracks, kRiffPages).empty());
}

TEST(RiffStructure, ThePeakOfTheSongTakesTheRepeat) {
    // A 96-bar song whose band comes in loud for bars 16 to 24: that section is its chorus.
    std::vector<Track> tracks;
    tracks.push_back(pad_track(0, 384));
    tracks.push_back(line_track("Lead", {{0, 32}}));
    for (int k = 0; k < 4; ++k) tracks.push_back(pad_track(64, 96));
    Track drums = line_track("Drums", {{64, 32}}, 38);
    drums.instrument_kind = "drums";
    tracks.push_back(std::move(drums));
    const Arrangement song = arrange_sections(bar_activity(tracks));
    const auto chorus = std::ranges::find_if(song.sections, [](const ArrangedSection& s) {
        return s.role == "chorus" || s.role == "drop";
    });
    ASSERT_NE(chorus, song.sections.end());
    ASSERT_EQ(chorus->start, 16u);
    const auto found = riff_structure_scan(tracks, kRiffStatements);
    ASSERT_EQ(found.size(), 1u);
    const auto& riff = std::get<RiffFinding>(found[0].what);
    ASSERT_EQ(riff.statements.size(), 2u);
    EXPECT_EQ(riff.statements[1], (RiffStatement{0, true, 64, 8}));
}

// A clip of 4 bars whose best period is 2 bars with the score (a + 0) / 2, where a is the likeness
// of bars 0 and 2: bar 0 holds `hits` hits, bar 2 `shared` of them, bar 1 one other, bar 3 none.
Clip scored_clip(int hits, int shared, double length) {
    std::vector<Note> notes;
    for (int i = 0; i < hits; ++i) {
        notes.push_back(testing::note(static_cast<std::uint8_t>(40 + i), 0, 0.25));
        if (i < shared) notes.push_back(testing::note(static_cast<std::uint8_t>(40 + i), 8, 0.25));
    }
    notes.push_back(testing::note(100, 4, 0.25));
    Clip clip = testing::note_clip(0, length, std::move(notes));
    clip.name = "Chords";
    return clip;
}

TEST(RiffStructure, PagesOfOtherTracks) {
    Track keys = track_new("Keys", TrackKind::Instrument, 0, nullptr);
    keys.instrument_kind = "synth";
    keys.clips.push_back(scored_clip(10, 9, 14));    // 0.45 exactly, 14 beats: 4 bars
    keys.clips.push_back(scored_clip(19, 17, 16));   // 0.447...: 45% alike, but no page
    keys.clips.push_back(scored_clip(10, 9, 13.9));  // 3 bars: not read
    Clip audio = clip_new("a", 0, 64);
    audio.content = AudioContent{};
    keys.clips.push_back(std::move(audio));
    Clip looped = scored_clip(10, 9, 16);
    looped.loop_length = 4;
    keys.clips.push_back(std::move(looped));
    std::vector<Track> tracks;
    tracks.push_back(std::move(keys));
    Track drums = pad_track(0, 64);
    drums.instrument_kind = "drums";
    tracks.push_back(std::move(drums));
    Track tape = pad_track(0, 64);
    tape.kind = TrackKind::Audio;
    tracks.push_back(std::move(tape));

    const auto found = riff_structure_scan(tracks, kRiffPages);
    ASSERT_EQ(found.size(), 3u);
    const auto& page = std::get<PageFinding>(found[0].what);
    EXPECT_EQ(page.label, "Keys / Chords");
    EXPECT_EQ(page.clip, 0u);
    EXPECT_EQ(page.period, 2u);
    EXPECT_EQ(page.start_bar, 0u);
    EXPECT_EQ(page.score, 0.45);
    EXPECT_EQ(page.clip_bars, 4u);
    const auto& weak = std::get<ClipNote>(found[1].what);
    EXPECT_EQ(weak.clip, 1u);
    EXPECT_EQ(weak.message, "no clear repeating page (45% alike)");
    const auto& loop = std::get<ClipNote>(found[2].what);
    EXPECT_EQ(loop.clip, 4u);
    EXPECT_EQ(loop.message, "already a looping clip");
    // Statements only, or no mode: nothing for a track that does not lead.
    EXPECT_TRUE(riff_structure_scan(tracks, kRiffStatements).empty());
    EXPECT_TRUE(riff_structure_scan(tracks, 0).empty());
    EXPECT_TRUE(riff_structure_scan(tracks, 4).empty());
}

}  // namespace
}  // namespace zunt::daw
