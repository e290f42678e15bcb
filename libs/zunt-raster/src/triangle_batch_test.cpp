// The batch queues exactly the commands of the one-at-a-time path, for every shading of the state
// and for corners in front of, across and behind the near plane, at infinity or not a number.
#include "zunt/raster/triangle_batch.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every field of every command as raw bits, so that -0 and NaN payloads count as differences.
std::vector<std::uint32_t> bits(const DrawList& list) {
    std::vector<std::uint32_t> out;
    auto put = [&out](float f) { out.push_back(std::bit_cast<std::uint32_t>(f)); };
    for (const DrawCmd& c : list.cmds) {
        out.push_back(static_cast<std::uint32_t>(c.kind()));
        if (const auto* t = std::get_if<ShadedTriangle>(&c.shape)) {
            for (const ShadedVertex& v : t->v) put(v.x), put(v.y), put(v.z), out.push_back(v.color);
            out.push_back(t->cel_bands);
            put(t->cel_softness);
        }
        put(c.sort_depth), out.push_back(c.color), put(c.alpha);
        out.push_back(c.blend), out.push_back(c.mark);
    }
    return out;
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
                                               {kInf, 0.0f, 1.0f},
                                               {0.0f, 0.0f, kInf},
                                               {0.0f, kNaN, 1.0f},
                                               {0.0f, 0.0f, kNaN},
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

TEST(TriangleBatch, QueuesWhatTheOneAtATimePathQueues) {
    struct Case {
        const char* name;
        void (*set)(GfxState&);
        bool explicit_normal;
    };
    const Case cases[] = {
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
    const std::vector<Vec3> p = corners();
    const std::vector<std::uint32_t> t = triangles(p.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxState one, bulk;
        for (GfxState* g : {&one, &bulk}) {
            g->color = 0xc86432;
            c.set(*g);
        }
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

}  // namespace
}  // namespace zunt::raster
