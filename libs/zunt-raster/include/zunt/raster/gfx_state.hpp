#pragma once
// Public interface: `GfxState`, the single graphics context of a script run, and the records it
// holds.
//
// The runtime state owns one `GfxState` from the start of the run to its end. Every drawing
// builtin reads its defaults here and writes into the framebuffer (immediate 2D drawing) or the
// draw list (queued 3D drawing); settings persist until a builtin changes them. A builtin takes
// the state for the whole of its work and never while script code runs, so accesses never nest.
// Render bands and post-processing workers receive disjoint row slices, never the state itself.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/gfx_window.hpp"
#include "zunt/raster/line_dedup.hpp"

namespace zunt::raster {

// A point light: world position, colour multipliers (nominally 0..1), intensity and range.
// A range of 0 or less means no fall-off; otherwise the weight at distance d is
// max(0, 1 - d / range).
struct Light {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float r = 1.0f, g = 1.0f, b = 1.0f;
    float intensity = 1.0f;
    float range = 0.0f;
};

// The optional surface description of lit 3D triangles, fields in the order of its keys.
// Drawing reads albedo to clearcoat_roughness, iridescence, sheen and toon_bands; the rest is
// stored for the script only.
struct Material {
    std::uint32_t albedo = 0xffffff;
    float roughness = 0.8f;
    float metallic = 0.0f;
    std::uint32_t emission = 0;
    float emission_strength = 0.0f;
    float specular = 0.04f;
    float specular_tint = 0.0f;
    float subsurface = 0.0f;
    std::uint32_t subsurface_color = 0xffc8a0;
    float clearcoat = 0.0f;
    float clearcoat_roughness = 0.03f;
    float transmission = 0.0f;
    float ior = 1.5f;
    float iridescence = 0.0f;
    float sheen = 0.0f;
    float anisotropy = 0.0f;
    float anisotropy_angle = 0.0f;
    std::uint32_t toon_bands = 3;  // read only as zero or non-zero
    float shadow_softness = 0.04f;
    float outline_px = 0.0f;
    std::uint32_t outline_color = 0;
    std::uint32_t highlight_color = 0xffffff;
};

// Lighting parameters of procedural shapes; shape drawing receives the record as a whole.
struct ShapeLight {
    float ambient_mix = 0.22f;  // mix between shadow colour and base colour
    std::array<float, 3> shadow_color = {0.1f, 0.13f, 0.3f};
    float rim_strength = 0.6f;
    std::array<float, 3> rim_color = {0.45f, 0.85f, 1.0f};
    bool fill = true;  // the fill-light term
};

// One stop of the luminance tone ramp.
struct ToneStop {
    float in;
    float out;
};

// The luminance tone ramp of post-processing.
struct ToneRamp {
    std::vector<ToneStop> stops = {{0.0f, 0.08f}, {0.25f, 0.5f}, {0.6f, 1.0f}, {1.0f, 1.0f}};
    std::uint32_t bezier = 0;  // 1 = curve on
    float bezier_p1 = 0.0f;    // meaningful only while bezier is 1
    float bezier_p2 = 0.0f;
    float soft = 0.32f;
    float highlight = 0.65f;
    bool smooth = false;
};

// One recorded world-space triangle of a baked mesh.
struct BakeTri {
    std::array<float, 9> p;  // three points, x y z each, in vertex order
    std::uint32_t color;
};

inline LineDedupSet make_line_dedup_set() {
    LineDedupSet s;
    s.reserve(1792);
    return s;
}

struct GfxState {
    // Canvas: 0x00RRGGBB words, row-major, width * height once a window is open; bit 24 marks
    // pixels that ambient occlusion, outlines and the tone pass leave alone.
    std::vector<std::uint32_t> framebuffer;
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint32_t> scratch;       // work copy of the canvas for the screen warp
    std::vector<std::uint32_t> blur_history;  // decayed earlier frames for the frame blur
    float frame_blur = 0.0f;                  // 0..0.95, persistence of earlier frames

    // Depth: empty until a render with the depth test needs it, then width * height values,
    // +infinity where nothing was drawn.
    std::vector<float> depth;
    bool depth_test = false;
    bool clear_depth = true;  // the next render resets depth

    DrawList draw_list;

    std::uint32_t color = 0xffffff;
    float alpha = 1.0f;
    std::uint8_t blend_mode = 0;  // 0 alpha, 1 additive, 2 multiply, 3 screen, 4 subtract,
                                  // 5 overlay; others act as 0
    bool antialias = false;
    bool font_antialias = false;
    bool color_space = false;     // read by the gradient and shadow effects
    bool gradient_space = true;   // read by the gradient effects
    std::uint8_t shade_mode = 2;  // shading of procedural shapes
    bool flat_shade = false;      // 3D triangles take `color` unlit and are marked
    LineDedupSet line_dedup = make_line_dedup_set();  // 3D segments queued since the last clear

    // Camera orientation as cosines and sines, position, and projection.
    float cam_yaw_cos = 1.0f, cam_yaw_sin = 0.0f;
    float cam_pitch_cos = 1.0f, cam_pitch_sin = 0.0f;
    std::array<float, 3> cam_pos = {0.0f, 0.0f, 0.0f};
    float proj_cx = 960.0f, proj_cy = 540.0f;  // screen position of the view centre
    float proj_focal = 1080.0f;                // projection scale in pixels
    float z_distance = 5.0f;  // added to camera depth before the perspective divide

    std::vector<Light> lights;
    float ambient = 0.15f;
    std::optional<std::array<float, 3>> normal_override;  // replaces the geometric normal
    std::optional<Material> material;
    std::uint32_t cel_bands = 4;  // cel bands of shape shading
    ShapeLight shape_light;

    // Fog applies only when fog_end > 0 and fog_end - fog_start > 0.
    std::uint32_t fog_color = 0;
    float fog_start = 0.0f, fog_end = 0.0f;

    float mesh_hue_shift = 0.0f, mesh_hue_mix = 1.0f;  // hue rotation of coloured meshes
    std::array<float, 5> shadow_params = {14.0f, 0.6f, 0.55f, 0.012f, 0.45f};

    // Post-processing; a strength or width of 0 turns its pass off.
    float ssao_strength = 0.0f, ssao_radius = 6.0f, ssao_range = 12.0f;
    float toon_outline_width = 0.0f, toon_outline_threshold = 0.05f;
    std::uint32_t toon_outline_color = 0;
    float bloom_strength = 0.0f, bloom_threshold = 0.74f;
    std::uint8_t fxaa = 0;  // edge smoothing runs when exactly 1
    ToneRamp tone_ramp;
    bool post_done = false;  // post-processing already ran this frame; present skips it once

    // Baked meshes addressed by id = position; released ids are reused from the stack.
    std::vector<std::vector<BakeTri>> baked_meshes;
    std::vector<std::size_t> baked_free_ids;
    std::optional<std::vector<BakeTri>> bake_buffer;           // the recording in progress
    std::unordered_map<std::int64_t, std::size_t> mesh_cache;  // script key -> baked id

    std::unique_ptr<GfxWindow> window;  // none until a window builtin succeeds
    bool vsync = true;
    bool fullscreen = false;
    bool resizable = false;          // the canvas follows the window size
    bool window_focused = true;      // focus at the previous present
    bool quit_requested = false;     // `is_open` answers false from then on
    std::uint8_t input_holdoff = 0;  // presents left during which input reads as not pressed
    float mouse_dx = 0.0f, mouse_dy = 0.0f;  // pointer motion between the last two presents
    float mouse_last_x = std::numeric_limits<float>::quiet_NaN();
    float mouse_last_y = std::numeric_limits<float>::quiet_NaN();
    bool mouse_captured = false;  // relative pointer mode
};

// The canvas as immediate 2D drawing sees it.
inline canvas::CanvasView canvas_view(GfxState& g) {
    return {g.framebuffer, g.width, g.height};
}

// The current blending settings of immediate 2D drawing.
inline canvas::Paint paint_of(const GfxState& g) {
    return {.color = g.color,
            .alpha = g.alpha,
            .blend_mode = g.blend_mode,
            .color_space = g.color_space,
            .gradient_space = g.gradient_space};
}

}  // namespace zunt::raster
