// Many world triangles over shared, once-projected corners.

#include "zunt/raster/triangle_batch.hpp"

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {

TriangleBatch triangle_batch(const GfxState& g, std::span<const Vec3> world) {
    TriangleBatch b{world, camera_of(g), 0.0f, gfx_fog_on(g), {}};
    b.near = camera_near(b.cam);
    b.view.reserve(world.size());
    for (const Vec3& p : world) b.view.push_back(camera_world_to_view(b.cam, p[0], p[1], p[2]));
    return b;
}

void triangle_batch_push(GfxState& g, const TriangleBatch& batch, std::uint32_t i0,
                         std::uint32_t i1, std::uint32_t i2, const Vec3* normal) {
    const std::array<const ViewPoint*, 3> v = {&batch.view[i0], &batch.view[i1], &batch.view[i2]};
    const Vec3 &p0 = batch.world[i0], &p1 = batch.world[i1], &p2 = batch.world[i2];
    // Written so that a depth that is not a number leaves the triangle to the clipping path.
    if (!(v[0]->depth > batch.near && v[1]->depth > batch.near && v[2]->depth > batch.near)) {
        gfx_push_triangle3d(g, p0, p1, p2, normal);
        return;
    }
    const std::array<std::uint32_t, 3> colors = triangle3d_colors(g, p0, p1, p2, normal);
    std::array<ShadedVertex, 3> s;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t c = batch.fog ? gfx_fog_factor(g, colors[i], v[i]->depth) : colors[i];
        s[i] = ShadedVertex{v[i]->sx, v[i]->sy, v[i]->depth, c};
    }
    draw_list_push_shaded(g.draw_list, s, 3, g.flat_shade ? 1 : 0);
}

}  // namespace zunt::raster
