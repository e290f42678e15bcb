/*
 * Drives the route builtins by name through script calls and checks their answers together with
 * the project's revision counter. Each test gets a fresh state with four tracks, and small helpers
 * turn the calls into plain numbers. Routes are addressed by the order they were added in, so the
 * expected indices depend on the order of the calls within a test. Comparing the revision before
 * and after a call shows whether it marked the project as changed.
 */
#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

class RouteBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        state = quiet_state();
        // Leaves tracks 0 to 3, so 4 is the first index the tests can use for a missing track.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("synth")})), i);
    }
    double add(double kind, double from, double to) {
        return num_of(call(*state, "daw_route_add", {N(kind), N(from), N(to)}));
    }
    double get(double index, const char* key) {
        return num_of(call(*state, "daw_route_get", {N(index), S(key)}));
    }
    double count() { return num_of(call(*state, "daw_route_count")); }
    std::unique_ptr<DawState> state;
};

TEST_F(RouteBuiltins, KindsTakeTheirStartingAmounts) {
    struct Case {
        double kind, from, to;
        double code, amount;
    };
    // The kind thresholds are strict: 0.5 still gives code 0 while 0.6 gives 1, and a negative
    // kind falls to 0. Every pair runs from a lower track to a higher one, so no case closes a
    // loop.
    const Case cases[] = {{0, 0, 1, 0, 0.5},   {0.5, 0, 2, 0, 0.5}, {0.6, 0, 3, 1, 1.0},
                          {1.6, 1, 2, 2, 1.0}, {2.6, 1, 3, 3, 1.0}, {-3, 2, 3, 0, 0.5}};
    double index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(add(c.kind, c.from, c.to), index);
        EXPECT_EQ(get(index, "kind"), c.code);
        EXPECT_EQ(get(index, "amount"), c.amount);
        EXPECT_EQ(get(index, "from"), c.from);
        EXPECT_EQ(get(index, "to"), c.to);
        EXPECT_TRUE(engine_of(*state).project.routes[static_cast<std::size_t>(index)].keys.empty());
        ++index;
    }
    // The same pair again with another kind is a route of its own.
    EXPECT_EQ(add(2.6, 0, 1), 6);
    EXPECT_EQ(get(6, "kind"), 3);
    // An unknown key, and below it an index past the seven routes, both answer 0 rather than an
    // error.
    EXPECT_EQ(get(6, "colour"), 0);
    EXPECT_EQ(get(9, "from"), 0);
}

TEST_F(RouteBuiltins, LoopsAndMissingTracksAreRefusedWithoutAMark) {
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(add(0, 2, 2), -1);
    EXPECT_EQ(add(0, 0, 4), -1);
    EXPECT_EQ(add(0, 7, 1), -1);
    EXPECT_EQ(state->revision, revision);
    ASSERT_EQ(add(0, 0, 1), 0);
    ASSERT_EQ(add(3, 1, 2), 1);
    // The loop check looks at the tracks alone, so each kind must be refused, for the direct way
    // back and for the one through track 1.
    for (double kind : {0.0, 1.0, 2.0, 3.0}) {
        EXPECT_EQ(add(kind, 1, 0), -1) << kind;
        EXPECT_EQ(add(kind, 2, 0), -1) << kind << ": 0 reaches 2 through 1";
    }
    // The same route twice answers its index and adds nothing.
    const std::uint64_t before = state->revision;
    EXPECT_EQ(add(0, 0, 1), 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(state->revision, before);
}

TEST_F(RouteBuiltins, SetClampsTheAmountAndRemoveRenumbers) {
    ASSERT_EQ(add(0, 0, 1), 0);
    ASSERT_EQ(add(1, 2, 3), 1);
    struct Case {
        double index;
        const char* key;
        double value;
        double amount0;
    };
    // The cases build on each other: the third leaves 0.25, and the last two expect it untouched
    // because the key or the index does not fit.
    const Case cases[] = {{0, "amount", 5, 2},
                          {0, "amount", -1, 0},
                          {0, "amount", 0.25, 0.25},
                          {0, "kind", 3, 0.25},
                          {9, "amount", 1, 0.25}};
    for (const Case& c : cases) {
        const std::uint64_t revision = state->revision;
        call(*state, "daw_route_set", {N(c.index), S(c.key), N(c.value)});
        EXPECT_EQ(get(0, "amount"), c.amount0) << c.key << " " << c.value;
        EXPECT_EQ(get(0, "kind"), 0);
        EXPECT_EQ(state->revision, revision + 1) << "marks in every case";
    }
    std::uint64_t revision = state->revision;
    call(*state, "daw_route_remove", {N(5)});
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(state->revision, revision + 1);
    call(*state, "daw_route_remove", {N(0)});
    EXPECT_EQ(count(), 1);
    // Erasing index 0 moves the route from 2 to 3 down from index 1, so a script holding old
    // indices must look them up again.
    EXPECT_EQ(get(0, "from"), 2);
    EXPECT_EQ(get(0, "to"), 3);
    EXPECT_EQ(get(0, "kind"), 1);
    // With the send gone, the way back is free.
    EXPECT_EQ(add(0, 1, 0), 1);
}

}  // namespace
}  // namespace zunt::daw
