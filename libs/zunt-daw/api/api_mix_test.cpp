#include "api_mix.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
    tracks.back().instrument_kind = std::move(kind);
    return tracks.size() - 1;
}

// An analysis of every track of the project as it is now: track t measured with centroid
// 200 + 1000 t Hz, active level -20 - t dB, activity 0.5; the master at -16 LUFS over 12 s.
MixAnalysis mix_api_analysis(DawState& state) {
    MixAnalysis a;
    const auto& tracks = engine_of(state).project.tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        TrackMeasure m{t, tracks[t].serial, {}};
        m.measure.centroid_hz = 200 + 1000.0f * static_cast<float>(t);
        m.measure.active_db = -20 - static_cast<float>(t);
        m.measure.activity = 0.5f;
        a.tracks.push_back(m);
    }
    a.master.loudness = -16;
    a.master.clipped_frames = 3;
    a.master.bands[5] = -9.5f;
    a.seconds = 12;
    return a;
}

// A job left in the state as the thread would leave it.
std::shared_ptr<MixJob> mix_api_job(DawState& state, MixJobState st) {
    if (!state.mix) state.mix = std::make_shared<MixState>();
    auto job = std::make_shared<MixJob>();
    job->state = st;
    job->progress = 450;
    state.mix->job = job;
    return job;
}

TEST(MixBuiltins, NamesAndTheJobsLifeCycle) {
    auto state = quiet_state();
    EXPECT_EQ(error_of(call(*state, "daw_mix_x")), "unknown builtin daw_mix_x");
    EXPECT_EQ(error_of(call(*state, "daw_mix_plans")), "unknown builtin daw_mix_plans");
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0|1||");
    EXPECT_EQ(num_of(call(*state, "daw_mix_cancel")), 1);
    EXPECT_EQ(values_text(call(*state, "daw_mix_master")), "");
    EXPECT_EQ(str_of(call(*state, "daw_mix_system")), mix_system_text());

    // A running job: start refuses, poll reports its progress and keeps it, cancel flags it.
    auto job = mix_api_job(*state, MixJobState::running);
    EXPECT_EQ(num_of(call(*state, "daw_mix_start")), 0);
    EXPECT_EQ(state->mix->job, job);
    EXPECT_EQ(values_text(call(*state, "daw_mix_poll")), "0.45|0||");
    EXPECT_EQ(num_of(call(*state, "daw_mix_cancel")), 1);
    EXPECT_TRUE(job->cancel);

    // A failed job reports its text once and is released.
    {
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
    const std::string prompt_empty = str_of(call(*state, "daw_mix_prompt"));
    EXPECT_TRUE(prompt_empty.starts_with(head + "\nAnswer with JSON only: {\"style\""));
    EXPECT_TRUE(prompt_empty.ends_with("Correct a wrong guessed role, keep the rest."));
    EXPECT_EQ(values_text(call(*state, "daw_mix_tracks")), "");

    mix_api_track(*state, "Sub Bass");
    mix_api_track(*state, "Take 1", "");
    mix_api_track(*state, "Lead \"Hi\"");
    state->mix = std::make_shared<MixState>();
    state->mix->analysis = mix_api_analysis(*state);
    EXPECT_EQ(num_of(call(*state, "daw_mix_set_role", {N(1), S("keys")})), 1);

    const std::string prompt = str_of(call(*state, "daw_mix_prompt"));
    EXPECT_EQ(prompt.substr(0, prompt.size() - prompt_empty.size() + head.size()),
              head +
                  "0: \"Sub Bass\" (synth) centroid 200 Hz, level -20 dB, plays 50% of the time, "
                  "guessed bass\n"
                  "1: \"Take 1\" (audio) centroid 1200 Hz, level -21 dB, plays 50% of the time, "
                  "guessed chords\n"
                  "2: \"Lead \"Hi\"\" (synth) centroid 2200 Hz, level -22 dB, plays 50% of the "
                  "time, guessed lead\n");

    const DawResult listing = call(*state, "daw_mix_tracks");
    ASSERT_EQ(listing.value.as_list()->size(), 42u);
    EXPECT_EQ(values_text(listing).substr(0, 48), "0|bass|-20|-120|0|200|0|0.5|-120|-120|-120|-120|");

    // The middle track removed: the last one moved to index 1, so neither keeps a row.
    auto& tracks = engine_of(*state).project.tracks;
    tracks.erase(tracks.begin() + 1);
    EXPECT_EQ(values_text(call(*state, "daw_mix_tracks")).substr(0, 7), "0|bass|");
    EXPECT_EQ(call(*state, "daw_mix_tracks").value.as_list()->size(), 14u);
}

// Polls until the job finishes (at most a minute); answers the last poll.
std::string mix_api_wait(DawState& state) {
    DawResult last;
    for (int i = 0; i < 6000; ++i) {
        last = call(state, "daw_mix_poll");
        if (last.value.as_list() && last.value.as_list()->at(1) == DawValue::num(1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return values_text(last);
}

TEST(MixBuiltins, TheLengthLimitReachesTheJob) {
    auto state = quiet_state();
    const std::uint64_t t = mix_api_track(*state, "Pad");
    engine_of(*state).project.tracks[t].clips.push_back(clip_new("c", 0, 80));  // 40 s
    for (const auto& [limit, seconds] : {std::pair{1.0, 40.0}, {0.0, 40.0}, {30.0, 30.0}}) {
        ASSERT_EQ(num_of(call(*state, "daw_mix_start", {N(limit)})), 1);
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
    a.tracks[0].measure.active_db = -30;  // a vocal far below its target: the fader goes up 9 dB
    a.tracks[0].measure.rms_db = -32;
    state->mix->analysis = a;
    state->mix->plan.push_back(MixAction{});
    const std::string plan = values_text(call(*state, "daw_mix_plan"));
    EXPECT_TRUE(plan.starts_with("0|gain|Vox sits at -30 dB")) << plan;
    EXPECT_NE(state->mix->plan.front().kind, "");
    EXPECT_EQ(values_text(call(*state, "daw_mix_plan")), plan);

    // Leaving out every position applies nothing and still consumes the plan.
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(num_of(call(*state, "daw_mix_apply", {S("0, 1, 2, 3, 4")})), 0);
    EXPECT_EQ(state->revision, revision);
    EXPECT_TRUE(state->mix->plan.empty());

    call(*state, "daw_mix_plan");
    const double applied = num_of(call(*state, "daw_mix_apply"));
    EXPECT_GE(applied, 1);
    EXPECT_EQ(engine_of(*state).project.tracks[0].level, 1.5f);
    EXPECT_EQ(state->revision, revision + 1);
    EXPECT_TRUE(state->dirty);
    EXPECT_EQ(num_of(call(*state, "daw_mix_apply")), 0);

    // A plan made for a track that has since been replaced at its index moves nothing.
    call(*state, "daw_mix_plan");
    auto& tracks = engine_of(*state).project.tracks;
    tracks.clear();
    mix_api_track(*state, "Vox");
    call(*state, "daw_mix_apply");
    EXPECT_EQ(tracks[0].level, 0.8f);
    EXPECT_TRUE(tracks[0].effects.empty());
}

TEST(MixBuiltins, StyleAndRoles) {
    auto state = quiet_state();
    auto style = [&] {
        const MixStyle s = *state->mix->style;
        return std::vector<float>{s.loudness, s.brightness, s.punch, s.width};
    };
    EXPECT_EQ(num_of(call(*state, "daw_mix_style")), 1);
    EXPECT_EQ(style(), (std::vector<float>{-6, 0, 0, 0}));
    call(*state, "daw_mix_style", {N(-40), N(3), N(-1), N(2)});
    EXPECT_EQ(style(), (std::vector<float>{-24, 1, 0, 1}));

    EXPECT_EQ(num_of(call(*state, "daw_mix_set_role", {N(2), S(" Vocals ")})), 1);
    EXPECT_EQ(num_of(call(*state, "daw_mix_set_role", {N(2), N(3)})), 0);
    EXPECT_EQ(state->mix->overrides, (std::map<std::uint64_t, MixRole>{{2, MixRole::vocal}}));
}

TEST(MixBuiltins, AnswerReading) {
    struct Case {
        std::string answer;
        double taken;
        std::map<std::uint64_t, MixRole> roles;
        std::optional<std::vector<float>> style;
    };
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
        {"{\"roles\": {\"0\": \"bass\",}}", 0, {}, std::nullopt},
        {"{\"roles\": [\"bass\"], \"style\": 3}", 0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto state = quiet_state();
        EXPECT_EQ(num_of(call(*state, "daw_mix_parse", {S(c.answer)})), c.taken) << c.answer;
        EXPECT_EQ(state->mix->overrides, c.roles) << c.answer;
        ASSERT_EQ(state->mix->style.has_value(), c.style.has_value()) << c.answer;
        if (c.style) {
            const MixStyle s = *state->mix->style;
            EXPECT_EQ((std::vector<float>{s.loudness, s.brightness, s.punch, s.width}), *c.style);
        }
    }
    // A hostile answer nested a million deep is refused, not walked.
    auto state = quiet_state();
    EXPECT_EQ(num_of(call(*state, "daw_mix_parse",
                          {S(std::string(1'000'000, '{') + std::string(1'000'000, '}'))})),
              0);
}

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
    EXPECT_EQ(num_of(call(*state, "daw_mix_parse", {S(answer)})), 4);
    EXPECT_EQ(state->mix->overrides,
              (std::map<std::uint64_t, MixRole>{{0, MixRole::bass},
                                                {1, MixRole::pad},
                                                {2, MixRole::vocal},
                                                {3, MixRole::lead}}));
    EXPECT_EQ(state->mix->style->loudness, -11);
}

}  // namespace
}  // namespace zunt::daw
