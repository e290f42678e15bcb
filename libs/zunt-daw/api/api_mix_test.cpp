/*
 * Drives the mix builtins by name through the script interface and compares the lists they answer,
 * often as text, with some checks on the state behind them. Many tests put a made-up analysis or a
 * finished job straight into the state, so no thread runs and the expected numbers are exact.
 * Others start a real analysis to check the length limit and what happens when a project is
 * replaced. The helpers fix the measures that the expected texts are built on, so a change to one
 * of them shows up in several tests.
 */
#include "api_mix.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "mixai/mix_assist.hpp"
#include "zunt/daw/testing/fake_model.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::error_of;
using testing::list_of;
using testing::N;
using testing::num_of;
using testing::quiet_state;
using testing::S;
using testing::str_of;
using testing::values_text;

// Appends a track (no instrument) named `name`; answers its index.
std::uint64_t mix_api_track(DawState& state, std::string name, std::string kind = "synth") {
    auto& tracks = engine_of(state).project.tracks;
    tracks.push_back(track_new(std::move(name), TrackKind::Instrument, 0, nullptr));
    // The kind is only a label here, as no instrument is made. An empty one stands for an audio
    // track in the prompt.
    tracks.back().instrument_kind = std::move(kind);
    return tracks.size() - 1;
}

// An analysis of every track of the project as it is now: track t measured with centroid
// 200 + 1000 t Hz, active level -20 - t dB, activity 0.5; the master at -16 LUFS over 12 s.
MixAnalysis mix_api_analysis(DawState& state) {
    MixAnalysis a;
    const auto& tracks = engine_of(state).project.tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // The serial is recorded beside the index, so that a measure can be matched to its track
        // after others are removed.
        TrackMeasure m{t, tracks[t].serial, {}};
        m.measure.centroid_hz = 200 + 1000.0f * static_cast<float>(t);
        m.measure.active_db = -20 - static_cast<float>(t);
        m.measure.activity = 0.5f;
        a.tracks.push_back(m);
    }
    a.master.loudness = -16;
    // These two and the seconds differ from the defaults so that their places in the master
    // listing can be checked: entries 8, 14 and 7.
    a.master.clipped_frames = 3;
    a.master.bands[5] = -9.5f;
    a.seconds = 12;
    return a;
}

// A job left in the state as the thread would leave it.
std::shared_ptr<MixJob> mix_api_job(DawState& state, MixJobState st) {
    // An existing state is kept, so an analysis, a plan or the applied flag from earlier in a test
    // is still there when the job is polled.
    if (!state.mix) state.mix = std::make_shared<MixState>();
    auto job = std::make_shared<MixJob>();
    job->state = st;
    // In thousandths, so a poll of the running job reports 0.45. No thread stands behind this job;
    // its state changes only when the test or a builtin changes it.
    job->progress = 450;
    state.mix->job = job;
    return job;
}

// Walks one state through no job, a running, a failed and a finished job, and a restart. Each step
// builds on what the last one left behind.
TEST(MixBuiltins, NamesAndTheJobsLifeCycle) {
    auto state = quiet_state();
    EXPECT_EQ(error_of(call(*state, "daw_mix_x")), "unknown builtin daw_mix_x");
    // A known name with one letter more must not match, which shows that names are compared whole.
    EXPECT_EQ(error_of(call(*state, "daw_mix_plans")), "unknown builtin daw_mix_plans");
    // The text form ends each entry with a bar, so the empty error shows as two bars in a row:
    // progress 0, finished 1, no error.
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0|1||");
    EXPECT_EQ(num_of(call(*state, "daw_mix_cancel")), 1);
    EXPECT_EQ(values_text(call(*state, "daw_mix_master")), "");
    EXPECT_EQ(str_of(call(*state, "daw_mix_system")), mix_system_text());

    // A running job: start refuses, poll reports its progress and keeps it, cancel flags it.
    auto job = mix_api_job(*state, MixJobState::running);
    EXPECT_EQ(num_of(call(*state, "daw_mix_start")), 0);
    // The same pointer shows that the refused start left the running job in place.
    EXPECT_EQ(state->mix->job, job);
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0.45|0||");
    EXPECT_EQ(num_of(call(*state, "daw_mix_cancel")), 1);
    EXPECT_TRUE(job->cancel);

    // A failed job reports its text once and is released.
    {
        // Takes the mutex as the worker would, since the builtins read these fields under it.
        std::lock_guard<std::mutex> hold(job->mutex);
        job->state = MixJobState::failed;
        job->error = "cancelled";
    }
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0|1|cancelled|");
    EXPECT_EQ(state->mix->job, nullptr);

    // A finished job installs its analysis at the first poll; the next poll finds no job.
    mix_api_track(*state, "Bass");
    job = mix_api_job(*state, MixJobState::done);
    job->analysis = mix_api_analysis(*state);
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "1|1||");
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0|1||");
    const std::vector<double> master = list_of(call(*state, "daw_mix_master"));
    // Nine values and six bands. Entry 7 is the length in seconds, 8 the clipped frames and 14 the
    // last band.
    ASSERT_EQ(master.size(), 15u);
    EXPECT_EQ(master[0], -16);
    EXPECT_EQ(master[7], 12);
    EXPECT_EQ(master[8], 3);
    EXPECT_EQ(master[14], -9.5);

    // A finished job not yet polled is replaced by the next start, and its result lost; the
    // start drops the installed analysis and the plan.
    job = mix_api_job(*state, MixJobState::done);
    job->analysis = mix_api_analysis(*state);
    state->mix->plan.push_back(MixAction{});
    EXPECT_EQ(num_of(call(*state, "daw_mix_start", {N(30)})), 1);
    // `job` still owns the old job, so its address cannot be reused and different pointers do mean
    // different jobs.
    EXPECT_NE(state->mix->job, job);
    EXPECT_FALSE(state->mix->analysis);
    EXPECT_TRUE(state->mix->plan.empty());
    EXPECT_EQ(values_text(call(*state, "daw_mix_master")), "");
}

TEST(MixBuiltins, ListingsAndPromptFollowTheLiveTracks) {
    auto state = quiet_state();
    const std::string head =
        "Mix analysis of a song. For each track: index, name, instrument, spectral centroid in "
        "Hz, level where it plays in dBFS, share of time it plays, and its guessed role.\n";
    // With no tracks the prompt is just its head and tail. It is kept to work out the length of
    // the tail further down.
    const std::string prompt_empty = str_of(call(*state, "daw_mix_prompt"));
    EXPECT_TRUE(prompt_empty.starts_with(head + "\nAnswer with JSON only: {\"style\""));
    EXPECT_TRUE(prompt_empty.ends_with("Correct a wrong guessed role, keep the rest."));
    EXPECT_EQ(values_text(call(*state, "daw_mix_tracks")), "");

    mix_api_track(*state, "Sub Bass");
    mix_api_track(*state, "Take 1", "");
    mix_api_track(*state, "Lead \"Hi\"");
    state->mix = std::make_shared<MixState>();
    state->mix->analysis = mix_api_analysis(*state);
    // "keys" is taken as chords, which is the role expected for track 1 in the prompt below.
    EXPECT_EQ(num_of(call(*state, "daw_mix_set_role", {N(1), S("keys")})), 1);

    const std::string prompt = str_of(call(*state, "daw_mix_prompt"));
    // The length of the empty prompt less that of the head is the length of the tail, so this cuts
    // the tail off and leaves the head and the track lines.
    EXPECT_EQ(prompt.substr(0, prompt.size() - prompt_empty.size() + head.size()),
              head +
                  "0: \"Sub Bass\" (synth) centroid 200 Hz, level -20 dB, plays 50% of the time, "
                  "guessed bass\n"
                  "1: \"Take 1\" (audio) centroid 1200 Hz, level -21 dB, plays 50% of the time, "
                  "guessed chords\n"
                  "2: \"Lead \"Hi\"\" (synth) centroid 2200 Hz, level -22 dB, plays 50% of the "
                  "time, guessed lead\n");

    const DawResult listing = call(*state, "daw_mix_tracks");
    // Three tracks of 14 entries each.
    ASSERT_EQ(listing.value.as_list()->size(), 42u);
    // The first 48 characters cover the index, the role, the six values and four of the six bands.
    // Measures that the helper did not set show their defaults, -120 or 0.
    EXPECT_EQ(values_text(listing).substr(0, 48), "0|bass|-20|-120|0|200|0|0.5|-120|-120|-120|-120|");

    // The middle track removed: the last one moved to index 1, and its measure with it.
    auto& tracks = engine_of(*state).project.tracks;
    // The analysis still holds three tracks, with "Lead" recorded at index 2, so matching by index
    // alone would now give it the measures of "Take 1".
    tracks.erase(tracks.begin() + 1);
    const std::string after = values_text(call(*state, "daw_mix_tracks"));
    EXPECT_EQ(after.substr(0, 7), "0|bass|");
    EXPECT_EQ(call(*state, "daw_mix_tracks").value.as_list()->size(), 28u);
    // -22 dB was measured for the track at index 2 and is now listed under index 1, so the measure
    // went with its track.
    EXPECT_NE(after.find("|1|lead|-22|"), std::string::npos) << after;
}

// Polls until the job finishes (at most a minute); answers the last poll.
std::string mix_api_wait(DawState& state) {
    DawResult last;
    for (int i = 0; i < 6000; ++i) {
        last = call(state, "daw_mix_poll");
        // Entry 1 is set for a failed job as well, so the loop ends on an error too and the
        // returned text shows it.
        if (last.value.as_list() && last.value.as_list()->at(1) == DawValue::num(1)) break;
        // 6000 rounds of 10 ms make up the minute. After that the last "still running" answer is
        // returned, which fails the caller's comparison.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return values_text(last);
}

// Runs real analyses one after another in one state. Each start drops the analysis before it, so a
// length read after the wait belongs to its own run.
TEST(MixBuiltins, TheLengthLimitReachesTheJob) {
    auto state = quiet_state();
    const std::uint64_t t = mix_api_track(*state, "Pad");
    engine_of(*state).project.tracks[t].clips.push_back(clip_new("c", 0, 80));  // 40 s
    // Limits of 1 and 0 fall back to 150 seconds, longer than the song, so all 40 seconds are
    // analysed; 30 cuts it short.
    for (const auto& [limit, seconds] : {std::pair{1.0, 40.0}, {0.0, 40.0}, {30.0, 30.0}}) {
        ASSERT_EQ(num_of(call(*state, "daw_mix_start", {N(limit)})), 1);
        // Finished with no error text; a failed run would show 0 and its message.
        EXPECT_EQ(mix_api_wait(*state), "1|1||") << limit;
        EXPECT_EQ(list_of(call(*state, "daw_mix_master"))[7], seconds) << limit;
        EXPECT_EQ(list_of(call(*state, "daw_mix_tracks")).size(), 14u);
    }
}

TEST(MixBuiltins, PlanAndApplyTheStoredMoves) {
    auto state = quiet_state();
    EXPECT_EQ(values_text(call(*state, "daw_mix_plan")), "");
    mix_api_track(*state, "Vox");
    state->mix = std::make_shared<MixState>();
    MixAnalysis a = mix_api_analysis(*state);
    // The second setting of the level replaces the helper's -20 dB for track 0.
    a.tracks[0].measure.active_db = -30;  // a vocal far below its target: the fader goes up 9 dB
    a.tracks[0].measure.rms_db = -32;
    state->mix->analysis = a;
    // An empty action is stored first, so the check of the first kind below shows that planning
    // replaces the stored plan rather than adding to it.
    state->mix->plan.push_back(MixAction{});
    const std::string plan = values_text(call(*state, "daw_mix_plan"));
    EXPECT_TRUE(plan.starts_with("0|gain|Vox sits at -30 dB")) << plan;
    EXPECT_NE(state->mix->plan.front().kind, "");
    // Planning changes nothing in the project, so asking again gives the same list.
    EXPECT_EQ(values_text(call(*state, "daw_mix_plan")), plan);

    // Leaving out every position applies nothing and still consumes the plan.
    const std::uint64_t revision = state->revision;
    // The text names positions in the plan. Naming some beyond its end does no harm, so the list
    // need not fit the plan's exact length.
    EXPECT_EQ(num_of(call(*state, "daw_mix_apply", {S("0, 1, 2, 3, 4")})), 0);
    EXPECT_EQ(state->revision, revision);
    EXPECT_TRUE(state->mix->plan.empty());

    // The apply above used up the plan, so it has to be made again before anything can be applied.
    call(*state, "daw_mix_plan");
    const double applied = num_of(call(*state, "daw_mix_apply"));
    EXPECT_GE(applied, 1);
    EXPECT_EQ(engine_of(*state).project.tracks[0].level, 1.5f);
    // One step for the whole plan, however many moves it held.
    EXPECT_EQ(state->revision, revision + 1);
    EXPECT_TRUE(state->dirty);
    EXPECT_EQ(num_of(call(*state, "daw_mix_apply")), 0);

    // A plan made for a track that has since been replaced at its index moves nothing.
    auto job = mix_api_job(*state, MixJobState::done);
    job->analysis = a;
    call(*state, "daw_mix_poll");
    call(*state, "daw_mix_plan");
    auto& tracks = engine_of(*state).project.tracks;
    // The new track has the same name and index as the old one but another serial, so a match by
    // either of the first two would wrongly move it.
    tracks.clear();
    mix_api_track(*state, "Vox");
    call(*state, "daw_mix_apply");
    // 0.8 is the level a new track starts with, so the fader was not touched.
    EXPECT_EQ(tracks[0].level, 0.8f);
    EXPECT_TRUE(tracks[0].effects.empty());
}

// The state after `mix_api_analysis` of Vox (track 0) and Pad (track 1), Vox 10 dB below its
// target.
std::unique_ptr<DawState> mix_api_two_tracks() {
    auto state = quiet_state();
    mix_api_track(*state, "Vox");
    mix_api_track(*state, "Pad");
    state->mix = std::make_shared<MixState>();
    MixAnalysis a = mix_api_analysis(*state);
    a.tracks[0].measure.active_db = -28;
    a.tracks[0].measure.rms_db = -30;
    a.tracks[1].measure.active_db = -27;
    a.tracks[1].measure.rms_db = -30;
    a.tracks[1].measure.bands[1] = -4;  // a low end the EQ cuts
    // Well under the default target of -14 LUFS, so that a master move is called for.
    a.master.loudness = -20;
    state->mix->analysis = a;
    return state;
}

// The kind of each entry of a plan listing.
std::vector<std::string> mix_api_kinds(const DawResult& plan) {
    std::vector<std::string> out;
    const DawList& items = *plan.value.as_list();
    // An action takes six entries with its kind second, so the kinds stand at 1, 7, 13 and so on.
    for (std::size_t i = 1; i < items.size(); i += 6) out.push_back(*items[i].as_str());
    return out;
}

TEST(MixBuiltins, APlanIsAppliedOnceFromItsAnalysis) {
    auto state = mix_api_two_tracks();
    auto& tracks = engine_of(*state).project.tracks;
    EXPECT_EQ(mix_api_kinds(call(*state, "daw_mix_plan")),
              (std::vector<std::string>{"gain", "eq", "master"}));
    // The master move counts as well, so the answer is three for two tracks.
    EXPECT_EQ(num_of(call(*state, "daw_mix_apply")), 3);
    const float vox = tracks[0].level;
    EXPECT_GT(vox, 0.8f);
    // Planning again on the same analysis asks for a new one and moves nothing.
    const std::string again = values_text(call(*state, "daw_mix_plan"));
    // A note carries -1 as its track and three zero values. It replaces the stored plan, which is
    // why the apply after it answers 0.
    EXPECT_EQ(again,
              "-1|note|the moves of the last plan were applied after this analysis, which shows "
              "the mix before them: analyse the mix again for a new plan|0|0|0|");
    EXPECT_EQ(num_of(call(*state, "daw_mix_apply")), 0);
    EXPECT_EQ(tracks[0].level, vox);
    // A new analysis plans afresh (these measures again: the fader is already at its top).
    auto job = mix_api_job(*state, MixJobState::done);
    // A copy of the old measures delivered as a new result: the poll takes them as fresh and
    // allows planning again.
    job->analysis = *state->mix->analysis;
    call(*state, "daw_mix_poll");
    EXPECT_EQ(mix_api_kinds(call(*state, "daw_mix_plan")),
              (std::vector<std::string>{"eq", "master"}));
}

// A track can go at two moments. Gone before the plan, no move is made for it and nothing is
// reported; gone after it, its stored move is missed and named in the status.
TEST(MixBuiltins, TracksRemovedAfterTheAnalysisOrThePlan) {
    struct Case {
        const char* name;
        bool before_plan;  // removed between analysis and plan, else between plan and apply
        std::size_t removed;
        std::vector<std::string> kinds;  // of the plan
        double applied;
        std::string status;
    };
    const Case cases[] = {
        {"Vox before the plan", true, 0, {"eq", "master"}, 2, ""},
        {"Pad before the plan", true, 1, {"gain", "master"}, 2, ""},
        {"Vox after the plan", false, 0, {"gain", "eq", "master"}, 2,
         "Mix: a move not applied, the track is gone: gain on Vox"},
        {"Pad after the plan", false, 1, {"gain", "eq", "master"}, 2,
         "Mix: a move not applied, the track is gone: eq on Pad"},
    };
    for (const Case& c : cases) {
        auto state = mix_api_two_tracks();
        auto& tracks = engine_of(*state).project.tracks;
        // Removing index 0 shifts Pad down to it, so the stored move for Pad has to find its track
        // by something other than the index.
        const auto remove = [&] {
            tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(c.removed));
        };
        if (c.before_plan) remove();
        EXPECT_EQ(mix_api_kinds(call(*state, "daw_mix_plan")), c.kinds) << c.name;
        if (!c.before_plan) remove();
        // Two in each case: the move of the track that is left and the master move. Before the
        // plan only two moves are made; after it, one of three is missed.
        EXPECT_EQ(num_of(call(*state, "daw_mix_apply")), c.applied) << c.name;
        EXPECT_EQ(str_of(call(*state, "daw_status")), c.status) << c.name;
        // The one track left got its move wherever it sits now.
        EXPECT_EQ(tracks.size(), 1u);
        // Vox is to have a raised fader and Pad one effect, the EQ. Checking the survivor shows
        // that it got its own move and not that of the removed track.
        const bool moved = tracks[0].name == "Vox" ? tracks[0].level > 0.8f
                                                   : tracks[0].effects.size() == 1;
        EXPECT_TRUE(moved) << c.name;
    }
}

// The measures stay the same in each case while the live solo and mute switches differ, so any
// change in the last entry comes from those switches alone.
TEST(MixBuiltins, SoloAndMuteDecideTheMasterMove) {
    // Vox and Pad measured as both played; the last entry of the plan after a change.
    struct Case {
        const char* name;
        bool vox_muted, pad_muted, pad_solo;
        // Only the start of the entry, so a case may stop before a number it does not fix, as "vox
        // muted" does.
        std::string last;
    };
    // The gain is what separates the estimate from the target: from -16.5 it takes +2.5 dB to
    // reach -14, and from -17.6, with Pad silent, +3.6 dB. With a solo on, a note stands in place
    // of the master move.
    const Case cases[] = {
        {"as measured", false, false, false,
         "-1|master|the mix is at about -16.5 LUFS after these moves; the master goes +2.5 dB "
         "toward -14 LUFS (the limiter stays on)|"},
        {"pad muted", false, true, false,
         "-1|master|the mix is at about -17.6 LUFS after these moves; the master goes +3.6 dB "
         "toward -14 LUFS (the limiter stays on)|"},
        {"vox muted", true, false, false,
         "-1|master|the mix is at about -23.0 LUFS after these moves; the master goes "},
        {"pad soloed", false, false, true,
         "-1|note|Pad soloed: the master is left as it is while a solo decides what plays|"},
    };
    for (const Case& c : cases) {
        auto state = mix_api_two_tracks();
        auto& tracks = engine_of(*state).project.tracks;
        tracks[0].muted = c.vox_muted;
        tracks[1].muted = c.pad_muted;
        tracks[1].solo = c.pad_solo;
        const std::string plan = values_text(call(*state, "daw_mix_plan"));
        // The entry for the master, or the note in its place, comes last and has the track number
        // -1, so the search runs from the end.
        const std::size_t at = plan.rfind("-1|");
        ASSERT_NE(at, std::string::npos) << c.name;
        EXPECT_EQ(plan.substr(at, c.last.size()), c.last) << c.name;
        call(*state, "daw_mix_apply");
        // Solo and mute stay as the user set them.
        EXPECT_EQ(tracks[1].solo, c.pad_solo) << c.name;
        EXPECT_EQ(tracks[1].muted, c.pad_muted) << c.name;
    }
}

// Fills in each part of the assistant's state, leaves an analysis running and then replaces the
// project in both possible ways. Nothing of the old project may show through afterwards.
TEST(MixBuiltins, ANewOrOpenedProjectStartsTheAssistantAfresh) {
    TempDir dir("mix-new");
    const std::string saved = (dir.path() / "song.json").string();
    {
        // A separate state writes the file that the load case opens, so that the load succeeds
        // with a real project.
        auto state = quiet_state();
        mix_api_track(*state, "Flute");
        ASSERT_EQ(num_of(call(*state, "daw_project_save", {S(saved)})), 1);
    }
    for (const char* change : {"daw_new", "daw_project_load"}) {
        auto state = quiet_state();
        const std::uint64_t t = mix_api_track(*state, "Lead");
        // The clip gives the analysis something to work on after the start.
        engine_of(*state).project.tracks[t].clips.push_back(clip_new("c", 0, 8));
        call(*state, "daw_mix_set_role", {N(0), S("fx")});
        call(*state, "daw_mix_style", {N(-9), N(0.5), N(0.5), N(0.5)});
        state->mix->analysis = mix_api_analysis(*state);
        // The plan is made while the analysis is there: the start that follows drops both.
        call(*state, "daw_mix_plan");
        ASSERT_EQ(num_of(call(*state, "daw_mix_start", {N(30)})), 1);
        // This share keeps the job alive after the state has let go of it, so its cancel flag can
        // still be read.
        const std::shared_ptr<MixJob> job = state->mix->job;
        if (std::string_view(change) == "daw_new") {
            call(*state, change);
        } else {
            call(*state, change, {S(saved)});
        }
        // The running analysis is told to stop and nothing of it or of the old project stays.
        EXPECT_TRUE(job->cancel) << change;
        EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0|1||") << change;
        EXPECT_EQ(values_text(call(*state, "daw_mix_master")), "") << change;
        EXPECT_EQ(values_text(call(*state, "daw_mix_plan")), "") << change;
        EXPECT_EQ(num_of(call(*state, "daw_mix_apply")), 0) << change;
        // The change dropped the old `state->mix`. The polls and listings above made a new one, so
        // it can be read here.
        EXPECT_TRUE(state->mix->overrides.empty()) << change;
        EXPECT_FALSE(state->mix->style) << change;
        EXPECT_FALSE(state->mix->analysis) << change;
        // A finished run of the old project that would still report is gone with its job.
        mix_api_wait(*state);
        EXPECT_FALSE(state->mix->analysis) << change;
    }
}

TEST(MixBuiltins, StyleAndRoles) {
    auto state = quiet_state();
    // Reads the optional without a check, so it may be called only after a style was accepted.
    auto style = [&] {
        const MixStyle s = *state->mix->style;
        return std::vector<float>{s.loudness, s.brightness, s.punch, s.width};
    };
    EXPECT_EQ(num_of(call(*state, "daw_mix_style")), 1);
    // Missing arguments read as 0: the loudness comes down to its upper limit of -6, and the other
    // three allow 0.
    EXPECT_EQ(style(), (std::vector<float>{-6, 0, 0, 0}));
    call(*state, "daw_mix_style", {N(-40), N(3), N(-1), N(2)});
    // Each value lands on the nearer end of its range: -40 on -24, 3 on 1, -1 on 0 and 2 on 1.
    EXPECT_EQ(style(), (std::vector<float>{-24, 1, 0, 1}));
    // A value that is not a number is refused and leaves the style as it was.
    const double nan = std::nan("");
    // Covers numbers and text, NaN and both infinities, at the first and at later positions. Where
    // a valid -14 comes first, it must not be stored on its own.
    const std::vector<DawValue> refused[] = {{N(nan)},
                                             {S("nan")},
                                             {N(-14), N(nan)},
                                             {N(-14), N(0), N(0), S("-NaN")},
                                             {S("-inf")},
                                             {N(-14), N(HUGE_VAL)}};
    for (const auto& args : refused) {
        EXPECT_EQ(num_of(call(*state, "daw_mix_style", args)), 0);
        EXPECT_EQ(style(), (std::vector<float>{-24, 1, 0, 1}));
    }
    // Huge but finite, so it is taken and limited to -24. The two missing values become 0.
    EXPECT_EQ(num_of(call(*state, "daw_mix_style", {N(-1e300), N(0.5)})), 1);
    EXPECT_EQ(style(), (std::vector<float>{-24, 0.5f, 0, 0}));

    // Case, outer spaces and the plural are all accepted. The project has no tracks here, yet the
    // role for index 2 is kept.
    EXPECT_EQ(num_of(call(*state, "daw_mix_set_role", {N(2), S(" Vocals ")})), 1);
    // A number is no role word. It is refused, and the vocal role given just before stays.
    EXPECT_EQ(num_of(call(*state, "daw_mix_set_role", {N(2), N(3)})), 0);
    EXPECT_EQ(state->mix->overrides, (std::map<std::uint64_t, MixRole>{{2, MixRole::vocal}}));
}

TEST(MixBuiltins, AnswerReading) {
    struct Case {
        std::string answer;
        double taken;
        std::map<std::uint64_t, MixRole> roles;
        // Empty when the answer must leave the style unset, which is not the same as a style of
        // defaults.
        std::optional<std::vector<float>> style;
    };
    // In the first case "x" is no index and "piano" means chords, so two of three count. Further
    // down, 18446744073709551616 is one past the largest key and is refused while
    // 18446744073709551615 is taken. A text "-9" for the loudness gives the default -14, and a
    // trailing comma makes the whole answer unreadable.
    const Case cases[] = {
        {"Sure. {\"roles\": {\"0\": \"bass\", \"x\": \"pad\", \"1\": \"piano\"}} Enjoy!",
         2,
         {{0, MixRole::bass}, {1, MixRole::chords}},
         std::nullopt},
        {"} then {", 0, {}, std::nullopt},
        {"no braces at all", 0, {}, std::nullopt},
        {"{\"style\": {\"loudness\": -30}}", 0, {}, std::vector<float>{-24, 0, 0.5f, 0.5f}},
        {"{\"roles\": {\"1\": \"pad\", \"01\": \"bass\"}}", 2, {{1, MixRole::pad}}, std::nullopt},
        {"{\"roles\": {\"+3\": \"fx\", \"+\": \"fx\", \"-1\": \"fx\", \"\": \"fx\", \"2\": 5, "
         "\"18446744073709551616\": \"fx\", \"18446744073709551615\": \"lead\"}}",
         2,
         {{3, MixRole::fx}, {18446744073709551615ull, MixRole::lead}},
         std::nullopt},
        {"{\"roles\": {\"0\": \"bass\"}, \"style\": {\"loudness\": \"-9\", \"brightness\": 1e300, "
         "\"punch\": -1, \"width\": 0.25}}",
         1,
         {{0, MixRole::bass}},
         std::vector<float>{-14, 1, 0, 0.25f}},
        // A number past the double range reads as out of range; the rest of the answer stays.
        {"{\"roles\": {\"0\": \"bass\", \"1\": \"pad\"}, \"style\": {\"loudness\": 1e400, "
         "\"brightness\": -1E+999, \"punch\": 1e-400, \"width\": 4e38}}",
         2,
         {{0, MixRole::bass}, {1, MixRole::pad}},
         std::vector<float>{-6, -1, 0, 1}},
        {"{\"roles\": {\"0\": \"bass\",}}", 0, {}, std::nullopt},
        {"{\"roles\": [\"bass\"], \"style\": 3}", 0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new state for each case, so no role or style is left over from the one before.
        auto state = quiet_state();
        EXPECT_EQ(num_of(call(*state, "daw_mix_parse", {S(c.answer)})), c.taken) << c.answer;
        // `daw_mix_parse` creates the mix state even when it takes nothing from the answer, so it
        // can be read here.
        EXPECT_EQ(state->mix->overrides, c.roles) << c.answer;
        ASSERT_EQ(state->mix->style.has_value(), c.style.has_value()) << c.answer;
        if (c.style) {
            const MixStyle s = *state->mix->style;
            EXPECT_EQ((std::vector<float>{s.loudness, s.brightness, s.punch, s.width}), *c.style);
        }
    }
    // A hostile answer nested a million deep is refused, not walked.
    auto state = quiet_state();
    // The first "{" and the last "}" enclose all two million characters, so the parser is given
    // the full depth.
    EXPECT_EQ(num_of(call(*state, "daw_mix_parse",
                          {S(std::string(1'000'000, '{') + std::string(1'000'000, '}'))})),
              0);
}

// A round trip: the fake model reads the prompt text and its answer goes back through the parser,
// so a change to the line format on one side only shows up here.
TEST(MixBuiltins, TheFakeModelAnswersEveryTrackOfThePrompt) {
    auto state = quiet_state();
    mix_api_track(*state, "Deep Bass");
    mix_api_track(*state, "Strings");
    mix_api_track(*state, "Main Vox");
    mix_api_track(*state, "Track 4");
    state->mix = std::make_shared<MixState>();
    state->mix->analysis = mix_api_analysis(*state);
    const std::string answer =
        testing::fake_mix_answer(str_of(call(*state, "daw_mix_prompt")));
    // One role for each track, so no line of the prompt was overlooked.
    EXPECT_EQ(num_of(call(*state, "daw_mix_parse", {S(answer)})), 4);
    EXPECT_EQ(state->mix->overrides,
              (std::map<std::uint64_t, MixRole>{{0, MixRole::bass},
                                                {1, MixRole::pad},
                                                {2, MixRole::vocal},
                                                {3, MixRole::lead}}));
    // Differs from the default of -14, so the loudness was really read from the answer.
    EXPECT_EQ(state->mix->style->loudness, -11);
}

}  // namespace
}  // namespace zunt::daw
