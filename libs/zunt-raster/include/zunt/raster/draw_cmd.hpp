#pragma once
// Public interface: the draw-command records, what a queued 3D command holds.
//
// A command's payload is a variant of small shapes; every command ends with the same tail (sort
// depth, colour, the alpha and blend stamped from the list, the mark). A textured triangle is
// large and rare beside the others (nine values a corner, a hole, the shared texture and
// lighting), so its command holds only its index in the list's side array of textured triangles:
// that keeps every command small and plainly copyable, which is what a list of a hundred thousand
// triangles costs to write, sort and clear. Textures and lighting are shared read-only for the
// whole render, so textured triangles hold them by shared_ptr and the band workers read them
// without locks. The game layer's records (textures, scene lights, ripples, fog) live here because
// its textured triangles are commands like any other.

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>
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

enum class DrawKind : std::uint8_t { FlatTriangle = 0, ShadedTriangle = 1, Line = 2, Textured = 3 };

struct DrawVertex {
    float x, y;  // screen pixels, y downwards, pixel centres at +0.5
    float z;     // camera depth, larger is farther
};

struct FlatTriangle {
    std::array<DrawVertex, 3> v;
};

struct ShadedVertex {
    float x, y, z;
    std::uint32_t color;
};

struct ShadedTriangle {
    std::array<ShadedVertex, 3> v;
    std::uint32_t cel_bands = 0;  // 0 or 1 smooth, n >= 2 that many bands of luma
    float cel_softness = 0.0f;    // 0 hard bands .. 1 smooth colour
};

struct LineSegment {
    float x0, y0, z0;
    float x1, y1, z1;  // the depths are carried for sorting only
};

struct TexturedTriangle {
    std::uint8_t depth_write = 0;
    std::array<TexVertex, 3> v;
    std::uint32_t tint = 0xffffff;
    TexHole hole;
    std::shared_ptr<const SceneLighting> lighting;  // none: no ripples, lights or fog
    std::shared_ptr<const GameTexture> texture;
};

// A textured triangle's command payload: its index in the list's `textured` side array.
struct TexturedRef {
    std::uint32_t index = 0;
};

// One queued command. The variant's index is the command kind (`DrawKind`).
struct DrawCmd {
    std::variant<FlatTriangle, ShadedTriangle, LineSegment, TexturedRef> shape;
    float sort_depth = 0.0f;  // key of the back-to-front sort
    std::uint32_t color = 0;  // flat triangles and lines; first vertex's colour for shaded ones
    float alpha = 1.0f;       // stamped from the list
    std::uint8_t blend = 0;   // stamped from the list; 0 alpha .. 5 overlay, others act as 0
    std::uint8_t mark = 0;    // 1: shaded triangles set bit 24 on the pixels they draw

    DrawKind kind() const noexcept { return static_cast<DrawKind>(shape.index()); }
};
// Growing, sorting and clearing a list of commands are plain memory copies.
static_assert(std::is_trivially_copyable_v<DrawCmd> && std::is_trivially_destructible_v<DrawCmd>);

}  // namespace zunt::raster
