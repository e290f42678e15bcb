// body_draw's surface checked command for command against the plain path: each triangle queued
// on its own through the 3D pipeline with its colour from the plain formula, for every colouring
// mode and shading of the state, over a mesh long enough for several runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "builtins/body/body_draw_colour.hpp"
#include "builtins/body/body_record.hpp"
#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt {
namespace {
using namespace family_test;
using raster::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 12 x 8 grid of 154 triangles with normals that are not numbers, zero, infinite, facing away
// and ordinary; a corner behind the camera, so that some triangles are clipped; a displacement of
// every kind.
body::BodyMesh grid() {
    // The 96 corners lie row by row, so corner v is at row v / 12, column v % 12. The 154
    // triangles make runs of 64, 64 and 26 in body_draw, and the last run leaves two triangles for
    // the plain formula after its six groups of four.
    body::BodyMesh m;
    const Vec3 normals[] = {{0, 0, -1},          {kNaN, 0, 1},     {0, 0, 0},
                            {0.3f, -0.8f, 0.5f}, {0, 0, 1},        {-kInf, 1, 0},
                            {0.6f, 0.6f, -0.5f}, {-1, 0.2f, 0.1f}, {1e-20f, 0, 0}};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 12; ++j) {
            const int v = i * 12 + j;
            // Corner 30 alone is put far behind the camera; the others have z between -0.3 and
            // 0.3.
            const float z = v == 30 ? -12.0f : 0.1f * static_cast<float>((v * 5) % 7) - 0.3f;
            m.positions.insert(m.positions.end(), {0.15f * static_cast<float>(j) - 0.8f,
                                                   0.2f * static_cast<float>(i) - 0.7f, z});
            // 4 and 9 share no factor, so nine successive corners meet all nine normals.
            const Vec3& n = normals[(v * 4) % 9];
            m.normals.insert(m.normals.end(), n.begin(), n.end());
        }
    // The last row and column start no cell. Each cell is split along the diagonal from a + 1 to a
    // + 12, which its two triangles share.
    for (std::uint32_t i = 0; i + 1 < 8; ++i)
        for (std::uint32_t j = 0; j + 1 < 12; ++j) {
            const std::uint32_t a = i * 12 + j;
            m.indices.insert(m.indices.end(), {a, a + 1, a + 12, a + 1, a + 13, a + 12});
        }
    return m;
}

// The surface as the plain path queues it at angle 0, no offset, scale 1.
void plain_surface(raster::GfxState& g, const body::BodyState& st, int mode, float range) {
    // Unlike body_draw, this leaves the state's colour and flat-shade switch changed, so the
    // caller compares draw lists and not the states.
    const body::BodyMesh& m = *st.mesh;
    const float c = 1.0f, s = 0.0f, scale = 1.0f, offset = 0.0f;
    const auto point = [&](const float* p) {
        return Vec3{(c * p[0] + s * p[2]) * scale + offset, offset - p[1] * scale,
                    (c * p[2] - s * p[0]) * scale + offset};
    };
    // The products with s = 0 can't be simplified away: for the normal (-inf, 1, 0), the z term 0
    // * -inf is NaN, where a shortened formula would give 0. The terms have to follow Placement's
    // for the bits to agree.
    const auto normal = [&](const float* n) {
        return Vec3{c * n[0] + s * n[2], -n[1], c * n[2] - s * n[0]};
    };
    const bool normals = m.normals.size() == m.positions.size();
    const bool displaced = mode == 2 && st.displacement.size() == m.positions.size() / 3;
    const std::uint32_t base = g.color;
    for (std::size_t t = 0; t + 3 <= m.indices.size(); t += 3) {
        const std::uint32_t a = m.indices[t], b = m.indices[t + 1], d = m.indices[t + 2];
        g.color = base;
        if (displaced) {
            const float sum = st.displacement[a] + st.displacement[b] + st.displacement[d];
            // Here the division by three times the range is written out, as displacement_colours
            // does it for a whole run.
            g.color = body_builtins::displacement_colour(base, sum / (3.0f * range));
        }
        const Vec3 pa = point(&m.positions[3 * a]), pb = point(&m.positions[3 * b]),
                   pd = point(&m.positions[3 * d]);
        if (!normals) {
            // Corners go in as a, d, b because negating y mirrors the mesh and reverses its
            // winding; the swap turns it back. Without normals, modes 3 and 4 end here too, in the
            // base colour and with the state's own shading.
            raster::gfx_push_triangle3d(g, pa, pd, pb);
            continue;
        }
        const Vec3 na = normal(&m.normals[3 * a]), nb = normal(&m.normals[3 * b]),
                   nd = normal(&m.normals[3 * d]);
        const Vec3 sum = {na[0] + nb[0] + nd[0], na[1] + nb[1] + nd[1], na[2] + nb[2] + nd[2]};
        // Flat shading is switched on only when normals supply the colour, matching the by_normal
        // case in draw_solid.
        if (mode == 3 || mode == 4) {
            g.flat_shade = true;
            g.color = body_builtins::normal_colour(mode, base, sum);
        }
        raster::gfx_push_triangle3d(g, pa, pd, pb, &sum);
    }
}

// Two interpreters get the same mesh, displacement and state; one runs body_draw, the other the
// plain path, and their draw lists must agree. Mode 1 is left out because it takes the wireframe
// path, which has its own test.
TEST(BodyDraw, SurfaceQueuesWhatThePlainPathQueues) {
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
    // One value per corner, as a different count would switch the displacement colouring off.
    // Ordinary sums stay within 9, which at range 4 is at most 9 / 12 = 0.75 of the full pull,
    // while the infinite corner goes beyond 1 and meets the cap.
    std::vector<float> displacement;
    for (int v = 0; v < 96; ++v)
        displacement.push_back(v == 7   ? kNaN
                               : v == 8 ? kInf
                                        : 3.0f * std::sin(static_cast<float>(v)));
    for (const bool with_normals : {true, false})
        for (const auto& state : states)
            for (const int mode : {0, 2, 3, 4}) {
                SCOPED_TRACE(
                    fmt::format("{}, mode {}, normals {}", state.name, mode, with_normals));
                Interp drawn, plain;
                for (Interp* run : {&drawn, &plain}) {
                    body::BodyState& st = record_of<BodyRecord>(*run).state;
                    st.mesh = grid();
                    // Clearing the normals makes their size differ from the positions', which is
                    // how both paths detect that there are none.
                    if (!with_normals) st.mesh->normals.clear();
                    st.displacement = displacement;
                    gfx_of(*run).color = 0xc86432;
                    state.set(gfx_of(*run));
                }
                // The arguments after the mode are angle, three offsets, scale and range. They
                // must match what plain_surface assumes: 0, no offset, 1 and the 4.0f passed to it
                // below.
                EXPECT_EQ(eval_in(drawn, fmt::format("body_draw({}, 0, 0, 0, 0, 1, 4)", mode)),
                          ok("()"));
                plain_surface(gfx_of(plain), record_of<BodyRecord>(plain).state, mode, 4.0f);
                // Guards against two nearly empty lists passing as equal.
                EXPECT_GT(gfx_of(drawn).draw_list.cmds.size(), 140u);
                EXPECT_EQ(raster::draw_list_bits(gfx_of(drawn).draw_list),
                          raster::draw_list_bits(gfx_of(plain).draw_list));
            }
}

// A 40 x 40 grid 0.01 apart, so that neighbouring corners share a key on the set's 1/64 grid,
// with a corner behind the camera, a triangle with a repeated corner and, at the end, triangles
// over edges met thousands of edges before.
body::BodyMesh fine_grid() {
    // The mesh has 1600 corners and 39 * 39 * 2 = 3042 grid triangles, enough to fill the
    // wireframe's batches of 256 and to overwrite slots in its table of recent segments.
    body::BodyMesh m;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            m.positions.insert(m.positions.end(), {0.01f * static_cast<float>(j) - 0.2f,
                                                   0.01f * static_cast<float>(i) - 0.2f,
                                                   i * 40 + j == 410 ? -9.0f : 0.0f});
    for (std::uint32_t i = 0; i + 1 < 40; ++i)
        for (std::uint32_t j = 0; j + 1 < 40; ++j) {
            const std::uint32_t a = i * 40 + j;
            m.indices.insert(m.indices.end(), {a, a + 1, a + 40, a + 1, a + 41, a + 40});
        }
    // The first triple repeats corner 5, giving an edge of no length and one edge met in both
    // directions. The second has the edges of the grid's very first triangle the other way round,
    // after 9126 edge visits. With a stride of 3 the first and last of these four triangles are
    // still drawn, as triangles 3042 and 3045.
    m.indices.insert(m.indices.end(), {5, 5, 300, 0, 40, 1, 81, 41, 82, 1598, 1599, 1});
    return m;
}

// The wireframe as the plain path queues it at angle 0, no offset, scale 1: every stride-th
// triangle's edges in front of the camera, each looked up in the set on its own.
void plain_wireframe(raster::GfxState& g, const body::BodyMesh& m, std::size_t stride) {
    const raster::Camera cam = raster::camera_of(g);
    const auto view = [&](std::uint32_t v) {
        const float* p = &m.positions[3 * v];
        // The same placement formula as body_draw's, with its trivial factors kept. Keys are taken
        // from the placed point, not the mesh's own, so they can match lines drawn directly in the
        // scene.
        const Vec3 w = {(1.0f * p[0] + 0.0f * p[2]) * 1.0f + 0.0f, 0.0f - p[1] * 1.0f,
                        (1.0f * p[2] - 0.0f * p[0]) * 1.0f + 0.0f};
        return std::pair(raster::camera_world_to_view(cam, w[0], w[1], w[2]),
                         raster::line3d_dedup_key(w));
    };
    // t counts indices, so a stride of 3 moves on by 9; the bound drops an incomplete last
    // triangle.
    for (std::size_t t = 0; t + 3 <= m.indices.size() / 3 * 3; t += 3 * stride)
        for (int e = 0; e < 3; ++e) {
            const auto [a, ka] = view(m.indices[t + e]);
            const auto [b, kb] = view(m.indices[t + (e + 1) % 3]);
            // The depth tests come first so that an edge with an end behind the camera never
            // enters the set; the insertion would otherwise record a segment that was not drawn. A
            // NaN depth fails the test as well.
            if (!(a.depth + cam.z_distance > 0.05f) || !(b.depth + cam.z_distance > 0.05f) ||
                !raster::line3d_dedup_insert_keys(g.line_dedup, ka, kb))
                continue;
            const float depth = (a.depth + b.depth) * 0.5f;
            // The fog function is called for each line even with fog off, whereas body_draw then
            // uses the colour directly; the unfogged rounds check that both give the same.
            raster::draw_list_push_line(g.draw_list, raster::gfx_fog_factor(g, g.color, depth),
                                        depth, a.sx, a.sy, b.sx, b.sy);
        }
}

TEST(BodyDraw, WireframeQueuesWhatThePlainPathQueues) {
    for (const bool fogged : {false, true})
        for (const std::size_t stride : {1, 3}) {
            SCOPED_TRACE(fmt::format("fogged {}, stride {}", fogged, stride));
            Interp drawn, plain;
            for (Interp* run : {&drawn, &plain}) {
                record_of<BodyRecord>(*run).state.mesh = fine_grid();
                raster::GfxState& g = gfx_of(*run);
                g.color = 0x123456;
                // The commas make this one statement, so the condition covers all three settings.
                if (fogged) g.fog_start = 1, g.fog_end = 9, g.fog_color = 0x405060;
                // Segments drawn earlier in the frame are not drawn again.
                raster::line3d_draw(g, {-0.2f, 0.2f, 0}, {-0.19f, 0.2f, 0});
                // With y flipped, the line above is the edge from corner 0 to corner 1 and this
                // one the edge from 820 to 860, so both paths must find them in the set already.
                raster::line3d_draw(g, {0.0f, 0.0f, 0}, {0.0f, -0.01f, 0});
            }
            EXPECT_EQ(eval_in(drawn, fmt::format("body_draw(1, 0, 0, 0, 0, 1, {})", stride)),
                      ok("()"));
            plain_wireframe(gfx_of(plain), *record_of<BodyRecord>(plain).state.mesh, stride);
            EXPECT_GT(gfx_of(drawn).draw_list.cmds.size(), 300u);
            EXPECT_EQ(raster::draw_list_bits(gfx_of(drawn).draw_list),
                      raster::draw_list_bits(gfx_of(plain).draw_list));
            // Equal lists alone would not show a difference in what was recorded for later lines
            // of the frame; the sizes reveal a segment that only one path added.
            EXPECT_EQ(gfx_of(drawn).line_dedup.size(), gfx_of(plain).line_dedup.size());
        }
}

}  // namespace
}  // namespace zunt
