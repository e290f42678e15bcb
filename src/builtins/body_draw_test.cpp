// body_draw's surface checked command for command against the plain path: each triangle queued
// on its own through the 3D pipeline with its colour from the plain formula, for every colouring
// mode and shading of the state, over a mesh long enough for several runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "builtins/body_draw_colour.hpp"
#include "builtins/body_record.hpp"
#include "builtins/family_test.hpp"
#include "builtins/gfx_record.hpp"
#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt {
namespace {
using namespace family_test;
using raster::Vec3;

// Draws one small mesh twice, through the body_draw builtin in one interpreter and through a
// simple triangle-by-triangle loop in another, and requires identical draw commands. Both
// interpreters must get the same mesh, displacement, colour and graphics state before either
// draws. The mesh and displacement hold NaN and infinite values on purpose, so the two paths must
// agree in their arithmetic even where results are not ordinary numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 12 x 8 grid of 154 triangles with normals that are not numbers, zero, infinite, facing away
// and ordinary; a corner behind the camera, so that some triangles are clipped; a displacement of
// every kind.
body::BodyMesh grid() {
    body::BodyMesh m;
    const Vec3 normals[] = {{0, 0, -1},          {kNaN, 0, 1},     {0, 0, 0},
                            {0.3f, -0.8f, 0.5f}, {0, 0, 1},        {-kInf, 1, 0},
                            {0.6f, 0.6f, -0.5f}, {-1, 0.2f, 0.1f}, {1e-20f, 0, 0}};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 12; ++j) {
            const int v = i * 12 + j;
            // Vertex 30 lies inside the grid, so six triangles touch the corner behind the camera;
            // the other depths stay between -0.3 and 0.3.
            const float z = v == 30 ? -12.0f : 0.1f * static_cast<float>((v * 5) % 7) - 0.3f;
            m.positions.insert(m.positions.end(), {0.15f * static_cast<float>(j) - 0.8f,
                                                   0.2f * static_cast<float>(i) - 0.7f, z});
            // 4 and 9 share no factor, so any nine vertices in a row use all nine normals, and
            // neighbouring corners get different ones.
            const Vec3& n = normals[(v * 4) % 9];
            m.normals.insert(m.normals.end(), n.begin(), n.end());
        }
    for (std::uint32_t i = 0; i + 1 < 8; ++i)
        for (std::uint32_t j = 0; j + 1 < 12; ++j) {
            // Rows are 12 vertices long, so a + 12 lies one row on. The first cell gives 0, 1, 12
            // and 1, 13, 12; the last has a = 82 and ends at vertex 95, the final one.
            const std::uint32_t a = i * 12 + j;
            m.indices.insert(m.indices.end(), {a, a + 1, a + 12, a + 1, a + 13, a + 12});
        }
    return m;
}

// The surface as the plain path queues it at angle 0, no offset, scale 1.
void plain_surface(raster::GfxState& g, const body::BodyState& st, int mode, float range) {
    const body::BodyMesh& m = *st.mesh;
    // The cosine and sine of angle 0, kept as factors instead of being simplified away. For the
    // normal with x of minus infinity, s * n[0] is zero times infinity, so its z becomes NaN; a
    // plain copy would give 0 and no longer match the builtin.
    const float c = 1.0f, s = 0.0f, scale = 1.0f, offset = 0.0f;
    const auto point = [&](const float* p) {
        return Vec3{(c * p[0] + s * p[2]) * scale + offset, offset - p[1] * scale,
                    (c * p[2] - s * p[0]) * scale + offset};
    };
    const auto normal = [&](const float* n) {
        return Vec3{c * n[0] + s * n[2], -n[1], c * n[2] - s * n[0]};
    };
    const bool normals = m.normals.size() == m.positions.size();
    // A displacement list of the wrong length is ignored, leaving the base colour.
    const bool displaced = mode == 2 && st.displacement.size() == m.positions.size() / 3;
    const std::uint32_t base = g.color;
    for (std::size_t t = 0; t + 3 <= m.indices.size(); t += 3) {
        const std::uint32_t a = m.indices[t], b = m.indices[t + 1], d = m.indices[t + 2];
        // The previous triangle may have left its own colour in the state, so each starts again
        // from the base.
        g.color = base;
        if (displaced) {
            const float sum = st.displacement[a] + st.displacement[b] + st.displacement[d];
            // Mean displacement over range: with range 4, a sum of 6 gives 6 / 12 = 0.5, halfway
            // to the target colour.
            g.color = body_builtins::displacement_colour(base, sum / (3.0f * range));
        }
        const Vec3 pa = point(&m.positions[3 * a]), pb = point(&m.positions[3 * b]),
                   pd = point(&m.positions[3 * d]);
        if (!normals) {
            // Negating y mirrors the triangle and reverses its winding; swapping the last two
            // corners turns it back.
            raster::gfx_push_triangle3d(g, pa, pd, pb);
            continue;
        }
        const Vec3 na = normal(&m.normals[3 * a]), nb = normal(&m.normals[3 * b]),
                   nd = normal(&m.normals[3 * d]);
        // Added in the same corner order as the builtin, since float sums can change in the last
        // bit with the order.
        const Vec3 sum = {na[0] + nb[0] + nd[0], na[1] + nb[1] + nd[1], na[2] + nb[2] + nd[2]};
        if (mode == 3 || mode == 4) {
            g.flat_shade = true;
            g.color = body_builtins::normal_colour(mode, base, sum);
        }
        raster::gfx_push_triangle3d(g, pa, pd, pb, &sum);
    }
}

TEST(BodyDraw, SurfaceQueuesWhatThePlainPathQueues) {
    // Each entry changes the graphics state before drawing. With four modes, and with and without
    // normals, this makes 40 combinations. Mode 1 is left out because it draws a wireframe, not a
    // surface.
    const struct {
        const char* name;
        void (*set)(raster::GfxState&);
    } states[] = {
        {"unlit", [](raster::GfxState&) {}},
        {"flat", [](raster::GfxState& g) { g.flat_shade = true; }},
        {"normal override",
         [](raster::GfxState& g) {
             g.normal_override = Vec3{0, -1, -0.5f};
         }},
        {"lit",
         [](raster::GfxState& g) {
             g.lights.push_back({1, -2, -3, 1, 0.5f, 0.2f, 2, 0});
         }},
        {"lit, overridden, fogged",
         [](raster::GfxState& g) {
             g.lights.push_back({-1, 2, -3, 1, 1, 1, 1, 6});
             g.normal_override = Vec3{0.5f, 0, -1};
             g.fog_start = 1, g.fog_end = 9, g.fog_color = 0x405060;
         }},
    };
    std::vector<float> displacement;
    // One value for each of the 96 vertices, or mode 2 would ignore the list. Ordinary values stay
    // within 3, so at range 4 their mean reaches at most 0.75 and never the cap of 1; the infinite
    // one does.
    for (int v = 0; v < 96; ++v)
        displacement.push_back(v == 7   ? kNaN
                               : v == 8 ? kInf
                                        : 3.0f * std::sin(static_cast<float>(v)));
    for (const bool with_normals : {true, false})
        for (const auto& state : states)
            for (const int mode : {0, 2, 3, 4}) {
                SCOPED_TRACE(
                    fmt::format("{}, mode {}, normals {}", state.name, mode, with_normals));
                // New interpreters for each combination, so neither draw list holds commands from
                // an earlier one.
                Interp drawn, plain;
                for (Interp* run : {&drawn, &plain}) {
                    body::BodyState& st = record_of<BodyRecord>(*run).state;
                    st.mesh = grid();
                    if (!with_normals) st.mesh->normals.clear();
                    st.displacement = displacement;
                    gfx_of(*run).color = 0xc86432;
                    state.set(gfx_of(*run));
                }
                // After the mode come the angle, three offsets, scale 1 and range 4, matching the
                // constants and range of the plain path.
                EXPECT_EQ(eval_in(drawn, fmt::format("body_draw({}, 0, 0, 0, 0, 1, 4)", mode)),
                          ok("()"));
                plain_surface(gfx_of(plain), record_of<BodyRecord>(plain).state, mode, 4.0f);
                const auto& cmds = gfx_of(drawn).draw_list.cmds;
                // Two empty lists would compare equal. 148 of the 154 triangles avoid the corner
                // behind the camera, so 140 leaves a little room.
                EXPECT_GT(cmds.size(), 140u);
                // An ordinary float comparison would fail on any NaN in the commands, as a NaN
                // never equals itself.
                EXPECT_EQ(raster::draw_list_bits(cmds),
                          raster::draw_list_bits(gfx_of(plain).draw_list.cmds));
            }
}

}  // namespace
}  // namespace zunt
