/*
 * Runs the automation builtins by name against a quiet state and checks both their results and
 * what they leave in the project. The fixture gives each test one synth track whose effect chain
 * is a single slot of known size, so the valid "fx" names are fixed. Comparing `state->revision`
 * before and after a call shows whether it marked the project as changed. Lane indexes follow the
 * order of the adds, so the steps within a test build on one another.
 */
#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

class AutomationBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        state = quiet_state();
        call(*state, "daw_track_add", {S("synth")});
        // Track 0's chain: one slot with three parameter values.
        FxSlot three;
        three.name = "Three";
        three.params.resize(3);
        auto& effects = engine_of(*state).project.tracks[0].effects;
        // The chain is emptied first so that the new slot is number 0 whatever the track was
        // created with.
        effects.clear();
        effects.push_back(std::move(three));
    }
    // Returns the lane's index, or -1 when the name or the track is refused.
    double add(double selector, const std::string& name) {
        return num_of(call(*state, "daw_auto_lane_add", {N(selector), S(name)}));
    }
    std::vector<std::string> lanes(double selector) {
        std::vector<std::string> names;
        auto r = call(*state, "daw_auto_lanes", {N(selector)});
        for (const DawValue& v : *r.value.as_list()) names.push_back(*v.as_str());
        return names;
    }
    std::vector<double> points(double selector, double lane) {
        return list_of(call(*state, "daw_auto_points", {N(selector), N(lane)}));
    }
    std::unique_ptr<DawState> state;
};

TEST_F(AutomationBuiltins, LaneNamesAcceptedPerTarget) {
    EXPECT_EQ(add(-1, "pan"), -1);  // the master has no pan
    // Read after the refused add, so the difference of 1 below covers just the two "vol" calls.
    const auto before = state->revision;
    EXPECT_EQ(add(-1, "vol"), 0);
    EXPECT_EQ(add(-1, "vol"), 0);  // the same lane, unchanged and unmarked
    EXPECT_EQ(lanes(-1), std::vector<std::string>{"vol"});
    EXPECT_EQ(state->revision - before, 1u);

    // Taken from the instrument itself, so the test needs no fixed parameter name.
    const std::string param(engine_of(*state).project.tracks[0].instrument->params().at(0).name);
    const struct {
        const char* name;
        double index;
    } cases[] = {
        {"fx0.3", -1},                                        // past the slot's three values
        {"fx0.2", 0},      {"fx1.0", -1},                     // no second slot
        {"fx0", -1},                                          // no full stop
        {"fx-0.1", -1},    {"fx0.-1", -1},                    // no minus signs
        {"fx+0.+1", 1},                                       // a plus sign is allowed
        {"fx0.1x", -1},    {"fx99999999999999999999.0", -1},  // overflow
        {"pan", 2},        {"bend", -1},  // only by renaming, though the synth has one
        {"fl:Cutoff", -1}, {"no such parameter", -1},
    };
    // The order of the cases matters: "fx0.2", "fx+0.+1" and "pan" are accepted as lanes 0, 1 and
    // 2, which is why the instrument's parameter comes out as 3 afterwards.
    for (const auto& c : cases) EXPECT_EQ(add(0, c.name), c.index) << c.name;
    EXPECT_EQ(add(0, param), 3);
    EXPECT_EQ(add(7, "vol"), -1);  // no such track
}

TEST_F(AutomationBuiltins, RenamingTakesTrackOnlyNamesAndRemovesTheOtherLane) {
    // Sets up lanes 0, 1 and 2 in this order; the renames below refer to them by index.
    for (const char* name : {"vol", "pan", "fx0.0"}) add(0, name);
    auto rename = [&](double lane, const char* name) {
        return num_of(call(*state, "daw_auto_lane_set_param", {N(0), N(lane), S(name)}));
    };
    EXPECT_EQ(rename(1, "bend"), 1);
    EXPECT_EQ(rename(1, "fl:Filter cutoff"), 1);
    EXPECT_EQ(rename(1, "fx0.3"), 0);
    EXPECT_EQ(rename(5, "vol"), 0);  // no such lane
    // Lane 0 is already called "vol", so this also shows that renaming a lane to its own name
    // succeeds and removes nothing.
    EXPECT_EQ(num_of(call(*state, "daw_auto_lane_set_param", {N(-1), N(0), S("vol")})), 1)
        << "a negative track reads as track 0";
    // Lane 0 takes lane 2's name: lane 2 goes.
    EXPECT_EQ(rename(0, "fx0.0"), 1);
    EXPECT_EQ(lanes(0), (std::vector<std::string>{"fx0.0", "fl:Filter cutoff"}));
    const auto before = state->revision;
    call(*state, "daw_auto_lane_remove", {N(0), N(9)});
    EXPECT_EQ(lanes(0).size(), 2u);
    EXPECT_EQ(state->revision - before, 1u);  // marked although nothing went
}

TEST_F(AutomationBuiltins, PointsAreStoredSortedAndReadByRange) {
    add(0, "vol");
    // Five numbers make the pairs (4, 0.5) and (1, 0.2), and the last 2 has no partner. Sorting
    // then puts beat 1 first.
    call(*state, "daw_auto_set_points", {N(0), N(0), L({4, 0.5, 1, 0.2, 2})});
    // Values are stored as floats, so 0.2 reads back in its narrowed form; 0.5 is exact in both
    // types.
    EXPECT_EQ(points(0, 0), (std::vector<double>{1, static_cast<float>(0.2), 4, 0.5}));
    DawList mixed{S("x"), N(1), N(2), N(3)};
    // The text spoils the pair ("x", 1) and leaves (2, 3) intact.
    call(*state, "daw_auto_set_points", {N(0), N(0), DawValue::list(mixed)});
    EXPECT_EQ(points(0, 0), (std::vector<double>{2, 3}));
    DawList odd{N(1), N(NAN), N(INFINITY), N(1), N(2), N(1e300), N(5), N(6)};
    // The first three pairs fail on a NaN value, an infinite beat and a value too big for a float,
    // which leaves (5, 6).
    call(*state, "daw_auto_set_points", {N(0), N(0), DawValue::list(odd)});
    EXPECT_EQ(points(0, 0), (std::vector<double>{5, 6})) << "not finite, also once narrowed";
    const auto before = state->revision;
    call(*state, "daw_auto_set_points", {N(0), N(0), N(3)});  // not a list: nothing
    EXPECT_EQ(state->revision, before);

    call(*state, "daw_auto_set_points", {N(0), N(0), L({0, 0, 1, 1, 2, 2, 3, 3})});
    auto range = [&](double f, double t) {
        return list_of(call(*state, "daw_auto_points_range", {N(0), N(0), N(f), N(t)}));
    };
    // The leading 1 is the index of the point at beat 1, the left neighbour; beat 2 lies in the
    // range and beat 3 is the right neighbour.
    EXPECT_EQ(range(1.5, 2), (std::vector<double>{1, 1, 1, 2, 2, 3, 3}));
    // With no point in the range, the nearest one is still returned as a neighbour: the first
    // point here, the last in the next check.
    EXPECT_EQ(range(-5, -1), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(range(9, 10), (std::vector<double>{3, 3, 3}));
    // A missing lane still yields the leading index, 0.
    EXPECT_EQ(list_of(call(*state, "daw_auto_points_range", {N(0), N(4), N(0), N(1)})),
              std::vector<double>{0});
    EXPECT_EQ(num_of(call(*state, "daw_auto_lane_empty", {N(0), N(0)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_auto_lane_empty", {N(0), N(4)})), 1);
}

TEST_F(AutomationBuiltins, ShapesReplaceTheirRange) {
    add(0, "vol");
    call(*state, "daw_auto_set_points", {N(0), N(0), L({0, 0.9, 2, 0.9, 9, 0.9})});
    auto shape = [&](double lane, double f, double t, double period) {
        return num_of(call(*state, "daw_auto_shape",
                           {N(0), N(lane), S("up"), N(f), N(t), N(period), N(-1), N(7), N(0)}));
    };
    // Two beats at period 1 hold two ramps of two points.
    EXPECT_EQ(shape(0, 1, 3, 1), 4);
    // The points from 1 to 3 went; the ramps run from low 0 to high 1 (both clamped).
    EXPECT_EQ(points(0, 0), (std::vector<double>{0, static_cast<float>(0.9), 1, 0, 1.99, 1, 2, 0,
                                                 2.99, 1, 9, static_cast<float>(0.9)}));
    auto before = state->revision;
    EXPECT_EQ(shape(0, 3, 3, 1), 0);
    EXPECT_EQ(shape(0, 3, NAN, 1), 0);
    EXPECT_EQ(state->revision, before);
    // The NaN period becomes 0.125, so four beats hold 32 ramps of two points.
    EXPECT_EQ(shape(5, 0, 4, NAN), 64);  // a missing lane: counted (period 0.125) and marked
    EXPECT_EQ(state->revision - before, 1u);
    // A span of a million beats stops after 4,096 (and at 6,000 points).
    EXPECT_EQ(shape(0, 0, 1e6, 4), 2048);
    // 4,096 beats at period 0.125 would need 65,536 points, so the point limit decides here.
    EXPECT_EQ(shape(0, 0, 1e300, 0.125), 6000);
}

}  // namespace
}  // namespace zunt::daw
