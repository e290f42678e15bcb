// Fuzz target: a ZTM1 model file's bytes through the reader (every count it declares is weighed
// against the bytes left, so no input may make it allocate beyond the file's own size) and, when
// it accepts them, through tm_draw's queue with shading and a render into a small canvas, since
// every number the file holds reaches the clipper and the rasteriser unchecked.
#include <chrono>
#include <span>

#include "fuzz_target.hpp"
#include "runtime/game3d/model.hpp"
#include "runtime/game3d/model_draw.hpp"
#include "runtime/game3d/textures.hpp"
#include "zunt/raster/render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = zunt::game3d::ztm1_parse(std::span(data, size), "fuzz.ztm");
    if (!model) return 0;
    zunt::raster::GfxState g;
    g.width = 64, g.height = 48;
    g.framebuffer.assign(g.width * g.height, 0);
    g.proj_cx = 32, g.proj_cy = 24, g.proj_focal = 48;
    g.depth_test = true;
    zunt::game3d::Game3dState s;
    zunt::game3d::ModelDraw p;
    p.z = 3, p.shade = 1, p.cull = 1;
    const zunt::game3d::Texture tex = zunt::game3d::choose_texture(s, -1);
    zunt::game3d::draw_model(g, s, *model, tex, p, std::chrono::steady_clock::now());
    zunt::raster::gfx_flush_draw_list(g);
    return 0;
}
