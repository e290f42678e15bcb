#pragma once
// Bodies shared by several builtin families: text formatting, clocks, noise, decoding, command-line
// and URL helpers. Each takes plain values and returns a plain result; none touches the runtime
// state, so the families (text, math, file, window) can share them without sharing argument
// reading.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "runtime/value.hpp"

namespace zunt {

// ---- text formatting ----

// The first value is the template; "{}" (and a lone "{" at the end) takes the next value's
// display text, "{:.N}" a Number in fixed notation with N decimals. A template that is not a Str
// gives its own display text. Fails only for a precision of 65536 or more.
Result<std::string> format(const std::vector<Value>& args);
// The display texts of the values, concatenated.
std::string format_join(const std::vector<Value>& values);
// The display texts of args[start..].
std::vector<std::string> print_color_args(const std::vector<Value>& args, std::size_t start);
// `x` in fixed notation with `digits` decimals: the exact value of the double rounded half-even;
// "inf", "-inf", "NaN" for the special values.
std::string format_fixed(double x, unsigned digits);

// ---- clocks and the screen ----

// Wall-clock seconds since the Unix epoch, with the fraction; 0 before the epoch.
double epoch_now();

struct ScreenMode {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::int32_t refresh = 60;
};
// Runs "xrandr --current" (found on PATH) for the current refresh rate; any failure gives 60.
ScreenMode xrandr_current_mode();
// The refresh rate read from the output of "xrandr --current": the largest rate from 24 to 1000
// among the pieces marked "*", or 60.
std::int32_t xrandr_refresh_from_output(std::string_view output);

// ---- noise ----

// Gradient noise; 0 at integer points.
float perlin3(float x, float y, float z);
// Value noise in [0, 1).
float vnoise(std::uint32_t seed, float x, float y);

// ---- decoding ----

// Base64 (standard alphabet, canonical padding) of a zlib stream, decompressed. Errors are
// "base64: {}" and "inflate: {}".
Result<std::vector<std::uint8_t>> base64_inflate(std::string_view text);
// "+" as a space and "%XX" escapes decoded; invalid escapes stay; the bytes read as UTF-8 with
// ill-formed bytes replaced by U+FFFD.
std::string percent_decode(std::string_view text);
// `percent_decode` that also takes "%+d" (one hexadecimal digit) as the byte d.
std::string url_decode(std::string_view text);

// ---- process arguments ----

// The argument after the first "--{name}" among the process arguments, or `def`.
std::string cli_arg(std::string_view name, std::string_view def);
// The process arguments, program path first, as a List of Str.
Value args_to_values();
// The process arguments (ill-formed UTF-8 replaced by U+FFFD).
std::vector<std::string> process_args();
// `cli_arg` over a given argument list.
std::string cli_arg_from(const std::vector<std::string>& args, std::string_view name,
                         std::string_view def);

// ---- small helpers ----

// `text` without Unicode White_Space at either end.
std::string_view trim_unicode_space(std::string_view text);

// The number of characters of `text` before `byte_offset` (a character boundary).
double text_char_offset(std::string_view text, std::size_t byte_offset);
// Every character that is neither an ASCII letter or digit nor Unicode alphabetic or numeric
// becomes "_".
std::string sanitize_ident(std::string_view text);
// [false, a, b]: the shape in which the script builtins report failures.
Value list_false_texts(std::string a, std::string b);
// Runtime("write_file '{path}': {system text}") for an errno value.
EvalResult write_file_error(std::string_view path, int os_error);
// Writes `bytes` to `path` as it is given (relative to the working folder): creates its parent
// folder when it names one (a failure shows in the open), then appends to the file (made when
// missing) or creates or truncates it. 0, or the errno value of the failure. The writes of
// file_write_bytes, write_file and base64_decode_to_file.
int write_bytes_file(const std::string& path, std::string_view bytes, bool append);

// ---- frame-rate report ----

// Per-thread record of the frame-rate report; `enabled` is read once from ZUNT_FPS.
struct FpsReportState {
    double prev_time = 0.0;  // seconds of the previous presented frame; 0 before the first
    std::uint64_t frames = 0;
    double seconds = 0.0;
    bool enabled = false;
};
FpsReportState& fps_report_state();
// Called at every present: when ZUNT_FPS is on, every 120 frames prints
// "[fps] {:.1} fps  ({:.2} ms/frame, wall, {} frames)" to standard error.
void present_fps_tick();

}  // namespace zunt
