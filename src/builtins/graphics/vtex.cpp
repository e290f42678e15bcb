// Vector pattern builtins: the fifteen `vtex_` line figures queued on a plane in the 3D scene.
//
// Arguments 0-8 place the plane (origin, then axes U and V; default the horizontal x-z plane);
// the pattern's own parameters follow, ending with the animation value T and the colour phase P.
// All numbers are read before anything is queued, so a bad argument queues nothing. Counts are
// truncated (negative and NaN give 0) and capped, since every unit of a count queues segments.
#include <algorithm>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/shapes/vector_patterns.hpp"

namespace zunt {

using namespace canvas;
using namespace shapes;

namespace {

// Builds line figures from script numbers and queues them on a plane in the 3D scene. Each builtin
// joins the shared plane defaults with its own defaults, reads all the numbers into one array,
// lets the pattern generator fill a local segment list, and passes array and list to a common
// queue step. That step reads the first nine values as the plane, so a figure's own parameters
// start at index 9 throughout. Counts pass through one of two capping helpers before a generator
// sees them.
constexpr std::size_t kFrameArgs = 9;

// Callers name K explicitly because it cannot be deduced from a braced list. K plus nine has to
// equal the count given to the reading macro: with_frame<7> goes with 16 numbers.
template <std::size_t K>
constexpr std::array<double, kFrameArgs + K> with_frame(const std::array<double, K>& own) {
    // Origin (0, 0, 0), U = (1, 0, 0) and V = (0, 0, 1). The remaining places start at zero and
    // are overwritten by the copy, so the first own default lands at index 9.
    std::array<double, kFrameArgs + K> all{0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(own.begin(), own.end(), all.begin() + kFrameArgs);
    return all;
}

std::uint32_t count(double v) {
    // The cap is applied in 64 bits, before narrowing. Narrowing first would wrap a count of
    // 4294967296 to 0 instead of limiting it.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(to_unsigned(v), kPatternMaxCount));
}

// Used where two counts span rows and columns, since their product decides the number of cells: 14
// by 10 is already 140. It has its own cap for that reason.
std::uint32_t grid_count(double v) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(to_unsigned(v), kPatternMaxGridCount));
}

float f(double v) {
    return to_f32(v);
}

template <std::size_t N>
EvalResult queue(Interp& st, const std::array<double, N>& v, const PatternSegments& segments) {
    // Only the first nine values are used here; the figure's own parameters are already contained
    // in the segments.
    const PatternFrame frame{
        {f(v[0]), f(v[1]), f(v[2])}, {f(v[3]), f(v[4]), f(v[5])}, {f(v[6]), f(v[7]), f(v[8])}};
    pattern_queue(gfx_of(st), frame, segments);
    return Value::unit();
}

EvalResult vtex_pagoda(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 16, with_frame<7>({5, 2, 1, 0.72, 0.28, 0, 0}));
    PatternSegments s;
    // This is not recursion: the PatternSegments argument selects the generator of the same name,
    // while the builtin itself takes an Interp and Args.
    vtex_pagoda(s, count(v[9]), f(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]), f(v[15]));
    return queue(st, v, s);
}

EvalResult vtex_torii(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 13, with_frame<4>({4, 5, 0, 0}));
    PatternSegments s;
    vtex_torii(s, f(v[9]), f(v[10]), f(v[11]), f(v[12]));
    return queue(st, v, s);
}

EvalResult vtex_spiked_cog(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 16, with_frame<7>({12, 1, 1.3, 0.2, 6, 0, 0}));
    PatternSegments s;
    // Two of the parameters are counts, at 9 and 13, and both need the cap; the others are plain
    // floats.
    vtex_spiked_cog(s, count(v[9]), f(v[10]), f(v[11]), f(v[12]), count(v[13]), f(v[14]), f(v[15]));
    return queue(st, v, s);
}

EvalResult vtex_yantra(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 13, with_frame<4>({4, 3, 0, 0}));
    PatternSegments s;
    vtex_yantra(s, count(v[9]), f(v[10]), f(v[11]), f(v[12]));
    return queue(st, v, s);
}

EvalResult vtex_chakra(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 13, with_frame<4>({2, 8, 0, 0}));
    PatternSegments s;
    // The count comes second here, at index 10, while vtex_yantra has it first. Passing a size
    // through count would cut off its fraction.
    vtex_chakra(s, f(v[9]), count(v[10]), f(v[11]), f(v[12]));
    return queue(st, v, s);
}

EvalResult vtex_lotus(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 14, with_frame<5>({1, 2, 12, 0, 0}));
    PatternSegments s;
    vtex_lotus(s, f(v[9]), f(v[10]), count(v[11]), f(v[12]), f(v[13]));
    return queue(st, v, s);
}

EvalResult vtex_tessellated(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 16, with_frame<7>({14, 10, 0.6, 0.25, 4, 0, 0}));
    PatternSegments s;
    // Both grid dimensions are capped separately, so the largest grid is the square of the grid
    // cap.
    vtex_tessellated(s, grid_count(v[9]), grid_count(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]),
                     f(v[15]));
    return queue(st, v, s);
}

EvalResult vtex_halftone(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 16, with_frame<7>({16, 12, 0.5, 0.5, 0.4, 0, 0}));
    PatternSegments s;
    vtex_halftone(s, grid_count(v[9]), grid_count(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]),
                  f(v[15]));
    return queue(st, v, s);
}

EvalResult vtex_hyperbolic_uv(Interp& st, Args& args) {
    // The default at index 12 is 5, where the other figures have 0 in their last place but one.
    ZUNT_TRY_NUMBERS(v, 14, with_frame<5>({5, 12, 18, 5, 0}));
    PatternSegments s;
    vtex_hyperbolic_uv(s, f(v[9]), count(v[10]), count(v[11]), f(v[12]), f(v[13]));
    return queue(st, v, s);
}

EvalResult vtex_letter_rain(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 16, with_frame<7>({16, 14, 0.65, 0.6, 0.025, 0, 0}));
    PatternSegments s;
    // Columns and rows are limited like those of the other cell patterns; the spacings that follow
    // may be fractional.
    vtex_letter_rain(s, grid_count(v[9]), grid_count(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]),
                     f(v[15]));
    return queue(st, v, s);
}

EvalResult vtex_flower(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 13, with_frame<4>({1, 24, 0, 0}));
    PatternSegments s;
    vtex_flower(s, f(v[9]), count(v[10]), f(v[11]), f(v[12]));
    return queue(st, v, s);
}

EvalResult vtex_spiral(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 14, with_frame<5>({3, 3, 120, 0, 0}));
    PatternSegments s;
    // The count, 120 by default, is the third parameter, after two floats that keep their
    // fractions.
    vtex_spiral(s, f(v[9]), f(v[10]), count(v[11]), f(v[12]), f(v[13]));
    return queue(st, v, s);
}

EvalResult vtex_star(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 15, with_frame<6>({6, 2, 1, 0.01, 0, 0}));
    PatternSegments s;
    vtex_star(s, count(v[9]), f(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]));
    return queue(st, v, s);
}

EvalResult vtex_rings(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 15, with_frame<6>({6, 6, 3, 0, 0, 0}));
    PatternSegments s;
    // Both numbers are capped as grid counts, although the figure is not named a grid.
    vtex_rings(s, grid_count(v[9]), grid_count(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]));
    return queue(st, v, s);
}

EvalResult vtex_grid(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 15, with_frame<6>({10, 10, 1, 1, 0, 0}));
    PatternSegments s;
    // Both directions go through count and not grid_count, so each is limited by kPatternMaxCount.
    vtex_grid(s, count(v[9]), count(v[10]), f(v[11]), f(v[12]), f(v[13]), f(v[14]));
    return queue(st, v, s);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kVtexBuiltins[] = {
    {B::vtex_pagoda, vtex_pagoda},
    {B::vtex_torii, vtex_torii},
    {B::vtex_spiked_cog, vtex_spiked_cog},
    {B::vtex_yantra, vtex_yantra},
    {B::vtex_chakra, vtex_chakra},
    {B::vtex_lotus, vtex_lotus},
    {B::vtex_tessellated, vtex_tessellated},
    {B::vtex_halftone, vtex_halftone},
    {B::vtex_hyperbolic_uv, vtex_hyperbolic_uv},
    {B::vtex_letter_rain, vtex_letter_rain},
    {B::vtex_flower, vtex_flower},
    {B::vtex_spiral, vtex_spiral},
    {B::vtex_star, vtex_star},
    {B::vtex_rings, vtex_rings},
    {B::vtex_grid, vtex_grid},
};
// clang-format on

}  // namespace

// Registers the figures by id. A builtin added above also needs its table entry, because the
// functions are not visible outside this namespace.
void install_vtex_builtins(BuiltinTable& t) {
    t.add_all(kVtexBuiltins);
}

}  // namespace zunt
