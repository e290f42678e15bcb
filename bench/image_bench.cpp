// Image drawing and decoding speed on one core.
//
// image_draw: a 256x256 image scaled to 1920x1080, opaque, with half-transparent pixels, and at
// half opacity (goal: at most 10 ms per draw). PNG decode: one 3840x2160 RGBA file with smooth
// gradients and a little noise (about as compressible as a photograph), decoded by
// image_decode_rgba, next to netpbm's pngtopnm decoding the same file to /dev/null. The pngtopnm
// figure is wall time of a whole process, so a baseline of starting `true` is measured beside it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_quietly.hpp"
#include "zunt/image/image.hpp"
#include "zunt/image/image_codec.hpp"

namespace zunt::image {
namespace {

using zunt::bench::run_quietly;

constexpr std::size_t kW = 1920, kH = 1080;

// A 256x256 picture; `alpha_mode` 0 all opaque, 1 a mix of opaque, transparent and partial.
Image source_image(int alpha_mode) {
    Image img = *image_blank(256, 256);
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            std::uint8_t* p = img.pixels.data() + (y * 256 + x) * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            p[3] = alpha_mode == 0 ? 255 : static_cast<std::uint8_t>((x + y) % 3 * 127);
        }
    return img;
}

void BM_ImageDraw(benchmark::State& state) {
    const Image img = source_image(static_cast<int>(state.range(0)));
    std::vector<std::uint32_t> fb(kW * kH, 0x203040);
    ImagePlacement at;
    at.width = static_cast<std::int32_t>(kW);
    at.height = static_cast<std::int32_t>(kH);
    at.opacity = static_cast<std::uint8_t>(state.range(1));
    for (auto _ : state) {
        image_draw_scaled(fb, kW, kH, img, at);
        benchmark::DoNotOptimize(fb.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kW * kH));
}
BENCHMARK(BM_ImageDraw)
    ->ArgsProduct({{0, 1}, {255, 128}})
    ->ArgNames({"alpha_mix", "opacity"})
    ->Unit(benchmark::kMillisecond);

// The 4K test file, written once per run into the temporary folder.
const std::string& png_4k() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("zunt_bench_4k_" + std::to_string(getpid()) + ".png"))
                                  .string();
        Image img = *image_blank(3840, 2160);
        std::uint32_t seed = 12345;
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                std::uint8_t* px = img.pixels.data() + (std::size_t{y} * img.width + x) * 4;
                px[0] = static_cast<std::uint8_t>(x / 15 + (seed & 7));
                px[1] = static_cast<std::uint8_t>(y / 9 + (seed >> 3 & 7));
                px[2] = static_cast<std::uint8_t>((x + y) / 24 + (seed >> 6 & 7));
                px[3] = 255;
            }
        if (!image_encode(img, p)) std::abort();
        std::atexit([] { std::filesystem::remove(png_4k()); });
        return p;
    }();
    return path;
}

void BM_PngDecode4k(benchmark::State& state) {
    const std::string& path = png_4k();
    for (auto _ : state) {
        auto img = image_decode_rgba(path);
        if (!img) state.SkipWithError(img.error().c_str());
        benchmark::DoNotOptimize(img->pixels.data());
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path) / 1024) + " KiB");
}
BENCHMARK(BM_PngDecode4k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngToPnm4k(benchmark::State& state) {
    const std::string& path = png_4k();
    for (auto _ : state)
        if (!run_quietly({"pngtopnm", path})) state.SkipWithError("pngtopnm failed (netpbm)");
}
BENCHMARK(BM_PngToPnm4k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessStartBaseline(benchmark::State& state) {
    for (auto _ : state)
        if (!run_quietly({"true"})) state.SkipWithError("true failed");
}
BENCHMARK(BM_ProcessStartBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt::image

BENCHMARK_MAIN();
