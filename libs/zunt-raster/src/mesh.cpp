// Mesh files, index-array meshes and baked meshes.
#include "zunt/raster/mesh.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zunt/canvas/convert.hpp"
#include "zunt/common/zmsh.hpp"
#include "zunt/raster/kernels.hpp"
#include "zunt/raster/lights.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {

using canvas::pack_rgb;
using canvas::trunc_sat;

namespace {

// The cache is emptied as a whole on reaching this many entries, before the new one goes in: keys
// 0 to 255 fit, and adding key 256 leaves that key alone.
constexpr std::size_t kMeshCacheLimit = 256;

}  // namespace

Result<LoadedMesh> zmsh_parse(std::span<const std::uint8_t> bytes, std::string_view shown_path) {
    // The record check comes first, and the reserves and the loop below rely on its count. A
    // header claiming more triangles than the bytes hold ends here as "truncated", before any
    // memory is set aside for it.
    const auto file = zmsh_records(bytes);
    if (!file) {
        const char* what = file.error() == ZmshFault::bad_header ? "bad header" : "truncated";
        return fail(fmt::format("mesh_load: {} ({})", what, shown_path));
    }
    LoadedMesh m;
    m.h = file->h;
    // Both vectors end up with three entries per triangle, though of different things: one whole
    // corner per entry in positions, one colour byte per entry in colors.
    m.positions.reserve(3 * file->count);
    m.colors.reserve(3 * file->count);
    for (std::uint64_t i = 0; i < file->count; ++i) {
        for (int c = 0; c < 3; ++c) m.positions.push_back(file->corner(i, c));
        const std::uint8_t* rgb = file->color(i);
        m.colors.insert(m.colors.end(), rgb, rgb + 3);
    }
    return m;
}

// Three sine waves a third of a turn apart, moved on by 0.6 radians per triangle. Each channel
// stays between 55 and 205, so no triangle is black or fully bright. At t = 0 the sines are 0,
// 0.866 and -0.866, which give 130, 194 and 65.
std::uint32_t mesh_rainbow_color(std::size_t t) {
    const float a = static_cast<float>(t) * 0.6f;
    auto channel = [a](float phase) {
        return trunc_sat<std::uint32_t>((std::sin(a + phase) * 0.5f + 0.5f) * 150.0f + 55.0f);
    };
    return pack_rgb(channel(0.0f), channel(2.094f), channel(4.189f));
}

namespace {

// The one triangle loop of the index-array meshes, for either width of index. `checked` tests
// each corner against the vertex count; callers that found every index in range pass false.
template <bool checked, class Index>
void mesh_triangle_loop(GfxState& g, std::span<const float> world, std::span<const Index> indices,
                        std::span<const float> projected, float near, std::uint32_t base,
                        bool rainbow) {
    const std::size_t n = world.size() / 3;
    auto corner = [&world](std::uint64_t i) -> Vec3 {
        return {world[3 * i], world[3 * i + 1], world[3 * i + 2]};
    };
    // Rainbow colours take precedence over lighting, and flat_shade turns lighting off for the
    // rest.
    const bool lit = !rainbow && !g.flat_shade;
    const std::size_t m = indices.size() / 3;
    const Index* idx = indices.data();
    const float* proj = projected.data();
    for (std::size_t t = 0; t < m; ++t) {
        // Indices are widened to 64 bits so that 3 * i cannot wrap when the index type is 32 bits
        // wide.
        const std::uint64_t i0 = idx[3 * t], i1 = idx[3 * t + 1], i2 = idx[3 * t + 2];
        if constexpr (checked)
            if (i0 >= n || i1 >= n || i2 >= n) continue;
        const float* p0 = proj + 3 * i0;
        const float* p1 = proj + 3 * i1;
        const float* p2 = proj + 3 * i2;
        // The mean depth of the corners decides for the whole triangle, which is kept or dropped
        // but never cut. The same value sets the strength of the fog.
        const float d = (p0[2] + p1[2] + p2[2]) / 3.0f;
        if (near >= d) continue;
        std::uint32_t color = base;
        if (rainbow) {
            color = mesh_rainbow_color(t);
        } else if (lit) {
            const Vec3 w0 = corner(i0), w1 = corner(i1), w2 = corner(i2);
            const Vec3 centroid{(w0[0] + w1[0] + w2[0]) / 3.0f, (w0[1] + w1[1] + w2[1]) / 3.0f,
                                (w0[2] + w1[2] + w2[2]) / 3.0f};
            // The normal is the cross product of two edges in world space, so the order of the
            // indices decides which way the triangle faces the lights.
            color = light_shade_point(base, vec_cross(vec_sub(w1, w0), vec_sub(w2, w0)), centroid,
                                      g.lights, g.ambient);
        }
        draw_list_push_triangle(g.draw_list, gfx_fog_factor(g, color, d), p0[0], p0[1], p0[2],
                                p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]);
    }
}

template <class Index>
void mesh_triangles(GfxState& g, std::span<const float> world, std::span<const Index> indices,
                    std::uint32_t base, bool rainbow) {
    // Rounding down drops floats that do not complete a vertex: 11 numbers make 3 vertices.
    const std::size_t n = world.size() / 3;
    const Camera cam = camera_of(g);
    // The projected depths do not include z_distance, so it is taken off the limit instead. With
    // z_distance 5 the limit is -4.98: depth -4.99 is dropped and -4.97 drawn.
    const float near = 0.02f - cam.z_distance;
    std::vector<float> projected(3 * n);
    compute_backend().project_points(world.first(3 * n), cam, projected);
    const std::size_t m = indices.size() / 3;
    const auto whole = indices.first(3 * m);
    // Room for every triangle at once; those behind the near plane leave theirs unused.
    draw_list_reserve(g.draw_list, m);
    // One pass over the indices decides which loop runs. The unchecked one reads vertices with no
    // test of its own, so it may be used only when this holds. One bad index sends the mesh
    // through the checked loop, which skips just the triangles concerned.
    const bool in_range = std::ranges::all_of(whole, [n](Index i) { return i < n; });
    if (in_range)
        mesh_triangle_loop<false>(g, world, whole, projected, near, base, rainbow);
    else
        mesh_triangle_loop<true>(g, world, whole, projected, near, base, rainbow);
}

}  // namespace

void draw_mesh_triangles(GfxState& g, std::span<const float> world,
                         std::span<const std::uint64_t> indices, bool rainbow) {
    mesh_triangles(g, world, indices, g.color, rainbow);
}

void draw_mesh_triangles(GfxState& g, std::span<const float> world,
                         std::span<const std::uint32_t> indices, std::uint32_t color) {
    mesh_triangles(g, world, indices, color, false);
}

// Takes the most recently freed slot if there is one and otherwise adds a slot at the end. The
// returned id is an index into baked_meshes, so slots must not be moved or erased while ids are in
// use.
std::size_t mesh_bake_finish(GfxState& g, std::vector<BakeTri> tris) {
    if (!g.baked_free_ids.empty()) {
        const std::size_t id = g.baked_free_ids.back();
        g.baked_free_ids.pop_back();
        g.baked_meshes[id] = std::move(tris);
        return id;
    }
    g.baked_meshes.push_back(std::move(tris));
    return g.baked_meshes.size() - 1;
}

void baked_mesh_draw(GfxState& g, std::uint64_t id, const BakePlacement& at, bool own_colors) {
    if (id >= g.baked_meshes.size()) return;
    // The third axis follows from the other two, so its length is the product of theirs when they
    // are perpendicular: axes of length 2 stretch the local z by 4, before at.scale is applied.
    const Vec3 c = vec_cross(at.a, at.b);
    auto place = [&](const float* p) -> Vec3 {
        Vec3 out;
        for (int k = 0; k < 3; ++k)
            out[k] = (at.a[k] * p[0] + at.b[k] * p[1] + c[k] * p[2]) * at.scale + at.origin[k];
        return out;
    };
    // The triangle colour is passed through g.color, so the caller's colour is kept here and put
    // back after the loop.
    const std::uint32_t saved = g.color;
    // Drawing pushes onto the draw list only, so the baked mesh stays put while it is read.
    const std::vector<BakeTri>& tris = g.baked_meshes[id];
    for (const BakeTri& t : tris) {
        if (own_colors) g.color = t.color;
        gfx_push_triangle3d(g, place(&t.p[0]), place(&t.p[3]), place(&t.p[6]));
    }
    g.color = saved;
}

void mesh_cache_clear(GfxState& g) {
    std::vector<std::size_t> ids;
    ids.reserve(g.mesh_cache.size());
    for (const auto& [key, id] : g.mesh_cache) ids.push_back(id);
    // Several keys may hold the same id. Sorting brings equal ids together so that unique can drop
    // the repeats; an id freed twice would later be given to two different meshes.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (std::size_t id : ids) {
        if (id >= g.baked_meshes.size()) continue;
        // The slot is emptied but stays in place, since erasing it would shift the ids of all
        // later meshes.
        g.baked_meshes[id].clear();
        g.baked_free_ids.push_back(id);
    }
    g.mesh_cache.clear();
}

void mesh_cache_put(GfxState& g, std::int64_t key, std::uint64_t id) {
    if (g.mesh_cache.size() >= kMeshCacheLimit) mesh_cache_clear(g);
    g.mesh_cache[key] = static_cast<std::size_t>(id);
}

}  // namespace zunt::raster
