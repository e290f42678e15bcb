// Writes the seeds of the fuzz corpus that are made in code: small pictures in the colour types
// and layouts the decoders branch on, meshes, a variable TrueType font and a collection of it,
// glyph cache files, MIDI files, WAV files and SoundFont banks. Run by hand when the corpus is to
// be remade (see README.md):
//   fuzz_make_seeds OUT_DIR   writes OUT_DIR/{png,jpeg,bmp,zmsh,font,glyph_cache,midi,audio,sf2}/...
#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zunt/image/image_codec.hpp"
#include "glyph_cache_file.hpp"
#include "zunt/fonts/test_font.hpp"
#include "zunt/fonts/vfont.hpp"
#include "zunt/music/midi_builder.hpp"
#include "zunt/music/wav_builder.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"

namespace fs = std::filesystem;
using zunt::fonts::test::put16;
using zunt::fonts::test::put32;

namespace {

fs::path g_out;

void write(const std::string& name, const std::string& bytes) {
    const fs::path path = g_out / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Red, green, blue and half-transparent white.
const std::uint8_t kRgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

void png_seeds() {
    const std::string rgba = (g_out / "png/rgba.png").string();
    zunt::image::Image img{2, 2, {std::begin(kRgba), std::end(kRgba)}};
    if (auto r = zunt::image::image_encode(img, rgba); !r) std::fprintf(stderr, "%s\n", r.error().c_str());
    // The same picture read back by libpng in other formats and written as such: grey, RGB
    // without alpha, 16-bit linear, and a palette with transparency.
    struct Kind {
        const char* name;
        png_uint_32 format;
    };
    const Kind kinds[] = {{"gray", PNG_FORMAT_GRAY},
                          {"rgb", PNG_FORMAT_RGB},
                          {"linear16", PNG_FORMAT_LINEAR_RGB_ALPHA},
                          {"palette", PNG_FORMAT_RGBA_COLORMAP}};
    for (const Kind& k : kinds) {
        png_image desc{};
        desc.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&desc, rgba.c_str())) continue;
        desc.format = k.format;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(desc));
        std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(desc));
        if (!png_image_finish_read(&desc, nullptr, pixels.data(), 0, colormap.data())) continue;
        const std::string path = (g_out / "png" / (std::string(k.name) + ".png")).string();
        png_image_write_to_file(&desc, path.c_str(), 0, pixels.data(), 0, colormap.data());
    }
}

void jpeg_seed(const char* name, J_COLOR_SPACE in_space, int components, J_COLOR_SPACE stored,
               bool progressive) {
    const fs::path path = g_out / "jpeg" / name;
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = c.image_height = 2;
    c.input_components = components;
    c.in_color_space = in_space;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, stored);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::uint8_t row[2 * 4];
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 2 * components; ++i) row[i] = static_cast<std::uint8_t>(kRgba[8 * y + i]);
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// A BMP with a BITMAPINFOHEADER: `bits` per pixel, a palette of `palette` entries, the rows
// given bottom row first (or top first when `top_down`), each padded to four bytes by the caller.
std::string bmp(int bits, const std::vector<std::uint32_t>& palette, const std::string& rows,
                bool top_down = false, std::uint32_t compression = 0,
                const std::vector<std::uint32_t>& masks = {}) {
    auto le16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>(v >> 8 & 0xff);
    };
    auto le32 = [&](std::string& s, std::uint32_t v) {
        le16(s, v & 0xffff);
        le16(s, v >> 16);
    };
    const std::uint32_t offset = 14 + 40 + 4 * (masks.size() + palette.size());
    std::string s = "BM";
    le32(s, offset + rows.size());
    le32(s, 0);
    le32(s, offset);
    le32(s, 40);
    le32(s, 2);
    le32(s, top_down ? static_cast<std::uint32_t>(-2) : 2);
    le16(s, 1);
    le16(s, bits);
    le32(s, compression);
    le32(s, rows.size());
    le32(s, 2835);
    le32(s, 2835);
    le32(s, palette.size());
    le32(s, 0);
    for (std::uint32_t m : masks) le32(s, m);
    for (std::uint32_t p : palette) le32(s, p);
    return s + rows;
}

void bmp_seeds() {
    zunt::image::Image img{2, 2, {std::begin(kRgba), std::end(kRgba)}};
    (void)zunt::image::image_encode(img, (g_out / "bmp/rgba32.bmp").string());
    const std::string pad2("\0\0", 2), pad3("\0\0\0", 3);
    write("bmp/rgb24.bmp", bmp(24, {}, std::string("\x00\x00\xff\x00\xff\x00", 6) + pad2 +
                                           std::string("\xff\x00\x00\xff\xff\xff", 6) + pad2));
    write("bmp/palette8.bmp", bmp(8, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff},
                                  std::string("\x00\x01", 2) + pad2 + std::string("\x02\x03", 2) + pad2));
    write("bmp/palette4.bmp", bmp(4, {0xff0000, 0x0000ff}, std::string("\x01", 1) + pad3 +
                                                               std::string("\x10", 1) + pad3));
    write("bmp/mono1.bmp", bmp(1, {0x000000, 0xffffff}, std::string("\x40", 1) + pad3 +
                                                            std::string("\x80", 1) + pad3));
    // 16 bits as 5-6-5 through explicit masks.
    write("bmp/bitfields16.bmp", bmp(16, {}, std::string("\x1f\x00\xe0\x07", 4) +
                                                 std::string("\x00\xf8\xff\xff", 4),
                                     false, 3, {0xf800, 0x07e0, 0x001f}));
}

std::string zmsh(float h, const std::vector<std::array<float, 9>>& tris) {
    std::string s = "ZMSH";
    put32(s, 0);  // version bytes, unread
    s.append(reinterpret_cast<const char*>(&h), 4);
    const std::uint32_t n = static_cast<std::uint32_t>(tris.size());
    s.append(reinterpret_cast<const char*>(&n), 4);
    std::uint8_t shade = 40;
    for (const auto& t : tris) {
        s.append(reinterpret_cast<const char*>(t.data()), 36);
        for (int c = 0; c < 3; ++c) s += static_cast<char>(shade += 60);
    }
    return s;
}

void zmsh_seeds() {
    write("zmsh/empty.zmsh", zmsh(1.0f, {}));
    write("zmsh/triangle.zmsh", zmsh(1.5f, {{-0.5f, 0, 0, 0.5f, 0, 0, 0, 1.2f, 0}}));
    // Two triangles of a quad, one of them behind the camera's near plane.
    write("zmsh/quad.zmsh", zmsh(2.0f, {{-1, -1, 0, 1, -1, 0, 1, 1, 0}, {-1, -1, 0, 1, 1, 0, -1, 1, -6}}));
}

void font_seeds() {
    using namespace zunt::fonts::test;
    const std::string face = variable_test_font();
    write("font/variable.ttf", face);
    // A collection of one face: the header, one offset, then the face moved by 16 bytes. The
    // face's table offsets count from the file's start, so they are moved too.
    std::string ttc = "ttcf";
    put32(ttc, 0x00010000);
    put32(ttc, 1);
    put32(ttc, 16);
    std::string moved = face;
    const std::uint32_t tables = static_cast<std::uint8_t>(face[4]) << 8 | static_cast<std::uint8_t>(face[5]);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i + 8;
        std::uint32_t off = 0;
        for (int b = 0; b < 4; ++b) off = off << 8 | static_cast<std::uint8_t>(face[at + b]);
        std::string be;
        put32(be, off + 16);
        moved.replace(at, 4, be);
    }
    write("font/collection.ttc", ttc + moved);
}

void glyph_cache_seeds() {
    using zunt::fonts::GlyphOutline;
    using zunt::fonts::SegmentKind;
    auto font = zunt::fonts::vfont_from_bytes(zunt::fonts::test::variable_test_font(), "var");
    if (font) {
        zunt::fonts::vfont_build_glyph(*font, U'I');
        write("glyph_cache/73.zunt", zunt::fonts::glyph_cache_text("var", U'I', font->outlines.at(U'I')));
    }
    GlyphOutline curves;
    curves.advance = 0.55f;
    curves.contours.push_back({{0.1f, 0.0f},
                               {{SegmentKind::Quad, {{{0.3f, 0.7f}, {0.5f, 0.0f}}}},
                                {SegmentKind::Cubic, {{{0.4f, -0.2f}, {0.2f, -0.2f}, {0.1f, 0.0f}}}}}});
    curves.contours.push_back({{0.2f, 0.1f}, {{SegmentKind::Line, {{{0.3f, 0.1f}}}}}});
    write("glyph_cache/curves.zunt", zunt::fonts::glyph_cache_text("Sans\tBold", U'\n', curves));
    // Lines the reader passes over: unknown commands, stray words and a segment before a start.
    write("glyph_cache/lenient.zunt",
          "# adv=.5e0\nL 1 1\nM +1 -1. x\nW 3\nL inf?\nQ 1 2 3 4 5\r\n\nC 1 2 3 4 5 6\nZ\nM 0 0\n");
}

void write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    write(name, std::string(bytes.begin(), bytes.end()));
}

void midi_seeds() {
    using zunt::music::testing::midi_file;
    using zunt::music::testing::MidiTrack;
    // Format 1: tempo changes in the first track, notes with running status, a system-exclusive
    // event and a text event in the second.
    write_bytes("midi/format1.mid",
                midi_file(1, 480,
                          {MidiTrack{}.tempo(0, 500000).tempo(960, 400000).end(),
                           MidiTrack{}.raw(0, {0xFF, 0x03, 0x02, 'p', 'f'}).on(0, 0, 60, 100)
                               .raw(240, {64, 90}).raw(0, {0xF0, 0x02, 0x01, 0xF7})
                               .raw(240, {60, 0}).off(0, 0, 64).raw(0, {0xC1, 5})
                               .raw(0, {0xE1, 0, 64}).end()}));
    // Format 0 in SMPTE time; format 2 with overlapping notes of one key.
    write_bytes("midi/smpte.mid",
                midi_file(0, zunt::music::testing::smpte_division(25, 40),
                          {MidiTrack{}.on(1000, 9, 36, 127).off(500, 9, 36).end()}));
    write_bytes("midi/format2.mid",
                midi_file(2, 96,
                          {MidiTrack{}.on(0, 0, 60, 1).on(10, 0, 60, 2).off(10, 0, 60)
                               .off(10, 0, 60).end(),
                           MidiTrack{}.tempo(5, 1000000).on(0, 1, 61, 3).end()}));
}

void audio_seeds() {
    using zunt::music::testing::wav_file;
    using zunt::music::testing::WavFormat;
    write_bytes("audio/u8_mono.wav", wav_file(WavFormat::Pcm, 8, 1, 8000, {0, 64, 128, 192, 255}));
    write_bytes("audio/s24_stereo.wav",
                wav_file(WavFormat::Pcm, 24, 2, 44100, {0x800000, 0x7FFFFF, 0x400000, 0}));
    write_bytes("audio/f32_six.wav",
                wav_file(WavFormat::Float, 32, 6, 48000,
                         {0x3F000000, 0xBF000000, 0, 0x3E800000, 0, 0x3F800000}));
    // The plain WAV reader's seeds: the same files, and a 64-bit float one.
    for (const char* name : {"u8_mono.wav", "s24_stereo.wav", "f32_six.wav"}) {
        std::ifstream in(g_out / "audio" / name, std::ios::binary);
        write(std::string("wav_pcm/") + name,
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    write_bytes("wav_pcm/f64_stereo.wav",
                wav_file(WavFormat::Float, 64, 2, 22050,
                         {0x3FE0000000000000, 0xBFF0000000000000, 0, 0x7FF0000000000000}));
}

// SoundFont banks: a looped tone, and one with global zones, ranges, an exclusive class, a
// filter, LFOs and a sample whose offsets run past the data.
void sf2_seeds() {
    using zunt::daw::testing::Sf2Writer;
    using zunt::daw::testing::sf2_range;
    write("sf2/tone.sf2", Sf2Writer::one_tone(16, 4).bytes());
    Sf2Writer w = Sf2Writer::one_tone(16, 4);
    w.samples.push_back({"past", 40, 90000, 50, 80000, 0, 255, -3});
    w.instruments[0].zones.insert(w.instruments[0].zones.begin(), {{{38, 600}, {57, 2}}});
    w.instruments.push_back({"past", {{{sf2_range(43, 60, 72), {54, 3}, {8, 3000}, {9, 200}, {5, 50},
                                        {10, 1200}, {13, 60}, {21, -2000}, {46, 64}, {0, -100},
                                        {53, 1}}}}});
    w.presets.push_back({"Two", 1, 128, {{{{52, 5}}}, {{sf2_range(43, 0, 64), {41, 1}}}}});
    write("sf2/zones.sf2", w.bytes());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    for (const char* d : {"png", "jpeg", "bmp"}) fs::create_directories(g_out / d);
    png_seeds();
    jpeg_seed("rgb.jpg", JCS_EXT_RGBA, 4, JCS_YCbCr, false);
    jpeg_seed("gray.jpg", JCS_GRAYSCALE, 1, JCS_GRAYSCALE, false);
    jpeg_seed("cmyk.jpg", JCS_CMYK, 4, JCS_CMYK, false);
    jpeg_seed("ycck.jpg", JCS_CMYK, 4, JCS_YCCK, false);
    jpeg_seed("progressive.jpg", JCS_EXT_RGBA, 4, JCS_YCbCr, true);
    bmp_seeds();
    zmsh_seeds();
    font_seeds();
    glyph_cache_seeds();
    midi_seeds();
    audio_seeds();
    sf2_seeds();
    return 0;
}
