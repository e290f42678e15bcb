// The built-in textures, texture sizes, the alpha-weighted box filter, SVG documents and glyph
// masks.
#include "runtime/game3d/textures.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include "zunt/common/whole_file.hpp"
#include "zunt/fonts/test_font.hpp"

namespace zunt::game3d {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TextureSides, ClampedAndRaisedToAPowerOfTwo) {
    struct Case {
        std::uint64_t n;
        std::uint32_t lo, want;
    } cases[] = {{3, 8, 8},      {256, 8, 256},  {300, 8, 512},      {5000, 8, 2048},
                 {10, 16, 16},   {0, 8, 8},      {2049, 16, 2048},   {1025, 16, 2048},
                 {17, 16, 32},   {~0ull, 8, 2048}};
    for (const Case& c : cases) EXPECT_EQ(texture_side(c.n, c.lo, 2048), c.want) << c.n;
}

TEST(BuiltinTextures, GlowDiscAndWhitePixel) {
    const raster::GameTexture glow = make_glow_texture();
    ASSERT_EQ(glow.texels.size(), 64u * 64u);
    // Near the centre r = 0.0221: core 0.937, halo 0.978; a = 0.5142 + 0.7899 clamps to 1.
    EXPECT_EQ(glow.texels[31 * 64 + 31], 0xffffffffu);
    // The corner texel lies beyond r = 1: nothing.
    EXPECT_EQ(glow.texels[0], 0x00ffffffu);
    // Row 31, column 47: r = 0.48463, halo 0.51537, no core; a = trunc(0.07529 * 255) = 19.
    EXPECT_EQ(glow.texels[31 * 64 + 47] >> 24, 19u);
    const Texture& disc = soft_disc_texture();
    EXPECT_EQ(disc.get(), soft_disc_texture().get());
    EXPECT_EQ(disc->texels[31 * 64 + 31] >> 24, 254u);
    EXPECT_EQ(disc->texels[31 * 64 + 47] >> 24, 133u);  // b = 0.51537: (3 - 2b) b^2 = 0.5230
    EXPECT_EQ(disc->texels[0] >> 24, 0u);
    EXPECT_EQ(white_pixel_texture()->texels, std::vector<std::uint32_t>{0xffffffffu});
}

TEST(TextureChoice, NegativeIsTheGlowAndBeyondTheListNothing) {
    Game3dState g;
    g.textures.push_back(white_pixel_texture());
    const Texture glow = choose_texture(g, -1);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->width, 64u);
    EXPECT_EQ(choose_texture(g, -0.5), glow);  // made once, kept
    EXPECT_EQ(choose_texture(g, 0.9), white_pixel_texture());
    EXPECT_EQ(choose_texture(g, 1), nullptr);
    EXPECT_EQ(choose_texture(g, 1e300), nullptr);
}

image::Image picture(std::uint32_t w, std::uint32_t h, std::uint32_t rgba) {
    image::Image img{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i)
        for (int s : {24, 16, 8, 0}) img.pixels.push_back(static_cast<std::uint8_t>(rgba >> s));
    return img;
}

TEST(BoxFilter, SamplesPerAxis) {
    EXPECT_EQ(box_filter_samples(300, 200, 128), 3u);
    EXPECT_EQ(box_filter_samples(1, 1, 256), 1u);
    EXPECT_EQ(box_filter_samples(4096, 16, 8), 8u);
    EXPECT_EQ(box_filter_samples(256, 256, 256), 1u);
}

TEST(BoxFilter, OnePixelFillsTheSquare) {
    const raster::GameTexture t = box_filter(picture(1, 1, 0x336699c8), 256);
    ASSERT_EQ(t.texels.size(), 256u * 256u);
    for (std::uint32_t v : t.texels) ASSERT_EQ(v, 0xc8336699u);
}

TEST(BoxFilter, TransparentBlackNeverDarkensRedEdges) {
    // Columns alternate opaque red and transparent black; 4 x 4 down to 2 x 2 takes both.
    image::Image img = picture(4, 4, 0);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; x += 2) {
            std::uint8_t* p = &img.pixels[(y * 4 + x) * 4];
            p[0] = 255, p[3] = 255;
        }
    const raster::GameTexture t = box_filter(img, 2);
    for (std::uint32_t v : t.texels) EXPECT_EQ(v, 0x7fff0000u);
    // Half-transparent blue and opaque green: colours weighted 1:2, alpha the plain mean.
    image::Image mix = picture(2, 1, 0x0000ff80);
    mix.pixels[4 + 1] = 255, mix.pixels[4 + 2] = 0, mix.pixels[4 + 3] = 255;
    const raster::GameTexture m = box_filter(mix, 1);
    EXPECT_EQ(box_filter_samples(2, 1, 1), 2u);
    // Row samples both read row 0; columns 0 and 1: alpha (128 + 255) * 2 / 4 = 191,
    // green 255 * 255 * 2 / 766 = 169, blue 255 * 128 * 2 / 766 = 85.
    EXPECT_EQ(m.texels[0], 0xbf00a955u);
}

TEST(SvgTexture, StretchedOverTheSquareAndUnpremultiplied) {
    const std::string doc =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
        R"(<rect x="0" y="0" width="10" height="10" fill="#ff8000"/>)"
        R"(<rect x="10" y="0" width="10" height="10" fill="#0000ff" fill-opacity="0.5"/></svg>)";
    const auto t = svg_texture(as_bytes(doc), 8);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->width, 8u);
    EXPECT_EQ(t->texels[3 * 8 + 1], 0xffff8000u);  // left half, whole height
    EXPECT_EQ(t->texels[7 * 8 + 6] >> 24, 128u);   // right half, half opaque
    EXPECT_EQ(t->texels[7 * 8 + 6] & 0xffffffu, 0x0000ffu);
    // The same document compressed reads the same.
    std::string gz(256 + doc.size(), '\0');
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(doc.data()));
    z.avail_in = static_cast<uInt>(doc.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    gz.resize(z.total_out);
    deflateEnd(&z);
    const auto tz = svg_texture(as_bytes(gz), 8);
    ASSERT_TRUE(tz.has_value()) << tz.error();
    EXPECT_EQ(tz->texels, t->texels);
}

TEST(SvgTexture, DocumentsWithoutASizeOrNotSvgFail) {
    const char* sizeless[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"/>)",
    };
    for (const char* doc : sizeless) {
        const auto t = svg_texture(as_bytes(doc), 8);
        ASSERT_FALSE(t.has_value()) << doc;
        EXPECT_EQ(t.error(), "document has no size") << doc;
    }
    const auto junk = svg_texture(as_bytes("not a document"), 8);
    ASSERT_FALSE(junk.has_value());
    EXPECT_FALSE(junk.error().empty());
}

TEST(GlyphTexture, CoverageBecomesAlphaInAWhiteSquare) {
    // Made from bytes, the font keeps no glyph cache on disk.
    const auto bytes = read_whole_file(fonts::test::kDejaVuSans);
    ASSERT_TRUE(bytes.has_value());
    auto font = fonts::vfont_from_bytes(*bytes, "DejaVuSans");
    ASSERT_TRUE(font.has_value()) << font.error();
    const auto g = glyph_texture(*font, U'I', 64);
    ASSERT_TRUE(g.has_value());
    const auto& [t, extent] = *g;
    EXPECT_EQ(t.width, 64u);
    EXPECT_GT(extent, 0.5f);
    EXPECT_LT(extent, 1.0f);
    // The stem of an I is tall and narrow: covered at the centre, empty at the sides.
    EXPECT_EQ(t.texels[32 * 64 + 32], 0xffffffffu);
    EXPECT_EQ(t.texels[32 * 64 + 2], 0x00ffffffu);
    for (std::uint32_t v : t.texels) ASSERT_EQ(v & 0xffffffu, 0xffffffu);
    EXPECT_FALSE(glyph_texture(*font, U' ', 64).has_value());
}

}  // namespace
}  // namespace zunt::game3d
