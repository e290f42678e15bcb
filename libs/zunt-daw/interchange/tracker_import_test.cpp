// The tracker player on modules built cell by cell, and the track assembly on raw tracks made by
// hand.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_import.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {
namespace trk_play {

using K = TrackerEffectKind;

TrackerInstrument sampled(std::string name) {
    TrackerInstrument inst;
    inst.name = std::move(name);
    TrackerSample s;
    s.data = SampleFrames(std::vector<std::int16_t>(64, 1000));
    s.volume = 64;
    inst.samples.push_back(std::move(s));
    inst.sample_map.assign(128, 0);
    inst.note_map.assign(128, 0);
    return inst;
}

// One module of `patterns` patterns of `rows` rows, played in order, one sampled instrument.
struct Grid {
    TrackerModule m;
    Grid(std::uint32_t channels, std::size_t rows, std::uint32_t patterns = 1) {
        m.channels = channels;
        m.channel_pans.assign(channels, 0.0f);
        m.mix_gain = 1.0f;
        for (std::uint32_t p = 0; p < patterns; ++p) {
            m.orders.push_back(p);
            m.patterns.emplace_back(rows, channels);
        }
        m.instruments.push_back(sampled("Lead"));
    }
    TrackerCell& at(std::size_t row, std::uint32_t channel, std::size_t pattern = 0) {
        return m.patterns[pattern].write(row, channel);
    }
    TrackerCell& note(std::size_t row, std::uint32_t channel, std::int16_t key,
                      std::size_t pattern = 0) {
        TrackerCell& c = at(row, channel, pattern);
        c.note = key;
        c.instrument = 1;
        return c;
    }
};

TrackerEffect fx(K kind, int x = 0, int y = 0) {
    return {kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0.0f};
}

std::vector<Note> notes_of(const TrackerPlayback& played) {
    std::vector<Note> out;
    for (const TrackAccumulator& t : played.tracks)
        out.insert(out.end(), t.notes.begin(), t.notes.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    return out;
}

std::vector<double> starts(const std::vector<Note>& notes) {
    std::vector<double> out;
    for (const Note& n : notes) out.push_back(n.start);
    return out;
}

TEST(TrackerPlayer, JumpBackToTheStartPlaysOnce) {
    Grid g(1, 4, 2);
    g.note(0, 0, 60);
    g.at(3, 0, 1).effect = fx(K::PositionJump, 0);
    const TrackerPlayback played = play_tracker_module(g.m);
    EXPECT_DOUBLE_EQ(played.length_beats, 2.0);
    const auto notes = notes_of(played);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].length, 2.0);
    EXPECT_FLOAT_EQ(notes[0].reso, 0.5f);  // the song's end is no cut
}

// Each row plays its own cells only, whichever way the walk reaches it: the break leads from
// row 1 into row 2 of the same pattern played again, past an empty row to the last one.
TEST(TrackerPlayer, ARowPlaysOnlyItsOwnCells) {
    Grid g(2, 4);
    g.m.orders = {0, 0};
    g.note(0, 0, 60);
    g.note(1, 1, 62);
    g.at(1, 0).effect = fx(K::PatternBreak, 2);
    g.note(3, 0, 64);
    const TrackerPlayback played = play_tracker_module(g.m);
    EXPECT_DOUBLE_EQ(played.length_beats, 1.0);
    const auto notes = notes_of(played);
    EXPECT_EQ(starts(notes), (std::vector<double>{0, 0.25, 0.75}));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].key, 62);
    EXPECT_EQ(notes[2].key, 64);
}

TEST(TrackerPlayer, PatternLoopOfTwoPlaysThreeTimes) {
    Grid g(1, 8);
    g.at(2, 0).effect = fx(K::PatternLoop, 0);
    g.note(3, 0, 60);
    g.at(4, 0).effect = fx(K::PatternLoop, 2);
    const TrackerPlayback played = play_tracker_module(g.m);
    EXPECT_DOUBLE_EQ(played.length_beats, 14 * 0.25);  // rows 0..4, 2..4 twice, 5..7
    EXPECT_EQ(starts(notes_of(played)), (std::vector<double>{0.75, 1.5, 2.25}));
}

// Where a song with pattern loops ends: a jump back to a row played before ends it, as players
// end it, however many loops ran in between; a loop's own repetitions, and a pattern named again
// by a later order, play.
TEST(TrackerPlayer, ASongEndsWhereItComesBackAfterItsLoops) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> orders;
        std::vector<std::pair<std::size_t, TrackerEffect>> effects;  // (row, effect) on channel 0
        std::vector<std::pair<std::size_t, TrackerEffect>> second;   // on channel 1
        double rows;
    };
    const Case cases[] = {
        {"loop, then back to the start",
         {0},
         {{4, fx(K::PatternLoop, 0)}, {5, fx(K::PatternLoop, 2)}, {6, fx(K::PositionJump, 0)}},
         {},
         7 + 2 * 2},
        {"loop, then back into the loop's rows",
         {0},
         {{4, fx(K::PatternLoop, 0)}, {5, fx(K::PatternLoop, 2)}, {6, fx(K::PositionJump, 0)}},
         {{6, fx(K::PatternBreak, 5)}},
         7 + 2 * 2},
        {"a loop on each channel, then back to the start",
         {0},
         {{2, fx(K::PatternLoop, 0)}, {3, fx(K::PatternLoop, 1)}, {6, fx(K::PositionJump, 0)}},
         {{5, fx(K::PatternLoop, 1)}},
         // 0-3, 2-3, 4-5, 0-3 (channel 1 loops from row 0), 2-3, 4-5, 6
         4 + 2 + 2 + 4 + 2 + 2 + 1},
        {"the pattern again at a later order",
         {0, 0},
         {{2, fx(K::PatternLoop, 0)}, {3, fx(K::PatternLoop, 1)}},
         {},
         2 * (8 + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(2, 8);
        g.m.orders = c.orders;
        g.note(0, 0, 60);
        for (const auto& [row, e] : c.effects) g.at(row, 0).effect = e;
        for (const auto& [row, e] : c.second) g.at(row, 1).effect = e;
        const TrackerPlayback played = play_tracker_module(g.m);
        EXPECT_DOUBLE_EQ(played.length_beats, c.rows * 0.25);
        EXPECT_FALSE(played.step_limit_reached);
    }
}

TEST(TrackerPlayer, TempoMapFromSpeedAndTempo) {
    struct Case {
        int header_speed;
        std::vector<TrackerEffect> row0;
        std::vector<std::pair<double, double>> map;
    };
    const Case cases[] = {
        {3, {}, {{0, 250}}},
        {6, {fx(K::SetSpeed, 3)}, {{0, 125}, {0, 250}}},
        {6, {fx(K::SetTempo, 31), fx(K::SetSpeed, 0)}, {{0, 125}}},
        {6, {fx(K::SetTempo, 32)}, {{0, 125}, {0, 32}}},
    };
    for (const Case& c : cases) {
        Grid g(2, 4);
        g.m.loop_rules = TrackerLoopRules::FastTracker;  // a tempo from the row's first tick
        g.m.initial_speed = static_cast<std::uint8_t>(c.header_speed);
        for (std::size_t i = 0; i < c.row0.size(); ++i)
            g.at(0, static_cast<std::uint32_t>(i)).effect = c.row0[i];
        const TrackerPlayback played = play_tracker_module(g.m);
        std::vector<std::pair<double, double>> map;
        for (const TempoPoint& p : played.tempo_map) map.emplace_back(p.beat, p.bpm);
        EXPECT_EQ(map, c.map) << c.header_speed;
        EXPECT_DOUBLE_EQ(played.length_beats, 1.0);  // every row a quarter beat
    }
}

// Tempos beyond the project's 20..400 BPM play at its ends, and each change of the module's tempo
// to one of them (its first tempo too) is counted; rows stay a quarter beat.
TEST(TrackerPlayer, TemposBeyondTheProjectsRangeAreCounted) {
    struct Case {
        const char* what;
        int speed, tempo;                            // the header's
        std::vector<std::pair<int, int>> rows;       // speed and tempo set on rows 0.. (0: none)
        std::vector<std::pair<double, double>> map;  // the tempo map
        std::uint64_t limited;
    };
    const Case cases[] = {
        {"in range", 6, 125, {}, {{0, 125}}, 0},
        {"slow header", 31, 32, {}, {{0, 20}}, 1},   // 6.19 BPM
        {"fast header", 1, 255, {}, {{0, 400}}, 1},  // 1530 BPM
        {"slower every row", 6, 125, {{31, 32}, {30, 0}, {29, 0}, {28, 0}}, {{0, 125}, {0, 20}}, 4},
        {"out, in and out",
         6,
         125,
         {{31, 32}, {6, 125}, {0, 0}, {1, 255}},
         {{0, 125}, {0, 20}, {0.25, 125}, {0.75, 400}},
         2},
        {"held where it is", 31, 32, {{0, 0}, {31, 32}}, {{0, 20}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(2, 4);
        g.m.loop_rules = TrackerLoopRules::FastTracker;  // a tempo from the row's first tick
        g.m.initial_speed = static_cast<std::uint8_t>(c.speed);
        g.m.initial_tempo = static_cast<std::uint8_t>(c.tempo);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            if (c.rows[r].first != 0) g.at(r, 0).effect = fx(K::SetSpeed, c.rows[r].first);
            if (c.rows[r].second != 0) g.at(r, 1).effect = fx(K::SetTempo, c.rows[r].second);
        }
        const TrackerPlayback played = play_tracker_module(g.m);
        std::vector<std::pair<double, double>> map;
        for (const TempoPoint& p : played.tempo_map) map.emplace_back(p.beat, p.bpm);
        EXPECT_EQ(map, c.map);
        EXPECT_EQ(played.limited_tempos, c.limited);
        EXPECT_DOUBLE_EQ(played.length_beats, 1.0);
    }
}

TEST(TrackerPlayer, PatternDelayLengthensTheRowNotItsTicks) {
    Grid g(2, 2);
    g.m.linear_slides = true;
    g.note(0, 0, 60).volume_effect = fx(K::PitchSlide, 0, 16);
    g.at(0, 1).effect = fx(K::PatternDelay, 2);
    const TrackerPlayback played = play_tracker_module(g.m);
    EXPECT_DOUBLE_EQ(played.length_beats, 1.0);
    ASSERT_EQ(played.tracks.size(), 1u);
    for (const auto& [beat, value] : played.tracks[0].pitch)
        EXPECT_TRUE(beat < 0.25 || beat >= 0.75) << beat;
    EXPECT_EQ(played.tracks[0].pitch.back(), (TrackerLanePoint{0.75, 5.0f}));
}

TEST(TrackerPlayer, NoteDelays) {
    Grid g(2, 4);
    g.note(0, 0, 60);
    g.note(1, 0, 64).effect = fx(K::NoteDelay, 7);  // beyond the 6 ticks: never sounds
    g.note(1, 1, 67).effect = fx(K::NoteDelay, 3);
    const auto notes = notes_of(play_tracker_module(g.m));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].key, 60);
    EXPECT_DOUBLE_EQ(notes[0].length, 1.0);
    EXPECT_EQ(notes[1].key, 67);
    EXPECT_DOUBLE_EQ(notes[1].start, 0.25 + 3 * 0.25 / 6);
}

TEST(TrackerPlayer, KeyOffAndCutNotes) {
    for (const auto& [off, reso] : {std::pair{kTrackerKeyOff, 0.5f}, {kTrackerNoteCut, 0.0f}}) {
        Grid g(1, 4);
        g.note(0, 0, 60);
        g.at(2, 0).note = off;
        const auto notes = notes_of(play_tracker_module(g.m));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_DOUBLE_EQ(notes[0].length, 0.5);
        EXPECT_FLOAT_EQ(notes[0].reso, reso);
    }
    Grid g(1, 2);
    g.note(0, 0, 60).effect = fx(K::NoteCut, 0);
    const auto notes = notes_of(play_tracker_module(g.m));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].length, 0.03);
    EXPECT_FLOAT_EQ(notes[0].reso, 0.0f);
}

TEST(TrackerPlayer, ArpeggioRestartsTheNoteOnEachStep) {
    Grid g(1, 3);
    g.note(0, 0, 60);
    g.at(1, 0).effect = fx(K::Arpeggio, 4, 7);
    const auto notes = notes_of(play_tracker_module(g.m));
    ASSERT_EQ(notes.size(), 7u);
    const int keys[] = {60, 64, 67, 60, 64, 67, 60};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].key, keys[i]) << i;
        const double start = i == 0 ? 0.0 : i == 6 ? 0.5 : 0.25 + i * 0.25 / 6;
        EXPECT_NEAR(notes[i].start, start, 1e-12) << i;
        EXPECT_FLOAT_EQ(notes[i].reso, i == 6 ? 0.5f : 0.0f) << i;
    }
}

TEST(TrackerPlayer, RetriggerEverySecondTick) {
    Grid g(1, 1);
    g.note(0, 0, 60).effect = fx(K::Retrigger, 2, 0);
    const auto notes = notes_of(play_tracker_module(g.m));
    EXPECT_EQ(starts(notes), (std::vector<double>{0.0, 2 * 0.25 / 6, 4 * 0.25 / 6}));
}

TEST(TrackerPlayer, SlidesInLinearAndAmigaSteps) {
    Grid g(1, 2);
    g.m.linear_slides = true;
    g.note(0, 0, 60).effect = fx(K::PitchSlide, 0, 16);
    const TrackerPlayback played = play_tracker_module(g.m);
    ASSERT_EQ(played.tracks.size(), 1u);
    EXPECT_FLOAT_EQ(played.tracks[0].pitch.back().second, 5.0f);

    Grid amiga(1, 1);
    amiga.m.initial_speed = 2;
    amiga.note(0, 0, 60).effect = fx(K::PitchSlide, 0, 214);  // half the period of key 60
    const TrackerPlayback octave = play_tracker_module(amiga.m);
    EXPECT_FLOAT_EQ(octave.tracks[0].pitch.back().second, 12.0f);
}

// A MOD's period 428 and an S3M's middle C are one key, and the same slide (MOD 1xx, S3M Fxx: the
// same steps of the Amiga period) bends both alike: from period 428 by 5 ticks of 32, down to 268.
TEST(TrackerPlayer, ModAndS3mMiddleCsSlideAlike) {
    testing::ModBuilder mod("M.K.", 4, {0}, 1);
    mod.cell(0, 0, 0, 428, 1, 1, 0x20);
    mod.sample(0, "saw", std::vector<std::uint8_t>(64, 0x40));
    testing::S3mBuilder s3m({0}, {0}, 1, 1);
    s3m.add_pattern(0, {0xA0, 0x40, 1, 'F' - 'A' + 1, 0x20, 0});
    s3m.add_sample(0, std::vector<std::uint8_t>(64, 0xC0), 64);
    const float bend = static_cast<float>(12 * std::log2(428.0 / 268.0));
    for (const auto& bytes : {mod.bytes(), s3m.f.b}) {
        const auto module = parse_tracker_module(bytes);
        ASSERT_TRUE(module.has_value()) << module.error();
        SCOPED_TRACE(module->format_name);
        const TrackerPlayback played = play_tracker_module(*module);
        ASSERT_EQ(played.tracks.size(), 1u);
        ASSERT_EQ(played.tracks[0].notes.size(), 1u);
        EXPECT_EQ(played.tracks[0].notes[0].key, 60);
        ASSERT_FALSE(played.tracks[0].pitch.empty());
        EXPECT_NEAR(played.tracks[0].pitch.back().second, bend, 1e-4);
    }
}

TEST(TrackerPlayer, PlaysNothingPastTheStepLimit) {
    for (const std::size_t skipped : {399999u, 400000u}) {
        Grid g(1, 1);
        g.note(0, 0, 60);
        g.m.orders.assign(skipped, 7);  // a missing pattern
        g.m.orders.push_back(0);
        const TrackerPlayback played = play_tracker_module(g.m);
        EXPECT_EQ(played.tracks.size(), skipped < 400000 ? 1u : 0u);
        EXPECT_EQ(played.step_limit_reached, skipped == 400000);
    }
}

// The step limit says it cut the song only when rows of the song were left to play: not for a
// song that ends at the limit, nor for one whose next step would end it. Each order entry of a
// one-row pattern takes two steps: its row, and the move past the pattern's end.
TEST(TrackerPlayer, TheStepLimitCutsOnlyASongThatGoesOn) {
    struct Case {
        const char* what;
        std::size_t entries;  // of the one-row pattern 0
        std::size_t missing;  // entries naming a missing pattern after them
        bool back;            // the last entry, a two-row pattern, jumps back to the first
        double rows;
        bool cut;
    };
    const Case cases[] = {
        {"ends at the limit", 200000, 0, false, 200000, false},
        {"an entry more", 200001, 0, false, 200000, true},
        {"only missing patterns left", 200000, 3, false, 200000, false},
        {"a jump back next", 200000, 0, true, 200001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(1, 1);
        g.m.orders.assign(c.entries, 0);
        g.m.orders.resize(c.entries + c.missing, 7);
        if (c.back) {
            g.m.patterns.emplace_back(2, 1);
            g.m.orders.back() = 1;
            g.m.patterns[1].write(1, 0).effect = fx(K::PositionJump, 0);
            g.m.orders.push_back(0);  // never reached
        }
        const TrackerPlayback played = play_tracker_module(g.m);
        EXPECT_EQ(played.step_limit_reached, c.cut);
        EXPECT_DOUBLE_EQ(played.length_beats, c.rows * 0.25);
    }
}

TEST(TrackerPlayer, EndsOnceNotesAndPointsPassFourMillion) {
    // 32 vibrato channels at speed 255 write a pitch point on nearly every tick: 2 million a
    // pass, and the order list asks for 50 passes.
    Grid g(32, 256);
    g.m.initial_speed = 255;
    for (std::uint32_t c = 0; c < 32; ++c) {
        g.note(0, c, 60);
        for (std::size_t r = 0; r < 256; ++r) g.at(r, c).effect = fx(K::Vibrato, 60, 15);
    }
    g.m.orders.assign(50, 0);
    const TrackerPlayback played = play_tracker_module(g.m);
    std::size_t events = 0;
    for (const TrackAccumulator& t : played.tracks)
        events += kTrackerNoteEvents * t.notes.size() + t.pitch.size() + t.volume.size() +
                  t.cutoff.size() + t.resonance.size();
    EXPECT_GT(events, 4000000u);
    EXPECT_LT(events, 4000000u + 2 * 32 * 255);  // within a row of the bound
    EXPECT_LT(played.length_beats, 3 * 64.0);
    EXPECT_TRUE(played.event_limit_reached);
    EXPECT_FALSE(played.step_limit_reached);
}

TEST(TrackerPlayer, StopsBeforeTheRowThatPassesTheChannelTickLimit) {
    // 64 channels at speed 255: 2,056 rows take 33,553,920 channel ticks, 512 short of 2^25.
    for (const std::size_t rows : {2056u, 2057u}) {
        Grid g(64, rows);
        g.m.initial_speed = 255;
        const TrackerPlayback played = play_tracker_module(g.m);
        EXPECT_EQ(played.channel_ticks, 2056u * 64u * 255u) << rows;
        EXPECT_EQ(played.tick_limit_reached, rows > 2056u) << rows;
    }
}

class TrackerAssembly : public TempDirTest {
  protected:
    std::vector<ImportedTrack> assembled(const TrackerModule& m,
                                         std::vector<TrackAccumulator> tracks) {
        auto out = assemble_imported_tracks(m, tracks, "song.xm", {}, path("samples"));
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error());
        return out ? *out : std::vector<ImportedTrack>{};
    }
    std::vector<ImportedTrack> played(const TrackerModule& m) {
        return assembled(m, play_tracker_module(m).tracks);
    }
};

const ImportedTrack* named(const std::vector<ImportedTrack>& tracks, std::string_view name) {
    for (const ImportedTrack& t : tracks)
        if (t.name == name) return &t;
    return nullptr;
}

TEST_F(TrackerAssembly, PlainChannelsShareATrackAnExpressiveOneHasItsOwn) {
    Grid g(3, 2);
    g.note(0, 0, 60).volume = 32;
    g.note(0, 1, 64).volume = 32;
    g.note(0, 2, 67).effect = fx(K::Vibrato, 8, 8);
    const auto tracks = played(g.m);
    ASSERT_EQ(tracks.size(), 2u);
    const ImportedTrack* shared = named(tracks, "Lead");
    const ImportedTrack* own = named(tracks, "Lead (ch 3)");
    ASSERT_TRUE(shared && own);
    EXPECT_EQ(shared->notes.size(), 2u);
    for (const Note& n : shared->notes) EXPECT_FLOAT_EQ(n.velocity, 0.5f);
    ASSERT_EQ(own->notes.size(), 1u);
    EXPECT_FLOAT_EQ(own->notes[0].velocity, 1.0f);
    ASSERT_FALSE(own->volume_lane.empty());
    EXPECT_FLOAT_EQ(own->volume_lane[0].value, 0.9f);
    EXPECT_TRUE(shared->volume_lane.empty());
    ASSERT_TRUE(shared->sampler && own->sampler);
    EXPECT_EQ(*shared->sampler, *own->sampler);
}

TEST_F(TrackerAssembly, LinearSlideSetsTheBendRange) {
    Grid g(1, 2);
    g.m.linear_slides = true;
    g.note(0, 0, 60).effect = fx(K::PitchSlide, 0, 16);
    const auto tracks = played(g.m);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_FLOAT_EQ(tracks[0].bend_range, 5.0f);
    ASSERT_FALSE(tracks[0].pitch_lane.empty());
    EXPECT_FLOAT_EQ(tracks[0].pitch_lane.back().value, 1.0f);
}

TrackAccumulator raw_track(std::uint32_t instrument, std::optional<std::uint32_t> channel = {}) {
    TrackAccumulator t;
    t.instrument = instrument;
    t.channel = channel;
    Note n;
    n.length = 1;
    t.notes.push_back(n);
    return t;
}

TrackerModule named_instruments(std::vector<std::string> names, float mix_gain = 1.0f) {
    TrackerModule m;
    m.mix_gain = mix_gain;
    for (std::string& name : names) {
        TrackerInstrument inst;
        inst.name = std::move(name);
        m.instruments.push_back(std::move(inst));
    }
    return m;
}

TEST_F(TrackerAssembly, NamesAndDrumGuess) {
    const TrackerModule m = named_instruments({"  Lead ", "", " ", "Kick", "Snare", "Bass"});
    std::vector<TrackAccumulator> raw;
    for (std::uint32_t i = 0; i < 6; ++i) raw.push_back(raw_track(i));
    raw.push_back(raw_track(0, 2));
    raw.push_back(raw_track(9));        // past the list: the last instrument
    raw.push_back(TrackAccumulator{});  // no notes: dropped
    const auto tracks = assembled(m, raw);
    std::vector<std::string> names;
    std::vector<bool> drums;
    for (const ImportedTrack& t : tracks) {
        names.push_back(t.name);
        drums.push_back(t.percussive);
        EXPECT_FALSE(t.sampler.has_value());  // no samples
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Lead", "Instrument 2", "Instrument 3", "Kick",
                                               "Snare", "Bass", "Lead (ch 3)", "Bass"}));
    EXPECT_EQ(drums, (std::vector<bool>{false, false, false, true, true, false, false, false}));
}

TEST_F(TrackerAssembly, LanesScaledThinnedAndDropped) {
    const TrackerModule m = named_instruments({"Lead"}, 0.5f);
    TrackAccumulator small = raw_track(0, 0);
    small.pitch = {{0, -0.3f}, {1, 0.4f}};
    small.volume = {{0, 64.0f}};
    small.cutoff = {{0, 127.0f}, {1, 127.0f}};
    small.resonance = {{0, 0.0f}};
    TrackAccumulator centred = raw_track(0, 1);
    centred.pitch = {{0, 0.003f}, {3, -0.003f}};
    centred.cutoff = {{0, 127.0f}, {1, 64.0f}};
    centred.resonance = {{0, 64.0f}};
    TrackAccumulator dense = raw_track(0, 2);
    for (int i = 0; i < 40; ++i) dense.pitch.emplace_back(i * 0.25, 0.1f);  // 10 beats, flat
    TrackAccumulator vibrato = raw_track(0, 3);
    for (int i = 0; i < 200000; ++i) vibrato.pitch.emplace_back(i * 0.001, i % 2 ? 0.5f : 0.0f);
    const auto tracks = assembled(m, {small, centred, dense, vibrato});
    ASSERT_EQ(tracks.size(), 4u);

    EXPECT_FLOAT_EQ(tracks[0].bend_range, 1.0f);
    ASSERT_EQ(tracks[0].pitch_lane.size(), 2u);
    EXPECT_FLOAT_EQ(tracks[0].pitch_lane[0].value, 0.35f);
    EXPECT_FLOAT_EQ(tracks[0].pitch_lane[1].value, 0.70f);
    ASSERT_EQ(tracks[0].volume_lane.size(), 1u);
    EXPECT_FLOAT_EQ(tracks[0].volume_lane[0].value, 0.45f);
    EXPECT_FLOAT_EQ(tracks[0].level, 0.4f);
    EXPECT_TRUE(tracks[0].param_lanes.empty());  // cutoff open, resonance 0

    EXPECT_TRUE(tracks[1].pitch_lane.empty());
    ASSERT_EQ(tracks[1].param_lanes.size(), 2u);
    EXPECT_EQ(tracks[1].param_lanes[0].param, "cutoff");
    ASSERT_EQ(tracks[1].param_lanes[0].points.size(), 2u);
    EXPECT_FLOAT_EQ(tracks[1].param_lanes[0].points[0].value, 1.0f);
    EXPECT_GT(tracks[1].param_lanes[0].points[1].value, 0.0f);
    EXPECT_LT(tracks[1].param_lanes[0].points[1].value, 0.995f);
    EXPECT_EQ(tracks[1].param_lanes[1].param, "reso");

    std::vector<double> kept;
    for (const AutoPoint& p : tracks[2].pitch_lane) kept.push_back(p.beat);
    EXPECT_EQ(kept, (std::vector<double>{0, 2, 4, 6, 8}));

    const auto& reduced = tracks[3].pitch_lane;
    EXPECT_EQ(reduced.size(), 28572u);  // every 7th of 200,000
    EXPECT_DOUBLE_EQ(reduced[1].beat, 7 * 0.001);
}

TEST_F(TrackerAssembly, NotesOfOneStartOrderedByKey) {
    TrackAccumulator t = raw_track(0);
    t.notes.clear();
    for (const auto& [start, key] : {std::pair{1.0, 67}, {0.0, 64}, {1.0, 60}, {0.0, 62}}) {
        Note n;
        n.start = start;
        n.length = 1;
        n.key = static_cast<std::uint8_t>(key);
        t.notes.push_back(n);
    }
    const auto tracks = assembled(named_instruments({"Pad"}), {t});
    ASSERT_EQ(tracks.size(), 1u);
    std::vector<int> keys;
    for (const Note& n : tracks[0].notes) keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{62, 64, 60, 67}));
}

// Delayed notes with no instrument on 64 channels at speed 255 keep every channel busy through
// every tick and sound nothing; 2,560 rows ask for 41,779,200 channel ticks.
TEST_F(TrackerAssembly, DelayedNotesAtTopSpeedAreRefusedAtTheTickLimit) {
    const std::vector<std::uint8_t> bytes = testing::it_delayed_notes(64, 40);
    const auto module = parse_tracker_module(bytes);
    ASSERT_TRUE(module.has_value()) << module.error();
    const TrackerPlayback played = play_tracker_module(*module);
    EXPECT_TRUE(played.tick_limit_reached);
    EXPECT_LE(played.channel_ticks, kTrackerChannelTickLimit);
    EXPECT_GT(played.channel_ticks, kTrackerChannelTickLimit - 64 * 255);
    const auto song = import_tracker_module(bytes, "delays.it", path("samples"));
    ASSERT_FALSE(song.has_value());
    EXPECT_EQ(song.error(), "module plays too long: more than 33554432 channel ticks");
}

// A 9.5 KB MOD whose nested loops play a note in every cell, or retrigger one on every tick,
// would write tens of millions of notes: the walk stops at the file's event limit (about 278,000
// notes at two events a note, where 4 million took 1.6 GB through the import), and says so.
TEST_F(TrackerAssembly, ASmallFileStopsAtItsEventLimit) {
    for (const bool retrigger : {false, true}) {
        SCOPED_TRACE(retrigger ? "retrigger" : "dense");
        const std::vector<std::uint8_t> bytes = testing::mod_dense_loops(retrigger);
        EXPECT_LT(bytes.size(), 9800u);
        const std::uint64_t limit = tracker_event_limit(bytes.size());
        EXPECT_EQ(limit, kTrackerEventBase + kTrackerEventsPerByte * bytes.size());
        const auto song =
            import_tracker_module(bytes, "dense.mod", path("samples"), TrackerSampleFiles::Named);
        ASSERT_TRUE(song.has_value()) << song.error();
        std::size_t notes = 0;
        for (const ImportedTrack& t : song->tracks) notes += t.notes.size();
        EXPECT_GT(kTrackerNoteEvents * notes, limit);
        EXPECT_LT(kTrackerNoteEvents * notes, limit + kTrackerNoteEvents * 4 * 32);  // a row
        EXPECT_EQ(song->left_out,
                  (std::vector<std::string>{fmt::format(
                      "module cut short after {} bars: more than {} notes and lane points",
                      std::ceil(song->length_beats / 4), limit)}));
    }
    EXPECT_EQ(tracker_event_limit(std::size_t{1} << 20), kTrackerEventLimit);
}

// A module that reaches a limit of the player or the assembly says so: the song holds what was
// played, and what was left out comes with it. 32 channels of vibrato at speed 31 write about 1,000
// points a row: the walk stops past the 25 KB file's limit of 1,060,624 in the 5th of 20 passes,
// and each channel's pitch lane, some 33,000 points, is thinned to 30,000.
TEST_F(TrackerAssembly, ALimitReachedIsSaid) {
    struct Case {
        unsigned channels, passes;
        bool cut;
        std::size_t thinned;
    };
    for (const Case& c : {Case{32, 20, true, 32}, Case{1, 5, false, 1}, Case{1, 3, false, 0}}) {
        SCOPED_TRACE(fmt::format("{} channels, {} passes", c.channels, c.passes));
        const std::vector<std::uint8_t> bytes =
            testing::xm_vibrato_everywhere(c.channels, c.passes);
        const auto song =
            import_tracker_module(bytes, "vibrato.xm", path("samples"), TrackerSampleFiles::Named);
        ASSERT_TRUE(song.has_value()) << song.error();
        std::vector<std::string> left_out;
        if (c.cut) {
            EXPECT_EQ(tracker_event_limit(bytes.size()), 1060624u);
            EXPECT_GT(song->length_beats, 4 * 64.0);
            EXPECT_LT(song->length_beats, 5 * 64.0);
            left_out.push_back(fmt::format(
                "module cut short after {} bars: more than 1060624 notes and lane points",
                std::ceil(song->length_beats / 4)));
        } else {
            EXPECT_DOUBLE_EQ(song->length_beats, c.passes * 64.0);
        }
        if (c.thinned > 0)
            left_out.push_back(fmt::format("{} lane(s) thinned to 30000 points", c.thinned));
        EXPECT_EQ(song->left_out, left_out);
    }
}

// The song says how many of the module's tempo changes it holds within the project's range.
TEST_F(TrackerAssembly, TemposBeyondTheProjectsRangeAreSaid) {
    for (const auto& [speed, tempo, said] :
         {std::tuple{6, 125, false}, std::tuple{31, 32, true}, std::tuple{1, 200, true}}) {
        testing::ItBuilder b({0, 255}, 0, 0, 1);
        b.f.u8(50, static_cast<unsigned>(speed));
        b.f.u8(51, static_cast<unsigned>(tempo));
        b.add_pattern(0, 4, {0, 0, 0, 0});
        const auto song =
            import_tracker_module(b.f.b, "tempo.it", path("samples"), TrackerSampleFiles::Named);
        ASSERT_TRUE(song.has_value()) << song.error();
        EXPECT_EQ(song->left_out,
                  said ? std::vector<std::string>{"1 tempo change(s) limited to 20..400 BPM"}
                       : std::vector<std::string>{})
            << speed << " " << tempo;
        EXPECT_DOUBLE_EQ(song->length_beats, 1.0);
    }
}

}  // namespace trk_play
}  // namespace
}  // namespace zunt::daw
