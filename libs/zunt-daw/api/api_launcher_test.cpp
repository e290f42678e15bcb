#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/launcher.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

Clip launcher_clip(const char* name, double start, double length,
                   std::initializer_list<std::pair<double, double>> notes = {}) {
    Clip clip = clip_new(name, start, length);
    for (auto [s, l] : notes) {
        Note n;
        n.start = s;
        n.length = l;
        std::get<NoteContent>(clip.content).notes.push_back(n);
    }
    return clip;
}

Clip audio_clip(double start, double length) {
    Clip clip;
    AudioContent content;
    content.audio = std::make_shared<SharedAudio>();
    content.audio->path = "/songs/take.wav";
    content.offset = 0.5;
    clip.content = std::move(content);
    clip.start = start;
    clip.length = length;
    return clip;
}

class LauncherBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        state = quiet_state();
        call(*state, "daw_track_add", {S("synth")});
        call(*state, "daw_track_add", {S("audio")});
    }
    DawEngine& engine() { return engine_of(*state); }
    Project& project() { return engine().project; }
    double n(std::string_view name, std::vector<DawValue> args = {}) {
        return num_of(call(*state, name, std::move(args)));
    }
    std::unique_ptr<DawState> state;
};

TEST_F(LauncherBuiltins, SceneNames) {
    EXPECT_EQ(n("daw_perf_scene_add", {S("Intro")}), 0);
    EXPECT_EQ(n("daw_perf_scene_add", {S("Verse")}), 1);
    EXPECT_EQ(n("daw_perf_scene_add", {S("")}), 2);
    EXPECT_EQ(str_of(call(*state, "daw_perf_scene_name", {N(2)})), "Scene 3");
    EXPECT_EQ(str_of(call(*state, "daw_perf_scene_name", {N(9)})), "");
    project().scenes.resize(1024, "x");
    auto before = state->revision;
    EXPECT_EQ(n("daw_perf_scene_add", {S("more")}), -1);
    EXPECT_EQ(project().scenes.size(), 1024u);
    EXPECT_EQ(state->revision, before);
    // Removing a name without a grid row; a missing name still marks.
    call(*state, "daw_perf_scene_remove", {N(0)});
    EXPECT_EQ(str_of(call(*state, "daw_perf_scene_name", {N(0)})), "Verse");
    before = state->revision;
    call(*state, "daw_perf_scene_remove", {N(5000)});
    EXPECT_EQ(state->revision - before, 1u);
}

TEST_F(LauncherBuiltins, ANewSlotNamesItsScenesAndFillsTheGrid) {
    EXPECT_EQ(n("daw_perf_slot_new", {N(5), N(0), N(0)}), 0);
    EXPECT_EQ(project().scenes, (std::vector<std::string>{"Scene 1", "Scene 2", "Scene 3",
                                                          "Scene 4", "Scene 5", "Scene 6"}));
    ASSERT_EQ(project().slots.size(), 6u);
    EXPECT_EQ(n("daw_perf_slot", {N(5), N(0)}), 0);
    EXPECT_EQ(n("daw_perf_slot", {N(4), N(0)}), -1);
    const auto info = call(*state, "daw_perf_slot_info", {N(5), N(0)});
    ASSERT_EQ(info.value.as_list()->size(), 3u);
    EXPECT_EQ(*info.value.as_list()->at(0).as_str(), "Pattern");
    EXPECT_EQ(*info.value.as_list()->at(1).as_num(), 1);
    EXPECT_EQ(*info.value.as_list()->at(2).as_num(), 0);
    const auto before = state->revision;
    EXPECT_EQ(n("daw_perf_slot_new", {N(0), N(1), N(4)}), -1);  // an audio track
    EXPECT_EQ(n("daw_perf_slot_new", {N(1024), N(0), N(4)}), -1);
    EXPECT_EQ(n("daw_perf_slot_new", {N(0), N(9), N(4)}), -1);
    EXPECT_EQ(state->revision, before);
    EXPECT_EQ(project().tracks[0].session_clips.size(), 1u);
    EXPECT_TRUE(list_of(call(*state, "daw_perf_slot_info", {N(0), N(0)})).empty());
}

TEST_F(LauncherBuiltins, CopiesSuitTheirTrackAndClearingRenumbers) {
    project().tracks[1].clips.push_back(audio_clip(2, 4));
    EXPECT_EQ(n("daw_perf_slot_from_clip", {N(0), N(1), N(0)}), 0);
    EXPECT_EQ(project().tracks[1].session_clips[0].start, 0);
    EXPECT_EQ(n("daw_perf_slot_copy", {N(0), N(1), N(1), N(0)}), -1);  // audio onto notes
    EXPECT_EQ(n("daw_perf_slot_copy", {N(0), N(1), N(1), N(1)}), 1);
    EXPECT_EQ(n("daw_perf_slot_copy", {N(7), N(1), N(1), N(1)}), -1);  // an empty source

    auto& clips = project().tracks[0].session_clips;
    for (const char* name : {"A", "B", "C"}) clips.push_back(launcher_clip(name, 0, 4));
    project_slot_set(project(), 0, 0, 1);
    project_slot_set(project(), 3, 0, 2);
    call(*state, "daw_perf_slot_clear", {N(0), N(0)});
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[1].name, "C");
    EXPECT_EQ(n("daw_perf_slot", {N(0), N(0)}), -1);
    EXPECT_EQ(n("daw_perf_slot", {N(3), N(0)}), 1);
}

TEST_F(LauncherBuiltins, LaunchesWaitForTheNextBoundary) {
    project().tracks[0].session_clips.push_back(launcher_clip("A", 0, 0.1));
    project_slot_set(project(), 0, 0, 0);
    // Stopped: the launch takes the clock as it is and starts the transport.
    engine().launcher_clock = 5.2;
    call(*state, "daw_perf_launch", {N(0), N(0)});
    EXPECT_TRUE(engine().playing);
    EXPECT_EQ(engine().launcher_queued[0].boundary, 5.2);
    // Playing with quantum 4.
    for (auto [clock, beat] : {std::pair{5.0, 8.0}, {8.0, 8.0}, {8.0 + 1e-10, 8.0}, {0.0, 0.0}}) {
        engine().launcher_clock = clock;
        call(*state, "daw_perf_launch", {N(0), N(0)});
        EXPECT_EQ(engine().launcher_queued[0].boundary, beat) << clock;
    }
    call(*state, "daw_perf_set_quant", {N(-2)});
    EXPECT_EQ(n("daw_perf_quant"), 0);
    call(*state, "daw_stop");
    call(*state, "daw_perf_launch", {N(0), N(1)});  // an empty slot: nothing, still stopped
    EXPECT_FALSE(engine().playing);
    // A scene past the grid stops every track.
    call(*state, "daw_perf_launch_scene", {N(40)});
    EXPECT_EQ(list_of(call(*state, "daw_perf_state", {N(0)})), (std::vector<double>{-1, -2, 0}));
    EXPECT_EQ(list_of(call(*state, "daw_perf_state", {N(1)})), (std::vector<double>{-1, -2, 0}));
    EXPECT_EQ(list_of(call(*state, "daw_perf_state", {N(9)})), (std::vector<double>{-1, -1, 0}));
}

TEST_F(LauncherBuiltins, TheRenderFiresRequestsAndRecordsLaunchedClips) {
    project().tracks[0].session_clips.push_back(launcher_clip("A", 0, 0.1));
    project_slot_set(project(), 2, 0, 0);
    call(*state, "daw_perf_set_quant", {N(1)});
    call(*state, "daw_perf_rec", {N(1)});
    call(*state, "daw_perf_launch", {N(2), N(0)});
    EXPECT_EQ(list_of(call(*state, "daw_perf_state", {N(0)})), (std::vector<double>{-1, 2, 0}));
    std::vector<float> block(4800 * 2);  // 0.1 s: 0.2 beats at 120 bpm
    {
        std::lock_guard hold(engine().lock);
        engine_render_block(engine(), block);
    }
    auto s = list_of(call(*state, "daw_perf_state", {N(0)}));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(s[1], -1);
    // The 0.1-beat clip loops over 0.25 beats: 0.2 beats in.
    EXPECT_NEAR(s[2], 0.8, 1e-6);
    call(*state, "daw_perf_stop_track", {N(0)});  // at beat 1
    {
        std::lock_guard hold(engine().lock);
        for (int i = 0; i < 3; ++i) engine_render_block(engine(), block);
    }
    EXPECT_EQ(list_of(call(*state, "daw_perf_state", {N(0)}))[1], -2);
    {
        std::lock_guard hold(engine().lock);
        for (int i = 0; i < 2; ++i) engine_render_block(engine(), block);
    }
    EXPECT_EQ(list_of(call(*state, "daw_perf_state", {N(0)})), (std::vector<double>{-1, -1, 0}));
    // The stop at beat 1 committed the recording: four 0.25-beat copies into the arrangement.
    EXPECT_EQ(project().tracks[0].clips.size(), 4u);
}

TEST_F(LauncherBuiltins, AutomaticScenesCutTheArrangement) {
    auto& notes_track = project().tracks[0];
    notes_track.clips.push_back(launcher_clip("verse", 0, 10.5, {{1, 0.5}, {3, 2}, {9, 5}}));
    project().tracks[1].clips.push_back(audio_clip(0, 6));
    EXPECT_EQ(n("daw_perf_auto", {N(1)}), 3);
    EXPECT_EQ(project().scenes, (std::vector<std::string>{"Scene 1", "Scene 2", "Scene 3"}));
    const auto& slices = notes_track.session_clips;
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].name, "Slice");
    EXPECT_EQ(slices[2].length, 3);  // 8 to 11, the end rounded up
    // The note from 3 to 5 is cut at 4 in the first scene and goes on from 0 in the second.
    const auto& first = std::get<NoteContent>(slices[0].content).notes;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].start, 3);
    EXPECT_EQ(first[1].length, 1);
    const auto& second = std::get<NoteContent>(slices[1].content).notes;
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].start, 0);
    EXPECT_EQ(second[0].length, 1);
    // The note from 9 to 14 ends with its clip, at 10.5.
    EXPECT_EQ(std::get<NoteContent>(slices[2].content).notes[0].length, 1.5);
    // Audio plays on from the section's start: 4 beats at 120 bpm are 2 s past its offset.
    const auto& audio = project().tracks[1].session_clips;
    ASSERT_EQ(audio.size(), 2u);  // the clip starts after 8: no third slice
    EXPECT_EQ(audio[1].name, "/songs/take.wav");
    EXPECT_EQ(std::get<AudioContent>(audio[1].content).offset, 2.5);
    EXPECT_EQ(n("daw_perf_slot", {N(2), N(1)}), -1);

    // Clip boundaries (modes 300 and -3 alike): 0, 6 and 10.5 round to 0, 8 and 12; 8 lies past
    // the end (11) less 3.9.
    for (double mode : {300.0, -3.0, 0.0}) EXPECT_EQ(n("daw_perf_auto", {N(mode)}), 1) << mode;
    // With a clip from 13 to 20 the ends give 0, 0, 8, 12, 12 and 20: cuts at 8 and 12.
    notes_track.clips.push_back(launcher_clip("chorus", 13, 7));
    EXPECT_EQ(n("daw_perf_auto", {N(0)}), 3);
    EXPECT_EQ(slices[1].length, 4);
    // Mode 3 reads the sections: fills, unreadable entries and starts closer than 7.9 beats to
    // the last one are skipped.
    project().meta.push_back({"sections", "0:intro:a;4.1:verse:b;6:x:fill;x:y:z;3:q"});
    EXPECT_EQ(n("daw_perf_auto", {N(3)}), 1);
    project().meta[0].second = "0:intro:a;8.4:verse:b;12:x:fill";
    EXPECT_EQ(n("daw_perf_auto", {N(3)}), 2);
    project().meta[0].second = "17:outro:c";
    EXPECT_EQ(n("daw_perf_auto", {N(3)}), 2) << "17 rounds to 16, below the end less 3.9";
    project().meta[0].second = "18:outro:c";
    EXPECT_EQ(n("daw_perf_auto", {N(3)}), 1) << "18 rounds up to 20, the end";
}

// An audio slice plays on from the second of its file the song reaches at the section's start,
// through the tempo map (at the clip's own tempo when warped).
TEST_F(LauncherBuiltins, AudioSlicesStartWhereTheTempoMapPutsTheSection) {
    struct Case {
        std::vector<TempoPoint> tempo_map;
        float warp;
        double offset;  // of the slice from beat 4
    };
    const std::vector<Case> cases{
        {{}, 0, 2.5},                     // 4 beats at 120 bpm
        {{{8, 60}}, 0, 2.5},              // a point after the section's start
        {{{2, 60}}, 0, 3.5},              // 1 s then 2 s
        {{{1, 240}, {3, 60}}, 0, 2.5},    // 0.5 s, 0.5 s, 1 s
        {{}, 100, 2.9},                   // 4 beats at 100 bpm
        {{{2, 60}}, 100, 0.5 + 3 * 1.2},  // 3 s of the song at 120, read at 100
    };
    for (const Case& c : cases) {
        project().tempo_map = c.tempo_map;
        project().tracks[1].clips = {audio_clip(0, 6)};
        std::get<AudioContent>(project().tracks[1].clips[0].content).warp = c.warp;
        project().tracks[1].session_clips.clear();
        project().tracks[0].clips = {launcher_clip("verse", 0, 10.5, {{1, 0.5}})};
        project().tracks[0].session_clips.clear();
        ASSERT_EQ(n("daw_perf_auto", {N(1)}), 3);
        const auto& audio = project().tracks[1].session_clips;
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_NEAR(std::get<AudioContent>(audio[1].content).offset, c.offset, 1e-12)
            << c.tempo_map.size() << " points, warp " << c.warp;
    }
}

TEST_F(LauncherBuiltins, RebuildingScenesStopsWhatPlays) {
    project().tracks[0].clips.push_back(launcher_clip("verse", 0, 8, {{0, 1}, {5, 1}}));
    call(*state, "daw_perf_auto", {N(1)});
    call(*state, "daw_perf_launch", {N(1), N(0)});
    {
        std::lock_guard hold(engine().lock);
        std::vector<float> block(256);
        engine_render_block(engine(), block);
    }
    ASSERT_TRUE(engine().launcher_playing[0].active);
    call(*state, "daw_perf_launch", {N(0), N(0)});
    call(*state, "daw_perf_auto", {N(2)});
    EXPECT_FALSE(engine().launcher_playing[0].active);
    EXPECT_EQ(engine().launcher_queued[0].kind, LauncherAction::None);
}

}  // namespace
}  // namespace zunt::daw
