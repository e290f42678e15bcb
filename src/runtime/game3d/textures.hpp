#pragma once
// The game layer's textures: the three built-in ones, the sizes a load rounds to, the
// alpha-weighted box filter that scales a decoded picture into its square, SVG documents drawn
// into one, and glyph masks.
//
// Every texture a script makes is a square with a power-of-two side, so the shader's wrap by a
// bitwise AND repeats it exactly. Colours are straight (not premultiplied); the box filter weighs
// each colour by its alpha, so transparent black around a sprite never darkens its edges.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "runtime/game3d/state.hpp"
#include "zunt/common/result.hpp"
#include "zunt/fonts/vfont.hpp"
#include "zunt/image/image.hpp"

namespace zunt::game3d {

// `n` clamped to lo..hi and raised to the next power of two.
std::uint32_t texture_side(std::uint64_t n, std::uint32_t lo, std::uint32_t hi);

// The 64x64 radial glow that negative texture numbers select.
raster::GameTexture make_glow_texture();
// The 64x64 soft disc, made once for the process.
const Texture& soft_disc_texture();
// The 1x1 white texel, one per thread.
const Texture& white_pixel_texture();

// The samples per axis of the box filter from a w x h picture to n x n.
std::uint32_t box_filter_samples(std::uint32_t w, std::uint32_t h, std::uint32_t n);
// The n x n texture of an RGBA picture with at least one pixel.
raster::GameTexture box_filter(const image::Image& src, std::uint32_t n);

// An SVG or gzip-compressed SVGZ document stretched over an n x n texture. Errors: the
// renderer's text, "document has no size", "pixmap" when the canvas cannot be made.
Result<raster::GameTexture> svg_texture(std::span<const std::uint8_t> bytes, std::uint32_t n);

// The white mask of a character's outline centred in an n x n texture and its extent (the
// larger side of the outline's box times 1.12); none when the outline has no area.
std::optional<std::pair<raster::GameTexture, float>> glyph_texture(fonts::VFont& font,
                                                                    char32_t ch, std::uint32_t n);

// The texture a texture number selects: negative the glow (made on first use), else the list's
// entry; null beyond the list.
Texture choose_texture(Game3dState& g, double number);

}  // namespace zunt::game3d
