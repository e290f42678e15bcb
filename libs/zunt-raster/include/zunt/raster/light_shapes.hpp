#pragma once
// Public interface: the additive light shapes, queued on the draw list as fans of shaded 3D
// triangles (a cone of light and a pool of light on the floor), unlike the framebuffer effects
// that draw at once.
//
// They stamp their commands additive and opaque and leave the list with the current blend mode
// and alpha again; invalid geometry queues nothing and reports nothing.

#include <array>

namespace zunt::raster {

struct GfxState;

// Queues an additive cone of light from the apex (x, y, z) down to a circle of `radius` at height
// base - 0.2, colour channels in 0..1, faded by fog at the apex.
void light_beam(GfxState& gfx, float x, float y, float z, float base, float radius,
                std::array<float, 3> rgb, float intensity);

// Queues an additive disc of light of `radius` around (x, z) at height y - 0.22.
void light_pool(GfxState& gfx, float x, float y, float z, float radius, std::array<float, 3> rgb,
                float intensity);

}  // namespace zunt::raster
