#pragma once
// The window and one presented frame, as the runtime drives them.
//
// A script has no frame loop of its own: it opens a window once, then draws and calls `present`
// every frame. Present renders the queued draw list, post-processes, applies the frame blur,
// shows the canvas (the window paces the frame there and nowhere else), follows a resize, tracks
// the pointer and the input focus and counts the frame, in that order. The steps that only touch
// the graphics state are separate functions so that tests drive them without a window.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "zunt/common/result.hpp"
#include "runtime/value.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt {

struct Interp;

// Opens platform windows; tests put a fake in its place (an empty function restores the
// platform's).
using WindowOpener =
    std::function<Result<std::unique_ptr<raster::GfxWindow>>(const platform::WindowRequest&)>;
void set_window_opener(WindowOpener opener);
Result<std::unique_ptr<raster::GfxWindow>> open_gfx_window(const platform::WindowRequest& req);

// The minimum frame time: ZUNT_FPS_CAP when it holds an unsigned 32-bit decimal (optional "+";
// 0 gives 10 microseconds), else with vsync 1 / max(refresh, 30) with the monitor's refresh rate
// read through `refresh` (only called then), else 10 microseconds.
std::chrono::nanoseconds frame_time_rule(const char* fps_cap, bool vsync,
                                         const std::function<int()>& refresh);
// Sets the window's minimum frame time by the rule, reading the environment and xrandr.
void apply_frame_rate(raster::GfxWindow& window, bool vsync);
// A frame time of 1 / fps seconds computed in f32, as the rate settings give it.
std::chrono::nanoseconds frame_time_of_rate(float fps);

// A canvas of the given size: zeroed framebuffer, projection centred with focal length = height
// and the default z distance.
void reset_canvas(raster::GfxState& g, std::size_t width, std::size_t height);

// Pointer motion since the last present (absent position: no motion, nothing remembered). A
// captured pointer near an edge is remembered 8 pixels inside the opposite edge, so motion keeps
// going while the real pointer is held inside the window.
void track_pointer(raster::GfxState& g, std::optional<std::pair<float, float>> pos);
// Input focus: regaining it holds key and button queries off for the next four presents.
void track_focus(raster::GfxState& g, bool focused);

// One frame; a failed window update gives "present error: {}".
EvalResult present_frame(Interp& st);

}  // namespace zunt
