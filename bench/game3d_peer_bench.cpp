// The peer of game3d_bench's render: Mesa's llvmpipe through OSMesa drawing the same 100,352
// textured triangles (bilinear, repeating texture, depth test) at 1920x1080 on 2 threads. Our
// frame's ratio to this one is the figure to watch (goal: at most 3 times llvmpipe's time).

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdlib>
#include <vector>

#include "game3d_scene.hpp"

namespace {

struct GlScene {
    OSMesaContext ctx = nullptr;
    std::vector<std::uint32_t> pixels;
    zunt::bench::GridMesh mesh = zunt::bench::grid_mesh();
    GLuint texture = 0;
};

bool gl_scene(GlScene& s) {
    setenv("LP_NUM_THREADS", "2", 1);  // llvmpipe's rasteriser threads, read at context creation
    const int attrs[] = {OSMESA_FORMAT,     OSMESA_BGRA, OSMESA_DEPTH_BITS, 24,
                         OSMESA_PROFILE,    OSMESA_COMPAT_PROFILE, 0};
    s.ctx = OSMesaCreateContextAttribs(attrs, nullptr);
    if (!s.ctx) return false;
    s.pixels.assign(std::size_t{zunt::bench::kWidth} * zunt::bench::kHeight, 0);
    if (!OSMesaMakeCurrent(s.ctx, s.pixels.data(), GL_UNSIGNED_BYTE, zunt::bench::kWidth,
                           zunt::bench::kHeight))
        return false;
    glViewport(0, 0, zunt::bench::kWidth, zunt::bench::kHeight);
    // Our camera: focal length 1080 pixels, projection 5 units behind the position.
    const double n = 0.1, f = 100, focal = zunt::bench::kHeight;
    const double r = n * (zunt::bench::kWidth / 2.0) / focal, t = n * (zunt::bench::kHeight / 2.0) / focal;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-r, r, -t, t, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1, 1, -1);  // our depth grows away from the camera
    glTranslatef(0, 0, 5);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    const std::vector<std::uint32_t> texels = zunt::bench::checker_texels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.mesh.xyz.data());
    glTexCoordPointer(2, GL_FLOAT, 0, s.mesh.uv.data());
    return true;
}

void BM_LlvmpipeTexturedFrame(benchmark::State& state) {
    GlScene s;
    if (!gl_scene(s)) {
        state.SkipWithError("OSMesa context could not be made");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.mesh.indices.size()), GL_UNSIGNED_INT,
                       s.mesh.indices.data());
        glFinish();
        benchmark::DoNotOptimize(s.pixels.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["covered"] = [&] {
        std::size_t n = 0;
        for (std::uint32_t p : s.pixels) n += (p & 0xffffff) != 0;
        return static_cast<double>(n);
    }();
    OSMesaDestroyContext(s.ctx);
}
BENCHMARK(BM_LlvmpipeTexturedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
