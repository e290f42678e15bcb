/*
 * Checks that moving or removing a track leaves every index that names one pointing at the right
 * track, and that the route cycle test and automation shapes give the expected results. Tracks are
 * named by their first index, so the order after an edit reads as a string such as "120". Most
 * track tests run the project half of an edit and then the engine half with the same index, as the
 * two keep separate lists. The shape tests compare beats within a tolerance and values as floats.
 */
#include "zunt/daw/track_edits.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

using Ends = std::vector<std::pair<std::size_t, std::size_t>>;

// Keeps the routes in their stored order, so a comparison also fails when an edit reorders them.
Ends route_ends(const Project& p) {
    Ends out;
    for (const Route& r : p.routes) out.emplace_back(r.from, r.to);
    return out;
}

// Builds the engine with tracks named "0", "1" and so on. The indexing by t relies on the plain
// engine starting without tracks.
std::unique_ptr<DawEngine> engine_with(std::size_t tracks, const Ends& routes) {
    auto engine = plain_engine();
    for (std::size_t t = 0; t < tracks; ++t) {
        add_track(*engine, nullptr);
        engine->project.tracks[t].name = std::to_string(t);
    }
    for (auto [from, to] : routes) engine->project.routes.push_back(Route{{}, from, to, 1, RouteKind::Send});
    // Comes after the tracks and routes are in place, so that the engine's per-track lists match
    // the project before a test edits them.
    engine_sync_track_state(*engine);
    return engine;
}

// Joins the names without a separator, which stays readable while each is a single digit.
std::string names(const Project& p) {
    std::string out;
    for (const Track& t : p.tracks) out += t.name;
    return out;
}

TEST(TrackEdits, MovesRenumberRoutesGridArmedTrackAndRecordTarget) {
    struct Case {
        std::size_t from, to;
        std::string order;
        Ends routes;
        std::vector<std::int32_t> row;  // the grid row {10, 11, 12} afterwards
        std::size_t armed;              // armed track 1 afterwards
    };
    // Both routes end at track 1, so a move of track 0 or 2 has to rewrite both ends. Moving 0 to
    // 2 turns 1 into 0 and 2 into 1, hence {2, 0} and {1, 0}.
    const Ends before = {{0, 1}, {2, 1}};
    for (const Case& c : std::vector<Case>{
             {0, 2, "120", {{2, 0}, {1, 0}}, {11, 12, 10}, 0},
             {2, 0, "201", {{1, 2}, {0, 2}}, {12, 10, 11}, 2},
             {1, 1, "012", before, {10, 11, 12}, 1},
             {0, 3, "012", before, {10, 11, 12}, 1},  // no track 3: nothing moves
         }) {
        auto engine = engine_with(3, before);
        engine->project.slots = {{10, 11, 12}};
        engine->armed_track = 1;
        // The target names the same track as armed_track, so one expected value serves for both.
        engine->record_target = {{1, 0}};
        project_move_track(engine->project, c.from, c.to);
        // The engine half does not check its range for the armed track, so the test calls it only
        // for moves that the project half carries out.
        if (c.from != c.to && c.to < 3) engine_move_track_state(*engine, c.from, c.to);
        EXPECT_EQ(names(engine->project), c.order) << c.from << "->" << c.to;
        EXPECT_EQ(route_ends(engine->project), c.routes) << c.from << "->" << c.to;
        EXPECT_EQ(engine->project.slots[0], c.row) << c.from << "->" << c.to;
        EXPECT_EQ(engine->armed_track, c.armed);
        EXPECT_EQ(engine->record_target->first, c.armed);
    }
}

// Covers a row with one cell and an empty row; both must end with one cell per track, with -1 in
// the added ones.
TEST(TrackEdits, AShortGridRowIsPaddedBeforeItsCellMoves) {
    auto engine = engine_with(3, {});
    engine->project.slots = {{7}, {}};
    project_move_track(engine->project, 0, 2);
    EXPECT_EQ(engine->project.slots, (std::vector<std::vector<std::int32_t>>{{-1, -1, 7}, {-1, -1, -1}}));
}

TEST(TrackEdits, RemovalDropsTheTracksRoutesAndCellsAndLowersTheRest) {
    auto engine = engine_with(3, {{1, 2}, {0, 1}, {0, 2}});
    // The second row has no cell for track 1 and must come through unchanged, since removal does
    // not pad rows.
    engine->project.slots = {{10, 11, 12}, {10}};
    engine->armed_track = 2;
    project_remove_track(engine->project, 1);
    engine_remove_track_state(*engine, 1);
    EXPECT_EQ(names(engine->project), "02");
    // Routes {1, 2} and {0, 1} touch the removed track and go; {0, 2} stays and becomes {0, 1}.
    EXPECT_EQ(route_ends(engine->project), (Ends{{0, 1}}));
    EXPECT_EQ(engine->project.slots, (std::vector<std::vector<std::int32_t>>{{10, 12}, {10}}));
    EXPECT_EQ(engine->armed_track, 1u);
    EXPECT_EQ(engine->tracks.size(), 2u);
    // The armed track itself goes; an index past the end changes nothing.
    project_remove_track(engine->project, 1);
    // The armed track was lowered from 2 to 1 by the first removal, so removing index 1 now hits
    // it.
    engine_remove_track_state(*engine, 1);
    EXPECT_EQ(engine->armed_track, std::nullopt);
    project_remove_track(engine->project, 5);
    EXPECT_EQ(names(engine->project), "0");
}

// Only the engine half runs here, so the project still holds the recorded track and its clip when
// the recording is finished.
TEST(TrackEdits, RemovingTheRecordedTrackClosesItsNotesFirst) {
    auto engine = engine_with(2, {});
    engine->project.tracks[1].clips.push_back(clip_new("take", 0, 4));
    engine->record_target = {{1, 0}};
    engine->recorded_notes.push_back({0.5, 60, 1});
    // The song stands one beat past the recorded note's 0.5, so the note has a length to close
    // with.
    engine->song_position = 1.5;
    engine_remove_track_state(*engine, 1);
    EXPECT_EQ(engine->record_target, std::nullopt);
    EXPECT_TRUE(engine->recorded_notes.empty());
}

TEST(TrackEdits, CycleTest) {
    const auto engine = engine_with(3, {{0, 1}, {1, 2}});
    struct Case {
        std::size_t a, b;
        bool cycle;
    };
    // The routes form the chain 0, 1, 2. A route from 2 back to 0 or 1 closes it, one from 0 to 2
    // only adds a shortcut, and indices past the three tracks must be handled without a match.
    for (const Case& c : {Case{2, 0, true}, Case{0, 2, false}, Case{1, 1, true}, Case{2, 1, true},
                          Case{7, 9, false}, Case{0, 9, false}})
        EXPECT_EQ(project_route_creates_cycle(engine->project, c.a, c.b), c.cycle) << c.a << "->" << c.b;
}

using Points = std::vector<std::pair<double, float>>;

Points pairs(const std::vector<AutoPoint>& points) {
    Points out;
    for (const AutoPoint& p : points) out.emplace_back(p.beat, p.value);
    return out;
}

// With lo 0.2 and hi 0.8 each wanted list can be read off the shape; the seed plays no part in
// these names.
TEST(AutoShapes, NamedShapes) {
    struct Case {
        const char* shape;
        double from, to, period;
        Points want;
    };
    for (const Case& c : std::vector<Case>{
             {"up", 0, 8, 4, {{0, 0.2f}, {3.99, 0.8f}, {4, 0.2f}, {7.99, 0.8f}}},
             {"down", 0, 4, 4, {{0, 0.8f}, {3.99, 0.2f}}},
             // the shortened second segment is the last; its start and the first's end are one
             {"tri", 0, 6, 4, {{0, 0.2f}, {2, 0.8f}, {4, 0.2f}, {5, 0.8f}, {6, 0.2f}}},
             {"pulse", 0, 2, 2, {{0, 0.8f}, {0.99, 0.8f}, {1, 0.2f}, {1.99, 0.2f}}},
         }) {
        const Points got = pairs(auto_shape_points(c.shape, c.from, c.to, c.period, 0.2f, 0.8f, 1));
        ASSERT_EQ(got.size(), c.want.size()) << c.shape;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The beats come from sums such as 4 - 0.01, so they are compared with a tolerance.
            EXPECT_NEAR(got[i].first, c.want[i].first, 1e-12) << c.shape << " " << i;
            EXPECT_FLOAT_EQ(got[i].second, c.want[i].second) << c.shape << " " << i;
        }
    }
    // One segment of eight beats puts the nine points a beat apart, with the peak at index 4.
    const auto sine = auto_shape_points("sine", 0, 8, 8, 0, 1, 0);
    ASSERT_EQ(sine.size(), 9u);
    EXPECT_FLOAT_EQ(sine[2].value, 0.5f);
    EXPECT_FLOAT_EQ(sine[4].value, 1.0f);
    const auto steps = auto_shape_points("steps", 0, 8, 8, 0, 0.7f, 0);
    ASSERT_EQ(steps.size(), 16u);
    // Each step has two points, so index 2 starts the second step, one seventh of the way from 0
    // to 0.7.
    EXPECT_FLOAT_EQ(steps[2].value, 0.1f);
    EXPECT_NEAR(steps.back().beat, 7.99, 1e-12);
    EXPECT_FLOAT_EQ(steps.back().value, 0.7f);
}

// "wobble" matches no named shape and so takes the random branch.
TEST(AutoShapes, RandomStepsFollowTheSeedAndThePointsStopNear6000) {
    const auto a = auto_shape_points("wobble", 0, 16, 4, 0.1f, 0.9f, 42);
    const auto b = auto_shape_points("wobble", 0, 16, 4, 0.1f, 0.9f, 42);
    const auto other = auto_shape_points("wobble", 0, 16, 4, 0.1f, 0.9f, 43);
    // Four segments of four quarters with two points each; the 0.01 gaps keep neighbours from
    // merging.
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(pairs(a), pairs(b));
    EXPECT_NE(pairs(a), pairs(other));
    for (const AutoPoint& p : a) {
        EXPECT_GE(p.value, 0.1f);
        EXPECT_LE(p.value, 0.9f);
    }
    EXPECT_EQ(a[0].value, a[1].value);  // each level holds for a quarter
    // The cap stops after 667 segments of nine points, 6003 in all. Shared ends merge, which
    // leaves 667 * 8 + 1 = 5337.
    const auto many = auto_shape_points("sine", 0, 4096, 0.125, 0, 1, 0);
    EXPECT_GE(many.size(), 5000u);
    EXPECT_LT(many.size(), 6009u);
}

TEST(AutoShapes, EraseRangeIncludesItsEnds) {
    // The points at 2 and 4 lie exactly on the ends and must go; 4.5 lies outside and stays.
    std::vector<AutoPoint> points = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4.5, 0}};
    auto_points_erase_range(points, 2, 4);
    EXPECT_EQ(pairs(points), (Points{{1, 0}, {4.5, 0}}));
}

}  // namespace
}  // namespace zunt::daw
