#pragma once
// Public interface: queuing many world triangles over shared corners, with the same commands that
// `gfx_push_triangle3d` would queue for them one at a time.
//
// A mesh shares each corner between about six triangles. The batch projects every corner once
// with the state's camera; a triangle wholly in front of the near plane is then queued straight
// from those projections, built in place on the draw list. A triangle that reaches the near plane
// (or has a corner whose depth is not a number) takes the one-at-a-time path, which clips it. The
// projections are the very computations that path makes, so the commands are identical.
//
// A run of triangles, each with its own colour, works out what does not depend on the triangle
// once: with flat shading a triangle takes its colour as it is, and without lights or a material
// the light model's answer depends on the colour alone, so it is worked out once per colour.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/raster/camera.hpp"
#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/lights.hpp"

namespace zunt::raster {

struct TriangleBatch {
    std::span<const Vec3> world;  // the corners, indexed by the pushes
    Camera cam;                   // the state's camera when the batch was made
    float near;                   // corners at or behind this depth need clipping
    bool fog;                     // whether fog changes any colour, tested once
    std::vector<ViewPoint> view;  // each corner projected with `cam`
};

// Projects every corner of `world`, which must outlive the batch, with the state's camera.
TriangleBatch triangle_batch(const GfxState& g, std::span<const Vec3> world);

// Exactly `gfx_push_triangle3d(g, world[i0], world[i1], world[i2], normal)`; the indices must name
// corners, and the state's camera and fog must be those the batch was made with.
void triangle_batch_push(GfxState& g, const TriangleBatch& batch, std::uint32_t i0,
                         std::uint32_t i1, std::uint32_t i2, const Vec3* normal = nullptr);

// Triangles pushed in order as by `triangle_batch_push`, each while the state's colour is its own.
struct TriangleRun {
    std::span<const std::uint32_t> corners;  // three indices per triangle
    std::span<const std::uint32_t> colors;   // one per triangle
    std::span<const Vec3> normals;           // one per triangle, or none: as passing no normal
};

// Pushes the run; the state's colour is as it was when the call returns.
void triangle_batch_push_run(GfxState& g, const TriangleBatch& batch, const TriangleRun& run);

}  // namespace zunt::raster
