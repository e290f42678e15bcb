#pragma once
// Argument reading shared by the colour and 2D drawing builtins.
//
// Every numeric argument is read before the graphics state is touched, so a failed conversion
// returns its error with nothing drawn and no setting changed.

#include <array>
#include <cstddef>
#include <cstdint>

#include "builtins/graphics/gfx_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt {

// Three channel numbers packed as 0x00RRGGBB, each truncated and held to 0..255 (NaN 0), so no
// channel spills into its neighbour or the mark bit.
inline std::uint32_t rgb_from_numbers(double r, double g, double b) noexcept {
    return canvas::pack_rgb(canvas::trunc_sat<std::int64_t>(r), canvas::trunc_sat<std::int64_t>(g),
                            canvas::trunc_sat<std::int64_t>(b));
}

// The colour-state builtins (builtins_color.cpp), installed by `install_gfx2d_builtins`.

}  // namespace zunt
