// Math builtins: elementary functions, rounding, interpolation, a fixed-seed random source, noise,
// colour conversion and motion helpers. Every builtin but `rand` is a pure function of numbers
// read strictly by position with a default, so each is one row: a body and its defaults.
//
// The motion helpers compute in 32-bit floats (with the float sine, cosine and remainder), the rest
// in 64-bit floats; the precision is part of each row's type.
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"

namespace zunt {
namespace {

inline Value to_value(double x) {
    return Value::number(x);
}
inline Value to_value(float x) {
    return Value::number(static_cast<double>(x));
}
inline Value to_value(Value v) {
    return v;
}

template <typename T, auto F, std::size_t N, std::size_t... I>
EvalResult apply_numbers(const std::array<double, N>& xs, std::index_sequence<I...>) {
    return to_value(F(static_cast<T>(xs[I])...));
}

// Reads one number per default (the first failure is the result), converts each to T and
// calls F with them.
template <typename T, auto F, double... Defs>
EvalResult numeric(Interp&, Args& args) {
    constexpr std::array<double, sizeof...(Defs)> defs{Defs...};
    std::array<double, sizeof...(Defs)> xs{};
    for (std::size_t i = 0; i < defs.size(); ++i) {
        auto n = arg_number(args, i, defs[i]);
        if (!n) return runtime_error(std::move(n.error()));
        xs[i] = *n;
    }
    return apply_numbers<T, F>(xs, std::make_index_sequence<sizeof...(Defs)>{});
}

// The same body on numbers only (see NumberBody), for F that gives a number.
template <typename T, auto F, std::size_t... I>
double number_of(const double* xs, std::index_sequence<I...>) {
    return static_cast<double>(F(static_cast<T>(xs[I])...));
}
template <typename T, auto F, std::size_t N>
double number_body(const double* xs) {
    return number_of<T, F>(xs, std::make_index_sequence<N>{});
}

// A row's body: the builtin, and its number body when F gives a float or a double.
struct MathBody {
    BuiltinFn fn;
    NumberBody number;
};
template <typename T, auto F, std::size_t... I>
auto result_of(std::index_sequence<I...>) -> decltype(F(static_cast<T>(I)...));
template <typename T, auto F, double... Defs>
constexpr MathBody math_body() {
    constexpr std::size_t n = sizeof...(Defs);
    using R = decltype(result_of<T, F>(std::make_index_sequence<n>{}));
    if constexpr (std::is_floating_point_v<R>)
        return {numeric<T, F, Defs...>, {number_body<T, F, n>, static_cast<std::uint32_t>(n)}};
    else
        return {numeric<T, F, Defs...>, {}};
}

template <auto F, double... Defs>
constexpr MathBody f64 = math_body<double, F, Defs...>();
template <auto F, double... Defs>
constexpr MathBody f32 = math_body<float, F, Defs...>();

// Lower bound first, then upper: NaN x stays NaN, a NaN bound is ignored, and with lo above hi
// the upper bound wins (defined, unlike std::clamp).
template <typename T>
T limit(T x, T lo, T hi) {
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    return x;
}

constexpr float kTau32 = 6.2831855f;

// The phase of a gait cycle, from 0 to 1.
float gait_phase(float t, float rate) {
    float p = std::fmod(t * rate, 1.0f);
    return p < 0.0f ? p + 1.0f : p;
}

double tween(double a, double b, double t) {
    return a + (b - a) * limit(t, 0.0, 1.0);
}

// Equal edges divide to an infinity that the limit folds to 0 or 1 (NaN when x is the edge).
double smoothstep(double e0, double e1, double x) {
    double s = limit((x - e0) / (e1 - e0), 0.0, 1.0);
    return s * s * (3 - 2 * s);
}

float wobble(float t, float freq, float amp, float phase) {
    return amp * std::sin(kTau32 * (t * freq + phase));
}

float breathe(float t, float rate, float depth) {
    return 1.0f + depth * std::sin(kTau32 * rate * t);
}

float gait_swing(float t, float rate, float amp) {
    return amp * std::sin(kTau32 * gait_phase(t, rate));
}

// The foot lifts in the first half of the cycle and stays down in the second.
float gait_lift(float t, float rate, float height) {
    return height * std::fmax(0.0f, std::sin(kTau32 * gait_phase(t, rate)));
}

float cam_lift(float angle, float lift) {
    return lift * 0.5f * (1.0f - std::cos(angle));
}

float gear_couple(float angle, float driver, float driven) {
    return std::fabs(driven) < 1e-6f ? 0.0f : -angle * driver / driven;
}

// A rod shorter than the crank cannot reach: the root's argument is held at 0.
float piston(float angle, float r, float len) {
    float s = r * std::sin(angle);
    return r * std::cos(angle) + std::sqrt(std::fmax(0.0f, len * len - s * s));
}

EvalResult rand(Interp& st, Args&) {
    st.random_state = st.random_state * 6364136223846793005ull + 1442695040888963407ull;
    return Value::number(static_cast<double>(st.random_state >> 32) * 0x1p-32);
}

Value hsv_to_rgb(double hue, double sat, double val) {
    double c = sat * val;
    double x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    double m = val - c;
    std::array<double, 3> rgb{c, 0, x};  // also for NaN
    if (hue < 60)
        rgb = {c, x, 0};
    else if (hue < 120)
        rgb = {x, c, 0};
    else if (hue < 180)
        rgb = {0, c, x};
    else if (hue < 240)
        rgb = {0, x, c};
    else if (hue < 300)
        rgb = {x, 0, c};
    std::vector<Value> out;
    for (double ch : rgb) out.push_back(Value::number(std::round((ch + m) * 255)));
    return Value::list(std::move(out));
}

Value spring_to(float pos, float vel, float target, float stiffness, float damping, float dt) {
    float a = (target - pos) * stiffness - damping * vel;
    float v = vel + a * dt;
    float p = pos + v * dt;
    return Value::list({to_value(p), to_value(v)});
}

std::uint32_t noise_seed(double s) {
    if (std::isnan(s) || s <= 0) return 0;
    if (s >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(s);
}

float noise2(double x, double y, double seed) {
    return vnoise(noise_seed(seed), static_cast<float>(x), static_cast<float>(y));
}

using B = BuiltinId;

struct MathRow {
    BuiltinId id;
    MathBody body;
};

// clang-format off
constexpr MathRow kMathRows[] = {
    // Elementary functions (C library semantics for NaN and domain errors).
    {B::sin, f64<[](double x) { return std::sin(x); }, 0.0>},
    {B::cos, f64<[](double x) { return std::cos(x); }, 0.0>},
    {B::tan, f64<[](double x) { return std::tan(x); }, 0.0>},
    {B::asin, f64<[](double x) { return std::asin(x); }, 0.0>},
    {B::acos, f64<[](double x) { return std::acos(x); }, 0.0>},
    {B::atan, f64<[](double x) { return std::atan(x); }, 0.0>},
    {B::atan2, f64<[](double y, double x) { return std::atan2(y, x); }, 0.0, 1.0>},
    {B::tanh, f64<[](double x) { return std::tanh(x); }, 0.0>},
    {B::sqrt, f64<[](double x) { return std::sqrt(x); }, 0.0>},
    {B::cbrt, f64<[](double x) { return std::cbrt(x); }, 0.0>},
    {B::exp, f64<[](double x) { return std::exp(x); }, 0.0>},
    {B::ln, f64<[](double x) { return std::log(x); }, 1.0>},
    {B::log2, f64<[](double x) { return std::log2(x); }, 1.0>},
    {B::log10, f64<[](double x) { return std::log10(x); }, 1.0>},
    {B::pow, f64<[](double a, double b) { return std::pow(a, b); }, 0.0, 1.0>},
    {B::hypot, f64<[](double a, double b) { return std::hypot(a, b); }, 0.0, 0.0>},
    // Sign, rounding, extremes.
    {B::abs, f64<[](double x) { return std::fabs(x); }, 0.0>},
    {B::sign, f64<[](double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }, 0.0>},
    {B::round, f64<[](double x) { return std::round(x); }, 0.0>},
    {B::floor, f64<[](double x) { return std::floor(x); }, 0.0>},
    {B::ceil, f64<[](double x) { return std::ceil(x); }, 0.0>},
    {B::int_, f64<[](double x) { return std::trunc(x); }, 0.0>},
    {B::fract, f64<[](double x) { return x - std::trunc(x); }, 0.0>},
    {B::min, f64<[](double a, double b) { return std::fmin(a, b); }, 0.0, 0.0>},
    {B::max, f64<[](double a, double b) { return std::fmax(a, b); }, 0.0, 0.0>},
    {B::clamp, f64<limit<double>, 0.0, 0.0, 1.0>},
    // Interpolation.
    {B::lerp, f64<[](double a, double b, double t) { return a + (b - a) * t; }, 0.0, 1.0, 0.0>},
    {B::tween, f64<tween, 0.0, 0.0, 0.0>},
    {B::smoothstep, f64<smoothstep, 0.0, 1.0, 0.5>},
    {B::pi, f64<[] { return 3.141592653589793; }>},
    {B::tau, f64<[] { return 6.283185307179586; }>},
    {B::rand, {rand, {}}},
    // Noise and colour.
    {B::perlin, f32<perlin3, 0.0, 0.0, 0.0>},
    {B::noise2, f64<noise2, 0.0, 0.0, 0.0>},
    {B::hsv_to_rgb, f64<hsv_to_rgb, 0.0, 1.0, 1.0>},
    // Motion helpers, in 32-bit floats.
    {B::wobble, f32<wobble, 0.0, 1.0, 1.0, 0.0>},
    {B::breathe, f32<breathe, 0.0, 1.0, 0.1>},
    {B::gait_phase, f32<gait_phase, 0.0, 1.0>},
    {B::gait_swing, f32<gait_swing, 0.0, 1.0, 1.0>},
    {B::gait_lift, f32<gait_lift, 0.0, 1.0, 1.0>},
    {B::spring_to, f32<spring_to, 0.0, 0.0, 0.0, 120.0, 14.0, 1.0 / 60.0>},
    {B::cam_lift, f32<cam_lift, 0.0, 1.0>},
    {B::gear_couple, f32<gear_couple, 0.0, 1.0, 1.0>},
    {B::piston, f32<piston, 0.0, 1.0, 2.0>},
    {B::rack, f32<[](float angle, float radius) { return angle * radius; }, 0.0, 1.0>},
};
// clang-format on

constexpr auto kMathBuiltins = [] {
    std::array<BuiltinEntry, std::size(kMathRows)> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {kMathRows[i].id, kMathRows[i].body.fn, kMathRows[i].body.number};
    return out;
}();

}  // namespace

void install_math_builtins(BuiltinTable& t) {
    t.add_all(kMathBuiltins);
}

}  // namespace zunt
