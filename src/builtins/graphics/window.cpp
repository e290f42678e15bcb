// Window and frame builtins: opening the window, present and the early renders, frame pacing,
// the window and monitor queries, and the pointer capture and cursor.
#include <cmath>
#include <limits>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/present.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/post/post_process.hpp"
#include "zunt/raster/render.hpp"

namespace zunt {

using namespace canvas;
using namespace post;
using namespace raster;

namespace {

// Title for both kinds of window when the script passes none.
constexpr std::string_view kDefaultTitle = "Zunt";

// Stores a newly opened window and its canvas; the earlier window (if any) closes here.
void adopt_window(GfxState& g, std::unique_ptr<GfxWindow> win, std::size_t width,
                  std::size_t height, bool fullscreen) {
    // The frame rate is applied through `win` while it still owns the window; after the move below
    // it is null. Callers get here only once opening has succeeded, so a failed opening leaves the
    // earlier window and canvas as they were.
    apply_frame_rate(*win, g.vsync);
    reset_canvas(g, width, height);
    g.window = std::move(win);
    g.fullscreen = fullscreen;
}

// Arguments are width, height, title, resizable. They are converted before the window is opened,
// so a size that is not a number fails with nothing changed.
EvalResult open_window(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(size, 2, {800, 600});
    const std::string title = arg_text(args, 2, kDefaultTitle);
    // The last macro argument is the position of the first value read, here the fourth script
    // argument. A value such as 0.6 turns resizing on.
    ZUNT_TRY_NUMBERS(resizable_arg, 1, {0}, 3);
    const bool resizable = on_by_half(resizable_arg[0]);
    const std::size_t w = to_unsigned(size[0]), h = to_unsigned(size[1]);
    auto win = open_gfx_window({title, w, h, {false, true, resizable}});
    if (!win) return runtime_error("cannot open window: " + win.error());
    GfxState& g = gfx_of(st);
    // Stored only after the opening has succeeded, so the flag keeps describing the window in use
    // when it fails.
    g.resizable = resizable;
    adopt_window(g, std::move(*win), w, h, false);
    return Value::unit();
}

// Unlike open_window, sizes are read leniently: a text such as "wide" gives the default 1920
// instead of an error. Only the opening itself can fail the call.
EvalResult fullscreen(Interp& st, Args& args) {
    const std::string title = arg_text(args, 0, kDefaultTitle);
    const std::size_t w = to_unsigned(arg_number_lenient(args, 1, 1920));
    const std::size_t h = to_unsigned(arg_number_lenient(args, 2, 1080));
    auto win = open_gfx_window({title, w, h, {true, false, false}});
    if (!win) return runtime_error("cannot open fullscreen: " + win.error());
    adopt_window(gfx_of(st), std::move(*win), w, h, true);
    return Value::unit();
}

EvalResult present(Interp& st, Args&) {
    return present_frame(st);
}

// Draws the queued shapes into the framebuffer now, without post-processing, so a script can go on
// working over the rendered pixels.
EvalResult flush_3d(Interp& st, Args&) {
    gfx_flush_draw_list(gfx_of(st));
    return Value::unit();
}

// The queue is drawn first so that its shapes are post-processed too. `post_done` then keeps the
// next present from applying the effects to the same pixels a second time.
EvalResult post_now(Interp& st, Args&) {
    GfxState& g = gfx_of(st);
    gfx_flush_draw_list(g);
    gfx_post_process(g);
    g.post_done = true;
    return Value::unit();
}

// Without a window the rate is dropped, not remembered for a later one, though a bad argument is
// still an error.
EvalResult set_fps(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {60});
    GfxState& g = gfx_of(st);
    if (!g.window) return Value::unit();
    // The order of arguments to max matters: NaN compares false with 1.0, so max returns the NaN,
    // and the second max lifts the resulting 0 to 1. So -5 gives 1 and 120.7 gives 120.
    const auto n = trunc_sat<std::uint32_t>(std::max(v[0], 1.0));  // NaN gives 0: one frame
    g.window->set_min_frame_time(frame_time_of_rate(static_cast<float>(std::max(n, 1u))));
    return Value::unit();
}

// The setting is kept even without a window, and adopt_window applies it to the next one. The
// integer part decides, so 0.5 means off.
EvalResult vsync(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    GfxState& g = gfx_of(st);
    g.vsync = on_by_integer(v[0]);
    if (g.window) apply_frame_rate(*g.window, g.vsync);
    return Value::unit();
}

// Escape counts only while it is held: once a later present sees the release, the window reads as
// open again. A quit request has no such way back here.
bool window_open(const GfxState& g) {
    return !g.quit_requested && g.window && !g.window->closed_by_user() &&
           !g.window->key_down(platform::key::kEscape);
}

EvalResult is_open(Interp& st, Args&) {
    return Value::boolean(window_open(gfx_of(st)));
}

// Only raises the flag that is_open reads; the window stays, and present still works.
EvalResult quit(Interp& st, Args&) {
    gfx_of(st).quit_requested = true;
    return Value::unit();
}

// Shows the canvas as it stands, with no queue flush and no post-processing, until the user closes
// the window or holds Escape. A quit request does not end this wait, and frame_count is not
// advanced by it.
EvalResult gfx_wait(Interp& st, Args&) {
    GfxState& g = gfx_of(st);
    while (g.window && !g.window->closed_by_user() && !g.window->key_down(platform::key::kEscape)) {
        const std::vector<std::uint32_t> frame = g.framebuffer;
        // Each update also brings in the input that the loop condition tests. A failing update
        // ends the wait without an error, where present would report it.
        if (!g.window->update(frame, g.width, g.height)) break;
    }
    return Value::unit();
}

EvalResult frame_count(Interp& st, Args&) {
    return Value::number(static_cast<double>(record_of<GfxRecord>(st).frames_presented));
}

EvalResult monitor_hz(Interp&, Args&) {
    return Value::number(xrandr_current_mode().refresh);
}

EvalResult screen_width(Interp&, Args&) {
    return Value::number(xrandr_current_mode().width);
}

EvalResult screen_height(Interp&, Args&) {
    return Value::number(xrandr_current_mode().height);
}

// One query supplies all three values, so they describe the same mode.
EvalResult screen_info(Interp&, Args&) {
    const ScreenMode m = xrandr_current_mode();
    return Value::list({Value::number(m.width), Value::number(m.height), Value::number(m.refresh)});
}

// NaN marks the last pointer position as unknown, so the next present reports no horizontal motion
// instead of a jump. Both capture and release reset it, with or without a window.
void set_capture(GfxState& g, bool captured) {
    g.mouse_captured = captured;
    g.mouse_last_x = std::numeric_limits<float>::quiet_NaN();
    if (g.window) g.window->set_cursor_visible(!captured);
}

EvalResult capture_mouse(Interp& st, Args&) {
    set_capture(gfx_of(st), true);
    return Value::unit();
}

EvalResult release_mouse(Interp& st, Args&) {
    set_capture(gfx_of(st), false);
    return Value::unit();
}

// Changes visibility only; the capture flag and the motion tracking stay as they are.
EvalResult cursor_hide(Interp& st, Args&) {
    if (auto& w = gfx_of(st).window) w->set_cursor_visible(false);
    return Value::unit();
}

EvalResult cursor_show(Interp& st, Args&) {
    if (auto& w = gfx_of(st).window) w->set_cursor_visible(true);
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kWindowBuiltins[] = {
    {B::open_window, open_window},
    {B::fullscreen, fullscreen},
    {B::present, present},
    {B::flush_3d, flush_3d},
    {B::post_now, post_now},
    {B::set_fps, set_fps},
    {B::vsync, vsync},
    {B::is_open, is_open},
    {B::quit, quit},
    {B::gfx_wait, gfx_wait},
    {B::frame_count, frame_count},
    {B::monitor_hz, monitor_hz},
    {B::screen_width, screen_width},
    {B::screen_height, screen_height},
    {B::screen_info, screen_info},
    {B::capture_mouse, capture_mouse},
    {B::release_mouse, release_mouse},
    {B::cursor_hide, cursor_hide},
    {B::cursor_show, cursor_show},
};
// clang-format on

}  // namespace

// A body can be reached only through its row in the table above, so a new builtin needs both.
void install_window_builtins(BuiltinTable& t) {
    t.add_all(kWindowBuiltins);
}

}  // namespace zunt
