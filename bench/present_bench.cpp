// One present at 1920x1080: the default chain (tone ramp only) and the full chain (occlusion,
// outlines, tone ramp, bloom, edge smoothing) on 2 worker threads, the goals' machine, and on
// every thread; and the blit alone into an X11 window through MIT-SHM (run under
// `xvfb-run -a -s "-screen 0 1920x1080x24"`; skipped without a display) and into a Wayland window
// through wl_shm (run under `tests/with_weston.sh`; skipped without a compositor).
//
// The frames: "scene" is a rendered frame of 2,000 depth-tested flat triangles (flat regions, many
// edges), "objects" 150 larger ones (few edges), "shaded" 2,000 smoothly shaded triangles
// (gradients, as lit 3D scenes give), "varied" gives every pixel its own colour (noise: the worst
// case of the tone pass).

#include <benchmark/benchmark.h>

#include <random>
#include <thread>

#include "builtins/graphics/gfx_record.hpp"
#include "builtins/graphics/present.hpp"
#include "platform/window/wayland_window.hpp"
#include "platform/window/x11_window.hpp"
#include "runtime/interp.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/post/post_process.hpp"
#include "zunt/raster/render.hpp"

namespace zunt {

using namespace canvas;
using namespace post;
using namespace raster;

namespace {

constexpr std::size_t kW = 1920, kH = 1080;

// A window that shows nothing, so the benchmark measures present's own work.
class NullWindow final : public GfxWindow {
  public:
    std::expected<void, std::string> update(std::span<const std::uint32_t>, std::size_t,
                                            std::size_t) override {
        return {};
    }
    void set_min_frame_time(std::optional<std::chrono::nanoseconds>) override {}
    std::pair<std::size_t, std::size_t> size() const override { return {kW, kH}; }
    std::optional<std::pair<float, float>> mouse_pos() const override { return std::nullopt; }
    bool mouse_down(MouseButton) const override { return false; }
    std::pair<float, float> wheel() const override { return {0.0f, 0.0f}; }
    bool key_down(int) const override { return false; }
    bool key_pressed(int) const override { return false; }
    std::span<const platform::TypedKey> typed_keys() const override { return {}; }
    bool has_focus() const override { return true; }
    bool closed_by_user() const override { return false; }
    void set_cursor_visible(bool) override {}
};

using Frame3d = std::pair<std::vector<std::uint32_t>, std::vector<float>>;

// A frame of `n` flat triangles about `size` pixels across at random depths, and its depth buffer.
Frame3d flat_frame(int n, float size) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-100, kW + 100), y(-100, kH + 100), z(1, 30),
        d(-size / 2, size / 2);
    std::uniform_int_distribution<std::uint32_t> col(0, 0xffffff);
    DrawList l;
    for (int i = 0; i < n; ++i) {
        const float cx = x(rng), cy = y(rng), cz = z(rng);
        draw_list_push_depth_triangle(l, col(rng), cz, cx + d(rng), cy + d(rng), cx + d(rng),
                                      cy + d(rng), cx + d(rng), cy + d(rng));
    }
    std::vector<std::uint32_t> fb(kW * kH, 0x101828);
    std::vector<float> depth;
    gfx_render_draw_list(l, fb, &depth, true, kW, kH, false, 5.0f);
    return {std::move(fb), std::move(depth)};
}

// 2,000 triangles 240 px across: about 11 % of the pixels lie on a colour or depth edge, a stress
// for outlines and edge smoothing.
const Frame3d& scene() {
    static const Frame3d frame = flat_frame(2000, 240);
    return frame;
}

// 150 objects 500 px across: big flat regions, edges on about 2 % of the pixels.
const Frame3d& objects() {
    static const Frame3d frame = flat_frame(150, 500);
    return frame;
}

// Smoothly shaded triangles: every pixel of a gradient differs a little from its neighbours, as
// in lit 3D scenes.
const std::vector<std::uint32_t>& shaded() {
    static const auto frame = [] {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> x(-100, kW + 100), y(-100, kH + 100), z(1, 30),
            d(-200, 200);
        std::uniform_int_distribution<std::uint32_t> col(0, 0xffffff);
        DrawList l;
        for (int i = 0; i < 2000; ++i) {
            const float cx = x(rng), cy = y(rng);
            DrawCmd c;
            ShadedTriangle s;
            for (auto& v : s.v) v = {cx + d(rng), cy + d(rng), z(rng), col(rng)};
            c.shape = s;
            c.sort_depth = z(rng);
            draw_list_push(l, c);
        }
        std::vector<std::uint32_t> fb(kW * kH, 0x101828);
        gfx_render_draw_list(l, fb, nullptr, true, kW, kH, false, 5.0f);
        return fb;
    }();
    return frame;
}

std::vector<std::uint32_t> varied() {
    std::vector<std::uint32_t> fb(kW * kH);
    std::uint32_t h = 2166136261u;
    for (auto& px : fb) px = (h = (h ^ 0x9e37u) * 16777619u) & 0xffffff;
    return fb;
}

enum class Frame { Scene, Objects, Shaded, Varied };

void present_loop(benchmark::State& state, bool full_chain, Frame kind) {
    set_worker_count(static_cast<std::size_t>(state.range(0)));
    Interp st;
    gfx_of(st).window = std::make_unique<NullWindow>();
    reset_canvas(gfx_of(st), kW, kH);
    const Frame3d& f3d = kind == Frame::Objects ? objects() : scene();
    const std::vector<std::uint32_t> source = kind == Frame::Varied   ? varied()
                                              : kind == Frame::Shaded ? shaded()
                                                                      : f3d.first;
    gfx_of(st).depth = f3d.second;
    if (full_chain) {
        gfx_of(st).ssao_strength = 0.5f;
        gfx_of(st).toon_outline_width = 1.5f;
        gfx_of(st).toon_outline_threshold = 0.5f;
        gfx_of(st).bloom_strength = 0.45f;
        gfx_of(st).fxaa = 1;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(source.begin(), source.end(), gfx_of(st).framebuffer.begin());
        state.ResumeTiming();
        present_frame(st);
    }
    set_worker_count(0);
    state.counters["threads"] = static_cast<double>(state.range(0));
}

void BM_PresentDefaultChain_Scene(benchmark::State& s) {
    present_loop(s, false, Frame::Scene);
}
void BM_PresentDefaultChain_Shaded(benchmark::State& s) {
    present_loop(s, false, Frame::Shaded);
}
void BM_PresentDefaultChain_Varied(benchmark::State& s) {
    present_loop(s, false, Frame::Varied);
}
void BM_PresentFullChain_Scene(benchmark::State& s) {
    present_loop(s, true, Frame::Scene);
}
void BM_PresentFullChain_Objects(benchmark::State& s) {
    present_loop(s, true, Frame::Objects);
}

void threads(benchmark::internal::Benchmark* b) {
    b->Arg(2)
        ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
        ->Unit(benchmark::kMillisecond);
    b->UseRealTime();
}
BENCHMARK(BM_PresentDefaultChain_Scene)->Apply(threads);
BENCHMARK(BM_PresentDefaultChain_Shaded)->Apply(threads);
BENCHMARK(BM_PresentDefaultChain_Varied)->Apply(threads);
BENCHMARK(BM_PresentFullChain_Scene)->Apply(threads);
BENCHMARK(BM_PresentFullChain_Objects)->Apply(threads);

// Each pass of the full chain alone on the scene frame, on one thread: its whole cost in CPU time,
// which a loaded machine does not inflate.
void BM_Pass(benchmark::State& state) {
    set_worker_count(1);
    const auto& [frame, depth] = scene();
    std::vector<std::uint32_t> fb = frame;
    const ToneRamp ramp;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(frame.begin(), frame.end(), fb.begin());
        state.ResumeTiming();
        switch (state.range(0)) {
            case 0: post_ambient_occlusion({fb, kW, kH}, depth, 0.5f, 6.0f, 12.0f); break;
            case 1: post_outlines({fb, kW, kH}, depth, 1.5f, 0.5f, 0); break;
            case 2: post_tone_ramp({fb, kW, kH}, ramp); break;
            case 3: post_bloom({fb, kW, kH}, 0.45f, 0.74f); break;
            default: post_edge_smooth({fb, kW, kH}); break;
        }
    }
    set_worker_count(0);
    static const char* const names[] = {"occlusion", "outlines", "tone", "bloom", "smoothing"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_Pass)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the scene shown in a 1920x1080 window opened by `open`, unpaced.
template <class Open>
void blit_loop(benchmark::State& state, Open open) {
    auto win = open(platform::WindowRequest{"zunt blit bench", kW, kH, {}});
    if (!win) {
        state.SkipWithError(("no window: " + win.error()).c_str());
        return;
    }
    const std::vector<std::uint32_t>& frame = scene().first;
    for (auto _ : state) {
        if (!(*win)->update(frame, kW, kH)) state.SkipWithError("update failed");
    }
}

void BM_BlitX11(benchmark::State& state) {
    blit_loop(state, platform::open_x11_window);
    state.counters["shm"] = platform::x11_last_window_uses_shm() ? 1 : 0;
}
BENCHMARK(BM_BlitX11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlitWayland(benchmark::State& state) {
    blit_loop(state, platform::open_wayland_window);
}
BENCHMARK(BM_BlitWayland)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt

BENCHMARK_MAIN();
