/*
 * Calls the articulation builtins by name on a quiet state and checks both what the script gets
 * back and what is left behind: the run in `artic_run`, the revision, and the automation lanes of
 * the tracks. Helpers build a track of known size and start a run, so group counts can be worked
 * out by hand. A begin comes before anything that reads the run, since the pointer is null until
 * then. The last test plays a whole session twice, feeding prompts to a fake model and its answers
 * to apply, to show that the lanes repeat.
 */
#include "api_artic.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "articulate/artic.hpp"
#include "zunt/daw/testing/fake_model.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::error_of;
using testing::KnobInstrument;
using testing::N;
using testing::num_of;
using testing::quiet_state;
using testing::S;
using testing::str_of;

// Appends a track whose instrument offers `count` parameters besides its pan ("level 0",
// "level 1", ...: all of class other, none refused); answers its index.
std::uint64_t artic_api_track(DawState& state, std::size_t count, std::string kind = "synth") {
    std::vector<SavedParam> params;
    for (std::size_t i = 0; i < count; ++i) params.emplace_back(fmt::format("level {}", i), 0.5f);
    // A reference to the vector, not to a track: the append may move the tracks, so callers get an
    // index.
    auto& tracks = engine_of(state).project.tracks;
    tracks.push_back(track_new("T", TrackKind::Instrument, 0,
                               std::make_unique<KnobInstrument>(std::move(params))));
    tracks.back().instrument_kind = std::move(kind);
    return tracks.size() - 1;
}

std::vector<std::size_t> artic_api_group_sizes(const DawState& state) {
    std::vector<std::size_t> out;
    for (const auto& g : state.artic_run->groups) out.push_back(g.size());
    return out;
}

// Answers the number of groups. The seed argument is fixed at 5, so the run's seed is 16 and a
// random draw repeats from one test run to the next.
double artic_api_begin(DawState& state, std::string mode, double track = 0, double count = 0,
                       std::string request = "") {
    return num_of(
        call(state, "daw_artic_begin",
             {S(std::move(mode)), N(track), N(count), N(5), N(0.5), S(std::move(request))}));
}

TEST(ArticBuiltins, UnknownNamesAndNoRun) {
    auto state = quiet_state();
    artic_api_track(*state, 3);
    EXPECT_EQ(error_of(call(*state, "daw_artic_x")), "unknown builtin daw_artic_x");
    EXPECT_EQ(error_of(call(*state, "daw_artic_begins")), "unknown builtin daw_artic_begins");
    // Without a run, apply returns before it marks an edit, so the revision must not move.
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(num_of(call(*state, "daw_artic_apply", {N(0), S("")})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_artic_prompt", {N(0)})), "");
    EXPECT_EQ(str_of(call(*state, "daw_artic_info")), "");
    EXPECT_EQ(state->revision, revision);
    EXPECT_TRUE(engine_of(*state).project.tracks[0].automation.empty());
    // The second end finds the run already gone and still answers nothing, so a script may end
    // twice.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call(*state, "daw_artic_end").value, DawValue::nothing());
    EXPECT_FALSE(str_of(call(*state, "daw_artic_system")).empty());
    // An unknown name leaves the run alone.
    EXPECT_EQ(artic_api_begin(*state, "single"), 1);
    EXPECT_EQ(error_of(call(*state, "daw_artic_")), "unknown builtin daw_artic_");
    EXPECT_NE(state->artic_run, nullptr);
}

TEST(ArticBuiltins, BeginModesGroupTheOffer) {
    auto state = quiet_state();
    artic_api_track(*state, 24);  // 25 with its pan
    artic_api_track(*state, 54);  // 55
    artic_api_track(*state, 4, "drums");
    EXPECT_EQ(artic_api_begin(*state, "single", 0), 3);
    EXPECT_EQ(artic_api_group_sizes(*state), (std::vector<std::size_t>{10, 10, 5}));
    EXPECT_EQ(state->artic_run->tracks, std::vector<std::uint64_t>{0});
    // All tracks: the second keeps 40; the drum track offers nothing.
    EXPECT_EQ(artic_api_begin(*state, "all", 0), 7);
    // The 25 parameters stay under the limit of 40 and make three groups; the 55 are cut to 40 and
    // make four. Grouping starts afresh with each track, so the group of 5 is not filled up from
    // the second one.
    EXPECT_EQ(artic_api_group_sizes(*state), (std::vector<std::size_t>{10, 10, 5, 10, 10, 10, 10}));
    EXPECT_EQ(state->artic_run->tracks, (std::vector<std::uint64_t>{0, 1}));
    // A drum track is offered when asked for alone; an index past the last offers nothing.
    EXPECT_EQ(artic_api_begin(*state, "single", 2), 1);
    EXPECT_EQ(artic_api_begin(*state, "single", 3), 0);
    EXPECT_EQ(str_of(call(*state, "daw_artic_info")), "0 automation lanes on 0 tracks");
    // Random: count 0 offers one parameter, 100 at most 64, gathered track by track.
    EXPECT_EQ(artic_api_begin(*state, "random", 0, 0), 1);
    EXPECT_EQ(artic_api_group_sizes(*state), std::vector<std::size_t>{1});
    // The answer is not checked because it depends on the draw: 64 parameters make 7 groups when
    // split 20 and 44 between the tracks, but 8 when split 21 and 43.
    artic_api_begin(*state, "random", 0, 100);
    std::size_t offered = 0;
    std::uint64_t last_track = 0;
    for (const auto& g : state->artic_run->groups) {
        offered += g.size();
        EXPECT_GE(g.front().track, last_track);
        last_track = g.front().track;
        // Prompt and apply take the track from a group's first parameter alone, so a group mixing
        // tracks would put lanes on the wrong one.
        for (const ArticParam& p : g) EXPECT_EQ(p.track, g.front().track);
        EXPECT_NE(g.front().track, 2u);
    }
    // 80 parameters are on offer, since random skips the limit of 40 a track and the drum track is
    // left out; the count of 100 is clamped to 64.
    EXPECT_EQ(offered, 64u);
    // The seed is |seed| + 11; the request is kept in lower case.
    call(*state, "daw_artic_begin",
         {S("single"), N(0), N(0), N(-4.7), N(3), S("Slow and SUBTLE build")});
    // The fraction is dropped: 4.7 becomes 4, and 4 + 11 = 15.
    EXPECT_EQ(state->artic_run->seed, 15u);
    EXPECT_EQ(state->artic_run->default_amount, 1.0f);
    EXPECT_EQ(state->artic_run->request, "slow and subtle build");
    EXPECT_EQ(state->artic_run->rate_factor, 2.0);
}

TEST(ArticBuiltins, ApplyWritesLanesAndInfoCountsThem) {
    auto state = quiet_state();
    auto& tracks = engine_of(*state).project.tracks;
    // Four parameters with the pan; the two that get drawn lanes below are not offered, so group 0
    // holds "level a" and the pan.
    tracks.push_back(track_new("A", TrackKind::Instrument, 0,
                               std::make_unique<KnobInstrument>(std::vector<SavedParam>{
                                   {"x1", 0.5f}, {"x2", 0.5f}, {"level a", 0.5f}})));
    // Two lanes the user drew: left alone and counted.
    tracks[0].automation = {{"x1", {{0, 0}, {4, 1}}}, {"x2", {{0, 0}, {4, 1}}}};
    // Without an instrument a track still offers its pan, which makes group 1 with a single
    // parameter.
    tracks.push_back(track_new("B", TrackKind::Instrument, 0, nullptr));
    EXPECT_EQ(artic_api_begin(*state, "all"), 2);
    EXPECT_EQ(str_of(call(*state, "daw_artic_info")),
              "0 automation lanes on 2 tracks (2 you drew yourself left alone)");
    // An empty answer still writes a lane for each parameter of these groups, and the groups may
    // be applied in any order.
    EXPECT_EQ(num_of(call(*state, "daw_artic_apply", {N(1), S("")})), 1);
    EXPECT_EQ(num_of(call(*state, "daw_artic_apply", {N(0), S("")})), 2);
    EXPECT_EQ(num_of(call(*state, "daw_artic_apply", {N(2), S("")})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_artic_info")),
              "3 automation lanes on 2 tracks (2 you drew yourself left alone)");
    // The drawn lanes stay in front and the two new ones are appended behind them, so lane 0 is
    // still "x1" with its two points.
    EXPECT_EQ(tracks[0].automation.size(), 4u);
    EXPECT_EQ(tracks[0].automation[0].points.size(), 2u);

    // Applying again replaces the points; a removed track makes its group write nothing, yet the
    // call still marks an edit.
    const std::vector<AutoPoint> before = tracks[1].automation.at(0).points;
    EXPECT_EQ(num_of(call(*state, "daw_artic_apply", {N(1), S("")})), 1);
    // The lane is found by its key and its points are replaced; an append would leave two here.
    ASSERT_EQ(tracks[1].automation.size(), 1u);
    EXPECT_EQ(tracks[1].automation[0].points.size(), before.size());
    // The run names tracks by index, so group 1 now points past the end of the project.
    tracks.pop_back();
    const std::uint64_t revision = state->revision;
    state->dirty = false;
    EXPECT_EQ(num_of(call(*state, "daw_artic_apply", {N(1), S("")})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_artic_prompt", {N(1)})), "");
    // One step for the one apply; the prompt in between does not mark.
    EXPECT_EQ(state->revision, revision + 1);
    EXPECT_TRUE(state->dirty);

    // One lane on one track.
    auto one = quiet_state();
    engine_of(*one).project.tracks.push_back(track_new("C", TrackKind::Instrument, 0, nullptr));
    artic_api_begin(*one, "single");
    call(*one, "daw_artic_apply", {N(0), S("")});
    EXPECT_EQ(str_of(call(*one, "daw_artic_info")), "1 automation lane on 1 track");
}

// A Zunt Synth X track "Lead" holding a phrase over 8 bars, and a model answering each group.
struct ArticModelRun {
    std::unique_ptr<DawState> state = quiet_state();
    std::vector<std::string> prompts;
    double groups = 0;
    double written = 0;

    ArticModelRun() {
        call(*state, "daw_track_add", {S("synth"), S("")});
        call(*state, "daw_track_set_name", {N(0), S("Lead")});
        // 32 beats are the 8 bars the prompt has to name, at four beats a bar.
        call(*state, "daw_clip_add_midi", {N(0), N(0), N(32)});
        std::vector<double> notes;
        // Seven numbers a note. The first runs 0, 2, ... 30, which stays inside the clip's 32
        // beats, and the third cycles from 60 to 64.
        for (int i = 0; i < 16; ++i)
            for (double x : {i * 2.0, 1.5, 60.0 + i % 5, 0.8, 0.0, 0.5, 0.5}) notes.push_back(x);
        DawList list;
        for (double x : notes) list.push_back(N(x));
        call(*state, "daw_clip_set_notes", {N(0), N(0), DawValue::list(std::move(list))});
        groups = num_of(call(*state, "daw_artic_begin",
                             {S("single"), N(0), N(0), N(42), N(0.5), S("Wobble and PUMP it")}));
        for (double g = 0; g < groups; ++g) {
            prompts.push_back(str_of(call(*state, "daw_artic_prompt", {N(g)})));
            written += num_of(call(*state, "daw_artic_apply",
                                   {N(g), S(testing::fake_artic_answer(prompts.back()))}));
        }
    }
    const std::vector<AutoLane>& lanes() { return engine_of(*state).project.tracks[0].automation; }
};

TEST(ArticBuiltins, ModelAnswersBecomeLanes) {
    ArticModelRun run;
    // The assertion ends the test before prompts[0] is read from a list that may be empty.
    ASSERT_EQ(run.groups, 4);  // the synth's 40 first parameters
    const std::string& first = run.prompts[0];
    EXPECT_TRUE(first.starts_with(artic_example_text()));
    EXPECT_NE(first.find("<|user|>\nTrack: Lead (Zunt Synth X), 120 BPM, 8 bars. Request: "
                         "wobble and pump it\n"),
              std::string::npos);
    EXPECT_TRUE(first.ends_with("\n\n"));
    // Every offered parameter gets its lane.
    EXPECT_EQ(run.written, 40);
    // As many lanes as were written means that no two parameters share a key; a shared one would
    // replace a lane instead of adding one.
    EXPECT_EQ(run.lanes().size(), 40u);
    for (const AutoLane& lane : run.lanes()) {
        ASSERT_GE(lane.points.size(), 2u) << lane.param;
        EXPECT_LE(lane.points.size(), 6000u) << lane.param;
        // Pan reaches down to -1; the other parameters start at 0.
        const float low = lane.param == "pan" ? -1.0f : 0.0f;
        for (std::size_t i = 0; i < lane.points.size(); ++i) {
            EXPECT_TRUE(lane.points[i].value >= low && lane.points[i].value <= 1.0f) << lane.param;
            if (i) {
                EXPECT_GT(lane.points[i].beat, lane.points[i - 1].beat) << lane.param;
            }
        }
    }
    EXPECT_EQ(str_of(call(*run.state, "daw_artic_info")), "40 automation lanes on 1 track");
    // The same script again gives the same lanes, byte for byte.
    ArticModelRun again;
    ASSERT_EQ(again.lanes().size(), run.lanes().size());
    for (std::size_t i = 0; i < run.lanes().size(); ++i) {
        const AutoLane& a = run.lanes()[i];
        const AutoLane& b = again.lanes()[i];
        EXPECT_EQ(a.param, b.param);
        ASSERT_EQ(a.points.size(), b.points.size()) << a.param;
        for (std::size_t j = 0; j < a.points.size(); ++j) {
            // Bits are compared because == would take 0.0 and -0.0 as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a.points[j].beat),
                      std::bit_cast<std::uint64_t>(b.points[j].beat));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.points[j].value),
                      std::bit_cast<std::uint32_t>(b.points[j].value));
        }
    }
}

}  // namespace
}  // namespace zunt::daw
