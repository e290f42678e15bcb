// One presented frame and the window's frame-rate rule.
#include "builtins/graphics/present.hpp"

#include "builtins/graphics/gfx_record.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/core_bodies.hpp"
#include "runtime/interp.hpp"
#include "runtime/text_file.hpp"
#include "zunt/image/image.hpp"
#include "zunt/canvas/frame_phase.hpp"
#include "zunt/post/frame_blur.hpp"
#include "zunt/post/post_process.hpp"
#include "zunt/raster/render.hpp"

namespace zunt {

using namespace canvas;
using namespace post;
using namespace raster;

namespace {

// One opener for the whole process, shared by all interpreters. As a function-local static it is
// built at first use, so it does not depend on the initialisation order of other globals.
WindowOpener& opener() {
    static WindowOpener o;
    return o;
}

constexpr std::chrono::nanoseconds kUncapped = std::chrono::microseconds(10);

// An unsigned 32-bit decimal with an optional leading "+", nothing else.
std::optional<std::uint32_t> parse_fps_cap(const char* text) {
    if (!text || !is_valid_utf8(text)) return std::nullopt;
    std::string_view s(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Runs after one "+" has been removed, so "++5", "+-5" and a lone "+" are refused along with
    // "-1".
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The error code catches overflow such as 4294967296; the end check catches trailing text such
    // as "30x".
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

}  // namespace

void set_window_opener(WindowOpener o) {
    opener() = std::move(o);
}

Result<std::unique_ptr<GfxWindow>> open_gfx_window(const platform::WindowRequest& req) {
    // The canvas takes four bytes a pixel, like an image: a size whose canvas no image could hold
    // is refused before anything is allocated.
    if (!image::image_byte_size(req.width, req.height)) return fail("window size out of range");
    // The size check above also holds for a replaced opener, so a fake window never sees a refused
    // size.
    if (opener()) return opener()(req);
    return platform::open_window(req);
}

std::chrono::nanoseconds frame_time_of_rate(float fps) {
    // The division is done in float before widening, which decides the last digits: 30 gives
    // 33333335 ns, where a double division would give 33333333.
    const double secs = static_cast<double>(1.0f / fps);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(secs * 1e9)));
}

std::chrono::nanoseconds frame_time_rule(const char* fps_cap, bool vsync,
                                         const std::function<int()>& refresh) {
    if (auto n = parse_fps_cap(fps_cap))
        return *n > 0 ? frame_time_of_rate(static_cast<float>(*n)) : kUncapped;
    if (!vsync) return kUncapped;
    const int r = refresh();
    // The floor of 30 also keeps a rate of zero or less out of the division.
    return frame_time_of_rate(static_cast<float>(r <= 30 ? 30 : r));
}

void apply_frame_rate(GfxWindow& window, bool vsync) {
    window.set_min_frame_time(frame_time_rule(std::getenv("ZUNT_FPS_CAP"), vsync,
                                              [] { return xrandr_current_mode().refresh; }));
}

void reset_canvas(GfxState& g, std::size_t width, std::size_t height) {
    g.width = width;
    g.height = height;
    g.framebuffer.assign(width * height, 0);
    g.proj_cx = static_cast<float>(width) / 2.0f;
    g.proj_cy = static_cast<float>(height) / 2.0f;
    g.proj_focal = static_cast<float>(height);
    // A z distance set by the script is lost here, so after a followed resize it is 5 again.
    g.z_distance = 5.0f;
}

void track_pointer(GfxState& g, std::optional<std::pair<float, float>> pos) {
    if (!pos) {
        g.mouse_dx = g.mouse_dy = 0.0f;
        return;
    }
    const auto [x, y] = *pos;
    // NaN in mouse_last_x means no position is remembered yet. Only x is tested, so x and y must
    // be set together.
    if (std::isnan(g.mouse_last_x)) {
        g.mouse_dx = g.mouse_dy = 0.0f;
        g.mouse_last_x = x, g.mouse_last_y = y;
        return;
    }
    // The motion is taken from the old remembered position, so it has to come before the edge rule
    // below moves that position.
    g.mouse_dx = x - g.mouse_last_x;
    g.mouse_dy = y - g.mouse_last_y;
    if (!g.mouse_captured) {
        g.mouse_last_x = x, g.mouse_last_y = y;
        return;
    }
    const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
    // With a width of 640, x = 3 is remembered as 632 and x = 637 as 8, while x = 6 is not yet
    // near the edge.
    g.mouse_last_x = x < 6.0f ? w - 8.0f : (x > w - 6.0f ? 8.0f : x);
    g.mouse_last_y = y < 6.0f ? h - 8.0f : (y > h - 6.0f ? 8.0f : y);
}

void track_focus(GfxState& g, bool focused) {
    // The decrement below runs in the same call, so 5 leaves 4 after the present that regains
    // focus.
    if (focused && !g.window_focused) g.input_holdoff = 5;
    g.window_focused = focused;
    if (g.input_holdoff > 0) --g.input_holdoff;
}

EvalResult present_frame(Interp& st) {
    GfxState& g = gfx_of(st);
    // Sampled before update(), which brings in new events, so a press arriving during this present
    // shows up in the next one.
    const bool left_down = g.window && g.window->mouse_down(MouseButton::Left);
    present_fps_tick();
    present_phase_tick();

    // The queue has to be drawn before post-processing and blur, since both work on the finished
    // pixels.
    gfx_flush_draw_list(g);
    auto t = std::chrono::steady_clock::now();
    if (!g.post_done) gfx_post_process(g);
    // Cleared whether or not the step ran, so post-processing done early by the script skips this
    // one present.
    g.post_done = false;
    frame_profile_add_since(FramePhase::Toon, t);
    apply_frame_blur(g.framebuffer, g.blur_history, g.frame_blur);

    if (g.window) {
        t = std::chrono::steady_clock::now();
        // A failed update returns here, before pointer, focus and frame count are touched.
        if (auto r = g.window->update(g.framebuffer, g.width, g.height); !r)
            return EvalResult::runtime("present error: " + r.error());
        frame_profile_add_since(FramePhase::Blit, t);
        if (g.resizable) {
            const auto [w, h] = g.window->size();
            // A window reporting a zero side keeps the old canvas instead of shrinking it to
            // nothing.
            if (w > 0 && h > 0 && (w != g.width || h != g.height)) {
                reset_canvas(g, w, h);
                // The history holds pixels of the old size and cannot be blended with the new
                // canvas.
                g.blur_history.clear();
            }
        }
    }

    // Comes after update(), so the position and focus include this frame's events. Without a
    // window there is no motion and the focus counts as held.
    track_pointer(g, g.window ? g.window->mouse_pos() : std::nullopt);
    track_focus(g, g.window ? g.window->has_focus() : true);
    record_of<GfxRecord>(st).button_held_at_present = left_down;
    record_of<GfxRecord>(st).frames_presented += 1;
    return Value::unit();
}

}  // namespace zunt
