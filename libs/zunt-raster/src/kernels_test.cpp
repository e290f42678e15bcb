/*
 * Checks the bulk kernels against hand-worked numbers and against the single-point projection,
 * partly through the backend and partly through the free functions. Results are compared exactly,
 * so the hand-worked cases use inputs whose answers are whole numbers. The worker count is shared
 * state, which the split test changes and then puts back to 0.
 */
#include "zunt/raster/kernels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::raster {

using canvas::set_worker_count;

namespace {

TEST(ProjectPoints, DefaultCamera) {
    const Camera cam;  // centre (960, 540), focal 1080, z distance 5, at the origin
    const std::vector<float> pts = {1, 0, 0, 0, 1, 5};
    std::vector<float> out(6, -1.0f);
    compute_backend().project_points(pts, cam, out);
    // The first point gives 960 + 1080 * 1 / (0 + 5) = 1176, the second 540 + 1080 * 1 / (5 + 5) =
    // 648. The depth written is 5, without the camera's z distance.
    EXPECT_EQ(out, (std::vector<float>{1176, 540, 0, 960, 648, 5}));
    EXPECT_EQ(compute_backend().name(), "CPU");
}

TEST(ProjectPoints, EmptyWritesNothing) {
    std::vector<float> out;
    project_points({}, Camera{}, out);
    EXPECT_TRUE(out.empty());
}

// Every point must be written exactly as the single-threaded projection, whatever the split.
TEST(ProjectPoints, SplitMatchesSerial) {
    Camera cam;
    cam.yaw_cos = 0.8f, cam.yaw_sin = 0.6f, cam.pitch_cos = 0.6f, cam.pitch_sin = -0.8f;
    cam.pos = {1.0f, -2.0f, 3.0f};
    // Three grains of 16384 make 49152, so this count is not a whole number of grains.
    const std::size_t n = 50001;
    std::vector<float> pts(3 * n);
    for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<float>(i % 97) * 0.25f;
    std::vector<float> out(3 * n);
    set_worker_count(4);
    project_points(pts, cam, out);
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // skip it.
    set_worker_count(0);
    for (std::size_t i = 0; i < n; ++i) {
        const ViewPoint v = camera_world_to_view(cam, pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
        ASSERT_EQ(out[3 * i], v.sx) << i;
        ASSERT_EQ(out[3 * i + 1], v.sy) << i;
        ASSERT_EQ(out[3 * i + 2], v.depth) << i;
    }
}

TEST(NbodyAccel, TwoBodiesPullTogether) {
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0}, mass = {1, 1};
    // The seventh float lies past the two bodies and must keep its 9.
    std::vector<float> out(7, 9.0f);
    nbody_accel(pos, mass, 2, out, 1.0f, 0.0f);
    EXPECT_EQ(out, (std::vector<float>{1, 0, 0, -1, 0, 0, 9}));
}

}  // namespace
}  // namespace zunt::raster
