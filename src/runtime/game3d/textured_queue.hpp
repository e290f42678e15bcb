#pragma once
// World-space textured triangles turned into queued draw commands: the game layer's camera
// arithmetic, the clip against the near plane, back-face culling, the order of opaque and
// translucent triangles, and the lighting record that tells the shader which lights and ripple
// waves reach a triangle.
//
// Nothing is drawn here. Each command carries its texture and lighting by shared pointer, so the
// records outlive the script's later changes until the frame is rendered. Triangles that would
// build the same lighting record as the previous one (the same lights and waves kept, the same
// strength and fog) share it: the shader sees identical values, and a model lit by a few lights
// costs one record per change of neighbourhood instead of one per triangle.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/game3d/state.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::game3d {

inline constexpr float kNearDepth = 0.05f;        // zd + zc must exceed it to be in front
inline constexpr float kTranslucentShift = 1.0e6f;  // sort-depth lift of translucent commands

// A world-space vertex with its texture coordinates.
struct WorldVertex {
    float x, y, z;
    float u, v;
};

// What builds a triangle's lighting record.
struct LightingInputs {
    std::vector<raster::Light> lights;  // ranges already made positive
    std::vector<raster::SceneRipple> waves;
    float strength = 0.0f;
    float fog_start = 0.0f, fog_end = 0.0f;
    std::uint32_t fog_color = 0;
    bool lights_on = false;
};

// The last record built, reused while a triangle keeps the same lights and waves.
struct LightingShare {
    std::shared_ptr<const raster::SceneLighting> record;
    std::uint64_t lights_kept = 0, waves_kept = 0;  // bit i: element i kept
};

// One triangle's queueing: the camera, where it draws and how.
struct TexturedTarget {
    raster::DrawList& list;
    raster::Camera cam;
    const Texture& texture;
    raster::TexHole hole{};
    bool opaque = false;
    std::uint8_t cull = 0;  // 1: drop D > 0, 2: drop D < 0
    const LightingInputs* lighting = nullptr;
    LightingShare* share = nullptr;  // optional, with `lighting`
};

// The camera-space point and its projection of the game layer (w = max(zd + zc, 0.0001)).
raster::TexVertex project_textured(const raster::Camera& cam, float x, float y, float z, float u,
                                   float v);

// Queues the triangle (0, 1 or 2 commands) and returns how many.
int push_textured_triangle(const TexturedTarget& t, const std::array<WorldVertex, 3>& tri,
                           std::uint32_t tint);

}  // namespace zunt::game3d
