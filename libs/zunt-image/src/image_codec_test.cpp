#include "zunt/image/image_codec.hpp"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_dir.hpp"

namespace zunt::image {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 image with every alpha from transparent to opaque.
Image sample_image() {
    Image img{3, 2, {}};
    for (int i = 0; i < 6; ++i) {
        const auto v = static_cast<std::uint8_t>(40 * i);
        img.pixels.insert(img.pixels.end(), {v, static_cast<std::uint8_t>(255 - v), 77,
                                             static_cast<std::uint8_t>(51 * i)});
    }
    return img;
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using ImageCodec = TempDirTest;

TEST(ImageExtension, FileNameRules) {
    const struct {
        const char* path;
        std::optional<std::string_view> want;
    } cases[] = {
        {"a/b.png", "png"},   {"pic", std::nullopt},       {".bashrc", std::nullopt},
        {"..", std::nullopt}, {"dir.x/pic", std::nullopt}, {"a.tar.GZ", "GZ"},
        {"name.", ""},        {"d/.hidden.bmp", "bmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(image_path_extension(c.path), c.want) << c.path;
}

TEST_F(ImageCodec, FormatErrorsComeAfterOpeningAndBeforeReading) {
    ASSERT_TRUE(image_encode(sample_image(), path("ok.png")));
    for (const char* name : {"noext", "pic.xyz", "pic.GIF", "pic.PNG", "pic.Tiff"})
        fs::copy_file(path("ok.png"), path(name));
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"noext", "The image format could not be determined"},
        {"pic.xyz", "The file extension \"xyz\" was not recognized as an image format"},
        {"pic.GIF", "The image format GIF is not supported"},
        {"pic.Tiff", "The image format TIFF is not supported"},
        {"x.xyz", "No such file or directory"},  // the open fails first
        {"ok.png/inner.png", "Not a directory"},
    };
    for (const auto& c : cases) {
        auto r = image_decode_rgba(path(c.name));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error);
    }
    auto upper = image_decode_rgba(path("pic.PNG"));
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(upper->pixels, sample_image().pixels);
}

TEST_F(ImageCodec, LosslessRoundTrips) {
    const Image img = sample_image();
    for (const char* name : {"a.png", "a.apng", "a.bmp"}) {
        ASSERT_TRUE(image_encode(img, path(name))) << name;
        auto back = image_decode_rgba(path(name));
        ASSERT_TRUE(back) << name << ": " << back.error();
        EXPECT_EQ(back->width, 3u);
        EXPECT_EQ(back->height, 2u);
        EXPECT_EQ(back->pixels, img.pixels) << name;
    }
}

TEST_F(ImageCodec, JpegRoundTripIsCloseAndOpaque) {
    Image img{16, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.pixels.insert(img.pixels.end(), {static_cast<std::uint8_t>(x * 16),
                                                 static_cast<std::uint8_t>(y * 16), 128, 7});
    ASSERT_TRUE(image_encode(img, path("a.JPG")));
    auto back = image_decode_rgba(path("a.JPG"));
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->pixels.size(), img.pixels.size());
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        if (i % 4 == 3)
            EXPECT_EQ(back->pixels[i], 255);
        else
            EXPECT_NEAR(back->pixels[i], img.pixels[i], 16)
                << i;  // lossy, but never a swapped channel
    }
}

TEST_F(ImageCodec, PaletteAndSixteenBitPngsBecomeEightBitRgba) {
    // Two palette entries, the first one partly transparent through tRNS.
    png_image pal{};
    pal.version = PNG_IMAGE_VERSION;
    pal.width = 2;
    pal.height = 1;
    pal.format = PNG_FORMAT_RGBA_COLORMAP;
    pal.colormap_entries = 2;
    const std::uint8_t colormap[] = {0, 0, 255, 64, 255, 0, 0, 255};
    const std::uint8_t indices[] = {0, 1};
    ASSERT_TRUE(png_image_write_to_file(&pal, path("pal.png").c_str(), 0, indices, 0, colormap));
    ASSERT_EQ(read_bytes(path("pal.png"))[25], PNG_COLOR_TYPE_PALETTE);
    auto p = image_decode_rgba(path("pal.png"));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->pixels, (Bytes{0, 0, 255, 64, 255, 0, 0, 255}));

    // 16-bit grey without alpha.
    png_image grey{};
    grey.version = PNG_IMAGE_VERSION;
    grey.width = 3;
    grey.height = 1;
    grey.format = PNG_FORMAT_LINEAR_Y;
    const std::uint16_t levels[] = {0, 0x8080, 0xffff};
    ASSERT_TRUE(png_image_write_to_file(&grey, path("grey.png").c_str(), 0, levels, 0, nullptr));
    const Bytes head = read_bytes(path("grey.png"));
    ASSERT_EQ(head[24], 16);  // bit depth
    ASSERT_EQ(head[25], PNG_COLOR_TYPE_GRAY);
    auto g = image_decode_rgba(path("grey.png"));
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->pixels, (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

// A PNG chunk with its CRC.
void append_chunk(Bytes& out, const char* type, const Bytes& data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    out.insert(out.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                           std::uint8_t(n)});
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    std::uint32_t crc = 0xffffffffu;
    for (std::uint8_t b : body) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    crc ^= 0xffffffffu;
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                           std::uint8_t(crc)});
}

TEST_F(ImageCodec, HugeHeaderIsRefusedBeforeAllocating) {
    // 20000 x 20000 RGBA would need 1.6 GB; the header alone says so.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    append_chunk(png, "IHDR", {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20, 8, 6, 0, 0, 0});
    append_chunk(png, "IDAT", {});
    write_bytes(path("huge.png"), png);
    auto r = image_decode_rgba(path("huge.png"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The image of 20000x20000 pixels exceeds the limit of 536870912 bytes");
}

TEST_F(ImageCodec, BrokenFilesFailWithTheCodecsText) {
    write_bytes(path("text.png"), Bytes(40, 'x'));
    write_bytes(path("text.jpg"), Bytes(40, 'x'));
    ASSERT_TRUE(image_encode(sample_image(), path("real.png")));
    fs::copy_file(path("real.png"), path("png_named.bmp"));
    Bytes cut = read_bytes(path("real.png"));
    cut.resize(cut.size() - 30);  // into the image data
    write_bytes(path("cut.png"), cut);
    for (const char* name : {"text.png", "text.jpg", "png_named.bmp", "cut.png"}) {
        auto r = image_decode_rgba(path(name));
        ASSERT_FALSE(r) << name;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(image_decode_rgba(path("png_named.bmp")).error(), "not a BMP file");
}

TEST_F(ImageCodec, EncodeNeedsAWritableFormatAndFolder) {
    const Image img = sample_image();
    EXPECT_FALSE(image_encode(img, path("a.gif")));
    EXPECT_FALSE(image_encode(img, path("a")));
    EXPECT_FALSE(image_encode(img, path("missing/a.png")));
    EXPECT_FALSE(fs::exists(path("a.gif")));
}

}  // namespace
}  // namespace zunt::image
