/*
 * Runs the song build's shaping step on small projects and checks the automation lanes it leaves
 * on the tracks. The helpers add tracks with chosen parameters, lay out a section plan with its
 * starting beats, run the shaping and compare lane points. Most tests call the step directly with
 * hand-made parts, while the last goes through the whole song build builtin. Parameter names,
 * genre and part names are picked so that the cutoff, pump and articulation lanes can be told
 * apart.
 */
#include "api_song_build.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "engine_hold.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::KnobInstrument;
using testing::N;
using testing::quiet_state;
using testing::S;

// Appends a track named `name` whose instrument offers `params`; answers its index.
std::uint64_t shaping_track(DawState& state, std::string name, std::vector<SavedParam> params,
                            float level = 0.8f) {
    auto& tracks = engine_of(state).project.tracks;
    tracks.push_back(track_new(std::move(name), TrackKind::Instrument, 0,
                               std::make_unique<KnobInstrument>(std::move(params))));
    // The pump scales its values from this level: the default 0.8 gives 0.8 / 1.5 = 0.53333 at
    // full.
    tracks.back().level = level;
    return tracks.size() - 1;
}

// Gives the first lane of that name, or null. The pointer reaches into the track's own vector, so
// look the lane up again after another shaping run, which erases and appends lanes.
const AutoLane* shaping_lane_of(DawState& state, std::uint64_t track, std::string_view param) {
    const auto& lanes = engine_of(state).project.tracks[track].automation;
    const auto it = std::ranges::find(lanes, param, &AutoLane::param);
    return it == lanes.end() ? nullptr : &*it;
}

// A plan of the named sections; the section starts follow each other from beat 0.
struct ShapingForm {
    SongPlan plan;
    std::vector<double> starts;
    // Four beats to a bar: intro 16 and drop 8 start at beats 0 and 64.
    explicit ShapingForm(std::vector<std::pair<std::string, std::uint32_t>> sections) {
        double beat = 0;
        for (const auto& [name, bars] : sections) {
            plan.sections.push_back({name, 0.5, bars});
            starts.push_back(beat);
            beat += bars * 4.0;
        }
        // `shaping_artic_lanes` passes the same 7 by hand; the two must agree for its lanes to
        // match those of a shaping run.
        plan.seed = 7;
    }
};

void shaping_run(DawState& state, const std::vector<SongBuildPart>& parts, const ShapingForm& form,
                 std::string_view genre, std::string_view request = "") {
    song_build_shaping(state, {parts, form.plan, form.starts, genre_lookup(genre), request});
}

void shaping_expect_points(const AutoLane* lane, std::vector<std::pair<double, float>> want) {
    // A failed ASSERT leaves only this helper and the calling test goes on. The size check also
    // keeps the indexing below in range.
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(lane->points[i].beat, want[i].first) << i;
        EXPECT_NEAR(lane->points[i].value, want[i].second, 1e-4) << i;
    }
}

TEST(SongShaping, CutoffCurveFollowsTheForm) {
    auto state = quiet_state();
    const auto t = shaping_track(*state, "Synth", {{"wave", 0.5f}, {"filter cutoff", 0.4f}});
    // An older lane of the same name goes; the new one is appended.
    engine_of(*state).project.tracks[t].automation.push_back({"filter cutoff", {{0, 1}, {4, 0}}});
    const ShapingForm form({{"intro", 8}, {"build", 8}, {"drop", 16}, {"outro", 8}});
    // The whole first pass is one hold of the engine lock (these parts get no articulation).
    const auto keys = shaping_track(*state, "Keys", {{"cutoff", 0.5f}});
    // The recorder is given a pointer to this local, so it is set back to null right after the
    // run. Two parts with one hold between them show that the lock is taken per pass, not per
    // track.
    LockHoldRecord holds;
    record_engine_holds(&holds);
    shaping_run(*state, {{t, "synth"}, {keys, "keys"}}, form, "pop");
    record_engine_holds(nullptr);
    EXPECT_EQ(holds.holds, 1u);
    // The parameter's 0.4 is raised to the floor of 0.55, the base. The intro sits at 0.55 * 0.55
    // = 0.3025, the build climbs from 0.4 * 0.55 = 0.22 to the base, the drop stays on it, and the
    // outro falls to 0.3 * 0.55 = 0.165. Each closing point comes 0.01 beat before the section's
    // end, so it never shares a beat with the next opening.
    shaping_expect_points(shaping_lane_of(*state, t, "filter cutoff"), {{0, 0.3025f},
                                                                        {31.99, 0.3025f},
                                                                        {32, 0.22f},
                                                                        {63.99, 0.55f},
                                                                        {64, 0.55f},
                                                                        {127.99, 0.55f},
                                                                        {128, 0.55f},
                                                                        {159.99, 0.165f}});
    EXPECT_EQ(std::ranges::count(engine_of(*state).project.tracks[t].automation, "filter cutoff",
                                 &AutoLane::param),
              1);
    // A high value is the base itself; no parameter near "filter cutoff" gives no lane.
    const auto high = shaping_track(*state, "High", {{"cutoff", 0.9f}});
    const auto none = shaping_track(*state, "None", {{"wave", 0.5f}});
    shaping_run(*state, {{high, "keys"}, {none, "keys"}}, ShapingForm({{"verse", 2}}), "pop");
    // 0.9 is above the floor and is used as it is; two bars make 8 beats, hence the close at 7.99.
    shaping_expect_points(shaping_lane_of(*state, high, "cutoff"), {{0, 0.9f}, {7.99, 0.9f}});
    EXPECT_TRUE(engine_of(*state).project.tracks[none].automation.empty());
}

TEST(SongShaping, DropPumpInClubGenresOnly) {
    auto state = quiet_state();
    const auto pad = shaping_track(*state, "Pad", {{"wave", 0.5f}});
    // The drop runs from beat 64 for 8 * 4 = 32 beats, up to 96.
    shaping_run(*state, {{pad, "pad"}}, ShapingForm({{"intro", 16}, {"drop", 8}}), "techno");
    const AutoLane* vol = shaping_lane_of(*state, pad, "vol");
    ASSERT_NE(vol, nullptr);
    // One opening point at beat 0, two for each of the 32 beats, and one closing the drop.
    ASSERT_EQ(vol->points.size(), 1u + 64 + 1);
    // Each beat starts ducked at 0.35 * 0.53333 = 0.186667 and is back at full 0.45 beat later.
    shaping_expect_points(vol, [] {
        std::vector<std::pair<double, float>> want{{0, 0.53333f}};
        for (int b = 64; b < 96; ++b) {
            want.push_back({b, 0.186667f});
            want.push_back({b + 0.45, 0.53333f});
        }
        want.push_back({96, 0.53333f});
        return want;
    }());
    // A 16-bar drop adds two points a beat and one at its end.
    shaping_run(*state, {{pad, "pad"}}, ShapingForm({{"drop", 16}}), "house");
    // 64 beats give 128 points, plus the drop's end and the opening point. The count also shows
    // that the second run replaced the first lane's points instead of adding to them.
    EXPECT_EQ(shaping_lane_of(*state, pad, "vol")->points.size(), 1u + 129);

    // Pop has no pump, nor has a song without a drop: an existing lane stays as it was.
    for (const char* genre : {"pop", "techno"}) {
        // The two genres stop at different places: pop fails the club test before any pump is
        // made, while techno without a drop gets only the opening point, too few for the lane to
        // be replaced.
        auto other = quiet_state();
        const auto p = shaping_track(*other, "Pad", {{"wave", 0.5f}});
        engine_of(*other).project.tracks[p].automation.push_back({"vol", {{0, 0.2f}, {8, 0.3f}}});
        const bool pop = std::string_view(genre) == "pop";
        shaping_run(*other, {{p, "pad"}},
                    pop ? ShapingForm({{"drop", 8}}) : ShapingForm({{"intro", 8}, {"outro", 8}}),
                    genre);
        EXPECT_EQ(shaping_lane_of(*other, p, "vol")->points.size(), 2u) << genre;
    }
    // Leads, riser parts and drums never pump.
    auto club = quiet_state();
    const auto lead = shaping_track(*club, "Lead", {{"wave", 0.5f}});
    const auto riser = shaping_track(*club, "Riser", {{"wave", 0.5f}});
    // The riser is left out by its part name, whatever its role; the lead is left out by its role.
    shaping_run(*club, {{lead, "lead"}, {riser, "riser"}}, ShapingForm({{"drop", 8}}), "trance");
    EXPECT_EQ(shaping_lane_of(*club, lead, "vol"), nullptr);
    EXPECT_EQ(shaping_lane_of(*club, riser, "vol"), nullptr);
}

TEST(SongShaping, ArticulationPassOnLeadsAndBasses) {
    auto state = quiet_state();
    // Order matters here: the first six parts expect no articulation and the rest do, which `i >=
    // 6` below relies on.
    const char* parts[] = {"drums", "keys",       "pad",      "pluck", "bell",     "arp",
                           "lead",  "synth lead", "sub bass", "brass", "woodwind", "voice"};
    std::vector<SongBuildPart> made;
    for (const char* part : parts)
        made.push_back({shaping_track(*state, part, {{"wave", 0.5f}}), part});
    engine_of(*state).project.tracks[0].instrument_kind = "drums";
    // A part past the last track is skipped.
    made.push_back({99, "lead"});
    // With only a `wave` parameter and no club genre, the first pass writes nothing, so a `pan`
    // lane can only come from the articulation pass.
    shaping_run(*state, made, ShapingForm({{"verse", 8}}), "pop");
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const bool passed = i >= 6;
        EXPECT_EQ(shaping_lane_of(*state, i, "pan") != nullptr, passed) << parts[i];
    }
    // Each part's begin is paired with an end, so no run may be left open after the last one.
    EXPECT_EQ(state->artic_run, nullptr);
}

// The lanes a track gets from the articulation builtins with empty answers for `request`.
std::vector<AutoLane> shaping_artic_lanes(std::string_view request) {
    // Repeats by hand the calls that the articulation pass makes for track 0, with the same
    // numbers. If the arguments in that pass change, these must change with them.
    auto state = quiet_state();
    shaping_track(*state, "Bass", {{"reso", 0.3f}, {"mod depth", 0.4f}, {"fx mix", 0.5f}});
    const double groups =
        testing::num_of(call(*state, "daw_artic_begin",
                             {S("single"), N(0), N(2), N(7), N(0.55), S(std::string(request))}));
    for (double g = 0; g < groups; ++g) call(*state, "daw_artic_apply", {N(g), S("")});
    // The state dies on return, so the lanes are moved out of it.
    return std::move(engine_of(*state).project.tracks[0].automation);
}

// Compares exactly, lane order included: the same calls with the same seed are expected to give
// identical numbers.
bool shaping_same_lanes(const std::vector<AutoLane>& a, const std::vector<AutoLane>& b) {
    return std::ranges::equal(a, b, [](const AutoLane& x, const AutoLane& y) {
        return x.param == y.param &&
               std::ranges::equal(x.points, y.points, [](const AutoPoint& p, const AutoPoint& q) {
                   return p.beat == q.beat && p.value == q.value;
               });
    });
}

TEST(SongShaping, GrowlAndWobblePartsAskForWobbleOnTheDrops) {
    const std::vector<AutoLane> wobbly = shaping_artic_lanes("heavy wobble on the drops");
    const std::vector<AutoLane> plain = shaping_artic_lanes("heavy");
    // If the two requests gave equal lanes, the checks below would pass whichever one the part had
    // used.
    ASSERT_FALSE(shaping_same_lanes(wobbly, plain));
    for (const auto& [part, want] : {std::pair{"growl bass", &wobbly}, {"sub bass", &plain}}) {
        auto state = quiet_state();
        const auto t =
            shaping_track(*state, "Bass", {{"reso", 0.3f}, {"mod depth", 0.4f}, {"fx mix", 0.5f}});
        // For `growl bass` the pass extends the request to "heavy wobble on the drops"; for `sub
        // bass` it hands on "heavy" unchanged.
        shaping_run(*state, {{t, part}}, ShapingForm({{"verse", 8}}), "pop", "heavy");
        EXPECT_TRUE(shaping_same_lanes(engine_of(*state).project.tracks[t].automation, *want))
            << part;
    }
}

TEST(SongShaping, TheSongBuildShapesItsTracks) {
    auto state = quiet_state();
    call(*state, "daw_song_build",
         {S("genre=techno; bpm=130; key=A minor; structure=intro 4, drop 8, outro 4; "
            "parts=drums, warm pad, lead; voice=none"),
          S(""), S(""), S(""), N(3)});
    const auto& tracks = engine_of(*state).project.tracks;
    ASSERT_EQ(tracks.size(), 3u);
    // Drums are skipped by both passes, so their track ends without lanes.
    EXPECT_TRUE(tracks[0].automation.empty());
    const AutoLane* vol = shaping_lane_of(*state, 1, "vol");
    ASSERT_NE(vol, nullptr);
    // The 8-bar drop again gives 32 beats of two points; the intro before it moves the beats but
    // not the count.
    EXPECT_EQ(vol->points.size(), 1u + 64 + 1);
    // The lead's articulation pass writes lanes beside its cutoff curve.
    EXPECT_GT(tracks[2].automation.size(), 1u);
}

}  // namespace
}  // namespace zunt::daw
