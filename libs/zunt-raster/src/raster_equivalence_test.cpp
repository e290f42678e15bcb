// Pins the exact pixels and depths the rasteriser produces for random flat and shaded scenes, so
// that speed work on the pixel loops cannot change a single bit. The hashes were recorded from the
// straightforward per-pixel implementation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/raster.hpp"

namespace zunt::raster {
namespace {

// Renders random scenes through raster_draw_cmd and compares a 64-bit hash of the resulting pixels
// and depths with a recorded table. One seeded generator feeds the background, the command count
// and the commands, so a seed names a whole scene and the order of its random draws is part of
// what was recorded. The enabled test checks the table rows; the disabled one renders seeds 1 to
// 24 and prints rows in the form the table uses. A new frame size needs new hashes.
constexpr std::size_t kEquivalenceW = 83, kEquivalenceH = 57;

// FNV-1a over one word, taken low byte first by shifting, so the result does not depend on the
// machine's byte order.
std::uint64_t fnv(std::uint64_t h, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    return h;
}

// Every draw from rng shifts the ones after it, so adding, removing or reordering one, even inside
// a branch, changes the rest of the scene and its hash. The standard leaves the algorithm of
// uniform_real_distribution open, so hashes can also differ between standard libraries.
DrawCmd random_cmd(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0, 1);
    auto pick = [&](std::initializer_list<float> v) { return v.begin()[rng() % v.size()]; };
    // Small, medium and frame-crossing triangles; a few near-degenerate slivers.
    const float size = pick({3.0f, 12.0f, 40.0f, 150.0f});
    const float cx = u(rng) * (kEquivalenceW + 20) - 10, cy = u(rng) * (kEquivalenceH + 20) - 10;
    float x[3], y[3], z[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = cx + (u(rng) - 0.5f) * size;
        y[i] = cy + (u(rng) - 0.5f) * size;
        // Mostly in front; sometimes at or behind the projection centre (-5).
        z[i] = rng() % 8 == 0 ? -5.0f + (u(rng) - 0.5f) * 0.01f : u(rng) * 20.0f - 3.0f;
    }
    if (rng() % 10 == 0) x[2] = x[0] + (x[1] - x[0]) * 0.5f, y[2] = y[0] + (y[1] - y[0]) * 0.5f;
    if (rng() % 16 == 0) x[1] = x[0], y[1] = y[0] + 0.25f;
    DrawCmd cmd;
    const auto word = [&] { return static_cast<std::uint32_t>(rng()) & 0x01ffffffu; };
    if (rng() % 4 == 0) {
        FlatTriangle f;
        for (int i = 0; i < 3; ++i) f.v[i] = {x[i], y[i], z[i]};
        cmd.shape = f;
    } else {
        ShadedTriangle s;
        for (int i = 0; i < 3; ++i) {
            std::uint32_t c = word();
            if (rng() % 6 == 0) c = 0;  // black corners reach the luma floor
            // This roll comes second and overrides black, so a corner is forced white 1 time in 6
            // and black 5 in 36.
            if (rng() % 6 == 0) c = 0xffffff;
            s.v[i] = {x[i], y[i], z[i], c};
        }
        s.cel_bands = static_cast<std::uint32_t>(pick({0, 1, 2, 3, 4, 5, 7, 16, 300}));
        s.cel_softness = pick({0.0f, 0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 2.0f});
        cmd.shape = s;
    }
    cmd.color = word();
    cmd.alpha = rng() % 2 ? 1.0f : pick({0.9995f, 0.998f, 0.5f, 0.0f, -0.25f, 1.5f, 0.1f});
    cmd.blend = rng() % 2 ? 0 : static_cast<std::uint8_t>(rng() % 8);
    cmd.mark = static_cast<std::uint8_t>(rng() % 2);
    return cmd;
}

// Renders scene `seed` band by band into fresh buffers; returns the hash of pixels and depths.
std::uint64_t render_scene(unsigned seed, bool depth_test, std::size_t band_rows, float D) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> px(kEquivalenceW * kEquivalenceH);
    for (auto& p : px) p = static_cast<std::uint32_t>(rng()) & 0x01ffffffu;
    std::vector<float> depth(kEquivalenceW * kEquivalenceH, std::numeric_limits<float>::infinity());
    const int n = 40 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) {
        const DrawCmd cmd = random_cmd(rng);
        // Each command crosses all bands before the next one starts, so every band still sees the
        // commands in order. With 7 rows the 57-row frame splits into eight full bands and one of
        // a single row.
        for (std::size_t y0 = 0; y0 < kEquivalenceH; y0 += band_rows) {
            const std::size_t rows = std::min(band_rows, kEquivalenceH - y0);
            std::span<float> d;
            if (depth_test)
                d = std::span<float>(depth).subspan(y0 * kEquivalenceW, rows * kEquivalenceW);
            raster_draw_cmd(
                cmd, {},
                std::span<std::uint32_t>(px).subspan(y0 * kEquivalenceW, rows * kEquivalenceW), d,
                kEquivalenceW, static_cast<float>(y0), rows, false, D, kEquivalenceH);
        }
    }
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t p : px) h = fnv(h, p);
    for (float f : depth) {
        std::uint32_t bits;
        // Hashing the bits keeps -0 and 0 apart, which a float comparison would not.
        std::memcpy(&bits, &f, sizeof bits);
        h = fnv(h, bits);
    }
    return h;
}

struct SceneCase {
    unsigned seed;
    bool depth_test;
    std::size_t band_rows;
    float D;
    std::uint64_t hash;
};

// PrintTable writes this name into its rows, so it must be declared before the table is included.
constexpr float kEquivalenceNaN = std::numeric_limits<float>::quiet_NaN();

const SceneCase kScenes[] = {
#include "raster_equivalence_table.inc"
};

TEST(RasterEquivalence, RandomScenesKeepTheirExactPixelsAndDepths) {
    for (const SceneCase& c : kScenes)
        EXPECT_EQ(render_scene(c.seed, c.depth_test, c.band_rows, c.D), c.hash)
            << "seed " << c.seed << " depth " << c.depth_test << " band " << c.band_rows;
}

// Prints the table rows for the current implementation (run with --gtest_also_run_disabled_tests).
TEST(RasterEquivalence, DISABLED_PrintTable) {
    // Seed % 4 picks D and turns depth off at 0, while seed % 3 picks the band height, so 24 seeds
    // meet each of the 12 pairings twice. Seed 2 gives depth on, D 0.5 and 16 rows.
    const float Ds[] = {5.0f, 5.0f, 0.5f, kEquivalenceNaN};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const bool depth = seed % 4 != 0;
        const std::size_t band = seed % 3 == 0 ? kEquivalenceH : (seed % 3 == 1 ? 7 : 16);
        const float D = Ds[seed % 4];
        std::printf("{%u, %s, %zu, %s, 0x%016llxull},\n", seed, depth ? "true" : "false", band,
                    std::isnan(D) ? "kEquivalenceNaN" : (D == 5.0f ? "5.0f" : "0.5f"),
                    static_cast<unsigned long long>(render_scene(seed, depth, band, D)));
    }
}

}  // namespace
}  // namespace zunt::raster
