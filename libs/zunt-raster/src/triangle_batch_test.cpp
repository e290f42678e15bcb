// The batch queues exactly the commands of the one-at-a-time path, for every shading of the state
// and for corners in front of, across and behind the near plane, at infinity or not a number.
#include "zunt/raster/triangle_batch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {
namespace {

constexpr float kBatchInf = std::numeric_limits<float>::infinity();
constexpr float kBatchNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<std::uint32_t> bits(const DrawList& list) {
    return draw_list_bits(list);
}

// Corners on a small sheet before the camera, plus some at the near plane, behind it, far away
// and broken; the triangles below use each of them.
std::vector<Vec3> corners() {
    std::vector<Vec3> p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            p.push_back({-1.0f + 0.6f * static_cast<float>(j), -1.0f + 0.7f * static_cast<float>(i),
                         0.3f * static_cast<float>(i + j)});
    const float near = 0.05f - 5.0f;  // the default camera's near depth, at z distance 5
    for (const Vec3& extra : std::vector<Vec3>{{0.2f, 0.1f, near},
                                               {0.3f, -0.2f, -8.0f},
                                               {-0.4f, 0.5f, -30.0f},
                                               {0.0f, 0.0f, 1e30f},
                                               {kBatchInf, 0.0f, 1.0f},
                                               {0.0f, 0.0f, kBatchInf},
                                               {0.0f, kBatchNaN, 1.0f},
                                               {0.0f, 0.0f, kBatchNaN},
                                               {-0.0f, -0.0f, -0.0f}})
        p.push_back(extra);
    return p;
}

std::vector<std::uint32_t> triangles(std::size_t n) {
    std::vector<std::uint32_t> t;
    for (std::uint32_t i = 0; i + 5 < 16; ++i)
        t.insert(t.end(), {i, i + 1, i + 4, i + 1, i + 5, i + 4});
    for (std::uint32_t e = 16; e < n; ++e) t.insert(t.end(), {e, 5, 6, 5, e, 9, 10, 9, e});
    t.insert(t.end(), {16, 17, 18, 17, 18, 19, 20, 21, 22, 23, 24, 16});
    return t;
}

struct Case {
    const char* name;
    void (*set)(GfxState&);
    bool explicit_normal;
};

// The state's shadings: flat, lit, lit facing given normals, unlit with a normal override, lit by
// the material, fogged.
const Case kCases[] = {
    {"flat", [](GfxState& g) { g.flat_shade = true; }, false},
    {"lit",
     [](GfxState& g) {
         g.lights.push_back(Light{1, -2, -3, 1, 0.5f, 0.2f, 2, 0});
     },
     false},
    {"lit facing a given normal",
     [](GfxState& g) {
         g.lights.push_back(Light{-1, 2, -3, 1, 1, 1, 1, 6});
     },
     true},
    {"normal override",
     [](GfxState& g) {
         g.normal_override = Vec3{0.0f, -1.0f, -0.5f};
     },
     false},
    {"material",
     [](GfxState& g) {
         g.material = Material{};
         g.lights.push_back(Light{});
     },
     false},
    {"fogged, turned camera, alpha",
     [](GfxState& g) {
         g.fog_start = 1, g.fog_end = 9, g.fog_color = 0x405060;
         g.cam_yaw_cos = std::cos(0.4f), g.cam_yaw_sin = std::sin(0.4f);
         g.cam_pitch_cos = std::cos(-0.2f), g.cam_pitch_sin = std::sin(-0.2f);
         g.cam_pos = {0.1f, 0.2f, -1.0f};
         g.draw_list.alpha = 0.5f, g.draw_list.blend = 3, g.flat_shade = true;
     },
     false},
};

// Both states in the case's shading with colour `color`.
void prepare(const Case& c, std::uint32_t color, GfxState& one, GfxState& bulk) {
    for (GfxState* g : {&one, &bulk}) {
        g->color = color;
        c.set(*g);
    }
}

TEST(TriangleBatch, QueuesWhatTheOneAtATimePathQueues) {
    const std::vector<Vec3> p = corners();
    const std::vector<std::uint32_t> t = triangles(p.size());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GfxState one, bulk;
        prepare(c, 0xc86432, one, bulk);
        const TriangleBatch batch = triangle_batch(bulk, p);
        for (std::size_t k = 0; k + 3 <= t.size(); k += 3) {
            const Vec3 n = {0.3f * static_cast<float>(k % 7) - 1.0f, 0.5f, -1.0f};
            const Vec3* normal = c.explicit_normal ? &n : nullptr;
            gfx_push_triangle3d(one, p[t[k]], p[t[k + 1]], p[t[k + 2]], normal);
            triangle_batch_push(bulk, batch, t[k], t[k + 1], t[k + 2], normal);
        }
        EXPECT_GT(one.draw_list.cmds.size(), t.size() / 6);
        EXPECT_EQ(bits(one.draw_list), bits(bulk.draw_list));
    }
}

// A run with a colour per triangle queues what the one-at-a-time path queues with the state's
// colour set to each in turn, and leaves the state's colour as it was.
TEST(TriangleBatch, RunQueuesEachTriangleInItsOwnColour) {
    const std::vector<Vec3> p = corners();
    const std::vector<std::uint32_t> t = triangles(p.size());
    const std::size_t count = t.size() / 3;
    std::vector<std::uint32_t> colors;
    std::vector<Vec3> normals;
    for (std::size_t k = 0; k < count; ++k) {
        // Runs of equal colours and changes, so that a colour worked out once is reused and
        // replaced.
        colors.push_back(k % 5 < 2 ? 0xc86432 : 0x102030 * static_cast<std::uint32_t>(k % 7));
        normals.push_back({0.3f * static_cast<float>(k % 7) - 1.0f, k % 3 == 0 ? kBatchNaN : 0.5f,
                           k % 4 == 0 ? 0.0f : -1.0f});
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GfxState one, bulk;
        prepare(c, 0x0a0b0c, one, bulk);
        const TriangleBatch batch = triangle_batch(bulk, p);
        for (std::size_t k = 0; k < count; ++k) {
            one.color = colors[k];
            gfx_push_triangle3d(one, p[t[3 * k]], p[t[3 * k + 1]], p[t[3 * k + 2]],
                                c.explicit_normal ? &normals[k] : nullptr);
        }
        triangle_batch_push_run(bulk, batch,
                                {t, colors, c.explicit_normal ? normals : std::vector<Vec3>{}});
        EXPECT_EQ(bits(one.draw_list), bits(bulk.draw_list));
        EXPECT_EQ(bulk.color, 0x0a0b0cu);
    }
}

}  // namespace
}  // namespace zunt::raster
