// Many world triangles over shared, once-projected corners.

#include "zunt/raster/triangle_batch.hpp"

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {

namespace {

// The corner colours of the triangles of a run: the state's shading asked once, not per triangle.
class RunColors {
  public:
    explicit RunColors(const GfxState& g)
        : flat_(g.flat_shade), unlit_(!g.flat_shade && !g.material && g.lights.empty()) {}

    // The colours of triangle (p0, p1, p2) while the state's colour is `color` (which it must be
    // unless flat or unlit).
    std::array<std::uint32_t, 3> of(const GfxState& g, std::uint32_t color, const Vec3& p0,
                                    const Vec3& p1, const Vec3& p2, const Vec3* normal) {
        if (flat_) return {color, color, color};
        if (!unlit_) return triangle3d_colors(g, p0, p1, p2, normal);
        // No lights: the model reads neither the normal nor the position.
        if (!known_ || color != in_) {
            known_ = true;
            in_ = color;
            out_ = light_scale_color(color, Vec3{}, Vec3{}, g.lights, g.ambient);
        }
        return {out_, out_, out_};
    }

    bool needs_state_color() const { return !flat_ && !unlit_; }

  private:
    bool flat_, unlit_;
    bool known_ = false;
    std::uint32_t in_ = 0, out_ = 0;
};

// Pushes one triangle with the given colour through the batch, clipping it when it reaches the
// near plane.
void push_colored(GfxState& g, const TriangleBatch& batch, RunColors& colors, std::uint32_t color,
                  std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, const Vec3* normal) {
    const std::array<const ViewPoint*, 3> v = {&batch.view[i0], &batch.view[i1], &batch.view[i2]};
    const Vec3 &p0 = batch.world[i0], &p1 = batch.world[i1], &p2 = batch.world[i2];
    // Written so that a depth that is not a number leaves the triangle to the clipping path.
    if (!(v[0]->depth > batch.near && v[1]->depth > batch.near && v[2]->depth > batch.near)) {
        g.color = color;
        gfx_push_triangle3d(g, p0, p1, p2, normal);
        return;
    }
    if (colors.needs_state_color()) g.color = color;
    const std::array<std::uint32_t, 3> c = colors.of(g, color, p0, p1, p2, normal);
    std::array<ShadedVertex, 3> s;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t fogged = batch.fog ? gfx_fog_factor(g, c[i], v[i]->depth) : c[i];
        s[i] = ShadedVertex{v[i]->sx, v[i]->sy, v[i]->depth, fogged};
    }
    draw_list_push_shaded(g.draw_list, s, 3, g.flat_shade ? 1 : 0);
}

}  // namespace

TriangleBatch triangle_batch(const GfxState& g, std::span<const Vec3> world) {
    TriangleBatch b{world, camera_of(g), 0.0f, gfx_fog_on(g), {}};
    b.near = camera_near(b.cam);
    b.view.reserve(world.size());
    for (const Vec3& p : world) b.view.push_back(camera_world_to_view(b.cam, p[0], p[1], p[2]));
    return b;
}

void triangle_batch_push(GfxState& g, const TriangleBatch& batch, std::uint32_t i0,
                         std::uint32_t i1, std::uint32_t i2, const Vec3* normal) {
    RunColors colors(g);
    push_colored(g, batch, colors, g.color, i0, i1, i2, normal);
}

void triangle_batch_push_run(GfxState& g, const TriangleBatch& batch, const TriangleRun& run) {
    const std::uint32_t color = g.color;
    RunColors colors(g);
    for (std::size_t t = 0; t < run.colors.size(); ++t) {
        const std::uint32_t* c = &run.corners[3 * t];
        push_colored(g, batch, colors, run.colors[t], c[0], c[1], c[2],
                     run.normals.empty() ? nullptr : &run.normals[t]);
    }
    g.color = color;
}

}  // namespace zunt::raster
