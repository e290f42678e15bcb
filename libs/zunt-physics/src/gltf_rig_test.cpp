// The biped rig's bones and bindings, posing by it, the model list's guard, and the colours and
// placement drawing takes from a model.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "zunt/physics/gltf_models.hpp"
#include "zunt/physics/gltf_place.hpp"
#include "zunt/physics/gltf_rig.hpp"

namespace zunt::physics {
namespace {

// Builds small glTF models from bare points and checks how the rig code and drawing helpers treat
// them. The points of a model set its bounding box, gltf_autorig turns that box into 20 bones and
// binds the vertices to them, and gltf_pose then moves the vertices by a flat list of angles. The
// rig has to exist before posing has an effect, so the posing tests rig first and add their probe
// vertex afterwards. The remaining tests cover the model list's exclusive and shared handles, the
// colour picked from a mesh name, and the in-place transform into drawing space.
GltfModel model_of(const std::vector<std::array<float, 3>>& points) {
    GltfModel m;
    m.meshes.emplace_back();
    for (const auto& p : points) {
        GltfVertex v;
        v.position = p;
        m.meshes[0].vertices.push_back(v);
    }
    return m;
}

// Spans x -1 .. 1, y 0 .. 2, z -0.5 .. 0.5.
GltfModel box_model() {
    return model_of({{-1, 0, -0.5f}, {1, 2, 0.5f}});
}

// Streams the axis number k, so a failure shows which of x, y and z was off.
void expect_near(const std::array<float, 3>& got, const std::array<float, 3>& want) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << k;
}

TEST(GltfRig, BonesFollowTheBoundingBox) {
    GltfModel m = box_model();
    // The box is 2 high with its feet at y 0, so heights here are twice a fraction of the box: the
    // head bone starts at 1.72, which is 0.86 of the way up.
    ASSERT_EQ(gltf_autorig(m), 20u);
    ASSERT_EQ(m.rig.size(), 20u);
    const struct {
        std::size_t bone;
        const char* name;
        std::array<float, 3> head, tail;
        int parent;
    } cases[] = {
        {0, "Bip01", {0, 1, 0}, {0, 1, 0}, -1},
        {1, "Bip01 Pelvis", {0, 1, 0}, {0, 1.16f, 0}, 0},
        {5, "Bip01 Head", {0, 1.72f, 0}, {0, 2, 0}, 4},
        {6, "Bip01 L Clavicle", {0, 1.6f, 0}, {0.25f, 1.58f, 0}, 3},
        {9, "Bip01 L Hand", {0.88f, 1.36f, 0}, {1.02f, 1.24f, 0}, 8},
        {13, "Bip01 R Hand", {-0.88f, 1.36f, 0}, {-1.02f, 1.24f, 0}, 12},
        {16, "Bip01 L Foot", {0.18f, 0.12f, 0}, {0.18f, 0, 0.275f}, 15},
        {19, "Bip01 R Foot", {-0.18f, 0.12f, 0}, {-0.18f, 0, 0.275f}, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RigBone& b = m.rig[c.bone];
        EXPECT_EQ(b.name, c.name);
        expect_near(b.head, c.head);
        expect_near(b.tail, c.tail);
        EXPECT_EQ(b.parent, c.parent);
    }
    // Each parent comes before its children, and the root's -1 also passes, so one forward walk
    // over the rig meets a parent before the bones that hang from it.
    for (std::size_t b = 0; b < m.rig.size(); ++b) EXPECT_LT(m.rig[b].parent, static_cast<int>(b));
    // A second call rebuilds the same rig.
    const std::vector<RigBone> first = m.rig;
    ASSERT_EQ(gltf_autorig(m), 20u);
    for (std::size_t b = 0; b < 20; ++b) EXPECT_EQ(m.rig[b].head, first[b].head);
}

TEST(GltfRig, FlatModelStillGetsAThinRig) {
    // Both points have y 3, so the box has no height. The tolerance leaves room for a height of
    // about 0.001 in its place.
    GltfModel m = model_of({{-1, 3, 0}, {1, 3, 1}});
    ASSERT_EQ(gltf_autorig(m), 20u);
    for (const RigBone& b : m.rig) {
        EXPECT_NEAR(b.head[1], 3.0f, 0.0011f) << b.name;
        EXPECT_NEAR(b.tail[1], 3.0f, 0.0011f) << b.name;
    }
}

TEST(GltfRig, VerticesBindToTheirNearestBones) {
    // On the left calf, halfway down; level with the thighs, midway between them.
    GltfModel m = model_of({{-1, 0, -0.5f}, {1, 2, 0.5f}, {0.18f, 0.33f, 0}, {0, 0.8f, 0}});
    // The two corner points set the box and the two probes lie inside it, so the bones stand where
    // the box model has them.
    ASSERT_EQ(gltf_autorig(m), 20u);
    const GltfVertex& on_calf = m.meshes[0].vertices[2];
    EXPECT_EQ(on_calf.joints[0], 15);
    EXPECT_GT(on_calf.weights[0], 0.99f);
    const GltfVertex& between = m.meshes[0].vertices[3];
    // The probe at x 0 is equally far from both thighs, at x 0.18 and -0.18. The tie goes to the
    // lower bone number first, and the mirrored distances make the weights exactly equal.
    EXPECT_EQ(between.joints[0], 14);
    EXPECT_EQ(between.joints[1], 17);
    EXPECT_EQ(between.weights[0], between.weights[1]);
    for (const GltfVertex& v : m.meshes[0].vertices) {
        float sum = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            sum += v.weights[k];
            EXPECT_NE(v.joints[k], 0) << "the root is never chosen";
            // Compares neighbouring slots only, so slot 0 has nothing before it to compare with.
            if (k > 0) {
                EXPECT_NE(v.joints[k], v.joints[k - 1]);
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

TEST(GltfRig, NoFiniteBoundsLeavesTheModelAlone) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kBig = std::numeric_limits<float>::max();
    const std::vector<std::vector<std::array<float, 3>>> cases = {
        {},
        {{0, 0, 0}, {kInf, 1, 1}},
        {{0, 0, 0}, {1, kNaN, 1}},
        {{kNaN, 0, 0}, {1, 1, 1}},
        {{-kBig, 0, 0}, {kBig, 1, 1}},  // the width overflows
    };
    for (const auto& points : cases) {
        GltfModel m = model_of(points);
        // Kept to compare with, since a refused model must keep its joints and weights as well as
        // its empty rig.
        const GltfModel before = m;
        EXPECT_EQ(gltf_autorig(m), 0u) << points.size();
        EXPECT_TRUE(m.rig.empty());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(m.meshes[0].vertices[i].joints, before.meshes[0].vertices[i].joints);
            EXPECT_EQ(m.meshes[0].vertices[i].weights, before.meshes[0].vertices[i].weights);
        }
    }
    // Differs from the empty case above, which still has one mesh, though without vertices.
    GltfModel no_meshes;
    EXPECT_EQ(gltf_autorig(no_meshes), 0u);
}

TEST(GltfRig, FarVerticesStillGetWeightsThatSumToOne) {
    // The width is half the largest float, so the bounds stay finite and a rig is built, but the
    // square of such a length overflows to infinity.
    constexpr float kBig = std::numeric_limits<float>::max() / 4;
    GltfModel m = model_of({{-kBig, 0, 0}, {kBig, 1, 1}});
    ASSERT_EQ(gltf_autorig(m), 20u);
    for (const GltfVertex& v : m.meshes[0].vertices) {
        float sum = 0;
        for (float w : v.weights) {
            EXPECT_TRUE(std::isfinite(w));
            sum += w;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

// The box model rigged, with one extra vertex bound wholly to `bone`.
GltfModel rigged_with(const std::array<float, 3>& p, std::uint16_t bone) {
    // The box is rigged before the vertex is added, so the vertex neither moves the bones nor gets
    // automatic weights. The check is EXPECT_EQ because ASSERT_EQ can't be used in a function that
    // returns a value.
    GltfModel m = box_model();
    EXPECT_EQ(gltf_autorig(m), 20u);
    GltfVertex v;
    v.position = p;
    v.joints = {bone, 0, 0, 0};
    v.weights = {1, 0, 0, 0};
    m.meshes[0].vertices.push_back(v);
    return m;
}

// gltf_pose gives one flat x, y, z list per mesh, so the last vertex is the last three floats of
// list 0. The model needs a first mesh with at least one vertex.
std::array<float, 3> last_posed(const GltfModel& m, const std::vector<float>& angles) {
    const auto posed = gltf_pose(m, angles);
    const std::vector<float>& xyz = posed.at(0);
    const std::size_t i = xyz.size() - 3;
    return {xyz[i], xyz[i + 1], xyz[i + 2]};
}

TEST(GltfPose, BonesTurnAboutTheirHeadsAndCarryTheirChildren) {
    constexpr float kQuarter = std::numbers::pi_v<float> / 2;
    const struct {
        const char* what;
        std::array<float, 3> p;
        std::uint16_t bone;
        // Three angles per bone in the order x, y, z, so bone b starts at 3 * b: index 5 is z of
        // bone 1 and index 8 is z of bone 2.
        std::vector<float> angles;
        // For the first case, (1, 1, 0) less the head (0, 1, 0) is (1, 0, 0), a quarter turn about
        // z makes it (0, 1, 0), and adding the head back gives (0, 2, 0). Turning about x as well
        // takes (0, 1, 0) to (0, 0, 1), hence (0, 1, 1).
        std::array<float, 3> want;
    } cases[] = {
        // The pelvis's head is (0, 1, 0).
        {"a quarter turn about z on bone 1", {1, 1, 0}, 1, {0, 0, 0, 0, 0, kQuarter}, {0, 2, 0}},
        {"z first, then x", {1, 1, 0}, 1, {0, 0, 0, kQuarter, 0, kQuarter}, {0, 1, 1}},
        {"the spine follows its parent",
         {1, 1.16f, 0},
         2,
         {0, 0, 0, 0, 0, kQuarter},
         {-0.16f, 2, 0}},
        {"a parent's child turning alone",
         {1, 1.16f, 0},
         2,
         {0, 0, 0, 0, 0, 0, 0, 0, kQuarter},
         {0, 2.16f, 0}},
        {"angles past the list are 0", {1, 1, 0}, 1, {0, 0, 0}, {1, 1, 0}},
        {"the root turns everything", {1, 1, 0}, 1, {0, 0, kQuarter}, {0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_near(last_posed(rigged_with(c.p, c.bone), c.angles), c.want);
    }
}

TEST(GltfPose, NoAnglesKeepTheRestShape) {
    GltfModel m = model_of({{-1, 0, -0.5f}, {1, 2, 0.5f}, {0.3f, 1.4f, 0.2f}, {-0.7f, 0.2f, 0}});
    // Without a rig the angles have nothing to turn, so the result equals the rest positions
    // exactly.
    const auto unrigged = gltf_pose(m, std::vector<float>{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(unrigged.at(0), gltf_rest_positions(m.meshes[0]));
    ASSERT_EQ(gltf_autorig(m), 20u);
    // With a rig the positions go through the weighted blend even at angle 0, so they are compared
    // with a tolerance.
    const auto posed = gltf_pose(m, {});
    const std::vector<float> rest = gltf_rest_positions(m.meshes[0]);
    ASSERT_EQ(posed.at(0).size(), rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_NEAR(posed[0][i], rest[i], 1e-5f) << i;
}

TEST(GltfPose, WeightlessVerticesEndAtTheOriginAndStrayJointsAreLeftOut) {
    GltfModel m = rigged_with({1, 1, 1}, 1);
    m.meshes[0].vertices.back().weights = {0, 0, 0, 0};
    expect_near(last_posed(m, {}), {0, 0, 0});
    // Joint 60000 is no bone of the rig. Its half is dropped and the rest is not scaled up, so
    // bone 1 gives 0.5 * (1, 1, 1).
    m.meshes[0].vertices.back().joints = {60000, 1, 0, 0};
    m.meshes[0].vertices.back().weights = {0.5f, 0.5f, 0, 0};
    expect_near(last_posed(m, {}), {0.5f, 0.5f, 0.5f});
}

TEST(GltfModelList, GuardsItsSingleOwner) {
    GltfModelList list;
    // The handle from take() is a temporary that lets go at the end of the statement, which is why
    // the next line can take the list again. push returns the new model's index.
    EXPECT_EQ(list.take().push(GltfModel{}), 0u);
    EXPECT_EQ(list.take().push(box_model()), 1u);
    {
        // Shared handles may overlap, but while one lives take() throws. Both end with this block,
        // which frees the list for the next one.
        auto a = list.share();
        auto b = list.share();
        EXPECT_EQ(a.size(), 2u);
        EXPECT_NE(b.at(1), nullptr);
        EXPECT_EQ(b.at(2), nullptr);
        EXPECT_EQ(b.at(-1), nullptr);
        // The smallest int64 has no positive counterpart, so it checks the lower bound where
        // negating the index would overflow.
        EXPECT_EQ(b.at(std::numeric_limits<std::int64_t>::min()), nullptr);
        EXPECT_THROW(list.take(), std::logic_error);
    }
    {
        auto owner = list.take();
        EXPECT_NE(owner.at(0), nullptr);
        EXPECT_THROW(list.share(), std::logic_error);
        EXPECT_THROW(list.take(), std::logic_error);
    }
    // The refused calls above must leave no claim behind, or this share() would throw.
    EXPECT_EQ(list.share().size(), 2u);
}

// A word matches anywhere in the name and in either case, so "Laptop" takes the colour of "top".
// When two words match, the order of the rules decides: "hairTop" is coloured as hair, and
// "starwing" does not get the colour of "Star". Names without a match, the empty one included, get
// 0xF2D6B8.
TEST(GltfDrawing, MeshColoursByName) {
    const struct {
        const char* name;
        std::uint32_t colour;
    } cases[] = {
        {"Hair_Back", 0x7A4A28}, {"TopCoat", 0x4A86E0}, {"Top_Shirt", 0x4A86E0},
        {"Laptop", 0x4A86E0},    {"CLOTH", 0x4A86E0},   {"starwing", 0xE6ECF5},
        {"Star", 0xFFD24D},      {"hairTop", 0x7A4A28}, {"", 0xF2D6B8},
        {"Body", 0xF2D6B8},      {"HÄIR", 0xF2D6B8},
    };
    for (const auto& c : cases) EXPECT_EQ(gltf_mesh_colour(c.name), c.colour) << c.name;
}

// The placement holds x, y, z, scale and turn. The point is scaled, y and z change sign, and the
// position is added: (1, 2, 3) at (10, 20, 30) gives 10 + 1, 20 - 2 and 30 - 3. The two quarter
// turns together fix the direction of turning, which one axis alone would not.
TEST(GltfDrawing, PlacementScalesFlipsAndTurns) {
    const struct {
        GltfPlacement at;
        std::array<float, 3> p, want;
    } cases[] = {
        {{0, 0, 0, 2, 0}, {1, 1, 1}, {2, -2, -2}},
        {{10, 20, 30, 1, 0}, {1, 2, 3}, {11, 18, 27}},
        {{0, 0, 0, 1, std::numbers::pi_v<float> / 2}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0, 1, std::numbers::pi_v<float> / 2}, {0, 0, 1}, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        // gltf_place overwrites its argument, so it works on a copy of the constant case.
        std::array<float, 3> xyz = c.p;
        gltf_place(xyz, c.at);
        expect_near(xyz, c.want);
    }
}

}  // namespace
}  // namespace zunt::physics
