/*
 * Checks how edits to a BodyState change its recipe and which derived parts they drop. The rest
 * body and simulation are filled with default-constructed values, because these tests only ask
 * whether they are still present. The remaining tests cover how sources are added, named and
 * edited, and how the joint list follows a parameter. Each test builds its own state, so their
 * order does not matter.
 */
#include "zunt/body/state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zunt::body {
namespace {

TEST(BodyState, ParameterChangesDropByGroup) {
    // The rows run from parameters that drop both parts, through those that drop only the
    // simulation, to those that drop neither. The last name is unknown and must leave both in
    // place.
    const struct {
        const char* name;
        bool drops_rest;
        bool drops_sim;
    } cases[] = {
        {"height", true, true},     {"seal", true, true},      {"sr", true, true},
        {"up", true, true},         {"c_air", true, true},     {"c_body", true, true},
        {"damping", false, true},   {"rho_body", false, true}, {"mic_sep", false, true},
        {"tension", false, true},   {"iso", false, false},     {"wav_gain", false, false},
        {"crease_tol", false, false}, {"sig_sr", false, false}, {"nothing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BodyState st;
        // Both parts are filled anew for each case, so one that is missing afterwards was dropped
        // by the call under test.
        st.rest.emplace();
        st.sim.emplace();
        body_state_param_set(st, c.name, 1.0);
        EXPECT_EQ(!st.rest.has_value(), c.drops_rest);
        EXPECT_EQ(!st.sim.has_value(), c.drops_sim);
    }
}

TEST(BodyState, ResetRestoresDefaultsAndDropsTheRestBody) {
    BodyState st;
    body_state_param_set(st, "height", 2);
    body_sources_add(st, 0, 1, 0, 0, 220);
    st.rest.emplace();
    st.sim.emplace();
    body_state_params_reset(st);
    EXPECT_EQ(st.recipe.params, body_params_default());
    EXPECT_TRUE(st.recipe.sources.empty());
    EXPECT_FALSE(st.sim);
    EXPECT_FALSE(st.rest);  // else a preview would show the former body
}

TEST(BodyState, SourcesAreNamedByTheirIndexWhenAdded) {
    BodyState st;
    EXPECT_EQ(body_sources_add(st, 0, 1, 0, 0, 220), 0u);
    EXPECT_EQ(body_sources_add(st, 0, 1, 0, 0, 220), 1u);
    // Removing the first source leaves one named src1 at index 0. The next add therefore gets
    // index 1 and the same name, which the checks below accept as the rule.
    body_sources_remove(st, 0);
    body_sources_remove(st, 7);  // out of range: nothing
    EXPECT_EQ(body_sources_add(st, 0, 1, 0, 0, 220), 1u);
    ASSERT_EQ(st.recipe.sources.size(), 2u);
    EXPECT_EQ(st.recipe.sources[0].name, "src1");
    EXPECT_EQ(st.recipe.sources[1].name, "src1");
    // The adds and the removal above have already dropped the simulation, so it is filled again to
    // show that clearing drops it too.
    st.sim.emplace();
    body_sources_clear(st);
    EXPECT_TRUE(st.recipe.sources.empty());
    EXPECT_FALSE(st.sim);
}

TEST(BodyState, AddedSourcesTakeFiniteValuesAndAtLeastOneHertz) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    BodyState st;
    // 0.5 Hz is raised to 1, and wave code 2 is the highest that is kept; the codes 3 and -1 below
    // fall back to 0.
    body_sources_add(st, nan, inf, -inf, 2, 0.5f);
    body_sources_add(st, 1, 2, 3, 3, 90000);
    body_sources_add(st, 0, 0, 0, -1, nan);
    const auto& s = st.recipe.sources;
    EXPECT_EQ(s[0].x, 0);
    EXPECT_EQ(s[0].y, 0);
    EXPECT_EQ(s[0].z, 0);
    EXPECT_EQ(s[0].freq, 1);
    EXPECT_EQ(s[0].wave, 2);
    EXPECT_EQ(s[1].freq, 90000);  // no upper limit when adding
    EXPECT_EQ(s[1].wave, 0);
    EXPECT_EQ(s[2].freq, 1);
    EXPECT_EQ(s[2].amp, 1);
    EXPECT_EQ(s[2].duration, 0.02f);
}

TEST(BodyState, SourceFieldsFollowTheirRules) {
    // Values are written and read back through the field names. Frequency 1e300 is finite as a
    // double but not as a float, so it becomes 0 and then the minimum of 1, not the upper limit.
    // Wave 1.9 is cut to 1 before the code is checked, and field names are case-sensitive.
    const struct {
        const char* field;
        double value;
        bool known;
        double stored;
    } cases[] = {
        {"x", -2.5, true, -2.5},     {"amp", NAN, true, 0},     {"phase", INFINITY, true, 0},
        {"freq", 50000, true, 40000}, {"freq", 0.5, true, 1},   {"freq", NAN, true, 1},
        {"freq", 1e300, true, 1},    {"dur", -3, true, 0},      {"start", 0.25, true, 0.25},
        {"wave", 1.9, true, 1},      {"wave", 3, true, 0},      {"wave", 2, true, 2},
        {"wave", -1e300, true, 0},   {"volume", 1, false, 0},   {"X", 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        BodySource s;
        EXPECT_EQ(body_source_set_field(s, c.field, c.value), c.known);
        const auto read = body_source_field(s, c.field);
        EXPECT_EQ(read.has_value(), c.known);
        if (c.known) {
            EXPECT_EQ(*read, c.stored);
        }
    }
}

TEST(BodyState, JointsFollowTheBodyParameters) {
    BodyState st;
    // No rest body is held, so the joints come from the default parameters; the head sits at 0.9
    // of the height, which is 1.7 until it is set to 2.
    auto joints = body_joint_list(st);
    ASSERT_EQ(joints.size(), 21u);
    EXPECT_EQ(joints[4].name, "head");
    EXPECT_EQ(joints[4].y, 0.9f * 1.7f);
    body_state_param_set(st, "height", 2);
    EXPECT_EQ(body_joint_list(st)[4].y, 0.9f * 2.0f);
}

}  // namespace
}  // namespace zunt::body
