#pragma once
// Argument reading shared by the colour and 2D drawing builtins.
//
// Every numeric argument is read before the graphics state is touched, so a failed conversion
// returns its error with nothing drawn and no setting changed.

#include <array>
#include <cstddef>
#include <cstdint>

#include "builtins/gfx_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt {

// The numbers at positions from .. from + N - 1, each `defs[i]` when missing; the first conversion
// failure is the error.
template <std::size_t N>
Result<std::array<double, N>> arg_numbers(const Args& args, const std::array<double, N>& defs,
                                          std::size_t from = 0) {
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        auto n = arg_number(args, from + i, defs[i]);
        if (!n) return fail(std::move(n.error()));
        out[i] = *n;
    }
    return out;
}

// Reads `n` numbers into the array `var` (see `arg_numbers`; the arguments after `n` are its own)
// or returns the conversion error from the enclosing builtin.
#define ZUNT_TRY_NUMBERS(var, n, ...)                                             \
    auto var##_read = ::zunt::arg_numbers<n>(args, __VA_ARGS__);                  \
    if (!var##_read) return ::zunt::runtime_error(std::move(var##_read.error())); \
    const std::array<double, n>& var = *var##_read

// Three channel numbers packed as 0x00RRGGBB, each truncated and held to 0..255 (NaN 0), so no
// channel spills into its neighbour or the mark bit.
inline std::uint32_t rgb_from_numbers(double r, double g, double b) noexcept {
    return canvas::pack_rgb(canvas::trunc_sat<std::int64_t>(r), canvas::trunc_sat<std::int64_t>(g),
                            canvas::trunc_sat<std::int64_t>(b));
}

// The colour-state builtins (builtins_color.cpp), installed by `install_gfx2d_builtins`.

}  // namespace zunt
