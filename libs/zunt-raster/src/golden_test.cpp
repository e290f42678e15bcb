// A small scene with one of each command kind, compared bit for bit with a checked-in image.
// Set ZUNT_UPDATE_GOLDEN=1 to rewrite the image after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zunt/raster/draw_list.hpp"
#include "zunt/raster/raster.hpp"

namespace zunt::raster {
namespace {

constexpr std::size_t kW = 32, kH = 24;
const char* const kGolden = ZUNT_RASTER_TESTDATA "/raster_golden.ppm";

DrawList scene() {
    DrawList list;
    draw_list_push_triangle(list, 0xff0000, 2, 2, 0, 14, 3, 0, 5, 14, 0);

    DrawCmd shaded;
    shaded.shape = ShadedTriangle{
        {ShadedVertex{16, 2, 0, 0xff0000}, {30, 8, 0, 0x00ff00}, {20, 20, 0, 0x0000ff}}, 0, 0};
    // The push overwrites the command's alpha and blend with the list's own.
    draw_list_push(list, std::move(shaded));

    auto tex = std::make_shared<GameTexture>();
    tex->width = tex->height = 4;
    // A checkerboard of 2 by 2 blocks: texel 2 gives 1 + 0, odd, so blue; texel 10 gives 1 + 1,
    // even, so white.
    for (std::uint32_t i = 0; i < 16; ++i)
        tex->texels.push_back(((i % 4) / 2 + i / 8) % 2 ? 0xff2050ff : 0xffffffff);
    TexturedTriangle tt;
    auto vert = [](float x, float y, float z, float u, float v) {
        // The 5 matches the projection distance passed in render(), so q is 1/5 at z = 0 and 1/9
        // at z = 4; u * q and v * q vary linearly across the screen, which u and v alone do not.
        const float q = 1.0f / (z + 5.0f);
        return TexVertex{x, y, z, q, u * q, v * q, 0, 0, 0};
    };
    tt.v = {vert(2, 15, 0, 0, 0), vert(15, 17, 2, 1, 0), vert(4, 23, 4, 0, 1)};
    tt.texture = tex;
    draw_list_push_textured(list, std::move(tt), 0.0f, 0, 0);

    draw_list_push_line(list, 0xffff00, 0, 1, 23, 31, 12);
    return list;
}

std::vector<std::uint32_t> render() {
    std::vector<std::uint32_t> px(kW * kH, 0x202020);
    const DrawList list = scene();
    // Commands run in the order they were appended, unsorted and without a depth buffer, so the
    // line is painted last.
    for (const DrawCmd& c : list.cmds)
        raster_draw_cmd(c, list.textured, px, {}, kW, 0.0f, kH, false, 5.0f);
    return px;
}

// Only the low 24 bits of a pixel are written, so the top byte takes no part in the comparison.
std::string to_ppm(const std::vector<std::uint32_t>& px) {
    std::ostringstream out;
    out << "P3\n" << kW << ' ' << kH << "\n255\n";
    for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t x = 0; x < kW; ++x) {
            const std::uint32_t p = px[y * kW + x];
            out << (x ? " " : "") << ((p >> 16) & 0xff) << ' ' << ((p >> 8) & 0xff) << ' '
                << (p & 0xff);
        }
        out << '\n';
    }
    return out.str();
}

TEST(Golden, OneOfEachCommandKind) {
    const std::vector<std::uint32_t> px = render();
    const std::string got = to_ppm(px);
    // The temporary stream closes at the end of this statement, so the read below sees the
    // rewritten file.
    if (std::getenv("ZUNT_UPDATE_GOLDEN")) std::ofstream(kGolden) << got;
    std::ifstream in(kGolden);
    ASSERT_TRUE(in) << kGolden;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
}

}  // namespace
}  // namespace zunt::raster
