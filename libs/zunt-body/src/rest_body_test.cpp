#include "zunt/body/rest_body.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zunt/body/model_load.hpp"

namespace zunt::body {
namespace {

// A closed axis-aligned box of twelve triangles.
std::vector<float> box_soup(std::array<float, 3> lo, std::array<float, 3> hi) {
    std::vector<float> s;
    auto corner = [&](int i) {
        return std::array<float, 3>{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1],
                                    i & 4 ? hi[2] : lo[2]};
    };
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : quads)
        for (int k : {0, 1, 2, 0, 2, 3}) {  // two triangles a quad
            const auto c = corner(q[k]);
            s.insert(s.end(), c.begin(), c.end());
        }
    return s;
}

BodyState with_model(std::vector<BodyPart> parts, std::vector<BodyJoint> joints = {}) {
    BodyState st;
    st.models.push_back({"m.glb", std::move(parts), std::move(joints)});
    st.active_model = 0;
    return st;
}

void rest_set(BodyState& st, std::string_view name, double v) {
    ASSERT_TRUE(body_state_param_set(st, name, v)) << name;
}

TEST(RestBody, DefaultHumanoidGrid) {
    BodyState st;
    ASSERT_TRUE(rest_body_ensure(st));
    ASSERT_TRUE(st.rest);
    const GridSpec& g = st.rest->grid;
    EXPECT_EQ(g.nx, 187u);
    EXPECT_EQ(g.ny, 179u);
    EXPECT_EQ(g.nz, 91u);
    EXPECT_NEAR(g.h, 0.0149683f, 1e-7);
    EXPECT_EQ(st.rest->up, 2u);
    EXPECT_EQ(st.rest->dt, 1.0f / 22050.0f);
    EXPECT_EQ(st.rest->sdf.size(), 187u * 179 * 91);
    EXPECT_EQ(st.rest->figure.skeleton.size(), 21u);
    // Below the feet: the toe capsule reaches 0.017 m under y = 0, then 32 spacings of margin.
    EXPECT_NEAR(g.oy, -0.017f - 32 * g.h, 1e-5);

    // Present: nothing is read or rebuilt, even when the parameters changed underneath.
    st.recipe.params["sr"] = 96000;
    st.rest->sdf[1000] = 42;
    ASSERT_TRUE(rest_body_ensure(st));
    EXPECT_EQ(st.rest->sdf[1000], 42);
    EXPECT_EQ(st.rest->grid.nx, 187u);
}

TEST(RestBody, RefinementKeepsWaveGridNodes) {
    BodyState st;
    rest_set(st, "up", 3);
    rest_set(st, "margin", 8);
    ASSERT_TRUE(rest_body_ensure(st));
    const GridSpec& g = st.rest->grid;
    EXPECT_EQ(st.rest->up, 3u);
    for (std::uint64_t n : {g.nx, g.ny, g.nz}) EXPECT_EQ((n - 1) % 3, 0u) << n;
    // 24 spacings of margin: the border samples lie that far from the figure.
    EXPECT_NEAR(g.oy, -0.017f - 24 * g.h, 1e-5);
    EXPECT_GT(st.rest->sdf[0], 20 * g.h);
}

TEST(RestBody, TooLargeGridReportsItsCounts) {
    BodyState st;
    rest_set(st, "sr", 96000);
    rest_set(st, "margin", 40);
    rest_set(st, "up", 4);
    rest_set(st, "height", 2.4);
    const auto r = rest_body_ensure(st);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "grid of 1809x1725x641 cells is too large; lower sr or margin");
    EXPECT_FALSE(st.rest);
}

// Sample counts past 64 bits saturate instead of wrapping to a small grid.
TEST(RestBody, HugeModelsSaturateTheirCounts) {
    const struct {
        float half_x, half_z;
        const char* starts;
    } cases[] = {
        {1e30f, 1, "grid of 18446744073709551615x"},
        {3e7f, 3e7f, "grid of "},
    };
    for (const auto& c : cases) {
        BodyState st =
            with_model({{"p", box_soup({-c.half_x, 0, -c.half_z}, {c.half_x, 1.7f, c.half_z})}});
        const auto r = rest_body_ensure(st);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.starts)) << r.error();
        EXPECT_TRUE(r.error().ends_with(" cells is too large; lower sr or margin")) << r.error();
        EXPECT_FALSE(st.rest);
    }
}

// A model whose extent or centre passes the range of 32-bit floats cannot be scaled to the body:
// it is refused as too large instead of collapsing into one point.
TEST(RestBody, ModelPastTheFloatRangeIsTooLarge) {
    for (const auto& [lo, hi] : {std::pair{-3e38f, 3e38f}, std::pair{2e38f, 3e38f}}) {
        BodyState st = with_model({{"p", box_soup({lo, 0, 0}, {hi, 1.7f, 1})}});
        const auto r = rest_body_ensure(st);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "body is too large (its extent passes 32-bit floats)");
        EXPECT_FALSE(st.rest);
    }
    // Two parts, each within range, spanning more than it together.
    BodyState st = with_model({{"a", box_soup({-3e38f, 0, 0}, {-2e38f, 1.7f, 1})},
                               {"b", box_soup({2e38f, 0, 0}, {3e38f, 1.7f, 1})}});
    EXPECT_FALSE(rest_body_ensure(st));
}

// One OBJ face of 100,000 corners over three vertices: a fan of as many triangles, each as large
// as the model, which would take minutes to sample. It fails before any sampling.
TEST(RestBody, ManyLargeTrianglesFailBeforeSampling) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1.7 0\nf 1";
    for (int i = 1; i < 100'000; ++i) obj += i % 2 ? " 2" : " 3";
    auto model = obj_model_read(obj + "\n", "fan.obj");
    ASSERT_TRUE(model) << model.error();
    BodyState st = with_model(std::move(model->parts));
    const auto r = rest_body_ensure(st);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("the model's triangles need ")) << r.error();
    EXPECT_TRUE(r.error().ends_with(" surface samples, more than 268435456")) << r.error();
    EXPECT_FALSE(st.rest);
}

TEST(RestBody, ModelWithoutEnabledTriangles) {
    BodyState st = with_model({{"Cube", box_soup({0, 0, 0}, {1, 1, 1}), false}});
    const auto r = rest_body_ensure(st);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "body has no triangles");
    EXPECT_FALSE(st.rest);
    // Enabled parts that lie flat or on a line cannot be scaled to the height: refused, saying why.
    st.models[0].parts.push_back({"floor", box_soup({0, 1, 0}, {1, 1, 1}), true});
    EXPECT_EQ(rest_body_ensure(st).error(), "body has no height (every corner lies at one height)");
    st.models[0].parts.back().soup = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(rest_body_ensure(st).error(), "body has no volume (every corner lies on one line)");
    EXPECT_FALSE(st.rest);
    // An active index past the list means the humanoid.
    st.active_model = 5;
    ASSERT_TRUE(rest_body_ensure(st));
    EXPECT_EQ(st.rest->grid.nx, 187u);
}

TEST(RestBody, SoupScaledToTheHeight) {
    std::vector<float> tall = box_soup({-1, 1, 2}, {3, 4.4f, 5});
    tall.insert(tall.end(), {NAN, NAN, NAN, 0, NAN, 3, 0, 2, NAN});  // NaN skipped in the bounds
    BodyState st =
        with_model({{"body", tall}, {"prop", box_soup({50, 50, 50}, {60, 60, 60}), false}},
                   {{"hips", 1, 2.7f, 3}, {"head", -1, 4.4f, 5}});
    rest_set(st, "height", 1.7);
    const auto soup = rest_body_soup(st);
    ASSERT_TRUE(soup);
    ASSERT_EQ(soup->first.size(), tall.size());
    const SoupBounds b = soup_bounds(soup->first);
    EXPECT_NEAR(b.lo[0], -1.0f, 1e-6);
    EXPECT_NEAR(b.hi[0], 1.0f, 1e-6);
    EXPECT_NEAR(b.lo[1], 0.0f, 1e-6);
    EXPECT_NEAR(b.hi[1], 1.7f, 1e-6);
    EXPECT_NEAR(b.lo[2], -0.75f, 1e-6);
    EXPECT_NEAR(b.hi[2], 0.75f, 1e-6);
    ASSERT_EQ(soup->second.size(), 2u);
    EXPECT_EQ(soup->second[0].name, "hips");
    EXPECT_NEAR(soup->second[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(soup->second[0].y, 0.85f, 1e-6);
    EXPECT_NEAR(soup->second[0].z, -0.25f, 1e-6);
    EXPECT_NEAR(soup->second[1].x, -1.0f, 1e-6);
    EXPECT_NEAR(soup->second[1].y, 1.7f, 1e-6);

    st.active_model.reset();
    EXPECT_FALSE(rest_body_soup(st));
}

TEST(RestBody, ModelGridAndJointsFromItsBounds) {
    BodyState st = with_model({{"body", box_soup({0, 0, 0}, {0.6f, 1, 0.3f})}});
    const std::vector<SkeletonJoint> before = body_joint_list(st);
    ASSERT_TRUE(rest_body_ensure(st));
    const RestBodyCache& rest = *st.rest;
    // Scaled to 1.7 m: 1.02 x 1.7 x 0.51, with 32 spacings of margin on each side.
    const GridSpec& g = rest.grid;
    EXPECT_NEAR(g.ox, -0.51f - 32 * g.h, 1e-5);
    EXPECT_NEAR(g.oy, -32 * g.h, 1e-5);
    EXPECT_EQ(g.ny, 179u);
    const Humanoid want = humanoid_fit_bounds({-0.51f, 0, -0.255f}, {0.51f, 1.7f, 0.255f});
    ASSERT_EQ(rest.figure.skeleton.size(), want.skeleton.size());
    const std::vector<SkeletonJoint> after = body_joint_list(st);
    for (std::size_t i = 0; i < want.skeleton.size(); ++i) {
        EXPECT_NEAR(rest.figure.skeleton[i].y, want.skeleton[i].y, 1e-5) << i;
        EXPECT_EQ(after[i].y, rest.figure.skeleton[i].y) << i;
        EXPECT_EQ(before[i].x, rest.figure.skeleton[i].x) << i;
        EXPECT_EQ(before[i].y, rest.figure.skeleton[i].y) << i;
    }
    // Inside the box the field is negative, at the grid's corner positive.
    const std::size_t cx = g.nx / 2, cy = g.ny / 2, cz = g.nz / 2;
    EXPECT_LT(rest.sdf[(cz * g.ny + cy) * g.nx + cx], -0.2f);
    EXPECT_GT(rest.sdf[0], 0.3f);
}

}  // namespace
}  // namespace zunt::body
