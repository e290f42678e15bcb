// The collision and model geometry builtins as scripts call them, on a closed cube of side 2.
#include <gtest/gtest.h>

#include <fstream>
#include <span>

#include "builtins/family_test.hpp"
#include "runtime/game3d/testing/ztm1_builder.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {
namespace {

using namespace family_test;

class Game3dCube : public TempDirTest {
  protected:
    // An interpreter that has loaded the cube as model 0 after running `before`.
    void load_cube(Interp& st, std::span<const Case> before) {
        std::ofstream(path("cube.ztm"), std::ios::binary)
            << game3d::testing::ztm1_bytes({game3d::testing::cube_group("box")});
        for (const Case& c : before) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
        ASSERT_EQ(eval_in(st, "tm_load(\"" + path("cube.ztm") + "\")"), ok("0"));
    }
};

TEST_F(Game3dCube, SetsOfAPlacedCube) {
    Interp st;
    ::testing::internal::CaptureStderr();
    const Case before[] = {
        {"coll_tris()", ok("0")},
        {"coll_build()", ok("-1")},
        {"coll_build(0)", ok("-1")},  // no model yet
        {"coll_ray(0, 0, 10, 0, 0, -1, 0)", ok("[-1, 0, 0, 0]")},
    };
    load_cube(st, before);
    const Case cases[] = {
        {"coll_build(0)", ok("0")},
        {"coll_tris()", ok("12")},
        {"coll_tris(-4)", ok("12")},
        {"coll_tris(1)", ok("0")},
        {"coll_ray(0, 0, 10, 0, 0, -1, 0)", ok("[9, 0, 1, 0]")},
        {"coll_ray(0, 0, 0, -10)", ok("[9, 0, 0, -1]")},  // toward +z by default
        {"coll_ray(0, 0, 10, 0, 0, -1, 0, 5)", ok("[-1, 0, 0, 0]")},
        {"coll_ray(-1, 0, 10, 0, 0, -1, 0)", ok("[-1, 0, 0, 0]")},
        {"coll_ray(1, 0, 10, 0, 0, -1, 0)", ok("[-1, 0, 0, 0]")},
        {"coll_sphere()", ok("[0, 0, 0, 0, 0, 0, 0, 0]")},
        {"coll_sphere(3, 1, 2, 3)", ok("[1, 2, 3, 0, 0, 0, 0, 0]")},
        {"coll_sphere(0, 0, 1.5, 0)", ok("[0, 2, 0, 0, 1, 0, 1, 0.5]")},
        {"coll_sphere(0, 0, 5, 0)", ok("[0, 5, 0, 0, 0, 0, 0, 0]")},
        // Placed 10 up and doubled: the top is at 12.
        {"coll_build(0, -1, 0, 10, 0, 2)", ok("1")},
        {"coll_ray(1, 0, 20, 0, 0, -1, 0)", ok("[8, 0, 1, 0]")},
        {"coll_build(0, 3)", ok("2")},  // no such group: an empty set
        {"coll_tris(2)", ok("0")},
        // 12 faces of 400001 x 400001 cells each.
        {"coll_build(0, -1, 0, 0, 0, 100000, 0, 0.5)", ok("-1")},
        {"coll_frob()", err("unknown game3d builtin 'coll_frob'")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "coll_build: grid too large (1920009600012 cell entries); use a larger cell size\n");
}

TEST_F(Game3dCube, BoundsEdgesAndWallSpotsOfACube) {
    Interp st;
    const Case before[] = {
        {"tm_bounds()", ok("[inf, inf, inf, -inf, -inf, -inf]")},
        {"tm_edges()", ok("[]")},
        {"tm_wall_spots()", ok("[]")},
    };
    load_cube(st, before);
    const Case cases[] = {
        {"tm_bounds()", ok("[-1, -1, -1, 1, 1, 1]")},
        {"tm_bounds(-3, 0)", ok("[-1, -1, -1, 1, 1, 1]")},
        {"tm_bounds(0, 1)", ok("[inf, inf, inf, -inf, -inf, -inf]")},
        {"tm_bounds(1)", ok("[inf, inf, inf, -inf, -inf, -inf]")},
        {"tm_edges(0)", ok("[]")},
        {"tm_wall_spots(-1, -1, 1, 0.5)", ok("[]")},
        {"tm_wall_spots(0)", ok("[]")},  // 2 tall: under 1.2 x 6
        // The first side face (z = -1, outward) gives the spot; the others within 30 are dropped.
        {"len(tm_wall_spots(0, -1, 30, 0.5))", ok("6")},
        // Spacing 1: one spot per side face, its second triangle's centre being 2/3 away.
        {"len(tm_wall_spots(0, -1, 1, 0.5))", ok("24")},
        {"tm_wall_spots(0, 0, 30, 0.5)[5]", ok("-1")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
