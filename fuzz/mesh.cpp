// Fuzz target: a mesh file's bytes through the reader and, when it accepts them, on through the
// posed draw and the render into a small canvas, since every number the file holds reaches the
// rasteriser unchecked.
#include <span>

#include "fuzz_target.hpp"
#include "zunt/raster/mesh.hpp"
#include "zunt/raster/render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto mesh = zunt::raster::zmsh_parse(std::span(data, size), "fuzz.zmsh");
    if (!mesh) return 0;
    zunt::raster::GfxState g;
    g.width = 64, g.height = 48;
    g.framebuffer.assign(g.width * g.height, 0);
    g.proj_cx = 32, g.proj_cy = 24, g.proj_focal = 48;
    g.depth_test = true;
    zunt::raster::mesh_colored_draw(g, *mesh, zunt::raster::MeshPose{});
    zunt::raster::gfx_flush_draw_list(g);
    return 0;
}
