/*
 * Checks the section finder from the counting of notes per bar up to the list the script builtin
 * returns, and then the helpers for section and track names. Most section tests skip the project
 * and hand made-up bar records to arrange_sections, so a score can be worked out by hand; the
 * counting and builtin tests build real tracks and clips. The figures sit close to the finder's
 * limits on purpose, so a changed weight or threshold is likely to show up here.
 */
#include "arrange.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

Note arrange_note(double start, std::uint8_t key) {
    Note n;
    n.start = start;
    n.length = 0.5;
    n.key = key;
    return n;
}

// The crash flag stays false; tests that need a crash set it on the bar themselves.
BarActivity activity(std::uint64_t tracks, std::uint64_t notes, std::uint64_t hits = 0,
                     std::uint64_t kicks = 0) {
    BarActivity a;
    a.tracks = tracks;
    a.notes = notes;
    a.drum_hits = hits;
    a.kicks = kicks;
    return a;
}

// A note clip with one note of `key` at each of `starts` (beats from the clip's start).
Clip arrange_clip(double start, double length, std::initializer_list<double> starts,
                  std::uint8_t key = 40, double loop = 0) {
    Clip clip = clip_new("c", start, length);
    clip.loop_length = loop;
    // Relies on clip_new making a note clip; std::get would throw for any other content.
    auto& notes = std::get<NoteContent>(clip.content).notes;
    for (double s : starts) notes.push_back(arrange_note(s, key));
    return clip;
}

// The word in `kind` is what bar_activity reads to tell drums from other tracks, so no real
// instrument is needed.
Track arrange_track(std::string_view kind) {
    Track t = track_new("t", TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = kind;
    return t;
}

// `count` bars of one non-drum track with one note each.
std::vector<BarActivity> plain_bars(std::size_t count) {
    return std::vector<BarActivity>(count, activity(1, 1));
}

std::vector<std::uint64_t> starts_of(const Arrangement& a) {
    std::vector<std::uint64_t> out;
    for (const ArrangedSection& s : a.sections) out.push_back(s.start);
    return out;
}

// The views point to literals inside the finder, so they outlive an Arrangement passed as a
// temporary.
std::vector<std::string_view> roles_of(const Arrangement& a) {
    std::vector<std::string_view> out;
    for (const ArrangedSection& s : a.sections) out.push_back(s.role);
    return out;
}

TEST(BarActivity, CountsStartsPerBarUnrollingLoopsUpToTheCap) {
    std::vector<Track> tracks;
    tracks.push_back(arrange_track("synth"));
    tracks[0].clips.push_back(arrange_clip(0, 16, {0, 1, 5}, 40, 4));  // 5 lies past the loop
    // 100 + 8088 = 8188 is the first beat of bar 2047, the last one kept; 8192 would be bar 2048
    // and is dropped. The clip's end at beat 9100 asks for 2275 bars, which brings the cap into
    // play.
    tracks[0].clips.push_back(arrange_clip(100, 9000, {8088, 8092}));  // bars 2047 and 2048
    tracks.push_back(arrange_track("drums"));
    tracks[1].clips.push_back(arrange_clip(0, 8, {0, 0.5, 4, 5.0}, 36));
    // Beat 5.0 is exactly one beat into bar 1, and the crash window excludes its end.
    tracks[1].clips.push_back(arrange_clip(0, 8, {0.5, 5.0}, 49));  // crash: bar 0 only
    tracks.push_back(track_new("a", TrackKind::Audio, 0, nullptr));
    // This note would raise bar 0 to three notes if audio tracks were counted.
    tracks[2].clips.push_back(arrange_clip(0, 16, {0}));
    const auto bars = bar_activity(tracks);
    ASSERT_EQ(bars.size(), kMostArrangeBars);
    for (std::size_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        // Two notes inside the loop, repeated in each of its four bars.
        EXPECT_EQ(bars[b].notes, 2u);
        EXPECT_EQ(bars[b].tracks, 1u);
    }
    EXPECT_EQ(bars[4].notes, 0u);
    EXPECT_EQ(bars[2047].notes, 1u);
    // Two kicks and the crash: the crash counts as a hit but not as a kick.
    EXPECT_EQ(bars[0].drum_hits, 3u);
    EXPECT_EQ(bars[0].kicks, 2u);
    EXPECT_TRUE(bars[0].crash);
    EXPECT_EQ(bars[1].drum_hits, 3u);
    EXPECT_FALSE(bars[1].crash);
    EXPECT_TRUE(bar_activity({}).empty());
}

// The bars all score the same, so only the eight-bar rule and the folding of a short end are at
// work: 12 bars keep their last 4 as a section, while 18 fold the last 2 into the section from bar
// 8.
TEST(ArrangeSections, ASongWithoutChangesIsCutEveryEightBars) {
    struct Case {
        std::size_t bars;
        std::vector<std::uint64_t> starts;
    };
    const std::vector<Case> cases = {
        {11, {0}}, {12, {0, 8}}, {18, {0, 8}}, {32, {0, 8, 16, 24}}, {3, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        const Arrangement a = arrange_sections(plain_bars(c.bars));
        EXPECT_EQ(starts_of(a), c.starts);
        EXPECT_EQ(a.sections.back().end, c.bars);
    }
    EXPECT_EQ(roles_of(arrange_sections(plain_bars(11))), std::vector<std::string_view>{"main"});
    EXPECT_TRUE(arrange_sections({}).sections.empty());
}

TEST(ArrangeSections, ChangesCutOnEvenBarsAtLeastFourApart) {
    auto bars = plain_bars(16);
    // The quiet bars score 0.2 and the others 0.6. Smoothing moves bar 4 by only 0.133, under the
    // limit of 0.14, so the jump of two tracks at bar 5 is the first change, and the cut goes to
    // 6.
    for (std::size_t b = 5; b < 16; ++b) bars[b] = activity(3, 3);
    EXPECT_EQ(starts_of(arrange_sections(bars)), (std::vector<std::uint64_t>{0, 6}));
    bars = plain_bars(16);
    // The change at bar 2 is too close to the start for a cut, so the next one comes from the
    // eight-bar rule.
    for (std::size_t b = 2; b < 16; ++b) bars[b] = activity(3, 3);
    EXPECT_EQ(starts_of(arrange_sections(bars)), (std::vector<std::uint64_t>{0, 8}));
}

TEST(ArrangeSections, PeakIsADropOnlyWithFourOnTheFloorInSixtyPercent) {
    // Bars 10-19 have drums; `floor` of them four kicks or more.
    for (const auto& [floor, role] : std::vector<std::pair<std::size_t, std::string_view>>{
             {6, "drop"}, {5, "chorus"}, {0, "chorus"}}) {
        SCOPED_TRACE(floor);
        auto bars = plain_bars(20);
        for (std::size_t b = 10; b < 20; ++b) {
            bars[b].drum_hits = 4;
            // Six of ten drum bars is exactly 60 percent (6 * 5 = 10 * 3) and makes a drop; five
            // is below it.
            bars[b].kicks = b - 10 < floor ? 4 : 1;
        }
        // The drums enter at bar 10, only two bars after the cut at 8, so no cut falls there. Bars
        // 8 to 15 average 0.9 but climb from 0.6 to 1 and lead into the peak, hence a build.
        EXPECT_EQ(roles_of(arrange_sections(bars)),
                  (std::vector<std::string_view>{"intro", "build", role}));
    }
    // No drums at all: a louder middle is a chorus.
    auto bars = plain_bars(32);
    // The middle is cut again at 16 by the eight-bar rule, which is why two choruses are expected.
    for (std::size_t b = 8; b < 24; ++b) bars[b] = activity(3, 3);
    EXPECT_EQ(roles_of(arrange_sections(bars)),
              (std::vector<std::string_view>{"intro", "chorus", "chorus", "outro"}));
}

TEST(ArrangeSections, FillsSitAtPhraseEndsBeforeCrashesOrWhenBusy) {
    // Sorted, the hits are 4, 4, 4, 4, 4, 5, 5, 7, so the median is 4: a fill needs 5 hits before
    // a crash and 7 without one.
    std::vector<BarActivity> bars(8, activity(1, 1, 4, 4));
    bars[3].drum_hits = 5;  // into a crash at a 4-bar end: a fill
    bars[4].crash = true;
    bars[5].drum_hits = 5;  // into a crash mid-phrase: none
    bars[6].crash = true;
    bars[7].drum_hits = 7;  // busy at the song's end
    const Arrangement a = arrange_sections(bars);
    ASSERT_EQ(roles_of(a), std::vector<std::string_view>{"main"});
    ASSERT_EQ(a.fills.size(), 2u);
    EXPECT_EQ(a.fills[0].bar, 3u);
    EXPECT_EQ(a.fills[0].next, 4u);
    EXPECT_EQ(a.fills[1].bar, 7u);
    // One past the last bar: a fill that ends the song still names a next bar.
    EXPECT_EQ(a.fills[1].next, 8u);
    bars[3].drum_hits = 4;  // below 1.2 times the median before a crash: none
    const Arrangement b = arrange_sections(bars);
    ASSERT_EQ(b.fills.size(), 1u);
    EXPECT_EQ(b.fills[0].bar, 7u);
}

TEST(ArrangeSections, TheBuiltinReportsBeatsRolesEnergiesThenFills) {
    auto state = testing::quiet_state();
    auto& tracks = testing::engine_of(*state).project.tracks;
    // Two equal tracks with two notes a bar reach both maxima in every bar, giving 0.6 without
    // drums and 1 with four kicks.
    for (std::string_view kind : {"synth", "synth"}) {
        tracks.push_back(arrange_track(kind));
        for (int bar = 0; bar < 32; ++bar)
            tracks.back().clips.push_back(arrange_clip(4.0 * bar, 4, {0, 2}));
    }
    tracks.push_back(arrange_track("drums"));
    for (int bar = 8; bar < 24; ++bar)
        tracks.back().clips.push_back(arrange_clip(4.0 * bar, 4, {0, 1, 2, 3}, 36));
    const DawResult r = testing::call(*state, "daw_arr_sections");
    ASSERT_TRUE(r.value.as_list());
    const DawList& list = *r.value.as_list();
    ASSERT_EQ(list.size(), 16u);
    const std::string_view roles[] = {"intro", "drop", "drop", "outro"};
    const double energies[] = {0.6, 1, 1, 0.6};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Positions come back in beats, so eight bars are 32.
        EXPECT_EQ(*list[4 * i].as_num(), 32.0 * static_cast<double>(i));
        EXPECT_EQ(*list[4 * i + 1].as_num(), 32.0 * static_cast<double>(i + 1));
        EXPECT_EQ(*list[4 * i + 2].as_str(), roles[i]);
        EXPECT_NEAR(*list[4 * i + 3].as_num(), energies[i], 1e-9);
    }
    // Asking for the sections must not count as an edit of the project.
    EXPECT_EQ(state->revision, 0u);

    // One busy bar ending the phrase: its fill follows the sections.
    tracks.back().clips.push_back(arrange_clip(60, 4, {0.5, 1.5, 2.5, 3.5, 3.75}, 38));
    const DawResult f = testing::call(*state, "daw_arr_sections");
    ASSERT_TRUE(f.value.as_list());
    const DawList& with_fill = *f.value.as_list();
    ASSERT_EQ(with_fill.size(), 20u);
    EXPECT_EQ(*with_fill[16].as_num(), 60);
    EXPECT_EQ(*with_fill[17].as_num(), 64);
    EXPECT_EQ(*with_fill[18].as_str(), "fill");
    EXPECT_EQ(*with_fill[19].as_num(), 1);
}

TEST(SectionNames, TrackNamesFromOtherProgramsAreCleaned) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Bass_Track 3", "Bass"},
        {"Lead Track 12", "Lead"},
        {"Lead Track 1b", "Lead Track 1b"},
        {"Piano Track 7 ", "Piano"},
        {"Piano Track", "Piano Track"},
        {" my_pad  ", "my pad"},
        {"Kick (kick)", "Kick"},
        {"Kick (snare)", "Kick (snare)"},
        {"Kick (Kick", "Kick (Kick"},
        {"_Track 5", ""},
        {" Track 2", "Track 2"},
        {"", ""},
    };
    for (const auto& [name, clean] : cases) EXPECT_EQ(track_name_clean(name), clean) << name;
    EXPECT_EQ(capitalize_first("chorus"), "Chorus");
    EXPECT_EQ(capitalize_first("\u00e9t\u00e9"), "\u00c9t\u00e9");
    // The first character grows from one letter to two, which a replacement in place would get
    // wrong.
    EXPECT_EQ(capitalize_first("\u00dfx"), "SSx");
    EXPECT_EQ(capitalize_first(""), "");
}

TEST(SectionNames, RepeatedSectionsAreNumberedInSongOrder) {
    const std::vector<NamedSpan> spans = {{0, 16, "chorus"}, {16, 32, "verse"}, {32, 48, "chorus"}};
    EXPECT_EQ(section_name_at(spans, 40), "Chorus 2");
    EXPECT_EQ(section_name_at(spans, 0), "Chorus 1");
    EXPECT_EQ(section_name_at(spans, 20), "Verse");
    EXPECT_EQ(section_name_at(spans, 16 - 0.000001), "Verse");  // an end minus 0.000001: the next
    EXPECT_EQ(section_name_at(spans, -1), std::nullopt);
    // The last span's end is excluded, so the beat where the song stops has no name.
    EXPECT_EQ(section_name_at(spans, 48), std::nullopt);
}

}  // namespace
}  // namespace zunt::daw
