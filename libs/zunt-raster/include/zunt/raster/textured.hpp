#pragma once
// Public interface: the textured triangle shader and the game layer's records it reads.
//
// The game layer queues textured triangles (perspective-correct, bilinear, lit, fogged) and also
// calls the shader directly on chunks of framebuffer rows. Textures and lighting are shared
// read-only for the whole render, so commands hold them by shared_ptr and the band workers read
// them without locks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zunt::raster {

// A game texture: texels 0xAARRGGBB, row-major, exactly width * height of them. Texel lookups
// wrap with a bitwise AND, which repeats power-of-two textures and stays in range for any size.
struct GameTexture {
    std::vector<std::uint32_t> texels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One point light of the game scene.
struct ScenePointLight {
    float x, y, z;
    float red_gain, green_gain, blue_gain;
    float intensity;
    float radius;
};

// A circular ripple on the water plane (x, z).
struct SceneRipple {
    float center_x, center_z;
    float front_radius;
    float amplitude;
    float wavelength;
    float front_width;
};

// The game scene's lighting; absent means no ripples, no lights and no fog.
struct SceneLighting {
    std::vector<ScenePointLight> point_lights;
    std::vector<SceneRipple> ripples;
    float ambient = 0.0f;
    float fog_start = 0.0f;
    float fog_end = 0.0f;
    std::uint32_t fog_color = 0;
    std::uint8_t lights_on = 0;
};

// A textured vertex. The q-weighted values are interpolated linearly in screen space and divided
// by the interpolated q, which makes texture and world coordinates perspective-correct.
struct TexVertex {
    float x, y;           // screen pixels, y in frame rows
    float z;              // camera depth
    float q;              // 1 / (z + projection distance)
    float uq, vq;         // texture coordinates times q
    float wxq, wyq, wzq;  // world position times q
};

// A see-through hole that fades geometry in front of the depth limit near a screen point;
// radius 0 means no hole.
struct TexHole {
    float center_x = 0.0f, center_y = 0.0f;  // frame pixels
    float radius = 0.0f;
    float depth_limit = 0.0f;
};

// Draws one textured triangle into a band of rows [y0, y0 + rows) of the frame. `pixels` holds
// rows * width words of the band, `depth` the same rows of the depth buffer or is empty for none.
// `blend` 1 is additive, anything else alpha-over. Pixels written have bit 24 clear.
void raster_textured_triangle(std::span<std::uint32_t> pixels, std::span<float> depth,
                              std::size_t width, std::size_t rows, float y0, float alpha,
                              const std::array<TexVertex, 3>& v, const GameTexture& texture,
                              std::uint32_t tint, const TexHole& hole, bool depth_write,
                              std::uint8_t blend, const SceneLighting* lighting);

}  // namespace zunt::raster
