#pragma once
// The builtin library's calling convention. A builtin takes the runtime state and the call's
// argument list (which it may move values out of) and returns an EvalResult; failures are Runtime
// signals with English messages. Builtins are plain functions registered by id into one table, one
// family per file (builtins_text.cpp, builtins_list.cpp, ...), each with an install function.
//
// Argument reading follows one convention: positions beyond the count take the builtin's default;
// numbers are read strictly (the conversion error is the builtin's result, before any effect) or
// leniently where a builtin says so; texts are read as display texts and never fail.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "runtime/builtin_names.hpp"
#include "runtime/interp.hpp"
#include "runtime/value.hpp"

namespace zunt {

using Args = std::vector<Value>;
// A builtin that answers to several names and behaves by the one used (blob_f32 / blob_i32,
// image_pixel_r / _g / _b / _a) reads it from `st.called_name`, set by the dispatcher.
using BuiltinFn = EvalResult (*)(Interp& st, Args& args);

class BuiltinTable {
  public:
    void add(BuiltinId id, BuiltinFn fn) { fns_[static_cast<std::size_t>(id)] = fn; }
    BuiltinFn get(BuiltinId id) const { return fns_[static_cast<std::size_t>(id)]; }

  private:
    BuiltinFn fns_[kBuiltinCount] = {};
};

// The table with every family installed; built once.
const BuiltinTable& builtin_table();

// Family installers (one per builtins_*.cpp file).
void install_text_builtins(BuiltinTable& t);      // values and texts
void install_list_builtins(BuiltinTable& t);      // lists
void install_math_builtins(BuiltinTable& t);      // math
void install_script_builtins(BuiltinTable& t);    // script loading and flow
void install_file_builtins(BuiltinTable& t);      // files, paths, time and environment
void install_gfx2d_builtins(BuiltinTable& t);     // colour state and 2D drawing
void install_window_builtins(BuiltinTable& t);    // window, present and frame pacing
void install_input_builtins(BuiltinTable& t);     // mouse and keyboard
void install_gamepad_builtins(BuiltinTable& t);   // gamepads (none yet)
void install_capture_builtins(BuiltinTable& t);   // screenshots and recorded frames
void install_image_builtins(BuiltinTable& t);     // image buffers
void install_svg_builtins(BuiltinTable& t);       // SVG recording and QR codes
void install_gfx3d_builtins(BuiltinTable& t);     // 3D scene, camera, lights, post-processing
void install_texture_builtins(BuiltinTable& t);   // procedural textures and fbm
void install_vtex_builtins(BuiltinTable& t);      // vector patterns on planes in 3D
void install_font_builtins(BuiltinTable& t);      // vector fonts and text
void install_dialog_builtins(BuiltinTable& t);    // dialog box and text input
void install_mesh_builtins(BuiltinTable& t);      // mesh files, list meshes, baked meshes
void install_effect3d_builtins(BuiltinTable& t);  // orbs, light cones and pools, shadow blobs
void install_ui_builtins(BuiltinTable& t);        // UI widgets and theme

// ---- argument readers ----

// Display text of the argument at `pos`, or `def` beyond the count. Never fails.
std::string arg_text(const Args& args, std::size_t pos, std::string_view def = "");

// Strict number: `value_to_number` of the argument, or `def` beyond the count.
Result<double> arg_number(const Args& args, std::size_t pos, double def);

// Lenient number: the argument when it is a Number, else `def`.
double arg_number_lenient(const Args& args, std::size_t pos, double def) noexcept;

// Conversions of numbers used throughout the builtins.
std::uint64_t to_unsigned(double x) noexcept;  // truncate; negative and NaN 0; saturates
std::int32_t to_i32(double x) noexcept;        // clamp to the i32 range, truncate; NaN 0
std::int64_t to_i64(double x) noexcept;        // clamp to the i64 range, truncate; NaN 0

// A Runtime result from a failed Result.
inline EvalResult runtime_error(std::string message) {
    return EvalResult::runtime(std::move(message));
}

// Reads a strict number or returns its error from the enclosing builtin.
#define ZUNT_TRY_NUMBER(var, args, pos, def)                                          \
    double var;                                                                       \
    do {                                                                              \
        auto zunt_n_ = ::zunt::arg_number((args), (pos), (def));                      \
        if (!zunt_n_) return ::zunt::EvalResult::runtime(std::move(zunt_n_.error())); \
        var = *zunt_n_;                                                               \
    } while (0)

}  // namespace zunt
