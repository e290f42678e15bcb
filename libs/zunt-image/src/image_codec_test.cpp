/*
 * Checks picture decoding and encoding against files written under the fixture's path(). Files
 * come from three sources: the encoder under test, libpng called directly, and builders that lay
 * out PNG and BMP bytes by hand to get headers and rows no encoder here would write. A test
 * usually writes a file, decodes it by path, then compares RGBA bytes or the exact error text. Two
 * tests go round the path: one feeds the BMP decoder a pipe, the last decodes from memory. The
 * hostless builders keep no state, but tests that cut or rename a file need the encode before it
 * to have succeeded.
 */
#include "zunt/image/image_codec.hpp"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_formats.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::image {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 image with every alpha from transparent to opaque.
Image sample_image() {
    Image img{3, 2, {}};
    // With i at most 5 neither product wraps: 40 * 5 = 200 and 51 * 5 = 255. Red rises while green
    // falls, so swapped channels or pixels show up; pixel 2 is 80, 175, 77, 102.
    for (int i = 0; i < 6; ++i) {
        const auto v = static_cast<std::uint8_t>(40 * i);
        img.pixels.insert(img.pixels.end(), {v, static_cast<std::uint8_t>(255 - v), 77,
                                             static_cast<std::uint8_t>(51 * i)});
    }
    return img;
}

Bytes read_bytes(const std::string& path) {
    // A file that cannot be opened yields an empty vector, not an error, so callers that index the
    // result assert first that the file was written.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const Bytes& b) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the caller decodes them. An existing file is replaced, and a failed write goes unreported.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using ImageCodec = TempDirTest;

TEST(ImageExtension, FileNameRules) {
    // The last dot of the last path component counts, unless it is that component's first
    // character. Case is kept, and a trailing dot gives an empty extension, which is distinct from
    // having none.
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
    // The copies all hold a valid PNG, so a failure can only come from the name. The file x.xyz is
    // deliberately not among them.
    for (const char* name : {"noext", "pic.xyz", "pic.GIF", "pic.PNG", "pic.Tiff"})
        fs::copy_file(path("ok.png"), path(name));
    ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0);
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
        {"pipe.png", "not a regular file"},  // no writer: an ordinary open would wait forever
    };
    for (const auto& c : cases) {
        auto r = image_decode_rgba(path(c.name));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error);
    }
    // The extension is matched without regard to case, so this copy decodes although pic.GIF and
    // pic.Tiff are refused.
    auto upper = image_decode_rgba(path("pic.PNG"));
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(upper->pixels, sample_image().pixels);
}

TEST_F(ImageCodec, LosslessRoundTrips) {
    const Image img = sample_image();
    // The first pixel is 0, 255, 77 with alpha 0, so equality also demands that colour under full
    // transparency survives and that BMP carries alpha.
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
    // Smooth ramps keep the JPEG loss small, and the alpha of 7 is far from 255, so an opaque
    // result proves that the stored alpha was not passed through.
    Image img{16, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.pixels.insert(img.pixels.end(), {static_cast<std::uint8_t>(x * 16),
                                                 static_cast<std::uint8_t>(y * 16), 128, 7});
    ASSERT_TRUE(image_encode(img, path("a.JPG")));
    auto back = image_decode_rgba(path("a.JPG"));
    ASSERT_TRUE(back) << back.error();
    // The loop below indexes both buffers, so a size mismatch has to stop the test here.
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
    // The zeros ask libpng for no conversion to 8 bits and for tightly packed rows.
    ASSERT_TRUE(png_image_write_to_file(&pal, path("pal.png").c_str(), 0, indices, 0, colormap));
    // Byte 25 is the colour type: 8 signature bytes, 8 of chunk length and name, 8 of width and
    // height, then the bit depth at 24. The check makes sure libpng really wrote a palette, or the
    // decode would test something else.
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
    // Scaling 16 bits to 8 divides by 257: 0x8080 is 32896 = 128 * 257, so the middle level is
    // exactly 128. The missing alpha is filled with 255.
    EXPECT_EQ(g->pixels, (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

// A PNG chunk with its CRC.
void append_chunk(Bytes& out, const char* type, const Bytes& data) {
    // The length counts the data alone, while the CRC covers the type and the data. Both are
    // stored high byte first, so 13 becomes 0, 0, 0, 13.
    const auto n = static_cast<std::uint32_t>(data.size());
    out.insert(out.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                           std::uint8_t(n)});
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    // CRC-32 one bit at a time, inverted before and after. A wrong value would make libpng fail on
    // the chunk itself, before the checks these tests aim at.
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
    // libpng stops reading the header at the first IDAT, so an empty one is enough; without it the
    // read would hit the end of the file and report another error.
    append_chunk(png, "IDAT", {});
    write_bytes(path("huge.png"), png);
    auto r = image_decode_rgba(path("huge.png"));
    ASSERT_FALSE(r);
    // The limit is 16384 * 8192 * 4 bytes.
    EXPECT_EQ(r.error(), "The image of 20000x20000 pixels exceeds the limit of 536870912 bytes");
}

TEST_F(ImageCodec, BrokenFilesFailWithTheCodecsText) {
    write_bytes(path("text.png"), Bytes(40, 'x'));
    write_bytes(path("text.jpg"), Bytes(40, 'x'));
    ASSERT_TRUE(image_encode(sample_image(), path("real.png")));
    // Decoding by path picks the decoder from the extension, so these PNG bytes go to the BMP
    // decoder.
    fs::copy_file(path("real.png"), path("png_named.bmp"));
    Bytes cut = read_bytes(path("real.png"));
    // The final IEND chunk takes 12 bytes and the IDAT checksum 4, so 14 bytes of compressed data
    // go as well.
    cut.resize(cut.size() - 30);  // into the image data
    write_bytes(path("cut.png"), cut);
    for (const char* name : {"text.png", "text.jpg", "png_named.bmp", "cut.png"}) {
        auto r = image_decode_rgba(path(name));
        ASSERT_FALSE(r) << name;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(image_decode_rgba(path("png_named.bmp")).error(), "not a BMP file");
}

// Little-endian fields appended to a file being built.
void put_le(Bytes& out, std::uint32_t v, int bytes) {
    // Takes the low byte first: 54 in 4 bytes is 54, 0, 0, 0. The count must not exceed 4, since a
    // shift by 32 is undefined.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The BMP file header and a 40-byte info header; the pixel data starts right after the palette.
Bytes bmp_header(std::int32_t width, std::int32_t height, int bits, std::uint32_t palette) {
    Bytes b = {'B', 'M'};
    put_le(b, 0, 4);  // file size, which readers ignore
    put_le(b, 0, 4);
    // The offset of the pixels: 62 with two palette entries, 54 with none.
    put_le(b, 14 + 40 + 4 * palette, 4);
    put_le(b, 40, 4);
    put_le(b, static_cast<std::uint32_t>(width), 4);
    // A negative height keeps its two's complement bits: -2 is stored as 0xfffffffe.
    put_le(b, static_cast<std::uint32_t>(height), 4);
    put_le(b, 1, 2);
    put_le(b, static_cast<std::uint32_t>(bits), 2);
    // Of the six fields left, only the number of palette colours can be non-zero; a zero
    // compression field means plain rows.
    for (int i = 0; i < 6; ++i) put_le(b, i == 4 ? palette : 0, 4);
    return b;
}

// A 3 x 2 picture, the top row first: palette indices, and the colours they stand for (the
// 32-bit form also carries an alpha of its own per index).
constexpr int kBmpIndex[2][3] = {{1, 0, 1}, {0, 1, 1}};
// All eight values differ, so a swapped channel or a wrong index cannot go unnoticed.
constexpr std::uint8_t kBmpColour[2][4] = {{10, 20, 30, 200}, {250, 150, 100, 90}};

// The picture above stored at `bits` per pixel, rows bottom-up or (negative height) top-down.
Bytes bmp_file(int bits, bool top_down) {
    const std::uint32_t palette = bits <= 8 ? 2 : 0;
    Bytes b = bmp_header(3, top_down ? -2 : 2, bits, palette);
    for (const auto& c : kBmpColour) b.insert(b.end(), {c[2], c[1], c[0], 0});
    // Both 4-byte palette entries were appended above; the 24 and 32-bit forms have no palette and
    // drop them again.
    if (palette == 0) b.resize(b.size() - 8);
    for (int k = 0; k < 2; ++k) {
        // Bottom-up files store picture row 1 first, then row 0.
        const int y = top_down ? k : 1 - k;
        Bytes row;
        for (int x = 0; x < 3; ++x) {
            const int i = kBmpIndex[y][x];
            const std::uint8_t* c = kBmpColour[i];
            if (bits == 1) {
                if (x == 0) row.push_back(0);
                // The leftmost pixel is the highest bit: the top row 1, 0, 1 gives 0x80 | 0x20 =
                // 0xa0.
                row.back() = static_cast<std::uint8_t>(row.back() | i << (7 - x));
            } else if (bits == 8) {
                row.push_back(static_cast<std::uint8_t>(i));
            } else {
                row.insert(row.end(), {c[2], c[1], c[0]});
                if (bits == 32) row.push_back(c[3]);
            }
        }
        // BMP rows are padded to a multiple of 4 bytes: 9 bytes at 24 bits become 12, while 12 at
        // 32 bits stay 12.
        row.resize((row.size() + 3) / 4 * 4);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

TEST_F(ImageCodec, BmpRowsComeOutTopFirstAtEveryDepth) {
    for (const int bits : {1, 8, 24, 32}) {
        Bytes want;
        for (const auto& row : kBmpIndex)
            for (const int i : row) {
                const std::uint8_t* c = kBmpColour[i];
                // Only the 32-bit form stores alpha; the other depths must come out opaque.
                want.insert(want.end(), {c[0], c[1], c[2], bits == 32 ? c[3] : std::uint8_t{255}});
            }
        for (const bool top_down : {false, true}) {
            write_bytes(path("p.bmp"), bmp_file(bits, top_down));
            auto img = image_decode_rgba(path("p.bmp"));
            ASSERT_TRUE(img) << bits << " " << top_down << ": " << img.error();
            EXPECT_EQ(std::pair(img->width, img->height), std::pair(3u, 2u));
            EXPECT_EQ(img->pixels, want) << bits << " bits, top-down " << top_down;
        }
    }
    write_bytes(path("flat.bmp"), bmp_header(3, 0, 24, 0));
    EXPECT_EQ(image_decode_rgba(path("flat.bmp")).error(), "the BMP file has no pixels");
}

TEST_F(ImageCodec, BmpPixelDataMustBeInTheFile) {
    // 60 bytes whose header claims 9 x 8,388,612 pixels: 300 MB of zeros if taken at its word.
    Bytes claim = bmp_header(9, 8388612, 24, 0);
    // That is the 54-byte header and 6 bytes of pixels. The claimed 301,990,032 bytes of RGBA lie
    // under the byte limit, so only the missing data can get the file refused.
    claim.resize(60, 0x55);
    write_bytes(path("claim.bmp"), claim);
    EXPECT_EQ(image_decode_rgba(path("claim.bmp")).error(), "bad BMP");
    // The last row's padding may be missing; a byte of the pixels may not.
    Bytes full = bmp_file(24, true);
    // The file has 54 + 2 * 12 = 78 bytes and ends with 3 of padding. At 75 the pixels are still
    // whole; the pop_back below removes a pixel byte.
    full.resize(full.size() - 3);
    write_bytes(path("unpadded.bmp"), full);
    EXPECT_TRUE(image_decode_rgba(path("unpadded.bmp")));
    full.pop_back();
    write_bytes(path("short.bmp"), full);
    EXPECT_EQ(image_decode_rgba(path("short.bmp")).error(), "bad BMP");
    // The same from a pipe, which cannot tell its size beforehand.
    for (const auto& [bytes, ok] : {std::pair(bmp_file(8, false), true), std::pair(claim, false)}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Nobody reads yet, but at most 70 bytes fit in the pipe's buffer, so the write does not
        // block. The write end must be closed before decoding, or a reader at the end of the data
        // would wait for more.
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds[1]);
        // The stream takes over the descriptor, so fclose closes both. The decoder is called
        // directly because decoding by path refuses a pipe.
        std::FILE* in = ::fdopen(fds[0], "rb");
        const Result<Image> img = bmp_decode(in);
        std::fclose(in);
        EXPECT_EQ(img.has_value(), ok) << (img ? "" : img.error());
    }
}

// Noise, so the encoded scan is long enough to cut.
Image noise_image(std::uint32_t w, std::uint32_t h) {
    Image img{w, h, {}};
    std::uint32_t x = 12345;
    // The fixed seed gives the same picture on each run, and the top byte is used because the low
    // bits of such a generator repeat quickly. The count is a 32-bit product, so sizes must stay
    // small.
    for (std::uint32_t i = 0; i < w * h * 4; ++i) {
        x = x * 1103515245u + 12345u;
        img.pixels.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    return img;
}

TEST_F(ImageCodec, JpegThatEndsEarlyOrClaimsTooMuchIsRefused) {
    ASSERT_TRUE(image_encode(noise_image(64, 64), path("noise.jpg")));
    Bytes cut = read_bytes(path("noise.jpg"));
    cut.resize(cut.size() * 2 / 3);  // inside the scan
    write_bytes(path("cut.jpg"), cut);
    EXPECT_EQ(image_decode_rgba(path("cut.jpg")).error(), "Premature end of JPEG file");

    // A few hundred bytes claiming 16384 x 8191 pixels, just inside the byte limit.
    ASSERT_TRUE(image_encode(noise_image(8, 8), path("small.jpg")));
    Bytes claim = read_bytes(path("small.jpg"));
    // Looks for the baseline frame marker ff c0. After it come 2 bytes of length and 1 of
    // precision, so height starts at offset 5 and width at 7; the bound keeps these bytes inside
    // the file.
    std::size_t sof = 0;
    while (sof + 9 < claim.size() && !(claim[sof] == 0xff && claim[sof + 1] == 0xc0)) ++sof;
    ASSERT_LT(sof + 9, claim.size());
    claim[sof + 5] = 0x1f, claim[sof + 6] = 0xff;  // height 8191
    claim[sof + 7] = 0x40, claim[sof + 8] = 0x00;  // width 16384
    claim.resize(claim.size() - 20);
    write_bytes(path("claim.jpg"), claim);
    // At 4096 pixels a byte, 134,201,344 pixels need a file of 32,764 bytes. The decoder refuses
    // this one before allocating, with the same text as a file that really ends early.
    EXPECT_EQ(image_decode_rgba(path("claim.jpg")).error(), "Premature end of JPEG file");

    // A real file of one flat colour compresses far less than the bound allows.
    Image flat{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 4, 128)};
    // 1,048,576 pixels need only 256 bytes under the bound.
    ASSERT_TRUE(image_encode(flat, path("flat.jpg")));
    EXPECT_TRUE(image_decode_rgba(path("flat.jpg")));
}

TEST_F(ImageCodec, PngThatClaimsMoreThanItCanHoldIsRefused) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // One-bit grey is the densest PNG form. The whole file is 8 + 25 + 16 = 49 bytes, which at
    // 8256 pixels a byte could hold 404,544 pixels, far fewer than claimed.
    append_chunk(png, "IHDR", {0, 0, 0x40, 0, 0, 0, 0x1f, 0xff, 1, 0, 0, 0, 0});  // 16384 x 8191
    append_chunk(png, "IDAT", {0x78, 0x9c, 0x03, 0x00});
    write_bytes(path("claim.png"), png);
    EXPECT_EQ(image_decode_rgba(path("claim.png")).error(), "Not enough image data");
    // A real file of one colour packs about 250 pixels a byte, well inside the bound.
    Image flat{1024, 1024, std::vector<std::uint8_t>(1024 * 1024 * 4, 0)};
    // The bound asks for at least 128 bytes here, as 127 * 8256 falls just short of 1,048,576.
    ASSERT_TRUE(image_encode(flat, path("flat.png")));
    EXPECT_TRUE(image_decode_rgba(path("flat.png")));
}

TEST_F(ImageCodec, EncodeNeedsAWritableFormatAndFolder) {
    const Image img = sample_image();
    EXPECT_FALSE(image_encode(img, path("a.gif")));
    EXPECT_FALSE(image_encode(img, path("a")));
    EXPECT_FALSE(image_encode(img, path("missing/a.png")));
    // A refused format must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(path("a.gif")));
}

}  // namespace
}  // namespace zunt::image

namespace zunt::image {
namespace {

TEST_F(ImageCodec, BytesInMemoryDecodeByTheirSignatureWhateverTheName) {
    const Image img = sample_image();
    for (const char* name : {"a.png", "a.bmp", "a.jpg"}) {
        ASSERT_TRUE(image_encode(img, path(name))) << name;
        // Renamed: the extension no longer matches, the signature still does.
        const Bytes bytes = read_bytes(path(name));
        auto back = image_decode_rgba_bytes(bytes);
        ASSERT_TRUE(back) << name << ": " << back.error();
        EXPECT_EQ(back->width, 3u) << name;
        EXPECT_EQ(back->height, 2u) << name;
        // JPEG is lossy, so only its size is compared.
        if (std::string_view(name) != "a.jpg") {
            EXPECT_EQ(back->pixels, img.pixels) << name;
        }
    }
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_EQ(image_decode_rgba_bytes(gif).error(), "The image format could not be determined");
    // Empty input matches no signature and fails before a stream is opened over it.
    EXPECT_FALSE(image_decode_rgba_bytes(Bytes{}).has_value());
    Bytes cut = read_bytes(path("a.png"));
    // Keeps the 8-byte signature, so the PNG decoder is chosen, but ends inside the header chunk,
    // which runs to byte 33.
    cut.resize(20);
    EXPECT_FALSE(image_decode_rgba_bytes(cut).has_value());
}

}  // namespace
}  // namespace zunt::image
