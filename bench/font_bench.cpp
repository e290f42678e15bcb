// Vector fonts with DejaVu Sans, one core:
// - first use of a glyph: the outline built from the font (FreeType load, decomposition, collinear
//   merging and the glyph cache file written), against FreeType's load and decomposition alone,
//   and the outline read back from its cache file; per glyph (time per iteration / 94 glyphs);
// - a 100-character layout at size 32 with the glyphs already flattened;
// - 1,000 glyphs at 16 px filled anti-aliased into a 1920x1080 canvas (layout excluded), against
//   FreeType rendering and blending the same glyphs with its own anti-aliased rasteriser.
// Goals: first use at most 100 us per glyph, the layout at most 0.5 ms, the fill at most 5 ms.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/fonts/text_layout.hpp"
#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

using namespace canvas;

namespace {

namespace fs = std::filesystem;

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::size_t kW = 1920, kH = 1080;

// Runs the benchmarks in a scratch folder, so cache files land there.
struct ScratchCwd {
    ScratchCwd() {
        std::string t = (fs::temp_directory_path() / "zunt-font-bench-XXXXXX").string();
        dir = ::mkdtemp(t.data());
        fs::current_path(dir);
    }
    ~ScratchCwd() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

VFont sans() {
    auto f = vfont_load(kSans);
    if (!f) std::abort();
    return std::move(*f);
}

std::string printable_ascii() {
    std::string s;
    for (char c = 0x21; c < 0x7f; ++c) s += c;
    return s;
}

std::string text_of(std::size_t n) {
    const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789! ";
    std::string s;
    while (s.size() < n) s += words;
    s.resize(n);
    return s;
}

void BM_FirstUseFromFont(benchmark::State& state) {
    VFont font = sans();
    const std::string chars = printable_ascii();
    for (auto _ : state) {
        state.PauseTiming();
        font.outlines.clear();
        std::error_code ec;
        fs::remove_all("cache", ec);
        state.ResumeTiming();
        for (char c : chars) vfont_build_glyph(font, static_cast<char32_t>(c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chars.size()));
}

void BM_FirstUseFromCacheFile(benchmark::State& state) {
    VFont font = sans();
    const std::string chars = printable_ascii();
    for (char c : chars) vfont_build_glyph(font, static_cast<char32_t>(c));
    for (auto _ : state) {
        font.outlines.clear();
        for (char c : chars) vfont_build_glyph(font, static_cast<char32_t>(c));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chars.size()));
}

int ft_move(const FT_Vector*, void* n) {
    ++*static_cast<int*>(n);
    return 0;
}
int ft_line(const FT_Vector*, void* n) {
    ++*static_cast<int*>(n);
    return 0;
}
int ft_conic(const FT_Vector*, const FT_Vector*, void* n) {
    ++*static_cast<int*>(n);
    return 0;
}
int ft_cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* n) {
    ++*static_cast<int*>(n);
    return 0;
}

void BM_FreeTypeLoadAndDecompose(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kSans, 0, &face);
    const std::string chars = printable_ascii();
    static const FT_Outline_Funcs funcs = {ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
    int n = 0;
    for (auto _ : state) {
        for (char c : chars) {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c)),
                          FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &n);
        }
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chars.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

void BM_Layout100At32(benchmark::State& state) {
    VFont font = sans();
    const std::string text = text_of(100);
    vfont_text_contours(font, text, 10, 10, 32);  // builds and flattens every glyph once
    for (auto _ : state) benchmark::DoNotOptimize(vfont_text_contours(font, text, 10, 10, 32));
    state.SetItemsProcessed(state.iterations() * 100);
}

// 1,000 glyphs at 16 px in rows of 100 characters, as screen polygons.
std::vector<std::vector<Polygon>> thousand_glyphs(VFont& font) {
    std::vector<std::vector<Polygon>> out;
    const std::string line = text_of(100);
    for (int row = 0; row < 10; ++row) {
        auto t = vfont_text_contours(font, line, 20, 20.0f + 24.0f * row, 16);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

void BM_FillAa1000At16(benchmark::State& state) {
    VFont font = sans();
    const auto glyphs = thousand_glyphs(font);
    std::vector<std::uint32_t> px(kW * kH, 0);
    for (auto _ : state) {
        for (const auto& g : glyphs) fb_fill_polygon_aa(px, kW, kH, 0xffffff, false, g);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs.size()));
}

// FreeType's own path for the same text: load, render anti-aliased (8-bit coverage) and blend the
// bitmap into the canvas, glyph by glyph, with no bitmap cache.
void BM_FreeTypeRender1000At16(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kSans, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 16);
    const std::string line = text_of(100);
    std::vector<std::uint32_t> px(kW * kH, 0);
    for (auto _ : state) {
        for (int row = 0; row < 10; ++row) {
            long pen = 20 * 64;
            const long base = 20 + 24 * row + 15;
            for (char c : line) {
                FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
                const FT_GlyphSlot s = face->glyph;
                const FT_Bitmap& b = s->bitmap;
                const long x0 = pen / 64 + s->bitmap_left, y0 = base - s->bitmap_top;
                for (unsigned y = 0; y < b.rows; ++y)
                    for (unsigned x = 0; x < b.width; ++x) {
                        const unsigned a = b.buffer[y * b.pitch + x];
                        if (!a) continue;
                        std::uint32_t& d = px[(y0 + y) * kW + (x0 + x)];
                        const std::uint32_t g = (d & 0xff) + (((255 - (d & 0xff)) * a) >> 8);
                        d = g << 16 | g << 8 | g;
                    }
                pen += s->advance.x;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK(BM_FirstUseFromFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstUseFromCacheFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeLoadAndDecompose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout100At32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAa1000At16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeRender1000At16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zunt::fonts

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zunt::fonts::ScratchCwd scratch;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
